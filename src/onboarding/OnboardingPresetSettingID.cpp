/*
 * Gives each onboarding preset setting id its two texts, a dotted key for code and a label for
 * people, and tells stored settings from guidance. The key and label switches stand apart from
 * each other, while the way back from a key to an id runs over the id table. Enumerator order
 * matters as well, because the guidance test goes by position in the enum. Adding an id therefore
 * means changing the enum, the count, the table and both switches together. Nothing here changes
 * at run time, so the functions can be called in any order.
 */
#include "onboarding/OnboardingPresetSettingID.h"

#include "platform/foundation/RawValueLookup.h"

namespace rezuror {

using ID = OnboardingPresetSettingID;

// Lists the ids in enum order, one entry for each enumerator. The array size comes from
// onboardingPresetSettingIDCount: too many entries fail to compile, but too few compile, and the
// empty places are filled with the zero value, which is recordingMode. If the count is raised to
// 32 without a new entry here, recordingMode appears twice and the new id is absent.
const std::array<OnboardingPresetSettingID, onboardingPresetSettingIDCount>
    allOnboardingPresetSettingIDs = {
        ID::recordingMode,
        ID::processingMode,
        ID::dictationModelSelection,
        ID::meetingModelSelection,
        ID::meetingDetectionEnabled,
        ID::meetingDetectionBehavior,
        ID::meetingWindowAutoOpenOnSessionStart,
        ID::meetingCaptureScope,
        ID::meetingCaptureIncludesMicrophone,
        ID::cloudSTTProvider,
        ID::cloudSTTModel,
        ID::cloudSTTEnabled,
        ID::liveTranslationMode,
        ID::notesTranscriptionBackend,
        ID::contextEnabled,
        ID::outputAutoPasteEnabled,
        ID::clipboardHistoryEnabled,
        ID::clipboardHistoryRetentionPolicy,
        ID::debugArtifactRetentionEnabled,
        ID::audioArtifactRetentionSaveDictationAudio,
        ID::audioArtifactRetentionSaveMeetingAudio,
        ID::analyticsEnabled,
        ID::dictationLanguage,
        ID::cliAgentSettings,
        ID::setupProviderAPIKey,
        ID::setupTranslationAPIKey,
        ID::setupSystemAudioPermission,
        ID::setupAccessibilityPermission,
        ID::setupNotificationPermission,
        ID::setupOfflineModel,
        ID::styleProfile,
};

// The keys are spelled out by hand, not built from the enumerator names, so renaming an enumerator
// leaves its key as it was. Two ids must not share a key, or the lookup from a key could no longer
// tell them apart.
QString toRawValue(OnboardingPresetSettingID id)
{
    // There is no default case, which lets a compiler with switch warnings point out an enumerator
    // that was added without a key.
    switch (id) {
    case ID::recordingMode:
        return QStringLiteral("recording.mode");
    case ID::processingMode:
        return QStringLiteral("processing.mode");
    case ID::dictationModelSelection:
        return QStringLiteral("dictation.model.selection");
    case ID::meetingModelSelection:
        return QStringLiteral("meeting.model.selection");
    case ID::meetingDetectionEnabled:
        return QStringLiteral("meeting.detection.enabled");
    case ID::meetingDetectionBehavior:
        return QStringLiteral("meeting.detection.behavior");
    case ID::meetingWindowAutoOpenOnSessionStart:
        return QStringLiteral("meeting.window.autoOpenOnSessionStart");
    case ID::meetingCaptureScope:
        return QStringLiteral("meeting.capture.scope");
    case ID::meetingCaptureIncludesMicrophone:
        return QStringLiteral("meeting.capture.includesMicrophone");
    case ID::cloudSTTProvider:
        return QStringLiteral("cloud.stt.provider");
    case ID::cloudSTTModel:
        return QStringLiteral("cloud.stt.model");
    case ID::cloudSTTEnabled:
        return QStringLiteral("cloud.stt.enabled");
    case ID::liveTranslationMode:
        return QStringLiteral("liveTranslation.mode");
    case ID::notesTranscriptionBackend:
        return QStringLiteral("notes.transcription.backend");
    case ID::contextEnabled:
        return QStringLiteral("context.enabled");
    case ID::outputAutoPasteEnabled:
        return QStringLiteral("output.autoPaste.enabled");
    // The clipboard and auto-paste keys sit under "output.", a prefix the clipboard enumerator
    // names do not carry, so a key cannot be worked out from its name.
    case ID::clipboardHistoryEnabled:
        return QStringLiteral("output.clipboardHistory.enabled");
    case ID::clipboardHistoryRetentionPolicy:
        return QStringLiteral("output.clipboardHistory.retentionPolicy");
    case ID::debugArtifactRetentionEnabled:
        return QStringLiteral("debugArtifactRetention.enabled");
    case ID::audioArtifactRetentionSaveDictationAudio:
        return QStringLiteral("audioArtifactRetention.saveDictationAudio");
    case ID::audioArtifactRetentionSaveMeetingAudio:
        return QStringLiteral("audioArtifactRetention.saveMeetingAudio");
    case ID::analyticsEnabled:
        return QStringLiteral("analytics.enabled");
    case ID::dictationLanguage:
        return QStringLiteral("dictation.language");
    case ID::cliAgentSettings:
        return QStringLiteral("cli.agent.settings");
    case ID::setupProviderAPIKey:
        return QStringLiteral("setup.providerAPIKey");
    case ID::setupTranslationAPIKey:
        return QStringLiteral("setup.translationAPIKey");
    case ID::setupSystemAudioPermission:
        return QStringLiteral("setup.systemAudioPermission");
    case ID::setupAccessibilityPermission:
        return QStringLiteral("setup.accessibilityPermission");
    case ID::setupNotificationPermission:
        return QStringLiteral("setup.notificationPermission");
    case ID::setupOfflineModel:
        return QStringLiteral("setup.offlineModel");
    // This id counts as guidance by its position, yet its key lacks the "setup." prefix of the
    // other six guidance ids. Use isGuidanceSettingID for that question and not the text of the
    // key.
    case ID::styleProfile:
        return QStringLiteral("style.profile");
    }
    // Reached only when the id holds a number outside the enumerators, for instance after a cast.
    // The result is then a null string.
    return {};
}

// The labels are fixed English text and serve display alone; the lookup from text back to an id
// takes the dotted key, so rewording a label does not affect it.
QString displayLabel(OnboardingPresetSettingID id)
{
    switch (id) {
    case ID::recordingMode:
        return QStringLiteral("Recording mode");
    case ID::processingMode:
        return QStringLiteral("Processing mode");
    case ID::dictationModelSelection:
        return QStringLiteral("Dictation model");
    case ID::meetingModelSelection:
        return QStringLiteral("Meeting model");
    case ID::meetingDetectionEnabled:
        return QStringLiteral("Meeting detection");
    case ID::meetingDetectionBehavior:
        return QStringLiteral("When a meeting is detected");
    case ID::meetingWindowAutoOpenOnSessionStart:
        return QStringLiteral("Open the meeting window when capture starts");
    case ID::meetingCaptureScope:
        return QStringLiteral("Meeting audio");
    case ID::meetingCaptureIncludesMicrophone:
        return QStringLiteral("Include your microphone in meetings");
    case ID::cloudSTTProvider:
        return QStringLiteral("Cloud transcription provider");
    case ID::cloudSTTModel:
        return QStringLiteral("Cloud transcription model");
    case ID::cloudSTTEnabled:
        return QStringLiteral("Cloud transcription");
    case ID::liveTranslationMode:
        return QStringLiteral("Live translation");
    case ID::notesTranscriptionBackend:
        return QStringLiteral("Notes transcription");
    case ID::contextEnabled:
        return QStringLiteral("Capture app context");
    case ID::outputAutoPasteEnabled:
        return QStringLiteral("Auto paste after transcription");
    case ID::clipboardHistoryEnabled:
        return QStringLiteral("Clipboard history");
    case ID::clipboardHistoryRetentionPolicy:
        return QStringLiteral("Keep clipboard history");
    case ID::debugArtifactRetentionEnabled:
        return QStringLiteral("Local debug retention");
    case ID::audioArtifactRetentionSaveDictationAudio:
        return QStringLiteral("Save dictation audio");
    case ID::audioArtifactRetentionSaveMeetingAudio:
        return QStringLiteral("Save meeting audio");
    case ID::analyticsEnabled:
        return QStringLiteral("Share anonymous usage data");
    case ID::dictationLanguage:
        return QStringLiteral("Spoken language");
    case ID::cliAgentSettings:
        return QStringLiteral("Rewrite agent");
    case ID::setupProviderAPIKey:
        return QStringLiteral("Provider API key");
    case ID::setupTranslationAPIKey:
        return QStringLiteral("Translation API key");
    case ID::setupSystemAudioPermission:
        return QStringLiteral("System audio");
    case ID::setupAccessibilityPermission:
        return QStringLiteral("Accessibility");
    case ID::setupNotificationPermission:
        return QStringLiteral("Notifications");
    case ID::setupOfflineModel:
        return QStringLiteral("Local model");
    case ID::styleProfile:
        return QStringLiteral("Writing style");
    }
    // As with the keys, a number outside the enumerators gives a null string.
    return {};
}

// Hands the id table to the shared lookup together with the text, so an id missing from the table
// is not among the candidates. The optional leaves room for text that matches no key.
std::optional<OnboardingPresetSettingID> onboardingPresetSettingIDFromRawValue(const QString& raw)
{
    return enumFromRawValue(allOnboardingPresetSettingIDs, raw);
}

// Compares positions in the enum: cliAgentSettings is 23 and gives false, setupProviderAPIKey is
// 24 and gives true, as does styleProfile at 30. A new stored setting must therefore go before
// setupProviderAPIKey; put at the end, it would be taken for guidance.
bool isGuidanceSettingID(OnboardingPresetSettingID id)
{
    return static_cast<int>(id) >= static_cast<int>(ID::setupProviderAPIKey);
}

} // namespace rezuror
