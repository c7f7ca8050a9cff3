/*
 * Keeps the notes transcription backend in the user defaults as its raw text.
 */
#include "models/UserDefaultsNotesBackendSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

NotesTranscriptionBackend
UserDefaultsNotesBackendSettingsStore::loadNotesTranscriptionBackend() const
{
    // A missing entry becomes an empty string, so the conversion function alone decides the
    // fallback backend.
    return notesTranscriptionBackendFromRawValue(
        userDefaults_.stringValue(QLatin1String(key)).value_or(QString()));
}

void UserDefaultsNotesBackendSettingsStore::saveNotesTranscriptionBackend(
    NotesTranscriptionBackend backend)
{
    userDefaults_.setString(QLatin1String(key), toRawValue(backend));
}

} // namespace rezuror
