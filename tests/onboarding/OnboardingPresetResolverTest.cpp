/*
 * Checks how OnboardingPresetResolver turns a preset and a settings snapshot into an ordered list
 * of commands. A snapshot from one of two helpers goes into preview(), and the result is flattened
 * to short text rows that a parameterised test compares with hand-written lists, before it checks
 * rules that hold across all commands. The single-case tests change a few snapshot fields and then
 * pick commands by index, so inserting or moving a command in a preset shifts what they look at.
 * The closing tests compare the strings from snapshotVersion(), which join their fields with a
 * bar.
 */
#include "onboarding/OnboardingPresetResolver.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using ID = OnboardingPresetSettingID;
using GateKind = OnboardingPresetGate::Kind;

// Nothing granted, no key, no model: every gate the presets know is raised.
OnboardingPresetSettingsSnapshot bareSnapshot()
{
    // Relies on the default member values of the snapshot type. A changed default there changes
    // the expected rows of the cases that start from here.
    return {};
}

// Everything granted, both keys, a usable model.
OnboardingPresetSettingsSnapshot readySnapshot()
{
    // Settings not listed here keep their defaults, so this snapshot differs from the bare one
    // only in what gates look at, not in the user's other choices.
    OnboardingPresetSettingsSnapshot snapshot;
    snapshot.hasCurrentProviderAPIKey = true;
    snapshot.hasDeepgramAPIKey = true;
    snapshot.hasTranslationAPIKey = true;
    snapshot.accessibilityPermissionStatus = AccessibilityPermissionStatus::trusted;
    snapshot.meetingNotificationPermissionStatus = MeetingNotificationPermissionStatus::authorized;
    snapshot.systemAudioPermissionStatus = ScreenRecordingPermissionStatus::authorized;
    snapshot.activeOfflineModelID = QStringLiteral("base.en");
    snapshot.isActiveOfflineModelUsable = true;
    // An agent is chosen while the list of detected agents stays at its default, so the agent
    // counts as selected but not as detected.
    snapshot.cliAgentSettings.selectedAgentID = QStringLiteral("claude");
    return snapshot;
}

// One line per command: its id, whether it writes, its gate's text.
QStringList rows(const OnboardingPresetPreview& preview)
{
    // A command id already holds its position and its setting, so one string comparison covers
    // order, setting, write flag and gate together. A missing model gives
    // "4-dictation.model.selection guide Requires downloaded local model", for example, which also
    // makes a failed comparison readable.
    QStringList lines;
    // The conditional stands in parentheses because + binds tighter than ?:, and without them the
    // text joined so far would be taken as part of the condition.
    for (const auto& command : preview.orderedCommands)
        lines << command.id() +
                     (command.willWrite ? QStringLiteral(" write ") : QStringLiteral(" guide ")) +
                     command.gate.displayDescription();
    return lines;
}

// Keeps the order of the gates, so comparing the result also checks the order in which
// requirements are reported.
QStringList gateTexts(const std::vector<OnboardingPresetGate>& gates)
{
    QStringList texts;
    for (const auto& gate : gates)
        texts << gate.displayDescription();
    return texts;
}

// One row of the table. The name becomes the test's suffix, so it must be unique and made of
// letters and digits. The rows use the format of rows(), a warning is a setting id, a colon and a
// gate text, and a blocking entry is the gate text alone.
struct PresetCase {
    const char* name;
    OnboardingPresetID preset;
    OnboardingPresetSettingsSnapshot snapshot;
    QStringList rows;
    QStringList warnings;
    QStringList blocking;
};

// The fixture holds no state; it exists to give TEST_P its parameter type.
class OnboardingPresetResolverTableTest : public testing::TestWithParam<PresetCase> {};

