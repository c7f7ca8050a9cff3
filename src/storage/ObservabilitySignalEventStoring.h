#pragma once

#include "platform/defaults/UserDefaults.h"
#include "storage/JsonArrayDocument.h"
#include "storage/ObservabilitySignalEvent.h"

#include <vector>

namespace rezuror {

class ObservabilitySignalEventStoring {
public:
    virtual ~ObservabilitySignalEventStoring();
    // Newest first; empty when nothing readable is stored.
    virtual std::vector<ObservabilitySignalEvent> loadSignalEvents() = 0;
    virtual void saveSignalEvents(const std::vector<ObservabilitySignalEvent>& events) = 0;
};

// The signal events as one JSON document under "dictation.observability.signals".
class UserDefaultsObservabilitySignalEventStore final : public ObservabilitySignalEventStoring {
public:
    static inline const QString storageKey = QStringLiteral("dictation.observability.signals");

    explicit UserDefaultsObservabilitySignalEventStore(platform::UserDefaults& userDefaults);

    // A stored document that does not decode is copied byte for byte under
    // "dictation.observability.signals.corrupt" and the list reads as empty.
    std::vector<ObservabilitySignalEvent> loadSignalEvents() override;
    void saveSignalEvents(const std::vector<ObservabilitySignalEvent>& events) override;

private:
    platform::UserDefaults& userDefaults_;
    JsonArrayDocument::CachedArrayEncoder<ObservabilitySignalEvent> encoder_;
};

} // namespace rezuror
