// What the controller makes of a job's result: delivery, the clipboard history, the event
// log, the SQLite history row, the stage signals, analytics to a local capture server, the
// status texts and the result window. Every utterance here is started and stopped through
// the controller itself; the scheduler double hands back the result each test chooses.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "storage/AnalyticsClient.h"
#include "storage/PostHogAnalyticsTracker.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;
using FailureKind = TranscriptionFailureKind;

// The application in front when an utterance starts, unless a test puts another one there; pastes
// are expected to target it.
const QString editor = QStringLiteral("org.example.Editor");
const QString projectKey = QStringLiteral("phc_TestProjectKey0123456789abcdefghijklmnopqrstu");

// The analytics service as the real client reaches it: its batch endpoint on 127.0.0.1.
class AnalyticsCapture {
public:
    // The route is set before listening starts, and the URL is asked for after it, when the server
    // has its address. A constructor can't use ASSERT, so the outcome of listen() is kept in a
    // field for SetUp() to check.
    AnalyticsCapture()
    {
        server.route("POST", QStringLiteral("/batch/"), [](const test::HttpRequest&) {
            return test::HttpResponse::json(R"({"status":1})");
        });
        listening = server.listen();
        tracker = std::make_unique<PostHogAnalyticsTracker>(
            client, projectKey, server.url(QStringLiteral("/")).toString());
        tracker->setup(true);
    }
    // Every event received, once the client has sent what it holds.
    std::vector<QJsonObject> events()
    {
        // The client holds events back to send them in batches; without the flush the server might
        // have seen nothing yet. Nothing is cleared here, so the list covers the whole test and
        // not the time since the last call.
        EXPECT_TRUE(client.flushAndWait(5s));
        std::vector<QJsonObject> received;
        // A body that isn't JSON yields an empty object and so adds no events.
        for (const test::HttpRequest& request : server.requests())
            for (const QJsonValue& event :
                 QJsonDocument::fromJson(request.body).object().value("batch").toArray())
                // The client's own lifecycle events ("Application Opened") are not ours.
                if (!event.toObject().value("event").toString().startsWith("Application "))
                    received.push_back(event.toObject());
        return received;
    }
    // Raw bodies with no filter, so a search in them covers the client's own events and every
    // property. It doesn't flush: call events() first, as the tests do, or text still held by the
    // client is missed.
    QByteArray everythingSent() const
    {
        QByteArray all;
        for (const test::HttpRequest& request : server.requests())
            all += request.body;
        return all;
    }

    // The order of these fields matters: the client is built on the storage and the tracker on the
    // client, and they are destroyed in reverse.
    test::LocalHttpServer server;
    bool listening = false;
    platform::InMemoryUserDefaults storage;
    AnalyticsClient client{storage};
    std::unique_ptr<PostHogAnalyticsTracker> tracker;
};

// The tests share one path: SetUp() writes the settings, a test may change them, makeController()
// builds the controller from them, dictateUntilScheduled() records an utterance up to its job, and
// answer() plays the scheduler finishing that job. What the controller did is then read from the
// doubles and from the stores. The controller isn't built in SetUp(), so that a test can still
// change what it starts with.
class DictationResultHandlingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(analytics.listening);
        // Offline dictation needs an installed model. This first one of the catalogue is also the
        // model whose unloading is checked further down.
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        // This switch and the next are on because the tests look for the records they allow; a
        // test that wants them off saves again before makeController().
        stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(true);
        stores->retentionStore.saveDebugArtifactRetentionEnabled(true);
        // In toggle mode one menu call starts a recording that runs on until it is stopped, so the
        // helper doesn't have to hold a key.
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
    }

    // Takes over the test's settings at this moment: resultDisplayDuration and
    // servesClipboardWithoutFocus are copied into the dependencies, so changing them later has no
    // effect on a controller already built.
    void makeController()
    {
        // Loaded here and not in SetUp(), so that it comes after the settings a test has saved.
        stores->clipboardHistory.load();
        stores->accessibilitySettings.refreshPermissionStatus();
        auto dependencies = stores->dependencies(registrar);
        dependencies.analyticsTracker = analytics.tracker.get();
        dependencies.transcriptionResultDisplayDuration = resultDisplayDuration;
        dependencies.clipboardServedWithoutFocus = servesClipboardWithoutFocus;
        controller = std::make_unique<DictationMenuController>(dependencies);
        // The harness gets a plain pointer, which has to be renewed with every new controller
        // because the fixture owns the object.
        stores->controller = controller.get();
    }

    // Records one utterance with speech through the controller and stops it; returns the id
    // of the job it scheduled.
    QUuid dictateUntilScheduled()
    {
        // Counted first, because jobs of earlier utterances may still be unanswered: a second call
        // in one test starts at 1 and expects 2.
        const std::size_t before = stores->resultScheduler.requests.size();
        controller->toggleDictationFromMenu();
        // The start completes through the event loop, so the recorder's callback is looked at only
        // once the controller reports that it is recording.
        EXPECT_TRUE(test::waitUntil([&] {
            return controller->menuState().recordingState == DictationRecordingState::recording;
        }));
        EXPECT_TRUE(stores->startRecorder.onSample);
        // The function returns a value, so ASSERT can't be used. A null id tells the caller that
        // the start failed, and calling an empty std::function would throw.
        if (!stores->startRecorder.onSample)
            return {};
        // The test plays the microphone: these levels arrive through the callback as if a recorder
        // had measured them.
        stores->startRecorder.onSample({0.4, 0.6});
        // Waits until some time has been recorded, so the stop below doesn't meet an utterance of
        // zero length.
        EXPECT_TRUE(
            test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }, 2s));
        // Numbered per utterance, as in rezuror-recording-1.wav and -2.wav, so back-to-back
        // dictations don't share a file.
        const QString recording =
            QDir(home.path()).filePath(QStringLiteral("rezuror-recording-%1.wav").arg(++count));
        QFile file(recording);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4);
        // Closed before the path is published, so the bytes are on disk and not in the QFile
        // buffer.
        file.close();
        // Has to come before the stop, which hands the latest recording over for transcription.
        stores->startLatestAudio.storeLatestRecordingURL(recording);
        EXPECT_TRUE(controller->stopDictation(true, false, false));
        EXPECT_EQ(stores->resultScheduler.requests.size(), before + 1);
        // If no job was added, back() would name an older utterance or read from an empty vector;
        // the null id prevents both.
        return stores->resultScheduler.requests.size() == before + 1
                   ? stores->resultScheduler.requests.back().utteranceID
                   : QUuid();
    }

    // Calls the handler directly on the test's thread, so the effects can be checked right after
    // it without waiting. The ASSERT ends this helper alone; the calling test goes on.
    void answer(const TranscriptionJobResult& result)
    {
        ASSERT_TRUE(stores->resultScheduler.handler);
        stores->resultScheduler.handler(result);
    }
    // Describes a job done by the local engine with no fallback. The telemetry source and fallback
    // expected in the tests come from here, and the kinds decide how a failure is reported.
    static TranscriptionResultMetadata metadata(const QUuid& id,
                                                std::vector<FailureKind> kinds = {})
    {
        return {id, TranscriptionResultSource::localWhisper, TranscriptionFallbackTier::none,
                kinds};
    }

    // Filters by utterance as well as stage, so a signal that was filed under another dictation
    // shows up as missing here.
    std::vector<ObservabilitySignalEvent> stageEvents(const QUuid& id, DictationStage stage) const
    {
        std::vector<ObservabilitySignalEvent> found;
        for (const auto& event : controller->observabilitySignalEvents())
            if (event.dictationUtteranceID == id && event.dictationStage == stage)
                found.push_back(event);
        return found;
    }
    // Newest row first. A failed query is recorded as a test failure and then yields an empty
    // list, so callers can use the result without a check.
    std::vector<LocalTranscriptionHistoryRecord> historyRows()
    {
        auto rows = stores->localStore.recentTranscriptionHistoryRecords(10);
        EXPECT_TRUE(rows.has_value());
        return rows.value_or(std::vector<LocalTranscriptionHistoryRecord>{});
    }
    // The log as stored in the settings document, not the list in memory.
    std::vector<DictationEventLogEntry> storedEventLog()
    {
        return stores->eventLogStore.loadEventLogEntries();
    }

    // Declared before the stores, which take their configuration folder from it while they are
    // being built.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    // Keeps the registrations in memory, where a test can list them and compare them with what the
    // controller claims.
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    AnalyticsCapture analytics;
    // This and the next field are read by makeController(); a test sets them before calling it.
    std::chrono::milliseconds resultDisplayDuration = 6s;
    bool servesClipboardWithoutFocus = false;
    // Declared after the stores, the registrar and the analytics, so it is destroyed while the
    // things it was given still exist.
    std::unique_ptr<DictationMenuController> controller;
    int count = 0;
};

