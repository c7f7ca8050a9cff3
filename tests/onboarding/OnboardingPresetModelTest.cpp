/*
 * Checks the data behind the onboarding presets: ids and their raw spellings, the table of
 * presets, the text shown for each kind of value, the gates that can hold a setting back, and the
 * snapshot of current settings. Ids tie these together: a preset is found by its id, a snapshot
 * answers with a value for a setting id, and displayDescription() turns that value into text. The
 * tests use plain values and need no window, network or stored settings.
 */
#include "onboarding/OnboardingPresetCommand.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using ID = OnboardingPresetSettingID;

TEST(OnboardingPresetModelTest, RawValuesParseOnlyTheirOwnSpelling)
{
    EXPECT_EQ(onboardingPresetIDFromRawValue(QStringLiteral("fullyLocalPrivate")),
              OnboardingPresetID::fullyLocalPrivate);
    // Parsing is case-sensitive, so a capital F already gives nullopt.
    EXPECT_EQ(onboardingPresetIDFromRawValue(QStringLiteral("FullyLocalPrivate")), std::nullopt);
    EXPECT_EQ(onboardingPresetSettingIDFromRawValue(QStringLiteral("output.autoPaste.enabled")),
              ID::outputAutoPasteEnabled);
    // The raw value is the dotted spelling; the name of the enumerator is not accepted in its
    // place.
    EXPECT_EQ(onboardingPresetSettingIDFromRawValue(QStringLiteral("outputAutoPasteEnabled")),
              std::nullopt);
    // Every id round-trips, and the guidance ids are exactly the last seven.
    int guidanceIDs = 0;
    // Walks the whole id list, so an id whose raw value is missing or shared with another id fails
    // here by its own name.
    for (const ID id : allOnboardingPresetSettingIDs) {
        EXPECT_EQ(onboardingPresetSettingIDFromRawValue(toRawValue(id)), id)
            << toRawValue(id).toStdString();
        guidanceIDs += isGuidanceSettingID(id) ? 1 : 0;
    }
    // A new guidance id changes this count and has to be reflected here.
    EXPECT_EQ(guidanceIDs, 7);
    EXPECT_FALSE(isGuidanceSettingID(ID::cliAgentSettings));
    EXPECT_TRUE(isGuidanceSettingID(ID::setupProviderAPIKey));
}

TEST(OnboardingPresetModelTest, PresetTableHoldsSixRecordsInIdOrder)
{
    const auto& all = OnboardingPreset::all();
    // An ASSERT, because the loop below uses the same index on the titles and the id list.
    ASSERT_EQ(all.size(), 6u);
    const char* titles[] = {"Short dictation",     "Meetings",
                            "Translation",         "Developer/agent",
                            "Fully local/private", "Cloud accuracy"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The position in the table has to match the position in the id list; the titles above
        // follow that order too.
        EXPECT_EQ(all[i].id, allOnboardingPresetIDs[i]);
        EXPECT_EQ(all[i].title, QString::fromUtf8(titles[i]));
        // Subtitle and summary have to carry the same text in each preset.
        EXPECT_EQ(all[i].subtitle, all[i].summary);
        EXPECT_FALSE(all[i].privacyDisclosure.isEmpty());
        EXPECT_FALSE(all[i].permissionDisclosure.isEmpty());
    }
    // These look a preset up by id rather than by position, so they also catch a lookup that
    // returns the wrong record.
    EXPECT_EQ(OnboardingPreset::preset(OnboardingPresetID::cloudAccuracy).title,
              QStringLiteral("Cloud accuracy"));
    EXPECT_EQ(OnboardingPreset::preset(OnboardingPresetID::shortDictation).summary,
              QStringLiteral("Local short-form dictation with auto-paste."));
    EXPECT_EQ(OnboardingPreset::preset(OnboardingPresetID::fullyLocalPrivate).permissionDisclosure,
              QStringLiteral("No new system permissions are requested by this preset."));
}