TEST_P(OnboardingPresetResolverTableTest, CommandsWarningsAndBlockingLists)
{
    const PresetCase& c = GetParam();
    const auto preview = OnboardingPresetResolver().preview(c.preset, c.snapshot);
    EXPECT_EQ(preview.presetID, c.preset);
    EXPECT_EQ(rows(preview), c.rows);
    EXPECT_EQ(preview.warnings, c.warnings);
    EXPECT_EQ(gateTexts(preview.blockingRequirements), c.blocking);
    // The preview carries the version of the snapshot it was made from. It has to match the static
    // function exactly, or a preview could not be matched to its settings by comparing versions.
    EXPECT_EQ(preview.snapshotVersion, OnboardingPresetResolver::snapshotVersion(c.snapshot));
    // Invariants of every command.
    ASSERT_EQ(preview.visiblePreviewItems.size(), preview.orderedCommands.size());
    // Counts commands rather than distinct settings, which matters for the sum after the loop.
    std::size_t touched = 0;
    // The sizes are asserted rather than expected because the loop uses the same index for both
    // lists, and a shorter item list would be read past its end.
    for (std::size_t i = 0; i < preview.orderedCommands.size(); ++i) {
        const auto& command = preview.orderedCommands[i];
        // Order counts from 1 while the index counts from 0, so the command at index 3 has order 4
        // and an id that starts with "4-".
        EXPECT_EQ(command.order, static_cast<int>(i) + 1);
        // The visible item must equal the command's own change as a whole. The comparisons after
        // it then tie that change to the command's setting, gate and write flag, so what is
        // displayed cannot drift from what the command says.
        EXPECT_EQ(command.change, preview.visiblePreviewItems[i]);
        EXPECT_EQ(command.change.settingID, command.settingID);
        EXPECT_EQ(command.change.label, displayLabel(command.settingID));
        EXPECT_EQ(command.change.gate, command.gate);
        EXPECT_EQ(command.change.willWrite, command.willWrite);
        // Confirmation follows the effect, not the write flag: a command that only gives guidance
        // asks for none, and a command with another effect asks for it.
        EXPECT_EQ(command.requiresConfirmation,
                  command.change.effect != OnboardingPresetCommandEffect::guidanceOnly);
        // The flag and the optional source go together: a derived command names the command it
        // follows, and one that is not derived leaves the source empty.
        EXPECT_EQ(command.isDerived, command.sourceCommandID.has_value());
        // No command ever proposes an empty local model.
        if (const auto* selection =
                std::get_if<TranscriptionModelSelection>(&command.proposedValue)) {
            EXPECT_FALSE(isEmptyOfflineSelection(*selection)) << command.id().toStdString();
        }
        ++touched;
    }
    // Commands and untouched settings together must account for the full list of settings. For the
    // fully local preset that is 17 commands plus 14 untouched settings, so 31. A setting that is
    // commanded twice, or is missing from both lists, breaks the sum.
    EXPECT_EQ(touched + preview.untouchedSettingIDs.size(), allOnboardingPresetSettingIDs.size());
}

// The text of a gate whose requirement is met or that has none. It can also stand on a guide row,
// such as the system audio row of the meetings preset with everything granted, so a ready gate
// does not by itself mean that the command writes.
const QString R = QStringLiteral("Ready");
const QString A11Y = QStringLiteral("Requires Accessibility permission");
const QString NOTIF = QStringLiteral("Requires Notifications permission");
const QString AUDIO = QStringLiteral("Requires system audio from the sound server");
const QString DG = QStringLiteral("Requires Deepgram API key");
const QString TKEY = QStringLiteral("Requires Google Translation API key");
const QString MODEL = QStringLiteral("Requires downloaded local model");
const QString STYLE = QStringLiteral("Requires writing style engine");
const QString AGENT = QStringLiteral("Requires a detected CLI agent");

// Expected row for a command that writes. The gate may still be unmet: auto-paste without the
// Accessibility permission writes and carries a warning. The spaces around the word must match
// those in rows().
QString w(const char* id, const QString& gate)
{
    return QString::fromUtf8(id) + QStringLiteral(" write ") + gate;
}
// Expected row for a command that only guides the user, either because a requirement is unmet or
// because the step, such as granting system audio, is not a setting to write.
QString g(const char* id, const QString& gate)
{
    return QString::fromUtf8(id) + QStringLiteral(" guide ") + gate;
}
// Uses the setting id without the position number that starts a command id, so a warning text
// stays the same when a preset's commands are reordered.
QString warn(const char* setting, const QString& gate)
{
    return QString::fromUtf8(setting) + QStringLiteral(": ") + gate;
}

