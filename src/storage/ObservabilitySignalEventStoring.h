#pragma once

#include "platform/defaults/UserDefaults.h"
#include "storage/JsonArrayDocument.h"
#include "storage/ObservabilitySignalEvent.h"

#include <deque>
#include <vector>

namespace rezuror {

class ObservabilitySignalEventStoring {
public:
    virtual ~ObservabilitySignalEventStoring();
    // Newest first; empty when nothing readable is stored.
    virtual std::vector<ObservabilitySignalEvent> loadSignalEvents() = 0;
    // Stores `event`, the newest record; `events` is the whole list with it, newest first
    // and capped, for a store that writes the list as one.
    virtual void appendSignalEvent(const ObservabilitySignalEvent& event,
                                   const std::deque<ObservabilitySignalEvent>& events) = 0;
};

// The signal events as one JSON document under "dictation.observability.signals", each
// record saving the whole list (where earlier versions kept them; the program now keeps them
// in an append-only log, which moves this document into itself once).
class UserDefaultsObservabilitySignalEventStore final : public ObservabilitySignalEventStoring {
public:
    static inline const QString storageKey = QStringLiteral("dictation.observability.signals");

    explicit UserDefaultsObservabilitySignalEventStore(platform::UserDefaults& userDefaults);

    // A stored document that does not decode is copied byte for byte under
    // "dictation.observability.signals.corrupt" and the list reads as empty.
    std::vector<ObservabilitySignalEvent> loadSignalEvents() override;
    void appendSignalEvent(const ObservabilitySignalEvent& event,
                           const std::deque<ObservabilitySignalEvent>& events) override;
    void saveSignalEvents(const std::vector<ObservabilitySignalEvent>& events);

private:
    platform::UserDefaults& userDefaults_;
    JsonArrayDocument::CachedArrayEncoder<ObservabilitySignalEvent> encoder_;
};

} // namespace rezuror