// Follows one accepted result through each place that keeps a trace of it. The other tests change
// one condition and check what differs from this.
TEST_F(DictationResultHandlingTest, AcceptedTextIsPastedAndRecordedEverywhereItsSwitchAllows)
{
    makeController();
    const QUuid id = dictateUntilScheduled();
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::transcribing);
    // The event is opened when the job is scheduled and closed by its result, which is why it is
    // pending here and gone at the end.
    ASSERT_EQ(controller->pendingDictationEvents().size(), 1u);

    answer(TranscriptionJobResult::success(QStringLiteral("Meet me at noon."), metadata(id)));

    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Meet me at noon."));
    EXPECT_EQ(stores->resultKeystrokes.postedCount(), 1);
    ASSERT_TRUE(controller->lastPasteResult());
    // The status is followed by the application of the press and the one in front at delivery;
    // they are equal here, so the paste went ahead.
    EXPECT_EQ(*controller->lastPasteResult(),
              (PasteResult{PasteResultStatus::autoPasted(), editor, editor}));
    // A receipt belongs to smart insertion; the plain way of pasting leaves none.
    EXPECT_FALSE(controller->latestTranscriptionDeliveryReceipt());
    // The text is already in the editor, so nobody has to be told that it is ready to paste.
    EXPECT_EQ(stores->readyNotifications.count, 0);
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::done,
                                QStringLiteral("Transcription completed and copied to clipboard."),
                                std::nullopt, std::nullopt}));

    ASSERT_EQ(stores->clipboardHistory.entries().size(), 1);
    EXPECT_EQ(stores->clipboardHistory.entries().front().text, QStringLiteral("Meet me at noon."));
    EXPECT_EQ(stores->clipboardHistory.entries().front().mode, DictationProcessingMode::offline);
    // Read back from the store, so an entry that was added in memory but not saved would be
    // noticed.
    EXPECT_EQ(stores->clipboardHistoryStore.loadClipboardHistoryEntries().size(), 1);

    const auto log = storedEventLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().status, DictationEventStatus::success);
    EXPECT_EQ(log.front().failureReason, std::nullopt);
    EXPECT_EQ(log.front().mode, DictationProcessingMode::offline);
    EXPECT_EQ(controller->dictationEventLogEntries().size(), 1u);

    const auto rows = historyRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().rawTranscript, QStringLiteral("Meet me at noon."));
    // This sentence has nothing to clean up, so both columns hold the same text.
    EXPECT_EQ(rows.front().cleanedTranscript, QStringLiteral("Meet me at noon."));
    EXPECT_EQ(rows.front().mode, DictationProcessingMode::offline);
    EXPECT_GE(rows.front().latencyMilliseconds, 0);

    for (const auto stage : {DictationStage::asrFinal, DictationStage::clipboardWritten,
                             DictationStage::insertionCompleted}) {
        const auto events = stageEvents(id, stage);
        // Exactly one signal per stage: none would be a gap in the chain, two would count the
        // dictation twice.
        ASSERT_EQ(events.size(), 1u) << static_cast<int>(stage);
        EXPECT_EQ(events.front().dictationStatus, DictationStageStatus::success);
        EXPECT_EQ(events.front().dictationReason, std::nullopt);
        // Follows from metadata(): localWhisper becomes local, and the tier none stays none.
        EXPECT_EQ(events.front().dictationSource, DictationTelemetrySource::local);
        EXPECT_EQ(events.front().dictationFallback, DictationTelemetryFallback::none);
    }

    const auto sent = analytics.events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().value("event").toString(), QStringLiteral("dictation_completed"));
    const QJsonObject properties = sent.front().value("properties").toObject();
    EXPECT_EQ(properties.value("mode").toString(), QStringLiteral("offline"));
    EXPECT_TRUE(properties.value("latency_ms").isDouble());
    // The latency is the same figure in both places, so the history and the analytics can't
    // disagree about one dictation.
    EXPECT_EQ(properties.value("latency_ms").toInteger(), rows.front().latencyMilliseconds);
    // A word of the transcript serves as a probe: what was said must not leave with the analytics.
    // events() has already flushed the client, so the search covers what was sent.
    EXPECT_FALSE(analytics.everythingSent().contains("noon"));

    // The utterance is over: idle, nothing pending, the result shown in the classic window.
    EXPECT_FALSE(controller->activeDictationUtterance());
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    // The target remembered at the press is dropped, so it can't be applied to a later dictation.
    EXPECT_FALSE(controller->pendingAutoPasteTargetAppIdentifier());
    EXPECT_TRUE(controller->isShowingTranscriptionResult());
    EXPECT_TRUE(
        stores->recordingWindow.calls.contains(QStringLiteral("result:classic:Meet me at noon.")));
}

