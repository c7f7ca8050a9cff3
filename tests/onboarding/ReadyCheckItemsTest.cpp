/*
 * Checks how readyCheckItems() turns a ReadyCheckState into the six rows of the ready check. One
 * test fixes the number, order, ids and titles of the rows for a healthy state. The other starts
 * from that same state for each case, changes a few fields and compares one row by its index,
 * first as a line of text and then by its action. The cases mostly settle which condition wins
 * when several hold, and which text or action is used when a value is absent.
 */
#include "onboarding/ReadyCheckItems.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Everything fine: authorised microphone, one input, registered hotkey, one local model.
ReadyCheckState healthyState()
{
    // Fields not set below keep their defaults, which have to mean no warnings, no start-up error
    // and no recording blocked by a missing model.
    ReadyCheckState state;
    state.microphonePermissionStatus = MicrophonePermissionStatus::authorized;
    state.screenRecordingPermissionStatus = ScreenRecordingPermissionStatus::authorized;
    state.hasMicrophoneInputDevices = true;
    state.activeMicrophoneInputID = QStringLiteral("mic.a");
    // Equal to the active input, so the input row has no differing system route to mention.
    state.selectedMicrophoneCaptureInputID = QStringLiteral("mic.a");
    state.selectedMicrophoneCaptureInputName = QStringLiteral("Desk Mic");
    state.activeMicrophoneInputName = QStringLiteral("Desk Mic");
    state.hotkeyDisplayString = QStringLiteral("Ctrl+Shift+Space");
    state.hasDownloadedModelRecords = true;
    state.dictationModelDescription = QStringLiteral("Base (English)");
    // The same text as for dictation, which lets the model row show one name in place of a
    // dictation and meeting pair.
    state.meetingModelDescription = QStringLiteral("Base (English)");
    return state;
}

// Joins level, detail and action title, with a dash when there is no title. The action itself is
// not in the text, so callers have to compare it separately.
QString describe(const ReadyCheckItem& item)
{
    // A level that is neither ready nor warning is printed as blocked.
    const char* level = item.level == ReadyCheckLevel::ready     ? "ready"
                        : item.level == ReadyCheckLevel::warning ? "warning"
                                                                 : "blocked";
    return QString::fromUtf8(level) + QStringLiteral(" | ") + item.detail + QStringLiteral(" | ") +
           item.actionTitle.value_or(QStringLiteral("-"));
}

TEST(ReadyCheckItemsTest, SixRowsInFixedOrder)
{
    const auto items = readyCheckItems(healthyState());
    // Asserted because the loop and the checks after it index the rows directly.
    ASSERT_EQ(items.size(), 6u);
    const char* ids[] = {"microphone-permission",
                         "system-audio-recording-permission",
                         "microphone-input",
                         "hotkey",
                         "model",
                         "startup-error"};
    const char* titles[] = {"Microphone Permission",   "System Audio",
                            "Microphone Input Device", "Global Hotkey",
                            "Model Readiness",         "Startup Health"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i].id, QString::fromUtf8(ids[i]));
        EXPECT_EQ(items[i].title, QString::fromUtf8(titles[i]));
        EXPECT_EQ(items[i].level, ReadyCheckLevel::ready) << ids[i];
        // A title without an action, or an action without a title, would leave a button that does
        // nothing or one with no label.
        EXPECT_EQ(items[i].actionTitle.has_value(), items[i].action.has_value());
    }
    EXPECT_EQ(items[3].detail, QStringLiteral("Registered as Ctrl+Shift+Space."));
    EXPECT_EQ(items[4].detail, QStringLiteral("Base (English)."));
}

