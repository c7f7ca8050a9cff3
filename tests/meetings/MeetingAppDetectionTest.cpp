// Meeting application detection: the known-applications table, the detector over the
// desktop's application events, and the stored detection preferences.
#include "meetings/WorkspaceMeetingAppDetector.h"
#include "meetings/UserDefaultsMeetingDetectionSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/workspace/InMemoryWorkspace.h"
#include "platform/workspace/InMemoryWorkspaceApplicationEvents.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using platform::RunningApplication;

RunningApplication linuxApplication(const QString& applicationId, qint64 pid)
{
    return platform::InMemoryWorkspaceApplicationEvents::application(applicationId, pid);
}

// The detector is built from events, workspace and clock, so they are declared before it and
// destroyed after it. Tests drive it through events and read what its callbacks gathered in
// launched and terminated.
class Detector : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before monitoring starts, because startMonitoring may report the frontmost
        // application before it returns.
        detector.onMeetingAppLaunched = [this](const DetectedMeetingApp& app) { launched.push_back(app); };
        detector.onMeetingAppTerminated = [this](const DetectedMeetingApp& app) { terminated.push_back(app); };
    }
    // Events are handled on a later turn of the event loop; this lets them through.
    static void settle() { test::waitUntil([] { return false; }, std::chrono::milliseconds(50)); }

    // A fixed time lets a whole DetectedMeetingApp be compared, its time of detection included.
    const QDateTime clock = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    platform::InMemoryWorkspaceApplicationEvents events;
    platform::InMemoryWorkspace workspace;
    WorkspaceMeetingAppDetector detector{events, &workspace, WorkspaceMeetingAppDetector::knownMeetingApps(),
                                           WorkspaceMeetingAppDetector::defaultApplicationIdentifierResolver,
                                           [this] { return clock; }};
    std::vector<DetectedMeetingApp> launched;
    std::vector<DetectedMeetingApp> terminated;
};

TEST(KnownMeetingApps, OptionsAreSortedByNameIgnoringCase)
{
    QStringList names;
    for (const auto& option : WorkspaceMeetingAppDetector::knownMeetingAppOptions())
        names << option.displayName;
    // The list is exact: an application added to the table has to be added here too, at its sorted
    // place. A name that begins another one comes first, as with the two Teams entries.
    EXPECT_EQ(names, (QStringList{"Discord", "Microsoft Teams", "Microsoft Teams (classic)",
                                  "Slack", "Webex", "Zoom"}));
    EXPECT_EQ(WorkspaceMeetingAppDetector::knownMeetingAppOptions().front().id(),
              QStringLiteral("discord"));
}

// One launch and two activations give a single report. Quitting clears that memory, so the next
// activation counts as new even without a launch event, which makes two reports in all.
TEST_F(Detector, ActivatingTwiceReportsOnceAndAfterQuittingAgain)
{
    // The Flatpak's desktop id: the application is Zoom whichever packaging runs.
    const auto zoom = linuxApplication(QStringLiteral("us.zoom.Zoom"), 41);
    detector.startMonitoring();
    events.launch(zoom);
    events.activate(zoom);
    events.activate(zoom);
    settle();
    ASSERT_EQ(launched.size(), 1u);
    // The report carries the table's identifier, zoom, and not the us.zoom.Zoom that the event
    // came with.
    EXPECT_EQ(launched[0],
              (DetectedMeetingApp{QStringLiteral("zoom"), QStringLiteral("Zoom"), clock}));

    events.terminate(zoom);
    events.activate(zoom);
    settle();
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0].applicationIdentifier, QStringLiteral("zoom"));
    EXPECT_EQ(launched.size(), 2u);
}

// Covers an application that was running before monitoring began: its end matters although its
// start was never seen. The display name comes from the table, as the event here is given just the
// identifier slack.
TEST_F(Detector, AQuitOfAnApplicationNeverReportedIsStillReported)
{
    detector.startMonitoring();
    events.terminate(linuxApplication(QStringLiteral("slack"), 7));
    settle();
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0].displayName, QStringLiteral("Slack"));
    EXPECT_TRUE(launched.empty());
}