// Results may arrive in any order, but texts are delivered in the order spoken: a result that
// comes too early is held until the earlier ones are through.
TEST_F(DictationResultHandlingTest, BackToBackDictationsDeliverBothTextsInTheOrderSpoken)
{
    makeController();
    std::vector<QString> pasted;
    // Notes the clipboard at the moment of each paste. The second text overwrites the first, so
    // looking afterwards would show just the last one.
    stores->resultKeystrokes.setOnPaste(
        [&] { pasted.push_back(stores->resultPasteboard.string().value_or(QString())); });
    const QUuid first = dictateUntilScheduled();
    // The second sentence is dictated while the first is still being transcribed.
    const QUuid second = dictateUntilScheduled();
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_NE(first, second);
    EXPECT_EQ(controller->pendingDictationEvents().size(), 2u);
    // Two jobs are pending, but one is handed over: the first left the active place when the
    // second recording began, while the second is still the active utterance.
    EXPECT_EQ(controller->handedOverUtteranceCount(), 1u);

    // The later job finishes first; its text waits for the earlier one.
    answer(TranscriptionJobResult::success(QStringLiteral("Second sentence."), metadata(second)));
    // A held result leaves no trace yet: no paste, no history row, and the status still says
    // transcribing.
    EXPECT_TRUE(pasted.empty());
    EXPECT_TRUE(historyRows().empty());
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::transcribing);

    // This single answer releases both texts, the first one and then the one held back, before the
    // handler returns.
    answer(TranscriptionJobResult::success(QStringLiteral("First sentence."), metadata(first)));
    EXPECT_EQ(pasted, (std::vector<QString>{QStringLiteral("First sentence."),
                                            QStringLiteral("Second sentence.")}));
    ASSERT_EQ(stores->clipboardHistory.entries().size(), 2);
    // Newest first, here and in the history rows: the text delivered last is at index 0.
    EXPECT_EQ(stores->clipboardHistory.entries().at(0).text, QStringLiteral("Second sentence."));
    EXPECT_EQ(stores->clipboardHistory.entries().at(1).text, QStringLiteral("First sentence."));
    const auto rows = historyRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(0).rawTranscript, QStringLiteral("Second sentence."));
    EXPECT_EQ(rows.at(1).rawTranscript, QStringLiteral("First sentence."));
    const auto log = storedEventLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.at(0).status, DictationEventStatus::success);
    EXPECT_EQ(log.at(1).status, DictationEventStatus::success);
    EXPECT_EQ(stageEvents(first, DictationStage::asrFinal).size(), 1u);
    EXPECT_EQ(stageEvents(second, DictationStage::asrFinal).size(), 1u);

    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    // Back to zero, so a finished utterance doesn't keep the controller looking busy.
    EXPECT_EQ(controller->handedOverUtteranceCount(), 0u);
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::done);
    EXPECT_TRUE(
        stores->recordingWindow.calls.contains(QStringLiteral("result:classic:Second sentence.")));
}

// The result belongs to an utterance that is no longer the active one. Delivery and records go on
// as usual, while whatever the user sees stays with the running recording.
TEST_F(DictationResultHandlingTest, AnEarlierResultArrivingDuringTheNextRecordingLeavesItTheWindow)
{
    makeController();
    const QUuid first = dictateUntilScheduled();
    ASSERT_FALSE(first.isNull());
    controller->toggleDictationFromMenu();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    // Kept whole and compared after the answer, so a change to the message or the recovery would
    // be noticed as well as one to the phase.
    const DictationUXState recordingStatus = controller->dictationUXState();
    ASSERT_EQ(recordingStatus.phase, DictationUXPhase::recording);
    // Counting the calls catches a show as well as a hide: any new call to the window raises the
    // number.
    const qsizetype windowCalls = stores->recordingWindow.calls.size();

    answer(TranscriptionJobResult::success(QStringLiteral("Meet me at noon."), metadata(first)));

    // Delivered and recorded as itself...
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Meet me at noon."));
    EXPECT_EQ(stores->resultKeystrokes.postedCount(), 1);
    ASSERT_EQ(historyRows().size(), 1u);
    ASSERT_EQ(storedEventLog().size(), 1u);
    EXPECT_EQ(stores->clipboardHistory.entries().size(), 1);
    // ...while the recording keeps its status line, its window and Escape.
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_EQ(controller->dictationUXState(), recordingStatus);
    EXPECT_EQ(stores->recordingWindow.calls.size(), windowCalls);
    EXPECT_FALSE(controller->isShowingTranscriptionResult());
    // Escape still cancels the running recording; treating the older result as the end of
    // everything would have given the key back.
    EXPECT_TRUE(controller->isCancelHotkeyRegistered());
    ASSERT_TRUE(controller->activeDictationUtterance());
    // The active utterance is the new one, so finishing the first has not cleared it.
    EXPECT_NE(controller->activeDictationUtterance()->id, first);
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::dictation);
}

// Escape is taken from the whole desktop, so it is held past the recording only if there is a
// window it can close.
TEST_F(DictationResultHandlingTest, WithoutAWindowOnScreenEscapeIsGivenBackWhenTheRecordingEnds)
{
    // Asks the hotkey system itself and compares the answer with the controller's claim, so a key
    // that was released in name only is found.
    const auto escapeHeld = [&] {
        bool held = false;
        for (const auto& registration : system.registrations())
            held = held || registration.id.id == X11GlobalHotkeyRegistrar::cancelHotkeyID;
        EXPECT_EQ(held, controller->isCancelHotkeyRegistered());
        return held;
    };
    // A program whose recording window shows nothing.
    stores->recordingWindow.isPresentable = false;
    makeController();
    const QUuid id = dictateUntilScheduled();
    ASSERT_FALSE(id.isNull());
    EXPECT_TRUE(controller->isTranscriptionInProgress());
    EXPECT_FALSE(escapeHeld()) << "Escape taken while nothing is on screen";
    answer(TranscriptionJobResult::success(QStringLiteral("Meet me at noon."), metadata(id)));
    // The result can't be shown either, so its arrival must not take the key.
    EXPECT_FALSE(escapeHeld());

    // With the window on screen, Escape stays for it through the transcription.
    stores->recordingWindow.isPresentable = true;
    // The same controller is used with the window now presentable, so the property has to be
    // looked up for each dictation and not once at the start.
    const QUuid next = dictateUntilScheduled();
    ASSERT_FALSE(next.isNull());
    EXPECT_TRUE(controller->isTranscriptionInProgress());
    EXPECT_TRUE(escapeHeld());
}

// The switch unloads at once when idle, but a job that is running or handed over counts as use:
// unloading then would take the model away from under it.
TEST_F(DictationResultHandlingTest, UnloadWhenIdleKeepsTheModelUntilTheHandedOverJobEnds)
{
    makeController();
    // The preload finishes in the background; without this wait the switch might find nothing to
    // unload.
    ASSERT_TRUE(test::waitUntil([&] { return controller->isActiveModelPreloaded(); }));
    controller->setUnloadModelWhenIdle(true);
    ASSERT_FALSE(controller->isActiveModelPreloaded());
    // Taken after the switch has unloaded the idle model, so that unload isn't counted in the
    // comparisons below.
    const std::size_t unloadsWhileIdle = stores->warmUp.unloads.size();

    const QUuid id = dictateUntilScheduled();
    ASSERT_FALSE(id.isNull());
    // The job that was just handed over runs on the warm model.
    EXPECT_TRUE(controller->isActiveModelPreloaded());
    // No further unload although the recording is over: the end of the job counts, not the end of
    // the recording.
    EXPECT_EQ(stores->warmUp.unloads.size(), unloadsWhileIdle);

    answer(TranscriptionJobResult::success(QStringLiteral("Meet me at noon."), metadata(id)));
    EXPECT_FALSE(controller->isActiveModelPreloaded());
    // Exactly one more: the result triggers the unload, and it happens once.
    ASSERT_EQ(stores->warmUp.unloads.size(), unloadsWhileIdle + 1);
    EXPECT_EQ(stores->warmUp.unloads.back(), stores->catalog.availableModels().front().id);
}

