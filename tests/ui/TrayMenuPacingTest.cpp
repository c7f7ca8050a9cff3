// The tray menu during a dictation started from the menu itself: the controller over its
// real stores, the recorder double playing the audio thread's level samples.
#include "TrayMenuFixture.h"

#include "platform/workspace/InMemoryFrontmostApplicationWatch.h"
#include "platform/workspace/InMemoryWorkspace.h"
#include "support/EventLoopWait.h"
#include "ui/recording/LiveRecordingFeedbackView.h"
#include "ui/recording/OverlayWaveformBarsView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

using TrayMenuPacingTest = test::TrayMenuFixture;

// Every level sample used to rebuild the whole menu, the open one included.
TEST_F(TrayMenuPacingTest, LevelSamplesMoveTheBarsInPlaceAtMostTenTimesASecond)
{
    // The idle memory read the controller starts with posts back in its own time, and a
    // process over the idle target (a sanitizer's build is) then gains a warning row: the
    // rows the recording is measured against are those after it.
    ASSERT_TRUE(
        test::waitUntil([&] { return menu->state().idleMemoryFootprintBytes.has_value(); }));
    ASSERT_NE(action(QStringLiteral("Start Dictation")), nullptr);
    action(QStringLiteral("Start Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    ASSERT_TRUE(stores->startRecorder.onSample);
    stores->startRecorder.onSample({0.01, 0.05});
    ASSERT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.isVisible; }));
    QAction* stop = action(QStringLiteral("Stop Dictation"));
    ASSERT_NE(stop, nullptr);
    const int rebuildsWhileRecording = menu->rebuildCount();
    auto* block = qmenu.findChild<LiveRecordingFeedbackView*>();
    ASSERT_NE(block, nullptr) << "no recording block in the menu";
    EXPECT_EQ(block->clockText(), QStringLiteral("Recording 00:00"));

    // The recording's first moments change more than the level (the rows a recording
    // shows settle in turn, sooner or later on a busy machine), and those changes show at
    // once: the pace is counted once they are over, with the level the only thing moving.
    for (int sample = 1; sample <= 30; ++sample) {
        stores->startRecorder.onSample({0.0003 * sample, 0.1 + (sample % 9) / 10.0});
        test::waitUntil([] { return false; }, 4ms);
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return menu->state().liveFeedback.level == controller->liveFeedback().level; }, 2s));

    std::vector<double> shownLevels;
    QElapsedTimer clock;
    clock.start();
    for (int sample = 1; sample <= 50; ++sample) {
        const double level = 0.1 + (sample % 9) / 10.0;
        stores->startRecorder.onSample({0.01 + sample * 0.005, level});
        test::waitUntil([] { return false; }, 4ms);
        const double shown = menu->state().liveFeedback.level;
        if (shownLevels.empty() || shownLevels.back() != shown)
            shownLevels.push_back(shown);
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(static_cast<qint64>(shownLevels.size()), elapsed / 100 + 2)
        << shownLevels.size() << " levels shown in " << elapsed << " ms";
    EXPECT_EQ(menu->rebuildCount(), rebuildsWhileRecording);
    EXPECT_EQ(action(QStringLiteral("Stop Dictation")), stop) << "the Stop entry was made anew";
    // The last level reaches the menu once the pace allows.
    const double last = controller->liveFeedback().level;
    EXPECT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.level == last; }, 2s));
    // The same block shows the last clock and level: the 50th sample is 0.26 s at 0.6.
    EXPECT_EQ(qmenu.findChild<LiveRecordingFeedbackView*>(), block) << "the block was made anew";
    EXPECT_EQ(block->clockText(), QStringLiteral("Recording 00:00"));
    EXPECT_EQ(block->levelBars()->accessibleValueText(), QStringLiteral("60%"));

    // A later second moves the clock in the same rows, also in the texts a desktop shows.
    stores->startRecorder.onSample({75.9, 0.42});
    EXPECT_TRUE(test::waitUntil(
        [&] { return block->clockText() == QStringLiteral("Recording 01:15"); }, 2s));
    EXPECT_EQ(block->levelBars()->accessibleValueText(), QStringLiteral("42%"));
    EXPECT_NE(action(QStringLiteral("Recording 01:15")), nullptr);
    EXPECT_EQ(menu->rebuildCount(), rebuildsWhileRecording);

    // Stopping changes the rows, and shows at once.
    stop->trigger();
    EXPECT_EQ(menu->state().recordingState, MenuBarRecordingState::idle);
    EXPECT_EQ(action(QStringLiteral("Stop Dictation")), nullptr);
}

namespace {
platform::RunningApplication applicationInFront(const QString& id)
{
    platform::RunningApplication running;
    running.applicationId = id;
    running.processIdentifier = 4343;
    return running;
}
} // namespace