// Shows how gates lead to warnings and blockers. Each unmet gate gives one warning per command, in
// command order. Model, API key, agent and style gates also block, and each is listed once, at its
// first appearance: four commands lack the Deepgram key in the translation case, giving four
// warnings but one blocking entry, followed by the translation key. Accessibility, notification
// and system audio gates warn without blocking. Without a model, meetings therefore has three
// warnings and a single blocker.
INSTANTIATE_TEST_SUITE_P(
    Presets, OnboardingPresetResolverTableTest,
    testing::Values(
        PresetCase{
            "shortDictationWithoutModel",
            OnboardingPresetID::shortDictation,
            bareSnapshot(),
            {w("1-liveTranslation.mode", R), w("2-recording.mode", R), w("3-processing.mode", R),
             g("4-dictation.model.selection", MODEL), w("5-context.enabled", R),
             w("6-output.autoPaste.enabled", A11Y), w("7-output.clipboardHistory.enabled", R),
             w("8-dictation.language", R)},
            {warn("dictation.model.selection", MODEL), warn("output.autoPaste.enabled", A11Y)},
            {MODEL}},
        PresetCase{"shortDictationReady",
                   OnboardingPresetID::shortDictation,
                   readySnapshot(),
                   {w("1-liveTranslation.mode", R), w("2-recording.mode", R),
                    w("3-processing.mode", R), w("4-dictation.model.selection", R),
                    w("5-context.enabled", R), w("6-output.autoPaste.enabled", R),
                    w("7-output.clipboardHistory.enabled", R), w("8-dictation.language", R)},
                   {},
                   {}},
        PresetCase{"meetingsReady",
                   OnboardingPresetID::meetings,
                   readySnapshot(),
                   {w("1-meeting.detection.enabled", R), w("2-meeting.detection.behavior", R),
                    w("3-meeting.window.autoOpenOnSessionStart", R),
                    w("4-meeting.capture.scope", R), w("5-meeting.capture.includesMicrophone", R),
                    w("6-notes.transcription.backend", R), w("7-meeting.model.selection", R),
                    g("8-setup.systemAudioPermission", R)},
                   {},
                   {}},
        PresetCase{
            "meetingsBare",
            OnboardingPresetID::meetings,
            bareSnapshot(),
            {w("1-meeting.detection.enabled", NOTIF), w("2-meeting.detection.behavior", R),
             w("3-meeting.window.autoOpenOnSessionStart", R), w("4-meeting.capture.scope", R),
             w("5-meeting.capture.includesMicrophone", R), w("6-notes.transcription.backend", R),
             g("7-meeting.model.selection", MODEL), g("8-setup.systemAudioPermission", AUDIO)},
            {warn("meeting.detection.enabled", NOTIF), warn("meeting.model.selection", MODEL),
             warn("setup.systemAudioPermission", AUDIO)},
            {MODEL}},
        PresetCase{"translationWithoutKeys",
                   OnboardingPresetID::translation,
                   bareSnapshot(),
                   {w("1-liveTranslation.mode", R), w("2-cloud.stt.provider", R),
                    w("3-cloud.stt.model", R), g("4-dictation.model.selection", DG),
                    g("5-meeting.model.selection", DG), w("6-cloud.stt.enabled", R),
                    g("7-processing.mode", DG), w("8-dictation.language", R),
                    g("9-setup.translationAPIKey", TKEY), g("10-setup.providerAPIKey", DG)},
                   {warn("dictation.model.selection", DG), warn("meeting.model.selection", DG),
                    warn("processing.mode", DG), warn("setup.translationAPIKey", TKEY),
                    warn("setup.providerAPIKey", DG)},
                   {DG, TKEY}},
        PresetCase{"developerAgentWithoutAgent",
                   OnboardingPresetID::developerAgent,
                   bareSnapshot(),
                   {w("1-liveTranslation.mode", R), w("2-recording.mode", R),
                    w("3-processing.mode", R), g("4-dictation.model.selection", MODEL),
                    w("5-context.enabled", A11Y), w("6-output.autoPaste.enabled", A11Y),
                    w("7-output.clipboardHistory.enabled", R),
                    w("8-output.clipboardHistory.retentionPolicy", R),
                    g("9-cli.agent.settings", AGENT), g("10-style.profile", STYLE)},
                   {warn("dictation.model.selection", MODEL), warn("context.enabled", A11Y),
                    warn("output.autoPaste.enabled", A11Y), warn("cli.agent.settings", AGENT),
                    warn("style.profile", STYLE)},
                   {MODEL, AGENT, STYLE}},
        PresetCase{
            "fullyLocalPrivateWithoutModel",
            OnboardingPresetID::fullyLocalPrivate,
            bareSnapshot(),
            {w("1-analytics.enabled", R), w("2-liveTranslation.mode", R),
             w("3-cloud.stt.enabled", R), w("4-recording.mode", R), w("5-processing.mode", R),
             g("6-dictation.model.selection", MODEL), g("7-meeting.model.selection", MODEL),
             w("8-notes.transcription.backend", R), w("9-context.enabled", R),
             w("10-output.autoPaste.enabled", R), w("11-output.clipboardHistory.enabled", R),
             w("12-output.clipboardHistory.retentionPolicy", R),
             w("13-debugArtifactRetention.enabled", R),
             w("14-audioArtifactRetention.saveDictationAudio", R),
             w("15-audioArtifactRetention.saveMeetingAudio", R), w("16-dictation.language", R),
             w("17-cli.agent.settings", R)},
            {warn("dictation.model.selection", MODEL), warn("meeting.model.selection", MODEL)},
            {MODEL}},
        PresetCase{"cloudAccuracyWithoutKey",
                   OnboardingPresetID::cloudAccuracy,
                   bareSnapshot(),
                   {w("1-liveTranslation.mode", R), w("2-cloud.stt.provider", R),
                    w("3-cloud.stt.model", R), w("4-cloud.stt.enabled", R),
                    g("5-processing.mode", DG), g("6-dictation.model.selection", DG),
                    g("7-notes.transcription.backend", DG), g("8-meeting.model.selection", DG),
                    w("9-dictation.language", R), g("10-setup.providerAPIKey", DG)},
                   {warn("processing.mode", DG), warn("dictation.model.selection", DG),
                    warn("notes.transcription.backend", DG), warn("meeting.model.selection", DG),
                    warn("setup.providerAPIKey", DG)},
                   {DG}},
        PresetCase{"cloudAccuracyWithKey",
                   OnboardingPresetID::cloudAccuracy,
                   readySnapshot(),
                   {w("1-liveTranslation.mode", R), w("2-cloud.stt.provider", R),
                    w("3-cloud.stt.model", R), w("4-cloud.stt.enabled", R),
                    w("5-processing.mode", R), w("6-dictation.model.selection", R),
                    w("7-notes.transcription.backend", R), w("8-meeting.model.selection", R),
                    w("9-dictation.language", R), g("10-setup.providerAPIKey", R)},
                   {},
                   {}}),
    [](const testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });

// Permission that is granted with alerts turned off still leaves the notification gate unmet. That
// gate is not a blocking one, so meeting detection is written all the same.
TEST(OnboardingPresetResolverTest, NotificationsWithAlertsOffStillWriteWithAWarning)
{
    auto snapshot = readySnapshot();
    snapshot.meetingNotificationPermissionStatus =
        MeetingNotificationPermissionStatus::authorizedAlertsDisabled;
    const auto preview = OnboardingPresetResolver().preview(OnboardingPresetID::meetings, snapshot);
    EXPECT_TRUE(preview.orderedCommands[0].willWrite);
    // The rest of the snapshot meets its gates, so this has to be the only warning in the list.
    EXPECT_EQ(preview.warnings,
              QStringList{
                  QStringLiteral("meeting.detection.enabled: Requires Notifications permission")});
    EXPECT_TRUE(preview.blockingRequirements.empty());
}

// Follows the model id from the snapshot to the proposed value and its description, first with a
// padded id and then with one that holds nothing but blanks.
TEST(OnboardingPresetResolverTest, ActiveModelIdIsTrimmedAndDescribed)
{
    auto snapshot = bareSnapshot();
    snapshot.activeOfflineModelID = QStringLiteral("  base.en \n");
    snapshot.isActiveOfflineModelUsable = true;
    const auto preview =
        OnboardingPresetResolver().preview(OnboardingPresetID::shortDictation, snapshot);
    // Index 3 is the dictation model command, whose id in the table starts with "4-".
    const auto& row = preview.orderedCommands[3];
    // Compares the stored value and not just its text, so the blanks and the newline must be gone
    // from the id that would be written, not only from what is displayed.
    EXPECT_EQ(row.proposedValue, OnboardingPresetValue(TranscriptionModelSelection::offline(
                                     QStringLiteral("base.en"))));
    EXPECT_EQ(row.change.proposedDescription, QStringLiteral("Local model (base.en)"));
    // Having a usable active model changes the proposed side of the row, while the current side
    // still reads as unavailable.
    EXPECT_EQ(row.change.currentDescription, QStringLiteral("Local model unavailable"));

    // A model marked unusable, or an id of blanks, gives the guidance row instead.
    snapshot.activeOfflineModelID = QStringLiteral("   ");
    // The usable flag is still true from above, so the blank id alone causes the guidance row:
    // three blanks trim to an empty id, which must not be proposed.
    const auto blank =
        OnboardingPresetResolver().preview(OnboardingPresetID::shortDictation, snapshot);
    EXPECT_EQ(blank.orderedCommands[3].change.proposedDescription,
              QStringLiteral("Download and select a local model before this write can run."));
    EXPECT_EQ(blank.orderedCommands[3].change.dataFlowCopy,
              QStringLiteral("Guidance only; no empty offline model ID is written."));
    // Nothing would be written, so there is nothing for the user to confirm.
    EXPECT_FALSE(blank.orderedCommands[3].requiresConfirmation);
}

