#include "ui/home/RecoveryActionSettingsSection.h"

#include "dictation/DictationMenuController.h"
#include "ui/settings/SettingsSection.h"

namespace rezuror {

std::optional<SettingsSection> settingsSectionFixing(ReadyCheckAction action,
                                                     const DictationMenuController& controller)
{
    switch (action) {
    case ReadyCheckAction::openModelDownload:
        return SettingsSection::model;
    case ReadyCheckAction::openAppSettings: {
        // A missing key is fixed where that key is saved, whatever the selection prefers:
        // the Deepgram key with the other providers' keys, the Google key with translation.
        const auto& refusal = controller.lastStartupErrorMessage();
        if (refusal == DictationMenuController::deepgramKeyRequiredForTranslationText)
            return SettingsSection::model;
        if (refusal == DictationMenuController::translationKeyRequiredText)
            return SettingsSection::translation;
        return controller.prefersModelSettingsForRecoveryAction() ? SettingsSection::model
                                                                  : SettingsSection::general;
    }
    case ReadyCheckAction::requestMicrophonePermission:
    case ReadyCheckAction::openMicrophonePrivacySettings:
    case ReadyCheckAction::openScreenRecordingPrivacySettings:
    case ReadyCheckAction::openSoundInputSettings:
    case ReadyCheckAction::reregisterHotkey:
        break;
    }
    return std::nullopt;
}

} // namespace rezuror