// Results are matched by utterance id. An id that isn't waiting for a result, unknown or already
// finished, is dropped without a trace.
TEST_F(DictationResultHandlingTest, ResultsOfSupersededOrFinishedUtterancesChangeNothing)
{
    makeController();
    const QUuid first = dictateUntilScheduled();
    ASSERT_FALSE(first.isNull());

    // A job the controller never scheduled, and one for a newer utterance than the active one.
    answer(
        TranscriptionJobResult::success(QStringLiteral("stranger"), metadata(QUuid::createUuid())));
    // Empty and not an empty string: the clipboard was not written to at all.
    EXPECT_EQ(stores->resultPasteboard.string(), std::nullopt);
    EXPECT_FALSE(controller->lastPasteResult());
    EXPECT_TRUE(storedEventLog().empty());
    // The real utterance is still waiting, so the stranger has not used up its place.
    ASSERT_EQ(controller->pendingDictationEvents().size(), 1u);
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::transcribing);

    answer(TranscriptionJobResult::success(QStringLiteral("first words"), metadata(first)));
    ASSERT_EQ(storedEventLog().size(), 1u);
    // A snapshot to hold against the state after the repeated result.
    const DictationUXState afterFirst = controller->dictationUXState();

    // The same result again, once the utterance is finished: dropped.
    answer(TranscriptionJobResult::failure(QStringLiteral("late"), metadata(first)));
    // The repeat was a failure and not a copy of the success, so handling it would show: a second
    // log entry, a failed status and a notification.
    EXPECT_EQ(storedEventLog().size(), 1u);
    EXPECT_EQ(controller->dictationUXState(), afterFirst);
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("first words"));
    EXPECT_EQ(historyRows().size(), 1u);
    EXPECT_EQ(analytics.events().size(), 1u);
    EXPECT_TRUE(stores->startFailureNotifications.messages.isEmpty());
}

// One row of the table: the kinds a failed job carries, and what the log, the analytics and the
// status are expected to make of them.
struct FailureCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::vector<FailureKind> kinds;
    // Empty where the event log has no reason for the kind; the analytics still name it.
    std::optional<DictationEventFailureReason> eventReason;
    QString analyticsReason;
    // The title and the action are separate because "Try Again" comes without an action.
    std::optional<QString> recoveryTitle;
    std::optional<ReadyCheckAction> recoveryAction;
};

// Adds the table row to the fixture, so each row starts with its own home, stores and server.
class FailedJob : public DictationResultHandlingTest,
                  public testing::WithParamInterface<FailureCase> {};

// The scheduler's sentence is shown word for word. The kinds decide just the recovery offered
// beside it and the reasons recorded.
TEST_P(FailedJob, ShowsTheSchedulersSentenceWithTheRecoveryOfItsKind)
{
    const FailureCase& c = GetParam();
    makeController();
    const QUuid id = dictateUntilScheduled();
    const QString message = QStringLiteral("The job failed. Try again.");

    answer(TranscriptionJobResult::failure(message, metadata(id, c.kinds)));

    EXPECT_EQ(
        controller->dictationUXState(),
        (DictationUXState{DictationUXPhase::failed, message, c.recoveryTitle, c.recoveryAction}));
    // The user may not be looking at the window, so the same sentence also goes out as a
    // notification, once.
    EXPECT_EQ(stores->startFailureNotifications.messages, QStringList{message});
    EXPECT_EQ(stores->resultPasteboard.string(), std::nullopt);
    EXPECT_FALSE(controller->lastPasteResult());
    const auto log = storedEventLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().status, DictationEventStatus::failure);
    EXPECT_EQ(log.front().failureReason, c.eventReason);
    // Without a transcript there is nothing to keep, so the failure is found in the event log and
    // not in the history.
    EXPECT_TRUE(historyRows().empty());
    const auto asrFinal = stageEvents(id, DictationStage::asrFinal);
    ASSERT_EQ(asrFinal.size(), 1u);
    EXPECT_EQ(asrFinal.front().dictationStatus, DictationStageStatus::failure);
    // The stage signal has one reason for every row here; the exact kind is left to the log and
    // the analytics.
    EXPECT_EQ(asrFinal.front().dictationReason, DictationStageReason::asrFailure);
    // Delivery was not reached, so the stage is missing and not marked as failed.
    EXPECT_TRUE(stageEvents(id, DictationStage::insertionCompleted).empty());
    const auto sent = analytics.events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().value("event").toString(), QStringLiteral("dictation_failed"));
    EXPECT_EQ(sent.front().value("properties").toObject().value("failure_reason").toString(),
              c.analyticsReason);
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_FALSE(controller->isShowingTranscriptionResult());
}

// Pairs with openSettings below: rows that a settings change can help get both, the others get
// "Try Again" with no action.
const auto settings = std::optional<QString>(QStringLiteral("Open Settings"));
const auto tryAgain = std::optional<QString>(QStringLiteral("Try Again"));
const auto openSettings = std::optional<ReadyCheckAction>(ReadyCheckAction::openAppSettings);