// Each case names the row it looks at by its index in the fixed order, from 0 for the microphone
// permission to 5 for start-up health.
TEST(ReadyCheckItemsTest, RowsOverStates)
{
    struct Case {
        const char* name;
        std::size_t row;
        // Takes the state by reference and edits it in place; the generic lambdas in the table get
        // their parameter type from this signature.
        std::function<void(ReadyCheckState&)> change;
        QString expected;
        std::optional<ReadyCheckAction> action;
    };
    const std::vector<Case> cases = {
        {"microphone not asked", 0,
         [](auto& s) { s.microphonePermissionStatus = MicrophonePermissionStatus::notDetermined; },
         QStringLiteral("warning | Permission not granted yet. | Request Permission"),
         ReadyCheckAction::requestMicrophonePermission},
        {"microphone restricted", 0,
         [](auto& s) { s.microphonePermissionStatus = MicrophonePermissionStatus::restricted; },
         QStringLiteral("blocked | Microphone access is blocked. | Open Privacy Settings"),
         ReadyCheckAction::openMicrophonePrivacySettings},
        {"system audio denied is only a warning", 1,
         [](auto& s) {
             // A restricted microphone blocks, but missing system audio only warns, because its
             // absence affects the sound recorded in meetings.
             s.screenRecordingPermissionStatus = ScreenRecordingPermissionStatus::denied;
         },
         QStringLiteral("warning | rezuror cannot reach an output of the sound server, so "
                        "meetings record no system audio. Check that PulseAudio or PipeWire runs "
                        "with an output device. | Open Sound Settings"),
         ReadyCheckAction::openScreenRecordingPrivacySettings},
        {"system audio not asked", 1,
         [](auto& s) {
             // Same level and action as when access is denied; only the explanation differs.
             s.screenRecordingPermissionStatus = ScreenRecordingPermissionStatus::notDetermined;
         },
         QStringLiteral("warning | Meetings are recorded from the sound server's outputs. Start "
                        "PulseAudio or PipeWire with an output device to record meetings. | Open "
                        "Sound Settings"),
         ReadyCheckAction::openScreenRecordingPrivacySettings},
        {"no input outranks a routing warning", 2,
         [](auto& s) {
             // Both conditions are set so that the order of checks shows: the missing device gives
             // a blocked row, and the backup microphone message is not shown at all.
             s.hasMicrophoneInputDevices = false;
             s.microphoneInputWarningMessage = QStringLiteral("Using a backup mic.");
         },
         QStringLiteral("blocked | No microphone input device detected. | Open Sound Input"),
         ReadyCheckAction::openSoundInputSettings},
        {"routing warning as published", 2,
         [](auto& s) {
             // The leading and trailing blanks must survive, since the message is passed on
             // without trimming.
             s.microphoneInputWarningMessage = QStringLiteral("  Using a backup mic. ");
         },
         QStringLiteral("warning |   Using a backup mic.  | Open Sound Input"),
         ReadyCheckAction::openSoundInputSettings},
        {"system route differs", 2,
         [](auto& s) {
             // The capture input is still Desk Mic, so a different system route is only mentioned
             // and the row stays ready with no action.
             s.activeMicrophoneInputID = QStringLiteral("mic.b");
             s.activeMicrophoneInputName = QStringLiteral("Headset");
         },
         QStringLiteral("ready | Capturing from Desk Mic. System route is Headset. | -"),
         std::nullopt},
        {"no active route", 2, [](auto& s) { s.activeMicrophoneInputID.reset(); },
         QStringLiteral("ready | Capturing from Desk Mic. | -"), std::nullopt},
        {"registration issue outranks a warning", 3,
         [](auto& s) {
             // With both messages set, the registration failure decides the level and the text.
             // The next case sets the warning alone and gets the lower level.
             s.hotkeyRegistrationIssueMessage = QStringLiteral("Shortcut is already in use.");
             s.hotkeyWarningMessage = QStringLiteral("Shortcut may clash.");
         },
         QStringLiteral("blocked | Shortcut is already in use. | Re-register Hotkey"),
         ReadyCheckAction::reregisterHotkey},
        {"hotkey warning", 3,
         [](auto& s) { s.hotkeyWarningMessage = QStringLiteral("Shortcut may clash."); },
         QStringLiteral("warning | Shortcut may clash. | Re-register Hotkey"),
         ReadyCheckAction::reregisterHotkey},
        {"no model downloaded", 4,
         [](auto& s) {
             // The blocked flag sets the level, and the download records choose the wording. The
             // next case leaves the records in place and so asks for a new download instead.
             s.recordingIsBlockedByMissingLocalModel = true;
             s.hasDownloadedModelRecords = false;
         },
         QStringLiteral("blocked | No model downloaded. | Choose Model"),
         ReadyCheckAction::openModelDownload},
        {"downloaded but unusable", 4,
         [](auto& s) { s.recordingIsBlockedByMissingLocalModel = true; },
         QStringLiteral("blocked | No usable model available. Re-download needed. | Choose Model"),
         ReadyCheckAction::openModelDownload},
        {"selection unavailable", 4, [](auto& s) { s.meetingModelDescription.reset(); },
         QStringLiteral("warning | Model selection unavailable. | Choose Model"),
         ReadyCheckAction::openModelDownload},
        {"different models", 4,
         [](auto& s) { s.meetingModelDescription = QStringLiteral("Deepgram Nova 3"); },
         QStringLiteral("ready | Dictation: Base (English); Meeting: Deepgram Nova 3. | -"),
         std::nullopt},
        {"a usable model hides the start-up model message", 5,
         [](auto& s) {
             // Recording is not blocked by a missing model in this state, so the stored model
             // message no longer applies. Its title and action have to disappear together with the
             // text.
             s.lastStartupErrorMessage =
                 QStringLiteral("Model unavailable \u2014 download in settings.");
             s.lastStartupRecoveryActionTitle = QStringLiteral("Choose Model");
             s.lastStartupRecoveryAction = ReadyCheckAction::openModelDownload;
         },
         QStringLiteral("ready | No recent startup issues. | -"), std::nullopt},
        {"the model message stays while recording is blocked", 5,
         [](auto& s) {
             // The stored message, title and action are the same as in the case before; this flag
             // alone keeps them visible.
             s.recordingIsBlockedByMissingLocalModel = true;
             s.lastStartupErrorMessage =
                 QStringLiteral("Model unavailable \u2014 download in settings.");
             s.lastStartupRecoveryActionTitle = QStringLiteral("Choose Model");
             s.lastStartupRecoveryAction = ReadyCheckAction::openModelDownload;
         },
         QStringLiteral("warning | Model unavailable \u2014 download in settings. | Choose Model"),
         ReadyCheckAction::openModelDownload},
        {"failure without a stored recovery", 5,
         [](auto& s) {
             // With no title and no action stored, both fall back to opening the app settings.
             s.lastStartupErrorMessage = QStringLiteral("Couldn't start session recording.");
         },
         QStringLiteral("warning | Couldn't start session recording. | Open Settings"),
         ReadyCheckAction::openAppSettings},
        {"title and action fall back independently", 5,
         [](auto& s) {
             // Only the action is stored here. The title falls back to "Open Settings" while the
             // stored action is kept, so the two need not belong together.
             s.lastStartupErrorMessage = QStringLiteral("Broken.");
             s.lastStartupRecoveryAction = ReadyCheckAction::openSoundInputSettings;
         },
         QStringLiteral("warning | Broken. | Open Settings"),
         ReadyCheckAction::openSoundInputSettings},
    };
    for (const Case& c : cases) {
        // A fresh state for each case keeps one change from leaking into the next.
        ReadyCheckState state = healthyState();
        c.change(state);
        const auto items = readyCheckItems(state);
        // Only the chosen row is compared. A change may affect others too: the blocked flag set
        // for a start-up case also alters the model row.
        EXPECT_EQ(describe(items[c.row]), c.expected) << c.name;
        EXPECT_EQ(items[c.row].action, c.action) << c.name;
    }
}

} // namespace
} // namespace rezuror
