#include "transcription/UserDefaultsRecordingModeSettingsStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

DictationRecordingMode UserDefaultsRecordingModeSettingsStore::loadRecordingMode() const
{
    const std::optional<QString> stored = userDefaults_.stringValue(QLatin1String(key));
    if (!stored) {
        return DictationRecordingMode::pushToHold;
    }
    switch (
        dictationRecordingModeFromRawValue(*stored).value_or(DictationRecordingMode::pushToHold)) {
    case DictationRecordingMode::pushToHold:
        return DictationRecordingMode::pushToHold;
    // A session only lasts while its automatic recording runs; restoring it would leave the
    // hotkey in a mode the user never chose, so the nearest chosen mode stands in.
    case DictationRecordingMode::toggle:
    case DictationRecordingMode::session:
        return DictationRecordingMode::toggle;
    }
    return DictationRecordingMode::pushToHold;
}

void UserDefaultsRecordingModeSettingsStore::saveRecordingMode(DictationRecordingMode mode)
{
    userDefaults_.setString(QLatin1String(key), toRawValue(mode));
}

} // namespace rezuror
