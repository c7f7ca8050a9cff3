/*
 * Checks the meeting capture settings store, the status summary for each audio source and the
 * wording shown for capture targets, summaries and transcript sync. The settings cases put raw
 * values into in-memory defaults and load them through the store, which fixes what each stored
 * value means; one more test goes the other way, through a save. The summary test passes
 * hand-built segments to a static function. The wording texts are computed while the case table is
 * built, so that test body only compares strings. Tests share no changing state: each makes its
 * own defaults or segments.
 */
#include "meetings/MeetingCapturePresentation.h"
#include "meetings/MeetingCaptureStatusSummary.h"
#include "meetings/MeetingTranscriptSyncPresentation.h"
#include "meetings/UserDefaultsMeetingCaptureSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// The raw key names are spelled out here, so a store that starts to use another key fails these
// tests instead of quietly losing saved settings.
const QString scopeKey = QStringLiteral("meeting.capture.scope");
const QString microphoneKey = QStringLiteral("meeting.capture.includes_microphone");

// One stored state and the settings it must load as. `{}` in the table makes an invalid QVariant,
// which leaves the key out of the defaults, so a missing key and a key with a bad value are
// separate cases.
struct StoredSettingsCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits or underscores.
    const char* name;
    QVariant scope;      // invalid: nothing stored
    QVariant microphone; // invalid: nothing stored
    MeetingCaptureSettings expected;
};

class StoredMeetingCaptureSettings : public testing::TestWithParam<StoredSettingsCase> {};

TEST_P(StoredMeetingCaptureSettings, LoadAsTheDatabaseReadsThem)
{
    platform::InMemoryUserDefaults defaults;
    // Asks whether a value is there at all: 0 and false are valid and get stored.
    if (GetParam().scope.isValid())
        defaults.set(scopeKey, GetParam().scope);
    if (GetParam().microphone.isValid())
        defaults.set(microphoneKey, GetParam().microphone);
    // Compares both fields at once, so a bad scope must fall back without disturbing the
    // microphone value.
    EXPECT_EQ(UserDefaultsMeetingCaptureSettingsStore(defaults).loadMeetingCaptureSettings(),
              GetParam().expected);
}

