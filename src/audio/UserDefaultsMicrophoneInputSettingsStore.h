/*
 * Declares the store that remembers the preferred microphone across runs by means of the user
 * defaults.
 */
#pragma once

#include "audio/MicrophoneInputSettingsStoring.h"
#include "platform/defaults/UserDefaults.h"

namespace rezuror {

class UserDefaultsMicrophoneInputSettingsStore final : public MicrophoneInputSettingsStoring {
public:
    explicit UserDefaultsMicrophoneInputSettingsStore(platform::UserDefaults& userDefaults);

    std::optional<QString> loadPreferredMicrophoneInputID() override;
    // Blank values remove the key.
    void savePreferredMicrophoneInputID(const std::optional<QString>& inputID) override;

    static QString preferredInputKey() { return QStringLiteral("dictation.microphone.preferred.input.id"); }

private:
    // Held by reference and not owned, so the UserDefaults object must outlive this store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