// Covers both sources of the proposed agent: one picked from the detected list when none is
// selected, and the user's own selection, which wins over detection.
TEST(OnboardingPresetResolverTest, DeveloperAgentPrefersDetectedAgentsInFixedOrder)
{
    auto snapshot = bareSnapshot();
    // Gemini comes first in the list but codex is expected, so a resolver that simply took the
    // first detected agent would fail here.
    snapshot.detectedCLIAgentIDs = {QStringLiteral("gemini"), QStringLiteral("codex")};
    const auto preview =
        OnboardingPresetResolver().preview(OnboardingPresetID::developerAgent, snapshot);
    const auto& row = preview.orderedCommands[8];
    // Asserted because std::get below throws if the value at this index is of another type, as it
    // would be after a reordering.
    ASSERT_EQ(row.settingID, ID::cliAgentSettings);
    const auto& proposed = std::get<CLIAgentSettings>(row.proposedValue);
    EXPECT_EQ(proposed.selectedAgentID, QStringLiteral("codex"));
    // The command carries the whole agent settings value and not just an id, so the timeout and
    // the custom path have to be sensible as well.
    EXPECT_EQ(proposed.timeoutSeconds, 30);
    EXPECT_TRUE(proposed.customCommandPath.isEmpty());
    // One detected agent is enough to meet the gate. With the same bare snapshot and no detected
    // agent, the table expects a guide row at this position.
    EXPECT_EQ(row.gate, OnboardingPresetGate::none());
    EXPECT_TRUE(row.willWrite);

    // An agent the user already chose is kept whole.
    snapshot.cliAgentSettings.selectedAgentID = QStringLiteral("custom");
    // Codex and gemini are still detected at this point, so the resolver has to pass over both in
    // favour of the selected custom agent and keep its path.
    snapshot.cliAgentSettings.customCommandPath = QStringLiteral("/usr/bin/agent");
    const auto kept =
        OnboardingPresetResolver().preview(OnboardingPresetID::developerAgent, snapshot);
    EXPECT_EQ(kept.orderedCommands[8].proposedValue,
              OnboardingPresetValue(snapshot.cliAgentSettings));
    // The proposal is a copy of the current settings, so the row counts as unchanged.
    EXPECT_TRUE(kept.orderedCommands[8].change.isUnchanged);
}

