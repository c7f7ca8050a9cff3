/*
 * Defines a plain value that gathers the current settings and the surrounding facts, so preset
 * code can work from one consistent copy. Each field has a default, which makes a default-built
 * snapshot usable before anything is filled in. The value lookup turns an id into one of these
 * fields or into a guidance sentence.
 */
#pragma once

#include "delivery/AccessibilityPermissionStatus.h"
#include "meetings/MeetingNotificationPermissionStatus.h"
#include "meetings/ScreenRecordingPermissionStatus.h"
#include "onboarding/OnboardingPresetSettingID.h"
#include "onboarding/OnboardingPresetValue.h"

#include <QStringList>
#include <optional>

namespace rezuror {

// The settings a preset can write, then the facts its gates need.
struct OnboardingPresetSettingsSnapshot {
    DictationRecordingMode recordingMode = DictationRecordingMode::pushToHold;
    DictationProcessingMode processingMode = DictationProcessingMode::offline;
    // Both model selections start offline with an empty model id, which the preview text shows as
    // "Local model unavailable".
    TranscriptionModelSelection dictationModelSelection = TranscriptionModelSelection::offline({});
    TranscriptionModelSelection meetingModelSelection = TranscriptionModelSelection::offline({});
    bool meetingDetectionEnabled = false;
    MeetingDetectionBehavior meetingDetectionBehavior = MeetingDetectionBehavior::askEveryTime;
    bool meetingWindowAutoOpenOnSessionStart = false;
    MeetingCaptureScope meetingCaptureScope = MeetingCaptureScope::automatic;
    bool meetingCaptureIncludesMicrophone = true;
    CloudSTTProvider cloudSTTProvider = CloudSTTProvider::deepgram;
    CloudSTTModel cloudSTTModel = CloudSTTModel::deepgramNova3;
    bool cloudSTTEnabled = true;
    LiveTranslationMode liveTranslationMode;
    NotesTranscriptionBackend notesTranscriptionBackend = NotesTranscriptionBackend::offline;
    bool contextEnabled = false;
    bool autoPasteEnabled = false;
    bool clipboardHistoryEnabled = false;
    // `disabled` removes the age limit and does not switch the history off;
    // clipboardHistoryEnabled does that.
    ClipboardHistoryRetentionPolicy clipboardHistoryRetentionPolicy =
        ClipboardHistoryRetentionPolicy::disabled;
    bool debugArtifactRetentionEnabled = false;
    bool saveDictationAudio = false;
    bool saveMeetingAudio = true;
    bool analyticsEnabled = false;
    DictationLanguage dictationLanguage = DictationLanguage::automatic;
    CLIAgentSettings cliAgentSettings;

    // From here on come the facts for the gates. They start at the cautious end: no keys, no
    // permissions, no usable model and no agents.
    bool hasCurrentProviderAPIKey = false;
    bool hasDeepgramAPIKey = false;
    bool hasTranslationAPIKey = false;
    AccessibilityPermissionStatus accessibilityPermissionStatus =
        AccessibilityPermissionStatus::notTrusted;
    MeetingNotificationPermissionStatus meetingNotificationPermissionStatus =
        MeetingNotificationPermissionStatus::unavailable;
    ScreenRecordingPermissionStatus systemAudioPermissionStatus =
        ScreenRecordingPermissionStatus::notDetermined;
    // Kept apart from the usable flag below, so an id can be present while its model cannot be
    // used.
    std::optional<QString> activeOfflineModelID;
    bool isActiveOfflineModelUsable = false;
    QStringList detectedCLIAgentIDs;

    // The current value of every id, the guidance ids included (as a guidance sentence).
    std::optional<OnboardingPresetValue> value(OnboardingPresetSettingID id) const;

    // Compares all fields, including permissions and detected agents, which snapshotVersion leaves
    // out. Two snapshots can thus be unequal and still share a version. The agent list is compared
    // in order.
    friend bool operator==(const OnboardingPresetSettingsSnapshot&,
                           const OnboardingPresetSettingsSnapshot&) = default;
};

} // namespace rezuror
