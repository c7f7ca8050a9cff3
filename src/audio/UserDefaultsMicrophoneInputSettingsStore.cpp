/*
 * Keeps the preferred microphone's identifier under one key in the user defaults. Both directions
 * trim the text and treat blank as no preference, so callers never receive a blank identifier.
 */
#include "audio/UserDefaultsMicrophoneInputSettingsStore.h"

namespace rezuror {

MicrophoneInputSettingsStoring::~MicrophoneInputSettingsStoring() = default;

UserDefaultsMicrophoneInputSettingsStore::UserDefaultsMicrophoneInputSettingsStore(platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

std::optional<QString> UserDefaultsMicrophoneInputSettingsStore::loadPreferredMicrophoneInputID()
{
    const auto stored = userDefaults_.stringValue(preferredInputKey());
    if (!stored) {
        return std::nullopt;
    }
    // Trimmed on reading too, because the stored value may not have been written by the save
    // method below.
    const QString trimmed = stored->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

void UserDefaultsMicrophoneInputSettingsStore::savePreferredMicrophoneInputID(const std::optional<QString>& inputID)
{
    // No value and a blank one take the same path: both become an empty string and remove the key.
    const QString trimmed = inputID ? inputID->trimmed() : QString();
    if (trimmed.isEmpty()) {
        userDefaults_.removeObject(preferredInputKey());
        return;
    }
    userDefaults_.setString(preferredInputKey(), trimmed);
}

} // namespace rezuror
