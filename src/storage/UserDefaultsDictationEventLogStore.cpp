/*
 * Keeps the dictation event log as one JSON array in user defaults, under a single key shared by
 * load and save. JsonArrayDocument does the parsing and encoding; this class supplies the
 * per-entry conversions.
 */
#include "storage/UserDefaultsDictationEventLogStore.h"

#include "storage/JsonArrayDocument.h"

namespace rezuror {

DictationEventLogStoring::~DictationEventLogStoring() = default;

UserDefaultsDictationEventLogStore::UserDefaultsDictationEventLogStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

std::vector<DictationEventLogEntry> UserDefaultsDictationEventLogStore::loadEventLogEntries()
{
    return JsonArrayDocument::loadPreservingCorruptCopy<DictationEventLogEntry>(
        userDefaults_, storageKey, dictationEventLogEntryFromJson);
}

void UserDefaultsDictationEventLogStore::saveEventLogEntries(
    const std::vector<DictationEventLogEntry>& entries)
{
    const auto encodeEntry = [](const DictationEventLogEntry& entry) {
        return toJson(entry);
    };
    // Each save hands over the complete list and replaces the stored document, so a partial list
    // would lose the rest.
    userDefaults_.setData(storageKey, encoder_.encode(entries, encodeEntry, maximumEntryCount));
}

} // namespace rezuror