// Where a job failed twice, the local engine decides: cloudGeneral with localEngine gives the
// reason "localEngine" and the settings recovery. The cloud rows have no event log reason, and a
// job without kinds is sent as "unknown" and offers another try.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailedJob,
    testing::Values(FailureCase{"MissingModel",
                                {FailureKind::missingModel},
                                DictationEventFailureReason::transcriptionEngineUnavailable,
                                "missingModel",
                                settings,
                                openSettings},
                    FailureCase{"LocalEngineAfterCloud",
                                {FailureKind::cloudGeneral, FailureKind::localEngine},
                                DictationEventFailureReason::transcriptionEngineUnavailable,
                                "localEngine",
                                settings,
                                openSettings},
                    FailureCase{"CloudAuthentication",
                                {FailureKind::cloudAuthentication},
                                std::nullopt,
                                "cloudAuthentication",
                                settings,
                                openSettings},
                    FailureCase{"CloudTimeout",
                                {FailureKind::cloudTimeout},
                                std::nullopt,
                                "cloudTimeout",
                                tryAgain,
                                std::nullopt},
                    FailureCase{"EmptyTranscript",
                                {FailureKind::emptyTranscript},
                                DictationEventFailureReason::emptyTranscription,
                                "emptyTranscript",
                                tryAgain,
                                std::nullopt},
                    FailureCase{"RewriteWarning",
                                {FailureKind::rewriteWarning},
                                DictationEventFailureReason::rewriteFailedFallback,
                                "rewriteWarning",
                                tryAgain,
                                std::nullopt},
                    FailureCase{"NoKind", {}, std::nullopt, "unknown", tryAgain, std::nullopt}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The job itself succeeds, but nothing is left once the blank audio marker and the white space are
// taken away. The controller then treats it as a failure and leaves the clipboard as it was.
TEST_F(DictationResultHandlingTest, TextWithoutWordsIsReportedAndNothingIsCopied)
{
    makeController();
    const QUuid id = dictateUntilScheduled();

    answer(TranscriptionJobResult::success(QStringLiteral("  [BLANK_AUDIO] \n"), metadata(id)));

    EXPECT_EQ(stores->resultPasteboard.string(), std::nullopt);
    ASSERT_TRUE(controller->lastPasteResult());
    // Both applications are empty, because the text is rejected before a paste target is
    // considered.
    EXPECT_EQ(*controller->lastPasteResult(),
              (PasteResult{PasteResultStatus::skipped(PasteSkipReason::emptyTranscription),
                           std::nullopt, std::nullopt}));
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::failed,
                                QStringLiteral("Couldn't understand audio — try again."),
                                QStringLiteral("Try Again"), std::nullopt}));
    EXPECT_EQ(stores->startFailureNotifications.messages,
              QStringList{QStringLiteral("Couldn't understand audio — try again.")});
    const auto log = storedEventLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().status, DictationEventStatus::failure);
    // The reason is found from the text: the result carried no failure kind that could have
    // supplied it.
    EXPECT_EQ(log.front().failureReason, DictationEventFailureReason::emptyTranscription);
    EXPECT_TRUE(stores->clipboardHistory.entries().isEmpty());
    EXPECT_TRUE(historyRows().empty());
    // This reason is spelled differently from the "emptyTranscript" of a failed job, so the
    // analytics can tell the two cases apart.
    const auto sent = analytics.events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().value("properties").toObject().value("failure_reason").toString(),
              QStringLiteral("empty_transcription"));
}

// A failed rewrite doesn't cost the user the text: the plain transcript is delivered, and the
// warning travels beside it.
TEST_F(DictationResultHandlingTest, RewriteWarningDeliversTheTextAndNamesTheWarning)
{
    makeController();
    const QUuid id = dictateUntilScheduled();
    const QString warning = QStringLiteral("Notes rewrite failed — used the plain transcript.");

    answer(TranscriptionJobResult::successWithWarning(QStringLiteral("Plain notes."), warning,
                                                      metadata(id, {FailureKind::rewriteWarning})));

    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Plain notes."));
    // The notification has the exact warning, while the status line just says that there was one.
    EXPECT_EQ(stores->startFailureNotifications.messages, QStringList{warning});
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::done);
    EXPECT_EQ(controller->dictationUXState().message,
              QStringLiteral("Transcription completed with warning — copied to clipboard."));
    const auto log = storedEventLog();
    ASSERT_EQ(log.size(), 1u);
    // A success that still has a reason: code reading the log can't take a filled failureReason to
    // mean that the dictation failed.
    EXPECT_EQ(log.front().status, DictationEventStatus::success);
    EXPECT_EQ(log.front().failureReason, DictationEventFailureReason::rewriteFailedFallback);
}

// The switches govern what is recorded, not what is delivered: the text arrives and the utterance
// is closed with all three off.
TEST_F(DictationResultHandlingTest, SwitchedOffRecordsAreNotWrittenButTheJobStillCompletes)
{
    // Overrides what SetUp() saved, and has to come before makeController().
    stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(false);
    stores->retentionStore.saveDebugArtifactRetentionEnabled(false);
    stores->isSignalLoggingEnabled = false;
    makeController();
    const QUuid id = dictateUntilScheduled();

    answer(TranscriptionJobResult::success(QStringLiteral("Quiet run."), metadata(id)));

    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Quiet run."));
    EXPECT_TRUE(stores->clipboardHistory.entries().isEmpty());
    EXPECT_TRUE(stores->clipboardHistoryStore.loadClipboardHistoryEntries().isEmpty());
    EXPECT_TRUE(storedEventLog().empty());
    // The list in memory stays empty too, so an entry isn't merely left unsaved.
    EXPECT_TRUE(controller->dictationEventLogEntries().empty());
    EXPECT_TRUE(historyRows().empty());
    EXPECT_TRUE(controller->observabilitySignalEvents().empty());
    // The pending event was still consumed, and the completion still counted.
    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::done);
    // The completion event doesn't depend on these three switches.
    ASSERT_EQ(analytics.events().size(), 1u);
}

// Copying is what the settings ask for here, so it is not reported as a paste that went wrong.
TEST_F(DictationResultHandlingTest, AutoPasteOffLeavesTheTextOnTheClipboardWithoutANotification)
{
    stores->accessibilitySettingsStore.saveAccessibilityDependentSettings({true, false});
    makeController();
    const QUuid id = dictateUntilScheduled();

    answer(TranscriptionJobResult::success(QStringLiteral("Copy only."), metadata(id)));

    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Copy only."));
    EXPECT_EQ(stores->resultKeystrokes.postedCount(), 0);
    ASSERT_TRUE(controller->lastPasteResult());
    // copiedOnly and not skipped: skipped is for a paste that was wanted and then held back, as
    // when the focus has moved.
    EXPECT_EQ(controller->lastPasteResult()->status, PasteResultStatus::copiedOnly());
    // No notification, unlike the case of a moved focus, where the user expects a paste that
    // doesn't come.
    EXPECT_EQ(stores->readyNotifications.count, 0);
    const auto stage = stageEvents(id, DictationStage::insertionCompleted);
    ASSERT_EQ(stage.size(), 1u);
    // The telemetry doesn't make that distinction: both cases are logged as a skipped insertion.
    EXPECT_EQ(stage.front().dictationStatus, DictationStageStatus::skipped);
}

TEST_F(DictationResultHandlingTest, FocusMovedToAnotherApplicationSkipsThePaste)
{
    makeController();
    const QUuid id = dictateUntilScheduled();
    // Changed after the stop and before the result, the time in which a user may turn to another
    // window.
    stores->resultDesktop.setFrontmost(QStringLiteral("org.example.Browser"));

    answer(TranscriptionJobResult::success(QStringLiteral("Not for the browser."), metadata(id)));

    EXPECT_EQ(stores->resultKeystrokes.postedCount(), 0);
    ASSERT_TRUE(controller->lastPasteResult());
    // Both applications are kept, the one of the press and the one found instead, so the result
    // explains why nothing was pasted.
    EXPECT_EQ(*controller->lastPasteResult(),
              (PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged), editor,
                           QStringLiteral("org.example.Browser")}));
    // The text waits on the clipboard, so the user is told that it has to be pasted by hand.
    EXPECT_EQ(stores->readyNotifications.count, 1);
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Not for the browser."));
    const auto stage = stageEvents(id, DictationStage::insertionCompleted);
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(stage.front().dictationStatus, DictationStageStatus::skipped);
}

