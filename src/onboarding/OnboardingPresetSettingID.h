#pragma once

#include <QString>
#include <array>
#include <optional>

namespace rezuror {

// The settings a preset can touch (the first 24 are stored settings) and the setup steps it
// can only explain (the last seven). The raw value is a dotted key; a preview row names the
// setting by its label, in the words of the settings panes.
enum class OnboardingPresetSettingID {
    recordingMode,
    processingMode,
    dictationModelSelection,
    meetingModelSelection,
    meetingDetectionEnabled,
    meetingDetectionBehavior,
    meetingWindowAutoOpenOnSessionStart,
    meetingCaptureScope,
    meetingCaptureIncludesMicrophone,
    cloudSTTProvider,
    cloudSTTModel,
    cloudSTTEnabled,
    liveTranslationMode,
    notesTranscriptionBackend,
    contextEnabled,
    outputAutoPasteEnabled,
    clipboardHistoryEnabled,
    clipboardHistoryRetentionPolicy,
    debugArtifactRetentionEnabled,
    audioArtifactRetentionSaveDictationAudio,
    audioArtifactRetentionSaveMeetingAudio,
    analyticsEnabled,
    dictationLanguage,
    cliAgentSettings,
    setupProviderAPIKey,
    setupTranslationAPIKey,
    setupSystemAudioPermission,
    setupAccessibilityPermission,
    setupNotificationPermission,
    setupOfflineModel,
    styleProfile,
};

inline constexpr int onboardingPresetSettingIDCount = 31;
extern const std::array<OnboardingPresetSettingID, onboardingPresetSettingIDCount>
    allOnboardingPresetSettingIDs;

QString toRawValue(OnboardingPresetSettingID id);
QString displayLabel(OnboardingPresetSettingID id);
std::optional<OnboardingPresetSettingID> onboardingPresetSettingIDFromRawValue(const QString& raw);
// The setup and guidance ids, which no command writes.
bool isGuidanceSettingID(OnboardingPresetSettingID id);

} // namespace rezuror