TEST(OnboardingPresetModelTest, DisplayDescriptionOfEveryValueKind)
{
    CLIAgentSettings capitalNone;
    // An agent whose id happens to be "None" gives the same text as having no agent, so the shown
    // text cannot tell the two apart.
    capitalNone.selectedAgentID = QStringLiteral("None");
    CLIAgentSettings codex;
    // Agent ids are shown as they are stored, without a capital letter or a product name.
    codex.selectedAgentID = QStringLiteral("codex");
    struct Case {
        const char* name;
        OnboardingPresetValue value;
        QString text;
    };
    // The type of the value decides the wording, not just its name: korean as a DictationLanguage
    // reads "한국어 (Korean)", but as a LiveTranslationLanguage simply "Korean". A translation that
    // is switched off reads "Off" whatever its languages are. The disabled retention policy means
    // that nothing expires, hence "Keep indefinitely".
    const Case cases[] = {
        {"push to hold", DictationRecordingMode::pushToHold, QStringLiteral("Push to Hold")},
        {"toggle", DictationRecordingMode::toggle, QStringLiteral("Toggle")},
        {"notes mode", DictationProcessingMode::notes, QStringLiteral("Notes")},
        {"cloud selection",
         TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                            CloudSTTModel::deepgramNova3),
         QStringLiteral("Deepgram Nova 3")},
        {"offline selection", TranscriptionModelSelection::offline(QStringLiteral("base.en")),
         QStringLiteral("Local model (base.en)")},
        {"empty offline selection", TranscriptionModelSelection::offline({}),
         QStringLiteral("Local model unavailable")},
        {"blank offline selection is not trimmed",
         TranscriptionModelSelection::offline(QStringLiteral(" ")),
         QStringLiteral("Local model ( )")},
        {"on", true, QStringLiteral("On")},
        {"off", false, QStringLiteral("Off")},
        {"provider", CloudSTTProvider::assemblyAI, QStringLiteral("AssemblyAI")},
        {"cloud model", CloudSTTModel::openAIMiniTranscribe,
         QStringLiteral("GPT-4o Mini Transcribe")},
        {"translation off",
         LiveTranslationMode{false, LiveTranslationLanguage::korean,
                             LiveTranslationLanguage::english},
         QStringLiteral("Off")},
        {"translation on",
         LiveTranslationMode{true, LiveTranslationLanguage::korean,
                             LiveTranslationLanguage::english},
         QStringLiteral("Korean \u2192 English")},
        {"notes backend", NotesTranscriptionBackend::cloud, QStringLiteral("Cloud")},
        {"detection", MeetingDetectionBehavior::notifyOnly, QStringLiteral("Notify only")},
        {"scope", MeetingCaptureScope::detectedAppOnly, QStringLiteral("Detected app only")},
        {"retention without limit", ClipboardHistoryRetentionPolicy::disabled,
         QStringLiteral("Keep indefinitely")},
        {"retention 30 days", ClipboardHistoryRetentionPolicy::days30, QStringLiteral("30 days")},
        {"language", DictationLanguage::korean, QStringLiteral("한국어 (Korean)")},
        {"no agent", CLIAgentSettings{}, QStringLiteral("None")},
        {"agent id spelled None", capitalNone, QStringLiteral("None")},
        {"agent", codex, QStringLiteral("codex")},
        {"guidance", OnboardingPresetGuidance{QStringLiteral("Do this.")},
         QStringLiteral("Do this.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayDescription(c.value), c.text) << c.name;
    // This check trims whitespace while the display text does not: an id of " " is shown as "Local
    // model ( )", whereas " \n" counts as empty here. Use this function, not the text, to decide
    // whether a model is chosen.
    EXPECT_TRUE(isEmptyOfflineSelection(TranscriptionModelSelection::offline({})));
    EXPECT_TRUE(
        isEmptyOfflineSelection(TranscriptionModelSelection::offline(QStringLiteral(" \n"))));
    EXPECT_FALSE(
        isEmptyOfflineSelection(TranscriptionModelSelection::offline(QStringLiteral("tiny"))));
    // A cloud selection has no offline model id, yet it must not count as an empty offline
    // selection.
    EXPECT_FALSE(isEmptyOfflineSelection(TranscriptionModelSelection::cloud(
        CloudSTTProvider::groq, CloudSTTModel::groqWhisperLargeV3Turbo)));
}

TEST(OnboardingPresetModelTest, GateTextsAndClasses)
{
    using Kind = OnboardingPresetGate::Kind;
    struct Case {
        OnboardingPresetGate gate;
        const char* text;
        // The expected result of isNonBlocking(). Missing permissions do not block, and neither
        // does the sound server gate. A missing key, local model, style engine or CLI agent does.
        bool writes;
    };
    const Case cases[] = {
        {OnboardingPresetGate::requiresProviderAPIKey(CloudSTTProvider::assemblyAI),
         "Requires AssemblyAI API key", false},
        {OnboardingPresetGate::none(), "Ready", true},
        {OnboardingPresetGate::of(Kind::requiresAccessibilityPermission),
         "Requires Accessibility permission", true},
        {OnboardingPresetGate::of(Kind::requiresNotificationPermission),
         "Requires Notifications permission", true},
        {OnboardingPresetGate::of(Kind::requiresSystemAudioPermission),
         "Requires system audio from the sound server", true},
        {OnboardingPresetGate::of(Kind::requiresTranslationAPIKey),
         "Requires Google Translation API key", false},
        {OnboardingPresetGate::of(Kind::requiresOfflineModel), "Requires downloaded local model",
         false},
        {OnboardingPresetGate::of(Kind::requiresStyleEngine), "Requires writing style engine",
         false},
        {OnboardingPresetGate::of(Kind::requiresCLIAgentSelection), "Requires a detected CLI agent",
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.gate.displayDescription(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.gate.isNonBlocking(), c.writes) << c.text;
    }
    // The provider is part of the comparison, so two gates of the same kind for different
    // providers must not be treated as one.
    EXPECT_NE(OnboardingPresetGate::requiresProviderAPIKey(CloudSTTProvider::deepgram),
              OnboardingPresetGate::requiresProviderAPIKey(CloudSTTProvider::groq));
}

TEST(OnboardingPresetModelTest, SnapshotReportsGuidanceForSetupIds)
{
    // Three fields are set below and the rest keep their defaults. The expected "Deepgram key
    // missing", "Required" and "Local model required" therefore describe an untouched snapshot.
    OnboardingPresetSettingsSnapshot snapshot;
    snapshot.meetingNotificationPermissionStatus =
        MeetingNotificationPermissionStatus::authorizedAlertsDisabled;
    snapshot.systemAudioPermissionStatus = ScreenRecordingPermissionStatus::denied;
    snapshot.hasTranslationAPIKey = true;
    const auto guidanceOf = [&](ID id) {
        const auto value = snapshot.value(id);
        return value ? displayDescription(*value) : QStringLiteral("<none>");
    };
    // authorizedAlertsDisabled has a text of its own; folding it into plain "allowed" would hide
    // that alerts are off.
    EXPECT_EQ(guidanceOf(ID::setupNotificationPermission), QStringLiteral("Allowed (alerts off)"));
    // The style profile has no setting behind it in this snapshot, yet it still answers with a
    // text rather than nullopt.
    EXPECT_EQ(guidanceOf(ID::styleProfile), QStringLiteral("Future writing style engine"));
    EXPECT_EQ(guidanceOf(ID::setupSystemAudioPermission), QStringLiteral("Blocked"));
    EXPECT_EQ(guidanceOf(ID::setupProviderAPIKey), QStringLiteral("Deepgram key missing"));
    EXPECT_EQ(guidanceOf(ID::setupTranslationAPIKey), QStringLiteral("Translation key saved"));
    EXPECT_EQ(guidanceOf(ID::setupAccessibilityPermission), QStringLiteral("Required"));
    EXPECT_EQ(guidanceOf(ID::setupOfflineModel), QStringLiteral("Local model required"));
    // Every id has a current value.
    for (const ID id : allOnboardingPresetSettingIDs)
        EXPECT_TRUE(snapshot.value(id).has_value()) << toRawValue(id).toStdString();
}

// The id joins the order and the setting's raw value with a hyphen, so order 12 gives
// "12-audioArtifactRetention.saveMeetingAudio". The order keeps ids apart when two commands touch
// the same setting.
TEST(OnboardingPresetModelTest, CommandIdIsOrderAndRawValue)
{
    OnboardingPresetApplicationCommand command;
    command.order = 12;
    command.settingID = ID::audioArtifactRetentionSaveMeetingAudio;
    EXPECT_EQ(command.id(), QStringLiteral("12-audioArtifactRetention.saveMeetingAudio"));
    // A result takes over its command's id, so the two can be matched by it.
    EXPECT_EQ((OnboardingPresetCommandResult{command, {}}).id(), command.id());
}

} // namespace
} // namespace rezuror
