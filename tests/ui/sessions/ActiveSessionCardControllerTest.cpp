// The Sessions tab's live card over the controller's meeting session (the recorder is the
// controller tests' stand-in, so that its live segments and level are the test's): the card
// follows the start, the live segments and the source filter, its Stop saves the session
// through the summarizing card, and a running dictation shows no card.
#include "dictation/ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"
#include "support/StoredSessionFixtures.h"
#include "ui/sessions/ActiveSessionCard.h"
#include "ui/sessions/LiveSessionTranscriptPreview.h"
#include "ui/sessions/SessionLevelMeter.h"
#include "ui/sessions/SessionsPanel.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

class ActiveSessionCardControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The model and the recording mode are stored before the controller is built, so it starts
        // with both in place.
        ASSERT_TRUE(stores->modelStore.markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                        .has_value());
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::pushToHold);
        auto d = stores->dependencies(registrar);
        // The controller writes to the test's own store, so the test can load the saved session
        // directly.
        d.sessionRecordingStore = &sessionStore;
        controller = std::make_unique<DictationMenuController>(d);
        stores->controller = controller.get();
        panel = std::make_unique<SessionsPanel>(*controller, stores->defaults);
        panel->resize(1000, 1200);
        panel->show();
        // The panel owns the card, so this pointer is valid only until TearDown() resets the
        // panel.
        card = panel->findChild<ActiveSessionCard*>();
        ASSERT_TRUE(card);
    }
    void TearDown() override
    {
        // Work still running in the thread pool may use the controller, so it is waited for before
        // anything is destroyed. The panel then goes before the controller it was built on.
        QThreadPool::globalInstance()->waitForDone();
        panel.reset();
        controller.reset();
    }
    // Compares the whole text of the label, and only labels that are visible within the panel
    // count.
    bool shows(const QString& text) const
    {
        for (const QLabel* label : card->findChildren<QLabel*>())
            if (label->isVisibleTo(panel.get()) && label->text() == text)
                return true;
        return false;
    }
    // Gives null for a button that is hidden as well as for one that does not exist, so the tests
    // can use it to check that an action is not offered.
    QPushButton* button(const QString& name) const
    {
        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->isVisibleTo(panel.get()) && b->accessibleName() == name)
                return b;
        return nullptr;
    }

    QTemporaryDir home;
    std::unique_ptr<test::ControllerStores> stores = std::make_unique<test::ControllerStores>(home.path());
    platform::InMemoryGlobalHotKeys hotKeys;
    X11GlobalHotkeyRegistrar registrar{hotKeys};
    SQLiteSessionRecordingSummaryStore sessionStore{home.filePath(QStringLiteral("support"))};
    std::unique_ptr<DictationMenuController> controller;
    std::unique_ptr<SessionsPanel> panel;
    ActiveSessionCard* card = nullptr;
};

TEST_F(ActiveSessionCardControllerTest, TheCardFollowsTheMeetingAndItsStopSavesTheSession)
{
    EXPECT_FALSE(card->isVisibleTo(panel.get())) << "no card while nothing records";
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // The segment and the level are set before the recording starts, so they are there whenever
    // the controller first asks for them.
    stores->sessionRecorder.recentSegments = {
        test::storedSegment(0, TranscriptAudioSource::system, QStringLiteral("speaker_1"),
                            QStringLiteral("Welcome, everyone."), start)};
    stores->sessionRecorder.inputLevel = 0.5;
    controller->startMeetingRecording();
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    // The live segments reach the card some time after the start, so the card's phase and the
    // segment's text are awaited together.
    ASSERT_TRUE(test::waitUntil([&] { return card->phase() == ActiveSessionCard::Phase::active && shows(QStringLiteral("Welcome, everyone.")); }, 10s));
    EXPECT_TRUE(card->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->sessionStatusLabel(), QStringLiteral("Active now"));
    EXPECT_TRUE(shows(QStringLiteral("Active Session")));
    EXPECT_TRUE(shows(QStringLiteral("System + Mic")));
    EXPECT_TRUE(shows(QStringLiteral("1 live segments")));
    EXPECT_TRUE(shows(QStringLiteral("Notes pending")));
    EXPECT_TRUE(test::waitUntil([&] { return card->findChild<SessionLevelMeter*>()->activeBarCount() == 8; }, 10s));
    EXPECT_FALSE(button(QStringLiteral("Jump to latest"))) << "following: no jump offered";

    // Only microphone rows: the waiting text, no jump, the tile still counts every segment.
    panel->setFollowsLivePreview(false);
    // The only segment comes from the system source, so this filter leaves no rows. The jump stays
    // away although following is off, because there is nothing to jump to.
    panel->setLiveTranscriptSourceFilter(MeetingTranscriptSourceFilter::microphone);
    EXPECT_TRUE(shows(QStringLiteral("Waiting for first transcribed segments…")));
    EXPECT_FALSE(button(QStringLiteral("Jump to latest")));
    EXPECT_TRUE(shows(QStringLiteral("1 live segments")));
    panel->setLiveTranscriptSourceFilter(MeetingTranscriptSourceFilter::system);
    // Looked up again because the button appears only now, with following off and a row to show.
    ASSERT_TRUE(button(QStringLiteral("Jump to latest")));
    button(QStringLiteral("Jump to latest"))->click();
    EXPECT_EQ(panel->livePreviewJumpToken(), 1);
    EXPECT_FALSE(panel->followsLivePreview()) << "a jump does not turn following on";

    // Stopped from the card: saved through the summarizing card, then no card.
    const QUuid id = stores->sessionRecorder.sessionID;
    // The final transcript has to be in place before the click, since stopping is what asks the
    // recorder for it. It carries the recorder's session id, under which the saved session is
    // loaded below.
    stores->sessionRecorder.endTranscript = SessionTranscript(
        id, start, start.addSecs(30),
        {test::storedSegment(0, TranscriptAudioSource::microphone, QStringLiteral("you"), QStringLiteral("Hello."), start)},
        {}, std::nullopt);
    button(QStringLiteral("Stop Recording"))->click();
    // The summary may be finished before this line runs, so the text is required only while one is
    // still in progress.
    EXPECT_TRUE(shows(QStringLiteral("Summarizing session…")) || !controller->isSessionSummaryInProgress());
    ASSERT_TRUE(test::waitUntil([&] { return sessionStore.loadSessionRecording(id).has_value(); }, 20s));
    // The session is stored before the card goes away, so the card's disappearance needs a wait of
    // its own.
    EXPECT_TRUE(test::waitUntil([&] { return !card->isVisibleTo(panel.get()); }, 20s));
    EXPECT_EQ(panel->sessionStatusLabel(), QStringLiteral("Idle"));
    EXPECT_EQ(panel->historyRows().size(), 1u) << "the saved meeting is listed";
}

TEST_F(ActiveSessionCardControllerTest, ARunningDictationIsNoActiveSession)
{
    controller->startDictation();
    // The dictation must really be running first, otherwise the checks below would pass merely
    // because nothing had started.
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->menuState().recordingState == DictationRecordingState::recording; }, 10s));
    EXPECT_EQ(card->phase(), ActiveSessionCard::Phase::none);
    EXPECT_FALSE(card->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->sessionStatusLabel(), QStringLiteral("Idle"));
    // Ends the dictation so that the teardown does not begin in the middle of a recording.
    controller->stopDictation(false, false, false);
}

} // namespace
} // namespace rezuror