TEST_F(Detector, UnknownApplicationsAndIdentifiersDifferingInCaseAreIgnored)
{
    // A second detector whose resolver hands the identifier on unchanged, so nothing can turn ZOOM
    // into zoom before the table is asked. It has no workspace, hence no frontmost application to
    // report at the start. The fixture's own detector is not started here.
    WorkspaceMeetingAppDetector exact(events, nullptr, WorkspaceMeetingAppDetector::knownMeetingApps(),
                                        [](const RunningApplication& application) {
                                            return std::optional(application.applicationId);
                                        });
    int reports = 0;
    exact.onMeetingAppLaunched = [&](const DetectedMeetingApp&) { ++reports; };
    exact.startMonitoring();
    events.launch(linuxApplication(QStringLiteral("ZOOM"), 3));
    events.launch(linuxApplication(QStringLiteral("gedit"), 4));
    settle();
    EXPECT_EQ(reports, 0);
    // The exact spelling is reported by the same detector, which shows that the zero above was a
    // refusal and not a detector that hears nothing.
    events.launch(linuxApplication(QStringLiteral("zoom"), 5));
    settle();
    EXPECT_EQ(reports, 1);
}

TEST_F(Detector, RestartingReportsTheFrontmostMeetingApplicationAgain)
{
    workspace.setFrontmostApplication(linuxApplication(QStringLiteral("teams-for-linux"), 9));
    detector.startMonitoring();
    // Checked without settle: the frontmost application is reported within startMonitoring itself,
    // unlike events, which wait for the event loop.
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].applicationIdentifier, QStringLiteral("teams-for-linux"));
    detector.startMonitoring(); // already running: nothing new
    EXPECT_EQ(launched.size(), 1u);
    detector.stopMonitoring();
    // Stopping the detector also stops the event source it had started.
    EXPECT_FALSE(events.isWatching());
    detector.startMonitoring();
    // Stopping forgets which applications were reported; if it did not, the same teams-for-linux
    // would be taken as known and the count would stay at 1.
    EXPECT_EQ(launched.size(), 2u);
}

TEST_F(Detector, NothingIsReportedWhileIdle)
{
    events.startWatching(); // another listener keeps the source running
    events.launch(linuxApplication(QStringLiteral("zoom"), 11));
    detector.startMonitoring();
    detector.stopMonitoring();
    // stopMonitoring may have stopped the shared source, so it is started again. The events below
    // should meet an idle detector, not a source that is switched off.
    events.startWatching();
    events.launch(linuxApplication(QStringLiteral("zoom"), 12));
    events.terminate(linuxApplication(QStringLiteral("zoom"), 12));
    settle();
    EXPECT_TRUE(launched.empty());
    EXPECT_TRUE(terminated.empty());
}

// The launch is queued first, then the detector is destroyed, and only then does settle run the
// turn that would have handled the event. With settle before the reset, the event would be handled
// by a living detector and the test would show nothing.
TEST_F(Detector, AnEventStillQueuedWhenTheDetectorGoesDoesNothing)
{
    auto doomed = std::make_unique<WorkspaceMeetingAppDetector>(events, nullptr);
    int reports = 0;
    doomed->onMeetingAppLaunched = [&](const DetectedMeetingApp&) { ++reports; };
    doomed->startMonitoring();
    events.launch(linuxApplication(QStringLiteral("zoom"), 13));
    doomed.reset();
    settle();
    EXPECT_EQ(reports, 0);
}

// The keys are spelled out here rather than taken from the store: settings already saved under
// them would be lost if the store began to use other names, and these tests would then fail.
const QString enabledKey = QStringLiteral("dictation.meeting.detection.enabled");
const QString behaviorKey = QStringLiteral("dictation.meeting.detection.behavior");
const QString appIDsKey = QStringLiteral("dictation.meeting.detection.app.ids");