// The position of the analytics opt-out is part of this preset's contract, as is the exact set of
// settings it leaves alone.
TEST(OnboardingPresetResolverTest, FullyLocalOptsOutFirstAndLeavesFourteenUntouched)
{
    const auto preview =
        OnboardingPresetResolver().preview(OnboardingPresetID::fullyLocalPrivate, readySnapshot());
    EXPECT_EQ(preview.orderedCommands.front().settingID, ID::analyticsEnabled);
    // The effect marks the command as one whose place in the order matters. Moving it behind
    // another command would break the check on the front even if the effect stayed.
    EXPECT_EQ(preview.orderedCommands.front().change.effect,
              OnboardingPresetCommandEffect::privacyOrderingCritical);
    // Vector equality compares order too, so this list has to follow the order in which the
    // resolver reports untouched settings. The setup entries are here because this preset has no
    // setup rows, and the meeting model is absent because the preset does command it.
    const std::vector<ID> untouched = {ID::meetingDetectionEnabled,
                                       ID::meetingDetectionBehavior,
                                       ID::meetingWindowAutoOpenOnSessionStart,
                                       ID::meetingCaptureScope,
                                       ID::meetingCaptureIncludesMicrophone,
                                       ID::cloudSTTProvider,
                                       ID::cloudSTTModel,
                                       ID::setupProviderAPIKey,
                                       ID::setupTranslationAPIKey,
                                       ID::setupSystemAudioPermission,
                                       ID::setupAccessibilityPermission,
                                       ID::setupNotificationPermission,
                                       ID::setupOfflineModel,
                                       ID::styleProfile};
    EXPECT_EQ(preview.untouchedSettingIDs, untouched);
}

// The unchanged mark describes the row but does not drop or disable its command.
TEST(OnboardingPresetResolverTest, SettingAlreadyAtProposalIsUnchangedButStillWrites)
{
    auto snapshot = readySnapshot();
    // Set to the mode the developer preset proposes, so that current and proposed values agree.
    snapshot.recordingMode = DictationRecordingMode::toggle;
    const auto preview =
        OnboardingPresetResolver().preview(OnboardingPresetID::developerAgent, snapshot);
    const auto& row = preview.orderedCommands[1];
    EXPECT_EQ(row.settingID, ID::recordingMode);
    EXPECT_TRUE(row.change.isUnchanged);
    // Code that counts or runs writes must therefore not assume that each one changes something.
    EXPECT_TRUE(row.willWrite);
    EXPECT_EQ(row.change.currentDescription, QStringLiteral("Toggle"));
}

// The commands that follow from the translation mode name it as their source, which sets them
// apart from those the preset makes in their own right.
TEST(OnboardingPresetResolverTest, TranslationRowsFollowTheLiveTranslationChoice)
{
    const auto preview =
        OnboardingPresetResolver().preview(OnboardingPresetID::translation, readySnapshot());
    // Indexes 1 to 4 are the speech provider, the speech model, the dictation model and the
    // meeting model. Enabling cloud speech, at index 5, is already a command of its own.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(preview.orderedCommands[i].isDerived) << i;
        // Comparing an optional with a plain value is false when the optional is empty, so this
        // also checks that a source is present.
        EXPECT_EQ(preview.orderedCommands[i].sourceCommandID, ID::liveTranslationMode);
    }
    EXPECT_FALSE(preview.orderedCommands[5].isDerived);
    EXPECT_EQ(preview.orderedCommands[0].change.proposedDescription,
              QStringLiteral("Korean \u2192 English"));
}