// Each delivery's way goes with the dictation: its history row and its clipboard history
// entry keep the code and the sentence, both as stored, and the result window says it.
TEST_F(DictationResultHandlingTest, TheWayTheTextTookIsKeptWithTheDictationAndShownWithTheResult)
{
    struct Case {
        const char* name;
        // Empty leaves the window of the press in front.
        std::optional<QString> frontmostAtDelivery;
        QString code;
        QString sentence;
    };
    const Case cases[] = {
        {"pasted into the window of the press", std::nullopt, QStringLiteral("pasted"),
         QStringLiteral("Pasted into the window that had the focus with the paste keys.")},
        {"left on the clipboard after the focus moved", QStringLiteral("org.example.Browser"),
         QStringLiteral("leftOnClipboard"),
         QStringLiteral("Left on the clipboard: you went to another window before the text was "
                        "ready.")},
    };
    // A desktop whose clipboard other programs read while the program has no focus, as X11.
    servesClipboardWithoutFocus = true;
    makeController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One controller serves both cases and the rows add up, so each case expects one more than
        // it found.
        const std::size_t rowsBefore = historyRows().size();
        const QUuid id = dictateUntilScheduled();
        ASSERT_FALSE(id.isNull());
        if (c.frontmostAtDelivery)
            stores->resultDesktop.setFrontmost(*c.frontmostAtDelivery);

        answer(TranscriptionJobResult::success(QStringLiteral("Where did it go?"), metadata(id)));

        const auto rows = historyRows();
        ASSERT_EQ(rows.size(), rowsBefore + 1);
        // The code is for programs and the sentence for people; both are stored, so an old entry
        // can be shown without working the sentence out again.
        EXPECT_EQ(rows.front().deliveryWay, c.code);
        EXPECT_EQ(rows.front().deliveryWayDescription, c.sentence);

        const auto stored = stores->clipboardHistoryStore.loadClipboardHistoryEntries();
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(stored.front().text, QStringLiteral("Where did it go?"));
        EXPECT_EQ(stored.front().deliveryWay, c.code);
        EXPECT_EQ(stored.front().deliveryWayDescription, c.sentence);
        // The list in memory must agree with the stored one, or the history would change its
        // wording after a restart.
        EXPECT_EQ(stores->clipboardHistory.entries().front().deliveryWay, c.code);
        EXPECT_EQ(stores->clipboardHistory.entries().front().deliveryWayDescription, c.sentence);

        ASSERT_FALSE(stores->recordingWindow.resultDeliveryWays.isEmpty());
        EXPECT_EQ(stores->recordingWindow.resultDeliveryWays.back(), c.sentence);
        EXPECT_EQ(controller->lastDeliveryWayDescription(), c.sentence);
        // The next press must find the editor in front again, or it would take the browser as its
        // target.
        stores->resultDesktop.setFrontmost(editor);
    }
}

// What has the focus when the text arrives decides whether it is pasted: only into the
// window of the press, never blind, and with the paste shortcut the target understands.
struct FocusAtDeliveryCase {
    const char* name;
    const char* applicationAtPress; // its Linux id
    // Empty means that no window is in front when the text arrives.
    std::optional<platform::RunningApplication> frontmostAtDelivery;
    // Applied after the recording has ended, so a row with false stands for an ability lost on the
    // way.
    bool synthesisAvailable;
    // Differs from the field above: the keystrokes seem available, and sending them is what fails.
    bool postFails;
    PasteResultStatus status;
    std::optional<platform::PasteShortcut> pastedWith; // none: no paste
};

// The process is the same for all windows, so the rows differ just in the application id and the
// window number and the outcome can be put down to those.
platform::RunningApplication windowOf(const char* applicationId, quint64 window)
{
    return {test::InMemorySmartInsertionDesktop::editorProcess, QString::fromUtf8(applicationId),
            QStringLiteral("Window"), window};
}

// Rows that need a different window use this number plus one.
constexpr quint64 pressWindow = test::InMemorySmartInsertionDesktop::editorWindowId;
using platform::PasteShortcut;

class FocusAtDelivery : public DictationResultHandlingTest,
                        public testing::WithParamInterface<FocusAtDeliveryCase> {};

// Only the state at delivery is varied after the press. The text is on the clipboard in all rows;
// what changes is whether a paste follows, with which keys, and whether the user is notified.
TEST_P(FocusAtDelivery, PastesOnlyIntoTheWindowOfThePress)
{
    const FocusAtDeliveryCase& row = GetParam();
    const platform::RunningApplication atPress = windowOf(row.applicationAtPress, pressWindow);
    // Set before the recording starts, because the target is remembered from the press.
    stores->resultDesktop.workspace->setFrontmostApplication(atPress);
    makeController();
    const QUuid id = dictateUntilScheduled();
    // From here on the desktop is as it will be at delivery; the job is scheduled but not
    // answered.
    stores->resultDesktop.workspace->setFrontmostApplication(row.frontmostAtDelivery);
    stores->resultKeystrokes.setAvailable(row.synthesisAvailable);
    stores->resultKeystrokes.setFailsToPost(row.postFails);

    answer(TranscriptionJobResult::success(QStringLiteral("Dictated."), metadata(id)));

    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Dictated."));
    ASSERT_TRUE(controller->lastPasteResult());
    const PasteResult& result = *controller->lastPasteResult();
    EXPECT_EQ(result.status, row.status) << result.status.debugDescription().toStdString();
    // The target is the application of the press whatever is in front now.
    EXPECT_EQ(result.targetApplicationIdentifier, atPress.applicationIdentifier());
    EXPECT_EQ(stores->resultKeystrokes.postedCount(), row.pastedWith ? 1 : 0);
    // Both sides are empty in rows without a paste, so this also proves that no shortcut was sent.
    EXPECT_EQ(stores->resultKeystrokes.lastShortcut(), row.pastedWith);
    // With Shift+Insert the target reads the primary selection and not the clipboard, so the text
    // has to be in both or the keys would paste something older.
    if (row.pastedWith == PasteShortcut::shiftInsert) {
        EXPECT_EQ(stores->resultPasteboard.primarySelection(), QStringLiteral("Dictated."));
    }
    // Each row without a paste notifies, whether it was skipped, failed or had no target.
    EXPECT_EQ(stores->readyNotifications.count, row.pastedWith ? 0 : 1);
}

