#pragma once

#include "platform/defaults/UserDefaults.h"
#include "storage/DictationEventLogStoring.h"
#include "storage/JsonArrayDocument.h"

namespace rezuror {

// The event log as one JSON document under "dictation.observability.events".
class UserDefaultsDictationEventLogStore final : public DictationEventLogStoring {
public:
    static inline const QString storageKey = QStringLiteral("dictation.observability.events");

    explicit UserDefaultsDictationEventLogStore(platform::UserDefaults& userDefaults);

    // A stored document that does not decode is copied byte for byte under
    // "dictation.observability.events.corrupt" and the log starts empty.
    std::vector<DictationEventLogEntry> loadEventLogEntries() override;
    void saveEventLogEntries(const std::vector<DictationEventLogEntry>& entries) override;

private:
    platform::UserDefaults& userDefaults_;
    JsonArrayDocument::CachedArrayEncoder<DictationEventLogEntry> encoder_;
};

} // namespace rezuror