// The meeting entry names the meeting application in front, which the desktop knows and the
// controller does not: asking for it at every level sample held the GUI thread in round trips
// to the display server about a hundred times a second while the user spoke.
TEST_F(TrayMenuPacingTest, LevelSamplesDoNotAskForTheApplicationInFrontAndOtherChangesDo)
{
    ASSERT_TRUE(
        test::waitUntil([&] { return menu->state().idleMemoryFootprintBytes.has_value(); }));
    platform::InMemoryWorkspace& workspace = *stores->resultDesktop.workspace;
    workspace.setFrontmostApplication(applicationInFront(QStringLiteral("zoom")));
    ASSERT_NE(action(QStringLiteral("Start Dictation")), nullptr);
    action(QStringLiteral("Start Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil(
        [&] { return menu->state().recordingState == MenuBarRecordingState::recording; }));
    EXPECT_EQ(menu->state().resolvedMeetingAppDisplayName, QStringLiteral("Zoom"));
    ASSERT_TRUE(stores->startRecorder.onSample);
    stores->startRecorder.onSample({0.01, 0.05});
    ASSERT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.isVisible; }));

    const int lookupsBefore = workspace.frontmostApplicationLookups();
    constexpr int samples = 50;
    for (int sample = 1; sample <= samples; ++sample) {
        stores->startRecorder.onSample({0.01 + sample * 0.005, 0.1 + (sample % 9) / 10.0});
        test::waitUntil([] { return false; }, 2ms);
    }
    const double last = controller->liveFeedback().level;
    ASSERT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.level == last; }, 2s));
    // A change besides the samples (the controller's own status) may look again, a few times
    // at most; one look per sample is what this guards against.
    EXPECT_LT(workspace.frontmostApplicationLookups() - lookupsBefore, samples / 10);
    EXPECT_EQ(menu->state().resolvedMeetingAppDisplayName, QStringLiteral("Zoom"));

    // The stop changes more than the level: the menu looks again and names the new one.
    workspace.setFrontmostApplication(applicationInFront(QStringLiteral("teams-for-linux")));
    QAction* stop = action(QStringLiteral("Stop Dictation"));
    ASSERT_NE(stop, nullptr);
    stop->trigger();
    EXPECT_TRUE(test::waitUntil([&] {
        return menu->state().resolvedMeetingAppDisplayName == QStringLiteral("Microsoft Teams");
    }));
    EXPECT_EQ(menu->state().recordingState, MenuBarRecordingState::idle);
}


// With a watch of the desktop the menu keeps the application in front until the desktop tells
// of a change: a dictation's refreshes, its stop included, ask nothing of the display server,
// and the next announcement names the new application.
TEST_F(TrayMenuPacingTest, WithAWatchTheApplicationInFrontIsKeptUntilTheDesktopTellsOfAChange)
{
    platform::InMemoryWorkspace& workspace = *stores->resultDesktop.workspace;
    platform::InMemoryFrontmostApplicationWatch watch(workspace);
    binding.reset();
    binding = std::make_unique<MenuBarControllerBinding>(*controller, *menu, nullptr, &watch);
    ASSERT_TRUE(
        test::waitUntil([&] { return menu->state().idleMemoryFootprintBytes.has_value(); }));
    workspace.setFrontmostApplication(applicationInFront(QStringLiteral("zoom")));
    watch.announceChange();
    ASSERT_TRUE(test::waitUntil(
        [&] { return menu->state().resolvedMeetingAppDisplayName == QStringLiteral("Zoom"); }));

    ASSERT_NE(action(QStringLiteral("Start Dictation")), nullptr);
    action(QStringLiteral("Start Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil(
        [&] { return menu->state().recordingState == MenuBarRecordingState::recording; }));
    ASSERT_TRUE(stores->startRecorder.onSample);
    stores->startRecorder.onSample({0.01, 0.05});
    ASSERT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.isVisible; }));
    // From here the controller itself asks nothing of the desktop until the stop: each ask
    // would be the menu's.
    const int lookupsBefore = workspace.frontmostApplicationLookups();
    for (int sample = 1; sample <= 30; ++sample) {
        stores->startRecorder.onSample({0.01 + sample * 0.005, 0.1 + (sample % 9) / 10.0});
        test::waitUntil([] { return false; }, 2ms);
    }
    const double last = controller->liveFeedback().level;
    ASSERT_TRUE(test::waitUntil([&] { return menu->state().liveFeedback.level == last; }, 2s));
    EXPECT_EQ(workspace.frontmostApplicationLookups(), lookupsBefore);

    // The desktop has another application in front but has not said so yet: the stop, which
    // changes much of the menu, keeps the one it knows.
    workspace.setFrontmostApplication(applicationInFront(QStringLiteral("teams-for-linux")));
    QAction* stop = action(QStringLiteral("Stop Dictation"));
    ASSERT_NE(stop, nullptr);
    stop->trigger();
    ASSERT_TRUE(test::waitUntil(
        [&] { return menu->state().recordingState == MenuBarRecordingState::idle; }));
    EXPECT_EQ(menu->state().resolvedMeetingAppDisplayName, QStringLiteral("Zoom"));

    watch.announceChange();
    EXPECT_TRUE(test::waitUntil([&] {
        return menu->state().resolvedMeetingAppDisplayName == QStringLiteral("Microsoft Teams");
    }));
}

} // namespace
} // namespace rezuror
