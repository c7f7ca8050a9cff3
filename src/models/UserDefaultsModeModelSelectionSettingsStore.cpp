/*
 * Keeps the dictation and the meeting model selections as two separate entries in the user
 * defaults. The four public methods only pick the key. The shared load and save do the reading,
 * the writing and the conversion, so both entries have one format.
 */
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

std::optional<TranscriptionModelSelection>
UserDefaultsModeModelSelectionSettingsStore::load(const char* key) const
{
    const std::optional<QByteArray> document = userDefaults_.dataValue(QLatin1String(key));
    // With no entry, decode is not called and the caller gets an empty optional, not a made-up
    // default selection.
    if (!document) {
        return std::nullopt;
    }
    return TranscriptionModelSelection::decode(*document);
}

void UserDefaultsModeModelSelectionSettingsStore::save(const TranscriptionModelSelection& selection,
                                                       const char* key)
{
    userDefaults_.setData(QLatin1String(key), selection.encoded());
}

std::optional<TranscriptionModelSelection>
UserDefaultsModeModelSelectionSettingsStore::loadDictationModelSelection() const
{
    return load(dictationKey);
}

void UserDefaultsModeModelSelectionSettingsStore::saveDictationModelSelection(
    const TranscriptionModelSelection& selection)
{
    save(selection, dictationKey);
}

std::optional<TranscriptionModelSelection>
UserDefaultsModeModelSelectionSettingsStore::loadMeetingModelSelection() const
{
    return load(meetingKey);
}

void UserDefaultsModeModelSelectionSettingsStore::saveMeetingModelSelection(
    const TranscriptionModelSelection& selection)
{
    save(selection, meetingKey);
}

} // namespace rezuror