// A paste needs the same application id and the same window number: pressWindow with
// org.example.Editor is pasted, pressWindow + 1 with the same id is skipped, and so is the right
// id with window 0, which doesn't prove that it is the same window. Ids are compared with their
// case, so org.example.editor is another application. For terminals the shortcut changes and the
// focus rule stays.
INSTANTIATE_TEST_SUITE_P(
    Table, FocusAtDelivery,
    testing::Values(
        FocusAtDeliveryCase{"sameWindow", "org.example.Editor",
                            windowOf("org.example.Editor", pressWindow), true, false,
                            PasteResultStatus::autoPasted(), PasteShortcut::controlV},
        FocusAtDeliveryCase{"noFrontmostWindow", "org.example.Editor", std::nullopt, true, false,
                            PasteResultStatus::skipped(PasteSkipReason::focusChanged),
                            std::nullopt},
        FocusAtDeliveryCase{
            "frontmostWithoutAnyId", "org.example.Editor", windowOf("", pressWindow), true, false,
            PasteResultStatus::skipped(PasteSkipReason::focusChanged), std::nullopt},
        FocusAtDeliveryCase{"anotherWindowOfTheSameApplication", "org.example.Editor",
                            windowOf("org.example.Editor", pressWindow + 1), true, false,
                            PasteResultStatus::skipped(PasteSkipReason::focusChanged),
                            std::nullopt},
        FocusAtDeliveryCase{
            "sameWindowWithoutItsIdNow", "org.example.Editor", windowOf("org.example.Editor", 0),
            true, false, PasteResultStatus::skipped(PasteSkipReason::focusChanged), std::nullopt},
        FocusAtDeliveryCase{"anotherApplication", "org.example.Editor",
                            windowOf("org.example.Browser", pressWindow + 1), true, false,
                            PasteResultStatus::skipped(PasteSkipReason::focusChanged),
                            std::nullopt},
        FocusAtDeliveryCase{"identifiersAreCaseSensitive", "org.example.Editor",
                            windowOf("org.example.editor", pressWindow), true, false,
                            PasteResultStatus::skipped(PasteSkipReason::focusChanged),
                            std::nullopt},
        FocusAtDeliveryCase{"synthesisLost", "org.example.Editor",
                            windowOf("org.example.Editor", pressWindow), false, false,
                            PasteResultStatus::failed(PasteFailureReason::accessibilityNotTrusted),
                            std::nullopt},
        FocusAtDeliveryCase{"postingFailed", "org.example.Editor",
                            windowOf("org.example.Editor", pressWindow), true, true,
                            PasteResultStatus::failed(PasteFailureReason::autoPasteUnavailable),
                            std::nullopt},
        FocusAtDeliveryCase{"noApplicationAtThePress", "",
                            windowOf("org.example.Editor", pressWindow), true, false,
                            PasteResultStatus::copiedOnly(), std::nullopt},
        FocusAtDeliveryCase{"terminalGetsControlShiftV", "org.gnome.Terminal",
                            windowOf("org.gnome.Terminal", pressWindow), true, false,
                            PasteResultStatus::autoPasted(), PasteShortcut::controlShiftV},
        // A stock xterm has no key for the clipboard: the primary selection and Shift+Insert.
        FocusAtDeliveryCase{"stockXtermGetsShiftInsert", "xterm", windowOf("xterm", pressWindow),
                            true, false, PasteResultStatus::autoPasted(),
                            PasteShortcut::shiftInsert},
        FocusAtDeliveryCase{
            "anotherTerminalWindow", "xterm", windowOf("org.gnome.Terminal", pressWindow + 1), true,
            false, PasteResultStatus::skipped(PasteSkipReason::focusChanged), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictationResultHandlingTest, WithoutTheRealtimeServiceSmartInsertionNeverTakesOver)
{
    // Every switch of smart insertion on, for the frontmost editor: still, an utterance that
    // did not start on the realtime service's authoritative path keeps no recommendation
    // and is delivered the plain way.
    stores->defaults.setBool(QStringLiteral("dictation.realtime.smartInsertion.rollout.enabled"),
                             true);
    stores->defaults.set(
        QStringLiteral("dictation.realtime.smartInsertion.allowedApplicationBundleIdentifiers"),
        QVariantList{editor});
    stores->defaults.set(
        QStringLiteral("dictation.realtime.smartInsertion.allowedProviderIdentifiers"),
        QVariantList{QStringLiteral("dictation-v2")});
    // Built after the switches are written, so the controller has them from its start.
    makeController();
    const QUuid id = dictateUntilScheduled();
    // The choice is made when the utterance starts and stored with it; the switches alone don't
    // opt it in.
    ASSERT_FALSE(controller->activeDictationUtterance()->smartInsertionOptedIn);
    // Offers a recommendation that would replace the selection. If it were kept for this
    // utterance, the delivery below would take the other way.
    controller->recordSmartInsertionTerminalDisposition(
        id, SmartInsertionRecommendation::replaceSelection);

    answer(TranscriptionJobResult::success(QStringLiteral("plain way"), metadata(id)));

    // No receipt, but an ordinary paste result: this is how the two ways of delivery can be told
    // apart.
    EXPECT_FALSE(controller->latestTranscriptionDeliveryReceipt());
    ASSERT_TRUE(controller->lastPasteResult());
    EXPECT_EQ(controller->lastPasteResult()->status, PasteResultStatus::autoPasted());
    EXPECT_EQ(stores->resultKeystrokes.postedCount(), 1);
    // The focused field was not written through accessibility.
    const auto field = stores->resultDesktop.accessibility->value(stores->resultDesktop.line,
                                                                  QDeadlineTimer(1000));
    ASSERT_TRUE(field.has_value());
    // Still the text the field started with; the paste itself is a recorded keystroke and changes
    // nothing in it.
    EXPECT_EQ(*field, QStringLiteral("hello world"));
}

// The transcription worked and the copy did not. The dictation counts as failed, yet the text must
// survive in the controller, the history and the window until the user has it.
TEST_F(DictationResultHandlingTest, RefusedClipboardIsReportedAsAFailureAndTheTextIsKept)
{
    makeController();
    const QUuid id = dictateUntilScheduled();
    // Refused from here on, so recording and scheduling ran as usual and the delivery is the first
    // to fail.
    stores->resultPasteboard.setRefusesWrites(true);

    answer(TranscriptionJobResult::success(QStringLiteral("Do not lose me."), metadata(id)));

    ASSERT_TRUE(controller->lastPasteResult());
    EXPECT_EQ(controller->lastPasteResult()->status,
              PasteResultStatus::failed(PasteFailureReason::clipboardCopyFailed));
    // No paste keys after a failed copy: they would insert whatever was on the clipboard before.
    EXPECT_EQ(stores->resultKeystrokes.postedCount(), 0);
    // No "ready to paste": nothing is there to paste.
    EXPECT_EQ(stores->readyNotifications.count, 0);
    const QString told = QStringLiteral(
        "Couldn't copy the transcription to the clipboard. It is kept in Clipboard History.");
    EXPECT_EQ(stores->startFailureNotifications.messages, QStringList{told});
    // No recovery is offered, since dictating again isn't needed to get this text.
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::failed, told, std::nullopt, std::nullopt}));

    const auto log = storedEventLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().status, DictationEventStatus::failure);
    EXPECT_EQ(log.front().failureReason, DictationEventFailureReason::clipboardCopyFailed);
    const auto stage = stageEvents(id, DictationStage::insertionCompleted);
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(stage.front().dictationStatus, DictationStageStatus::failure);
    EXPECT_EQ(stage.front().dictationReason, DictationStageReason::insertionFailure);
    // The stage is missing and not marked as failed; the failure is carried by insertionCompleted
    // above.
    EXPECT_TRUE(stageEvents(id, DictationStage::clipboardWritten).empty());
    const auto sent = analytics.events();
    ASSERT_EQ(sent.size(), 1u);
    // Reported as failed although a transcript exists: for the analytics a dictation is complete
    // once it has been delivered.
    EXPECT_EQ(sent.front().value("event").toString(), QStringLiteral("dictation_failed"));
    EXPECT_FALSE(analytics.everythingSent().contains("lose"));

    // The text is where the user can take it from.
    EXPECT_EQ(controller->undeliveredTranscriptionText(), QStringLiteral("Do not lose me."));
    ASSERT_EQ(stores->clipboardHistory.entries().size(), 1);
    EXPECT_EQ(stores->clipboardHistory.entries().front().text, QStringLiteral("Do not lose me."));
    EXPECT_TRUE(
        stores->recordingWindow.calls.contains(QStringLiteral("result:classic:Do not lose me.")));
    // The transcript itself is good, so it gets its history row as usual.
    ASSERT_EQ(historyRows().size(), 1u);

    // Still refused: the call returns false and keeps the text, so it can be repeated.
    EXPECT_FALSE(controller->copyUndeliveredTranscriptionToClipboard());
    stores->resultPasteboard.setRefusesWrites(false);
    EXPECT_TRUE(controller->copyUndeliveredTranscriptionToClipboard());
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Do not lose me."));
    // Forgotten once a copy has worked, so the same text isn't offered again.
    EXPECT_FALSE(controller->undeliveredTranscriptionText());
}