using Scope = MeetingCaptureScope;
// A scope text must match exactly, or the load gives `automatic`; a missing microphone value gives
// true. Microphone values are converted rather than matched: the number 0 and the text "no" give
// false, and " yes" gives true despite its leading space.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredMeetingCaptureSettings,
    testing::Values(
        StoredSettingsCase{"NothingStored", {}, {}, {Scope::automatic, true}},
        StoredSettingsCase{"AllApps", QStringLiteral("allApps"), {}, {Scope::allApps, true}},
        StoredSettingsCase{"DetectedAppOnly", QStringLiteral("detectedAppOnly"), false,
                           {Scope::detectedAppOnly, false}},
        StoredSettingsCase{"SnakeCaseIsNoScope", QStringLiteral("all_apps"), {}, {Scope::automatic, true}},
        StoredSettingsCase{"OtherLetterCaseIsNoScope", QStringLiteral("AllApps"), {}, {Scope::automatic, true}},
        StoredSettingsCase{"ScopeOfWrongKind", 3, {}, {Scope::automatic, true}},
        StoredSettingsCase{"MicrophoneAsZero", {}, 0, {Scope::automatic, false}},
        StoredSettingsCase{"MicrophoneAsText", {}, QStringLiteral("no"), {Scope::automatic, false}},
        StoredSettingsCase{"MicrophoneAsYesText", {}, QStringLiteral(" yes"), {Scope::automatic, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the defaults directly between save and load, so a mistake made the same way in both
// directions, such as a wrong key, still shows.
TEST(UserDefaultsMeetingCaptureSettingsStore, SavesBothKeysAndReadsThemBack)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsMeetingCaptureSettingsStore store(defaults);
    store.saveMeetingCaptureSettings({Scope::allApps, false});
    EXPECT_EQ(defaults.stringValue(scopeKey), QStringLiteral("allApps"));
    // False is the telling value: a missing key loads as true, so a save that skipped this key
    // would be noticed.
    EXPECT_EQ(defaults.boolValue(microphoneKey), false);
    EXPECT_EQ(store.loadMeetingCaptureSettings(), (MeetingCaptureSettings{Scope::allApps, false}));
}

// The index doubles as the offset in seconds, so segments made in rising order are also in time
// order.
TranscriptSegment segmentFrom(TranscriptAudioSource source, int index)
{
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.index = index;
    segment.offsetSeconds = index;
    segment.source = source;
    segment.text = QStringLiteral("piece");
    return segment;
}

TEST(MeetingCaptureStatusSummary, CountsTheRecentSegmentsOfEachSource)
{
    using State = MeetingCaptureSourceState;
    // Indexes 0 to 14 come from the microphone and 15 to 19 from the system.
    std::vector<TranscriptSegment> segments;
    for (int i = 0; i < 20; ++i)
        segments.push_back(segmentFrom(i < 15 ? TranscriptAudioSource::microphone : TranscriptAudioSource::system, i));

    // The last 8 are indexes 12 to 19: 12, 13 and 14 make 3 for the microphone, and 15 to 19 make
    // 5 for the system.
    EXPECT_EQ(MeetingCaptureStatusSummary::summarize(segments, true, 8),
              (MeetingCaptureStatusSummary{{"Mic", State::receiving, 3}, {"System", State::receiving, 5}}));
    // Only index 19 is in view, so the microphone falls back to waiting although 15 older segments
    // exist.
    EXPECT_EQ(MeetingCaptureStatusSummary::summarize(segments, true, 0),
              (MeetingCaptureStatusSummary{{"Mic", State::waiting, 0}, {"System", State::receiving, 1}}))
        << "a limit of 0 looks at the last segment only";
    EXPECT_EQ(MeetingCaptureStatusSummary::summarize(segments, false, 8),
              (MeetingCaptureStatusSummary{{"Mic", State::disabled, 3}, {"System", State::receiving, 5}}))
        << "an excluded microphone is off but its count is kept";
    // An empty list is valid input: sources that are on wait with a count of 0.
    EXPECT_EQ(MeetingCaptureStatusSummary::summarize({}, true, 8),
              (MeetingCaptureStatusSummary{{"Mic", State::waiting, 0}, {"System", State::waiting, 0}}));
    // Being excluded wins over having nothing to count, so the state is not `waiting`.
    EXPECT_EQ(MeetingCaptureStatusSummary::summarize({}, false, 8).microphone.state, State::disabled);
}

// Holds finished texts beside the expected ones, so one test body serves three unrelated value
// types.
struct WordingCase {
    const char* name;
    QString title;
    QString detail;
    QString expectedTitle;
    QString expectedDetail;
};

class MeetingWording : public testing::TestWithParam<WordingCase> {};

TEST_P(MeetingWording, TitleAndDetail)
{
    EXPECT_EQ(GetParam().title, GetParam().expectedTitle);
    EXPECT_EQ(GetParam().detail, GetParam().expectedDetail);
}

// The second parameter has no name because only its type matters: an empty object such as
// `Target{}` selects whose static functions are called.
template <typename Presentation, typename Value>
WordingCase wording(const char* name, Presentation, const Value& value, const char* title, const char* detail)
{
    return {name, Presentation::title(value), Presentation::detail(value), QString::fromUtf8(title),
            QString::fromUtf8(detail)};
}

// This adapter and the two after it give each presentation class the same pair of calls with one
// fixed argument type, which is the form `wording` needs.
struct Target {
    static QString title(const MeetingCaptureTarget& t) { return MeetingCaptureTargetPresentation::title(t); }
    static QString detail(const MeetingCaptureTarget& t) { return MeetingCaptureTargetPresentation::detail(t); }
};
struct Summary {
    static QString title(const MeetingSummaryStatus& s) { return MeetingSummaryStatusPresentation::title(s); }
    static QString detail(const MeetingSummaryStatus& s) { return MeetingSummaryStatusPresentation::detail(s); }
};
struct Sync {
    static QString title(const MeetingTranscriptSyncState& s) { return MeetingTranscriptSyncPresentation::title(s); }
    static QString detail(const MeetingTranscriptSyncState& s) { return MeetingTranscriptSyncPresentation::detail(s); }
};

// Names and messages from outside are trimmed first, so " Zoom\n" shows as "Zoom". If nothing is
// left, as with three spaces, a line break or an empty string, a fixed text takes their place.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingWording,
    testing::Values(
        wording("DetectedAppTrimmed", Target{}, MeetingCaptureTarget::detectedApp(QStringLiteral(" Zoom\n")), "Zoom",
                "Capturing the detected meeting app."),
        wording("DetectedAppBlank", Target{}, MeetingCaptureTarget::detectedApp(QStringLiteral("   ")), "Detected app",
                "Capturing the detected meeting app."),
        wording("SelectedAppBlank", Target{}, MeetingCaptureTarget::selectedApp({}), "Selected app",
                "Capturing the selected app."),
        wording("AllSystemAudio", Target{}, MeetingCaptureTarget::allSystemAudio(), "All system audio",
                "Capturing audio from apps on this computer."),
        wording("TargetUnavailable", Target{}, MeetingCaptureTarget::unavailable(), "Capture target unavailable",
                "Choose a meeting app or switch to all system audio."),
        wording("SummaryInProgress", Summary{}, MeetingSummaryStatus::inProgress(QStringLiteral(" Summarizing ")),
                "Summary in progress", "Summarizing"),
        wording("SummaryInProgressBlank", Summary{}, MeetingSummaryStatus::inProgress({}), "Summary in progress",
                "Summary work is running."),
        wording("SummaryWarningBlank", Summary{}, MeetingSummaryStatus::warning(QStringLiteral("\n")),
                "Summary needs attention", "Summary status needs attention."),
        wording("SummaryIdle", Summary{}, MeetingSummaryStatus::idle(), "Summary idle", "No summary is running."),
        wording("SyncIdle", Sync{}, MeetingTranscriptSyncState::idle(), "Transcript sync idle",
                "Waiting for new local transcript text."),
        wording("SyncScheduled", Sync{}, MeetingTranscriptSyncState::scheduled(), "Transcript sync queued",
                "Local transcript dispatch is scheduled."),
        wording("SyncSyncing", Sync{}, MeetingTranscriptSyncState::syncing(), "Transcript sync in progress",
                "Dispatching the latest local transcript text."),
        wording("SyncFailed", Sync{}, MeetingTranscriptSyncState::failed(QStringLiteral("Disk full ")),
                "Transcript sync needs attention", "Disk full"),
        wording("SyncFailedEmpty", Sync{}, MeetingTranscriptSyncState::failed({}), "Transcript sync needs attention",
                "Local transcript dispatch failed."),
        wording("SyncUnavailable", Sync{}, MeetingTranscriptSyncState::unavailable(), "Transcript sync unavailable",
                "Local transcript dispatch is not available for this session.")),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