// Pins down which inputs belong to the version. Granting a permission or detecting an agent leaves
// it as it was, while adding or removing an API key changes it.
TEST(OnboardingPresetResolverTest, SnapshotVersionIgnoresPermissionsButNotKeys)
{
    const auto base = readySnapshot();
    auto otherPermission = base;
    otherPermission.accessibilityPermissionStatus = AccessibilityPermissionStatus::notTrusted;
    otherPermission.systemAudioPermissionStatus = ScreenRecordingPermissionStatus::denied;
    otherPermission.detectedCLIAgentIDs = {QStringLiteral("codex")};
    // The selected agent's id is part of the version but its timeout is not, so a changed timeout
    // alone goes unnoticed.
    otherPermission.cliAgentSettings.timeoutSeconds = 99;
    EXPECT_EQ(OnboardingPresetResolver::snapshotVersion(base),
              OnboardingPresetResolver::snapshotVersion(otherPermission));

    auto otherKey = base;
    // A single flipped flag has to be enough to give another version.
    otherKey.hasDeepgramAPIKey = false;
    EXPECT_NE(OnboardingPresetResolver::snapshotVersion(base),
              OnboardingPresetResolver::snapshotVersion(otherKey));

    // 29 fields, in the documented order and spelling.
    const QStringList fields =
        OnboardingPresetResolver::snapshotVersion(base).split(QLatin1Char('|'));
    // Asserted because indexes up to 28 are read below. Splitting at the bar gives the true field
    // count only while no free text in the snapshot contains one, which holds for "claude" and
    // "base.en".
    ASSERT_EQ(fields.size(), 29);
    EXPECT_EQ(fields[0], QStringLiteral("push_to_hold"));
    EXPECT_EQ(fields[12], QStringLiteral("disabled"));
    EXPECT_EQ(fields[17], QStringLiteral("disabled"));
    // The model id is preceded by its length: "base.en" has 7 characters, which gives "7:base.en".
    EXPECT_EQ(fields[27], QStringLiteral("7:base.en"));
    EXPECT_EQ(fields[28], QStringLiteral("true"));
    auto noModel = base;
    // Without a model the field is a bare "nil" with no length in front, and it keeps its place so
    // that the field count does not change.
    noModel.activeOfflineModelID.reset();
    EXPECT_EQ(OnboardingPresetResolver::snapshotVersion(noModel).split(QLatin1Char('|'))[27],
              QStringLiteral("nil"));
}

// The ids are free text and may contain the separator, so the joined string has to keep field
// borders apart by some other means.
TEST(OnboardingPresetResolverTest, SnapshotVersionsOfDifferentFreeTextNeverCollide)
{
    // Joined without escaping, these two would both read "x|true|false|true|true|m|true"
    // from the agent id on.
    auto a = readySnapshot();
    // The bar inside this id imitates a field border, and the three key flags are chosen so that
    // the text after it lines up with the other snapshot, shifted by one field.
    a.cliAgentSettings.selectedAgentID = QStringLiteral("x|true");
    a.hasCurrentProviderAPIKey = false;
    a.hasDeepgramAPIKey = true;
    a.hasTranslationAPIKey = true;
    a.activeOfflineModelID = QStringLiteral("m");
    auto b = readySnapshot();
    b.cliAgentSettings.selectedAgentID = QStringLiteral("x");
    b.hasCurrentProviderAPIKey = true;
    b.hasDeepgramAPIKey = false;
    b.hasTranslationAPIKey = true;
    // The second bar undoes the shift. With lengths in front, the model fields read "1:m" and
    // "6:true|m", so the two versions differ.
    b.activeOfflineModelID = QStringLiteral("true|m");
    EXPECT_NE(OnboardingPresetResolver::snapshotVersion(a),
              OnboardingPresetResolver::snapshotVersion(b));

    // A model literally named "nil" is not the same as no model.
    auto named = readySnapshot();
    // This model gives "3:nil", whereas the missing one gives "nil".
    named.activeOfflineModelID = QStringLiteral("nil");
    auto none = readySnapshot();
    none.activeOfflineModelID.reset();
    EXPECT_NE(OnboardingPresetResolver::snapshotVersion(named),
              OnboardingPresetResolver::snapshotVersion(none));
}

} // namespace
} // namespace rezuror