// The message must not point to a history that is switched off; the sentence about Clipboard
// History is left out.
TEST_F(DictationResultHandlingTest, RefusedClipboardWithoutHistorySaysOnlyThatItFailed)
{
    stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(false);
    makeController();
    const QUuid id = dictateUntilScheduled();
    stores->resultPasteboard.setRefusesWrites(true);

    answer(TranscriptionJobResult::success(QStringLiteral("Keep me."), metadata(id)));

    EXPECT_EQ(stores->startFailureNotifications.messages,
              QStringList{QStringLiteral("Couldn't copy the transcription to the clipboard.")});
    EXPECT_TRUE(stores->clipboardHistory.entries().isEmpty());
    // With no history to fall back on, the controller's own copy is how the user can still get the
    // text.
    EXPECT_EQ(controller->undeliveredTranscriptionText(), QStringLiteral("Keep me."));
}

TEST_F(DictationResultHandlingTest, ResultWindowHidesAfterItsTimeAndANewerResultRestartsIt)
{
    // The usual 6 s would outlast the 5 s waited below.
    resultDisplayDuration = 300ms;
    makeController();
    // The dictation runs while the arguments are evaluated, so the job exists before answer() is
    // entered.
    answer(
        TranscriptionJobResult::success(QStringLiteral("one"), metadata(dictateUntilScheduled())));
    ASSERT_TRUE(controller->isShowingTranscriptionResult());
    answer(
        TranscriptionJobResult::success(QStringLiteral("two"), metadata(dictateUntilScheduled())));
    // The second result is shown anew, even though the second recording took the window over from
    // the first.
    ASSERT_TRUE(controller->isShowingTranscriptionResult());
    EXPECT_EQ(stores->recordingWindow.last(), QStringLiteral("result:classic:two"));
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isShowingTranscriptionResult(); }, 5s));
    // The last call to the window is the hide, so nothing has brought the result back.
    EXPECT_EQ(stores->recordingWindow.last(), QStringLiteral("hide"));
}

// Escape has a second use after a dictation: there is no recording left to cancel, so it closes
// the result.
TEST_F(DictationResultHandlingTest, EscapePutsTheShownResultAwayAndGivesTheKeyBack)
{
    makeController();
    answer(TranscriptionJobResult::success(QStringLiteral("shown"),
                                           metadata(dictateUntilScheduled())));
    ASSERT_TRUE(controller->isShowingTranscriptionResult());
    // Escape is held only while the result is shown.
    EXPECT_TRUE(controller->isCancelHotkeyRegistered());

    // Calls what the hotkey would call, so no real key press is needed.
    controller->handleCancelHotkeyKeyDown();

    EXPECT_FALSE(controller->isShowingTranscriptionResult());
    EXPECT_EQ(stores->recordingWindow.last(), QStringLiteral("hide"));
    // Holding on to the key would keep Escape from other programs with nothing left to close.
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());
}

// In the other styles the text is still delivered, but it isn't put on screen.
TEST_F(DictationResultHandlingTest, ResultTextIsShownOnlyInTheClassicWindow)
{
    for (const RecordingWindowStyle style :
         {RecordingWindowStyle::mini, RecordingWindowStyle::none}) {
        makeController();
        controller->setRecordingWindowStyle(style);
        answer(TranscriptionJobResult::success(QStringLiteral("hidden text"),
                                               metadata(dictateUntilScheduled())));
        EXPECT_FALSE(controller->isShowingTranscriptionResult()) << toRawValue(style).toStdString();
        // The double keeps its calls across both rounds, so the joined list covers the styles
        // tried so far.
        EXPECT_FALSE(stores->recordingWindow.calls.join('\n').contains(QStringLiteral("result:")));
        EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("hidden text"));
        // Destroyed before the next round builds another, so two controllers don't work on the
        // same stores at once.
        controller.reset();
    }
}

// For failures that stop a dictation before it has a job: the log entry is written directly, with
// no pending event to close.
TEST_F(DictationResultHandlingTest, ImmediateFailureIsLoggedWithItsLatency)
{
    makeController();
    // Without a start time there is nothing to measure, and the latency is logged as 0.
    controller->appendImmediateDictationFailureEvent(
        DictationEventFailureReason::microphonePermissionDenied, DictationProcessingMode::offline,
        std::nullopt);
    // A start two seconds in the past has to give at least 2000 ms; a little more is fine, as time
    // passes until the entry is made.
    controller->appendImmediateDictationFailureEvent(
        DictationEventFailureReason::missingCloudAPIKey, DictationProcessingMode::cloud,
        QDateTime::currentDateTimeUtc().addSecs(-2));
    const auto log = storedEventLog();
    ASSERT_EQ(log.size(), 2u);
    // Newest first: the cloud failure was added last and stands at index 0.
    EXPECT_EQ(log[0].failureReason, DictationEventFailureReason::missingCloudAPIKey);
    EXPECT_EQ(log[0].mode, DictationProcessingMode::cloud);
    EXPECT_GE(log[0].latencyMilliseconds, 2000);
    EXPECT_EQ(log[1].failureReason, DictationEventFailureReason::microphonePermissionDenied);
    EXPECT_EQ(log[1].latencyMilliseconds, 0);
}

} // namespace
} // namespace rezuror
