/*
 * Answers what a snapshot currently holds for a given preset setting id, so that callers can treat
 * settings of different types alike. Stored settings come back as their own field in the matching
 * variant alternative. Setup ids have no stored value, so a short status text is made from the key
 * flags, permission statuses and model flag. The lookup only reads the snapshot and keeps no state
 * of its own.
 */
#include "onboarding/OnboardingPresetSettingsSnapshot.h"

namespace rezuror {

namespace {

// Wraps the text in the guidance type, which keeps a status sentence apart from real setting
// values inside the variant.
OnboardingPresetValue snapshotGuidance(const char* text)
{
    return OnboardingPresetGuidance{QString::fromUtf8(text)};
}

} // namespace

// Each enumerator has a case, so an empty optional means that the id, or a permission status it
// depends on, holds a number outside its enum.
std::optional<OnboardingPresetValue>
OnboardingPresetSettingsSnapshot::value(OnboardingPresetSettingID id) const
{
    using ID = OnboardingPresetSettingID;
    switch (id) {
    case ID::recordingMode:
        return recordingMode;
    case ID::processingMode:
        return processingMode;
    case ID::dictationModelSelection:
        return dictationModelSelection;
    case ID::meetingModelSelection:
        return meetingModelSelection;
    case ID::meetingDetectionEnabled:
        return meetingDetectionEnabled;
    case ID::meetingDetectionBehavior:
        return meetingDetectionBehavior;
    case ID::meetingWindowAutoOpenOnSessionStart:
        return meetingWindowAutoOpenOnSessionStart;
    case ID::meetingCaptureScope:
        return meetingCaptureScope;
    case ID::meetingCaptureIncludesMicrophone:
        return meetingCaptureIncludesMicrophone;
    case ID::cloudSTTProvider:
        return cloudSTTProvider;
    case ID::cloudSTTModel:
        return cloudSTTModel;
    case ID::cloudSTTEnabled:
        return cloudSTTEnabled;
    case ID::liveTranslationMode:
        return liveTranslationMode;
    case ID::notesTranscriptionBackend:
        return notesTranscriptionBackend;
    case ID::contextEnabled:
        return contextEnabled;
    // Some ids and fields differ in name: this one reads autoPasteEnabled, and the two audio
    // retention ids below read saveDictationAudio and saveMeetingAudio.
    case ID::outputAutoPasteEnabled:
        return autoPasteEnabled;
    case ID::clipboardHistoryEnabled:
        return clipboardHistoryEnabled;
    case ID::clipboardHistoryRetentionPolicy:
        return clipboardHistoryRetentionPolicy;
    case ID::debugArtifactRetentionEnabled:
        return debugArtifactRetentionEnabled;
    case ID::audioArtifactRetentionSaveDictationAudio:
        return saveDictationAudio;
    case ID::audioArtifactRetentionSaveMeetingAudio:
        return saveMeetingAudio;
    case ID::analyticsEnabled:
        return analyticsEnabled;
    case ID::dictationLanguage:
        return dictationLanguage;
    case ID::cliAgentSettings:
        return cliAgentSettings;
    case ID::setupProviderAPIKey:
        // The text follows the Deepgram flag alone; neither cloudSTTProvider nor
        // hasCurrentProviderAPIKey plays a part.
        return snapshotGuidance(hasDeepgramAPIKey ? "Deepgram key saved" : "Deepgram key missing");
    case ID::setupTranslationAPIKey:
        return snapshotGuidance(hasTranslationAPIKey ? "Translation key saved"
                                                     : "Translation key missing");
    case ID::setupSystemAudioPermission:
        switch (systemAudioPermissionStatus) {
        case ScreenRecordingPermissionStatus::notDetermined:
            return snapshotGuidance("Not enabled");
        case ScreenRecordingPermissionStatus::authorized:
            return snapshotGuidance("Allowed");
        case ScreenRecordingPermissionStatus::denied:
            return snapshotGuidance("Blocked");
        }
        // Reached only for a status outside the three above. Without this break, control would run
        // on into the accessibility case and report the wrong permission.
        break;
    case ID::setupAccessibilityPermission:
        return snapshotGuidance(
            accessibilityPermissionStatus == AccessibilityPermissionStatus::trusted ? "Granted"
                                                                                    : "Required");
    case ID::setupNotificationPermission:
        switch (meetingNotificationPermissionStatus) {
        case MeetingNotificationPermissionStatus::unavailable:
            return snapshotGuidance("Unavailable");
        case MeetingNotificationPermissionStatus::notDetermined:
            return snapshotGuidance("Not requested");
        case MeetingNotificationPermissionStatus::denied:
            return snapshotGuidance("Denied");
        case MeetingNotificationPermissionStatus::authorized:
            return snapshotGuidance("Allowed");
        case MeetingNotificationPermissionStatus::authorizedAlertsDisabled:
            return snapshotGuidance("Allowed (alerts off)");
        }
        // An unknown status leaves the outer switch here and ends in the empty optional, instead
        // of falling into the local model text.
        break;
    case ID::setupOfflineModel:
        // Goes by the usable flag and not by activeOfflineModelID, so a snapshot with a model id
        // but an unusable model still reads "Local model required".
        return snapshotGuidance(isActiveOfflineModelUsable ? "Local model selected"
                                                           : "Local model required");
    case ID::styleProfile:
        // A constant text, since the snapshot has no field for this id.
        return snapshotGuidance("Future writing style engine");
    }
    return std::nullopt;
}

} // namespace rezuror
