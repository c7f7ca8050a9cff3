/*
 * Stores the processing mode as its raw string and reads it back, falling back to offline.
 */
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

DictationProcessingMode UserDefaultsProcessingModeSettingsStore::loadProcessingMode() const
{
    const std::optional<QString> stored = userDefaults_.stringValue(QLatin1String(key));
    if (stored) {
        // A string that names no known mode falls through to the same default as a missing entry.
        if (const auto mode = dictationProcessingModeFromRawValue(*stored)) {
            return *mode;
        }
    }
    return DictationProcessingMode::offline;
}

void UserDefaultsProcessingModeSettingsStore::saveProcessingMode(DictationProcessingMode mode)
{
    userDefaults_.setString(QLatin1String(key), toRawValue(mode));
}

} // namespace rezuror