// Taken from the detector's table, so the cases that fall back to watching everything follow the
// table as it grows.
QSet<QString> allKnown()
{
    QSet<QString> all;
    for (const auto& [id, name] : WorkspaceMeetingAppDetector::knownMeetingApps())
        all.insert(id);
    return all;
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits. A key left out of stored is absent from the defaults, which is not
// the same as one stored empty.
struct StoredDetectionCase {
    const char* name;
    QVariantMap stored;
    MeetingDetectionSettings expected;
};

class StoredMeetingDetectionSettings : public testing::TestWithParam<StoredDetectionCase> {};

TEST_P(StoredMeetingDetectionSettings, LoadWithTheirFallbacks)
{
    platform::InMemoryUserDefaults defaults;
    for (auto it = GetParam().stored.cbegin(); it != GetParam().stored.cend(); ++it)
        ASSERT_TRUE(defaults.set(it.key(), it.value()));
    EXPECT_EQ(UserDefaultsMeetingDetectionSettingsStore(defaults).loadMeetingDetectionSettings(), GetParam().expected);
}

// A missing list means all known applications, while an empty one means none. Texts are trimmed
// and empty ones dropped, so "  zoom\n" and an empty text leave zoom alone. One number among the
// texts discards the whole list, and all applications are watched. Two earlier identifiers both
// become zoom, so five entries give four. The text "true" does not count as a stored boolean, and
// a behaviour in other letter case is not recognised, so both fall back to their defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredMeetingDetectionSettings,
    testing::Values(
        StoredDetectionCase{
            "NothingStored", {}, {false, MeetingDetectionBehavior::askEveryTime, allKnown()}},
        StoredDetectionCase{"TrimmedListWithAnEmptyText",
                            {{enabledKey, true},
                             {behaviorKey, QStringLiteral("notifyOnly")},
                             {appIDsKey, QVariantList{QStringLiteral("  zoom\n"), QString()}}},
                            {true, MeetingDetectionBehavior::notifyOnly, {QStringLiteral("zoom")}}},
        // Earlier versions saved the identifiers of the Mac counterparts; one that no Linux
        // application ever matched is kept as it was.
        StoredDetectionCase{
            "EarlierIdentifiersReadAsTheApplicationsTheyMatched",
            {{appIDsKey,
              QVariantList{QStringLiteral("us.zoom.xos"), QStringLiteral("us.zoom.xos.CptHost"),
                           QStringLiteral("com.tinyspeck.slackmacgap"),
                           QStringLiteral("com.apple.FaceTime"), QStringLiteral("discord")}}},
            {false,
             MeetingDetectionBehavior::askEveryTime,
             {QStringLiteral("zoom"), QStringLiteral("slack"), QStringLiteral("com.apple.FaceTime"),
              QStringLiteral("discord")}}},
        StoredDetectionCase{"EmptyListWatchesNothing",
                            {{appIDsKey, QVariantList{}}},
                            {false, MeetingDetectionBehavior::askEveryTime, {}}},
        StoredDetectionCase{"ListHoldingANumberWatchesAll",
                            {{appIDsKey, QVariantList{QStringLiteral("zoom"), qlonglong(4)}}},
                            {false, MeetingDetectionBehavior::askEveryTime, allKnown()}},
        StoredDetectionCase{
            "BehaviourInOtherLetterCaseAndEnabledAsText",
            {{enabledKey, QStringLiteral("true")}, {behaviorKey, QStringLiteral("AlwaysRecord")}},
            {false, MeetingDetectionBehavior::askEveryTime, allKnown()}}),
    [](const auto& info) { return info.param.name; });

// The first half pins the stored form, the second the way back through load.
TEST(MeetingDetectionSettingsStore, SavesAllThreeKeysWithTheListSorted)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsMeetingDetectionSettingsStore store(defaults);
    const MeetingDetectionSettings settings{true,
                                            MeetingDetectionBehavior::alwaysRecord,
                                            {QStringLiteral("zoom"), QStringLiteral("slack")}};
    store.saveMeetingDetectionSettings(settings);
    EXPECT_EQ(defaults.boolValue(enabledKey), true);
    EXPECT_EQ(defaults.stringValue(behaviorKey), QStringLiteral("alwaysRecord"));
    // A set has no order of its own; sorting makes equal settings store equal lists, here slack
    // before zoom.
    EXPECT_EQ(defaults.arrayValue(appIDsKey),
              (QVariantList{QStringLiteral("slack"), QStringLiteral("zoom")}));
    EXPECT_EQ(store.loadMeetingDetectionSettings(), settings);
}

} // namespace
} // namespace rezuror
