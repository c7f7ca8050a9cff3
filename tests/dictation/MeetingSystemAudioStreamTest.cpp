// A cloud meeting's system audio streamed live through the controller: the program's live
// pipeline against a Deepgram stand-in on 127.0.0.1, the running text shown in the meeting
// coordinator as one live segment, the final text with its speakers merged into the session
// saved in a real session database, and a stream that breaks falling back on the system
// audio the recorder kept, with a warning that says the stream failed.
#include "ControllerHarness.h"

#include "cloud/LiveSessionTestSupport.h"
#include "e2e/DeepgramStreamingStandIn.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "cloud/LiveCloudTranscriptionPipeline.h"
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/network/NetworkSession.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "sessions/AgentSessionWorkspaceLatestTranscriptSyncing.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"
#include "support/LocalWebSocketServer.h"
#include "support/SpeechSamples.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <thread>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::LocalWebSocketServer;

// Runs whole meetings through the dictation controller with a recorder double, a local WebSocket
// server in the provider's place and a real session store on disk. System audio goes from the
// recorder's callback into the pipeline made by the fixture's factory; updates come back through
// the handler into the coordinator's live segment, and stopping the meeting merges the final text
// or falls back on the audio the recorder kept. A test makes the controller first, starts the
// meeting, and sets the server's script and the recorder's held segments before it stops. The
// transcript syncer here only reports an idle state, so no agent workspace takes part.
class UnlinkedSyncer final : public AgentSessionWorkspaceLatestTranscriptSyncing {
public:
    MeetingTranscriptSyncState scheduleSync(const QUuid&, const std::vector<TranscriptSegment>&,
                                            StateCallback) override
    {
        return MeetingTranscriptSyncState::idle();
    }
};

class MeetingSystemAudioStreamTest : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running, but TearDown still runs, then with
    // no controller made. The server has to listen before its URL and port are read below.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(server.listen());
        const auto speech = test::speechSamples(QStringLiteral("welcome everyone to the meeting"), 48000);
        ASSERT_TRUE(speech.has_value()) << "espeak-ng and sox are needed";
        buffers = test::captureBuffers(*speech, 480);
        // Both streaming providers in the provider table are sent to this one local server.
        endpoints.deepgramStreaming = server.url(QString());
        endpoints.openAI = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        ruleStore.saveMeetingSummaryEnabled(false);
    }
    // The controller goes first, while the stores and the coordinator it points to still exist.
    // Then work left on the thread pool finishes, and the events it queued are delivered before
    // the fixture's members are destroyed.
    void TearDown() override
    {
        controller.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // The key and the model selection are saved before the controller is constructed, so that it
    // finds them when it loads its settings. An ASSERT in here returns only from this helper, not
    // from the calling test, though it does mark the test as failed.
    void makeController(CloudSTTProvider provider, CloudSTTModel model)
    {
        stores->modesProviderKeyStore.saveProviderAPIKey(QStringLiteral("meeting-key"), provider);
        stores->modesSelectionSettings.saveMeetingModelSelection(TranscriptionModelSelection::cloud(provider, model));
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::pushToHold);
        auto d = stores->dependencies(registrar);
        // The controller gets plain pointers to fixture members, so they must outlive it.
        d.sessionRecordingStore = &sessionStore;
        d.cliAppRuleStore = &ruleStore;
        d.meetingSessionCoordinator = &coordinator;
        // The composition root's factory: the program's pipeline with speakers, on the stand-in.
        d.meetingSystemAudioStreamingPipelineFactory =
            [this](CloudSTTProvider provider, CloudSTTModel model, const QString& key,
                   LiveTranscriptionUpdateHandler onUpdate)
            -> std::expected<std::shared_ptr<MeetingSystemAudioStreaming>, LivePipelineError> {
            // Counted before the pipeline is made, so an attempt that fails counts as well.
            ++pipelinesMade;
            pipelineKey = key;
            // The copy must be taken before the original is moved into the pipeline below. A test
            // can then send updates itself, without the server.
            updateHandler = onUpdate;
            auto made = LiveCloudTranscriptionPipeline::make(provider, model, key, std::nullopt, {}, true,
                                                             std::move(onUpdate), endpoints, network);
            // The error is handed on, so the controller sees the same failure as with the
            // program's own factory.
            if (!made)
                return std::unexpected(made.error());
            return std::shared_ptr<MeetingSystemAudioStreaming>(*made);
        };
        controller = std::make_unique<DictationMenuController>(d);
        stores->controller = controller.get();
        // Pool work started by the constructor ends here and its queued results reach the GUI
        // thread. Without this a meeting could start before the stored key and model have arrived.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ASSERT_TRUE(controller->meetingModelSelection().isCloud());
    }

    // The system audio of the meeting application, as the recorder hands it over from its
    // capture thread.
    void playSystemAudio()
    {
        // An empty std::function throws when called, so its presence is asserted before the loop.
        ASSERT_TRUE(recorder().onSystemAudioBuffer) << "the system audio goes to the stream";
        for (const auto& buffer : buffers)
            recorder().onSystemAudioBuffer(buffer);
        // Connecting and sending go on in the background. The wait ends once the first connection
        // has received some audio, not all of it; after that connection 0 exists for a test to
        // send on or abort.
        ASSERT_TRUE(server.waitFor(
            [](const auto& connections) {
                return !connections.empty() && test::binaryStream(connections.front()).size() > 0;
            },
            20s))
            << "the stand-in hears the system audio";
    }

    // Returns copies, so a test can keep a segment's id or text while later updates change the
    // coordinator's buffer.
    std::vector<TranscriptSegment> liveSystemSegments() const
    {
        std::vector<TranscriptSegment> found;
        for (const auto& segment : coordinator.transcriptBuffer().segments())
            if (segment.source == TranscriptAudioSource::system)
                found.push_back(segment);
        return found;
    }

    // Asks for exactly one live system segment with this text. An update that added a second
    // segment instead of replacing the first would leave the wait to run out and give false.
    bool showsLiveText(const QString& text) const
    {
        return test::waitUntil(
            [&] {
                const auto live = liveSystemSegments();
                return live.size() == 1 && live.front().text == text;
            },
            20s);
    }

    // What the recorder's end gives: the microphone's chunk, over 30 s.
    SessionTranscript microphoneTranscript() const
    {
        // The session id is the recorder double's, which is the id the tests later load from the
        // store. Start and end lie 30 s apart, so text merged from the stream must be saved at
        // offset 30.
        TranscriptSegment segment;
        segment.id = QUuid::createUuid();
        segment.index = 0;
        const QDateTime end = QDateTime::currentDateTimeUtc();
        segment.timestamp = end.addSecs(-30);
        segment.source = TranscriptAudioSource::microphone;
        segment.speakerID = QStringLiteral("you");
        segment.text = QStringLiteral("Hello there.");
        SessionSpeaker you;
        you.id = QUuid::createUuid();
        you.sessionID = stores->sessionRecorder.sessionID;
        you.speakerID = QStringLiteral("you");
        you.isCurrentUser = true;
        you.segmentCount = 1;
        return SessionTranscript(stores->sessionRecorder.sessionID, end.addSecs(-30), end, {segment}, {you},
                                 std::nullopt);
    }

    // Stops with the flags that save the session; the tests that drop one pass false, true, false.
    // Saving goes on after stopDictation returns, so the helper waits until the controller no
    // longer reports a summary in progress.
    void stopAndSave()
    {
        // Must be set before the stop, since this is the transcript the recorder double hands over
        // when the session ends.
        recorder().endTranscript = microphoneTranscript();
        ASSERT_TRUE(controller->stopDictation(false, false, true));
        ASSERT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, 40s));
    }

    test::SessionRecorderDouble& recorder() { return stores->sessionRecorder; }
    QString status() const { return controller->dictationUXState().message; }

    // Members are built in this order and destroyed in reverse. The home comes first because the
    // paths below are made from it, and the controller last because it points to the others.
    test::TemporaryHome home;
    std::unique_ptr<test::ControllerStores> stores = std::make_unique<test::ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys hotKeys;
    X11GlobalHotkeyRegistrar registrar{hotKeys};
    platform::JsonFileUserDefaults ruleDefaults{home.configHome() + QStringLiteral("/rules.json")};
    UserDefaultsCLIAppRuleStore ruleStore{ruleDefaults};
    SQLiteSessionRecordingSummaryStore sessionStore{home.configHome() + QStringLiteral("/support")};
    UnlinkedSyncer syncer;
    MeetingSessionCoordinator coordinator{
        std::make_shared<FileSystemSessionNotesDraftStore>(home.configHome() + QStringLiteral("/drafts")),
        std::make_shared<NoOpMeetingWindowPresenter>(), syncer, 500ms};
    std::shared_ptr<platform::NetworkSession> network = std::make_shared<platform::NetworkSession>();
    LocalWebSocketServer server;
    CloudProviderEndpoints endpoints;
    std::vector<platform::AudioPCMBufferPtr> buffers;
    int pipelinesMade = 0;
    QString pipelineKey;
    // Stays callable after the pipeline has taken the original handler.
    LiveTranscriptionUpdateHandler updateHandler; // the last stream's, as the factory got it
    std::unique_ptr<DictationMenuController> controller;
};

// The keyring may stall for many seconds: a cloud meeting starts on the provider's key as the
// program read it, and asks the keyring nothing on the GUI thread.
TEST_F(MeetingSystemAudioStreamTest, ACloudMeetingsStartAsksTheKeyringNothingOnTheGuiThread)
{
    makeController(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
    // Saving the key and building the controller may use the keyring too. The count starts again
    // here, so it covers the meeting's start alone.
    stores->modesKeyring.callsOnGuiThread = 0;
    controller->startMeetingRecording();
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_EQ(stores->modesKeyring.callsOnGuiThread.load(), 0);
    ASSERT_TRUE(controller->meetingSystemAudioStreamingPipeline());
    EXPECT_EQ(pipelinesMade, 1);
    // The key saved in makeController reaches the factory even though the GUI thread did not ask
    // the keyring for it.
    EXPECT_EQ(pipelineKey, QStringLiteral("meeting-key"));
}

// Follows one meeting from end to end: three growing interim results, then a stop that brings the
// final speakers, then the session as the database gives it back.
TEST_F(MeetingSystemAudioStreamTest, InterimTextShowsAsOneLiveSegmentAndTheFinalSpeakersAreSavedAtTheSessionsEnd)
{
    makeController(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
    controller->startMeetingRecording();
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    ASSERT_TRUE(controller->meetingSystemAudioStreamingPipeline());
    EXPECT_TRUE(recorder().streaming);
    playSystemAudio();
    const auto connection = server.connections().front();
    EXPECT_TRUE(connection.query.contains(QStringLiteral("diarize=true"))) << connection.query.toStdString();

    ASSERT_TRUE(server.sendText(0, test::deepgramStreamingResult(QStringLiteral("Welcome"), false)));
    ASSERT_TRUE(showsLiveText(QStringLiteral("Welcome")));
    // Kept from the first result and compared after the third, to show that the segment is updated
    // in place and not replaced by a new one.
    const QUuid liveID = liveSystemSegments().front().id;
    ASSERT_TRUE(server.sendText(0, test::deepgramStreamingResult(QStringLiteral("Welcome every"), false)));
    ASSERT_TRUE(showsLiveText(QStringLiteral("Welcome every")));
    ASSERT_TRUE(server.sendText(0, test::deepgramStreamingResult(QStringLiteral("Welcome everyone"), false)));
    ASSERT_TRUE(showsLiveText(QStringLiteral("Welcome everyone")));
    EXPECT_EQ(liveSystemSegments().front().id, liveID) << "one live segment under a stable id";
    EXPECT_EQ(liveSystemSegments().front().speakerID, QStringLiteral("unknown_system"));

    // The server answers CloseStream with the final result and then closes the connection. The
    // script must be in place before the stop, because that is when the pipeline sends the
    // message.
    server.setScript([](const QByteArray& text) {
        LocalWebSocketServer::Reaction reaction;
        if (text.contains("CloseStream")) {
            reaction.textReplies = {test::deepgramFinalResultWithThreeSpeakerRuns()};
            reaction.close = true;
        }
        return reaction;
    });
    stopAndSave();
    EXPECT_EQ(status(), QStringLiteral("Session saved."));
    EXPECT_FALSE(controller->sessionSummaryWarningMessage());
    // Once the session is saved the controller has let go of the stream.
    EXPECT_FALSE(controller->meetingSystemAudioStreamingPipeline());
    EXPECT_EQ(recorder().heldTranscriptionCount, 0) << "the stream's text needs no fallback";
    EXPECT_GE(recorder().heldDiscardCount, 1) << "the kept system audio is let go";

    // Reads the session back from the store, so what follows checks what was written and not what
    // the controller still holds.
    const auto detail = sessionStore.loadSessionRecordingDetail(recorder().sessionID);
    ASSERT_TRUE(detail);
    const double duration = 30.0;
    std::vector<std::pair<QString, QString>> system;
    for (const auto& segment : detail->segments) {
        if (segment.source != TranscriptAudioSource::system)
            continue;
        // A missing speaker id becomes an empty string and shows up as a mismatch in the
        // comparison below.
        system.emplace_back(segment.speakerID.value_or(QString()), segment.text);
        EXPECT_NEAR(segment.offsetSeconds, duration, 0.01) << "added at the session's length";
    }
    // Three runs by two speakers: speaker_2 comes before and after speaker_1, so the order and the
    // repeated speaker both have to survive the merge and the database.
    EXPECT_EQ(system, (std::vector<std::pair<QString, QString>>{
                          {QStringLiteral("speaker_2"), QStringLiteral("Welcome everyone.")},
                          {QStringLiteral("speaker_1"), QStringLiteral("Thanks.")},
                          {QStringLiteral("speaker_2"), QStringLiteral("Let us begin.")}}));
    // Looking up an id that is not in the map adds an empty entry, so a missing speaker fails the
    // comparison instead of crashing the test.
    std::map<QString, std::pair<std::optional<QString>, int>> speakers;
    for (const auto& speaker : detail->speakers)
        speakers[speaker.speakerID] = {speaker.displayName, speaker.segmentCount};
    EXPECT_EQ(speakers[QStringLiteral("speaker_1")], std::make_pair(std::optional(QStringLiteral("Speaker 1")), 1));
    EXPECT_EQ(speakers[QStringLiteral("speaker_2")], std::make_pair(std::optional(QStringLiteral("Speaker 2")), 2));
    EXPECT_EQ(speakers.size(), 3u) << "you and the two far-side speakers";
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->systemSegments, 3);
}

// Updates come from the stream's threads; one whose text is empty takes the live segment away.
TEST_F(MeetingSystemAudioStreamTest, ThreeUpdatesShareOneLiveSegmentAndAnEmptyOneTakesItAway)
{
    makeController(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
    controller->startMeetingRecording();
    ASSERT_TRUE(updateHandler);
    // Sends an update straight to the controller's handler, so neither audio nor the server is
    // needed. An empty text leaves the interim segment unset, which makes an update without any
    // text.
    const auto update = [this](const QString& text) {
        LiveTranscriptionUpdate live;
        if (!text.isEmpty())
            live.interimSegment = LiveTranscriptionSegment{QStringLiteral("interim"), text, {}};
        // The handler runs on a thread of its own, as it does for a real stream. The join keeps
        // the updates in order, but the segment may change only later, which is why the checks
        // wait for it.
        std::thread([handler = updateHandler, live] { handler(live); }).join();
    };
    update(QStringLiteral("One"));
    ASSERT_TRUE(showsLiveText(QStringLiteral("One")));
    const QUuid id = liveSystemSegments().front().id;
    update(QStringLiteral("One two"));
    ASSERT_TRUE(showsLiveText(QStringLiteral("One two")));
    update(QStringLiteral("One two three"));
    ASSERT_TRUE(showsLiveText(QStringLiteral("One two three")));
    EXPECT_EQ(liveSystemSegments().front().id, id);
    update(QString());
    EXPECT_TRUE(test::waitUntil([&] { return liveSystemSegments().empty(); }, 20s))
        << "the coordinator keeps no live system segment";
}

// The stream breaks after it has heard audio, so the controller must ask the recorder for what it
// kept and save that text instead.
TEST_F(MeetingSystemAudioStreamTest, AConnectionDroppedMidMeetingFallsBackOnTheKeptSystemAudioAndSaysTheStreamFailed)
{
    makeController(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
    controller->startMeetingRecording();
    ASSERT_TRUE(controller->meetingSystemAudioStreamingPipeline());
    // The server must have a connection before one can be aborted.
    playSystemAudio();
    // The connection ends without a final result, so the stream has no text to merge.
    ASSERT_TRUE(server.abortConnection(0));

    // What the real recorder's chunks of the kept system audio give.
    TranscriptSegment farSide;
    farSide.id = QUuid::createUuid();
    farSide.index = 1;
    farSide.timestamp = QDateTime::currentDateTimeUtc();
    farSide.source = TranscriptAudioSource::system;
    farSide.speakerID = QStringLiteral("unknown_system");
    farSide.text = QStringLiteral("Welcome everyone to the meeting.");
    // The flag tells the controller that there is kept audio, and the segments are what
    // transcribing it gives. Both must be set before the stop, which is when the controller asks.
    recorder().holdsSystemAudio = true;
    recorder().heldSystemSegments = {farSide};
    stopAndSave();

    EXPECT_EQ(recorder().heldTranscriptionCount, 1);
    const QString warning = QStringLiteral(
        "The live system audio transcript failed. The captured system audio was transcribed in chunks instead.");
    EXPECT_EQ(controller->sessionSummaryWarningMessage(), warning) << "not that no system audio was captured";
    EXPECT_EQ(status(), QStringLiteral("Session saved with warning. Review diagnostics."));
    // The same warning also goes out as a notification, besides the menu's message and the
    // diagnostics.
    EXPECT_TRUE(stores->startFailureNotifications.messages.contains(warning));
    const auto detail = sessionStore.loadSessionRecordingDetail(recorder().sessionID);
    ASSERT_TRUE(detail);
    QStringList system;
    for (const auto& segment : detail->segments)
        if (segment.source == TranscriptAudioSource::system)
            system.append(segment.text);
    // Comparing the whole list shows that the fallback text is saved once and that nothing from
    // the broken stream stands beside it.
    EXPECT_EQ(system, QStringList{QStringLiteral("Welcome everyone to the meeting.")});
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->warningMessage, warning);
}

// Here no audio is played and the recorder double is given no kept segments. The stream closes in
// good order with nothing heard, so the warning must be about missing audio and not about a failed
// stream.
TEST_F(MeetingSystemAudioStreamTest, AStreamThatHeardNothingAndNoKeptAudioLeavesTheNoSystemAudioWarning)
{
    makeController(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
    controller->startMeetingRecording();
    ASSERT_TRUE(controller->meetingSystemAudioStreamingPipeline());
    server.setScript([](const QByteArray& text) {
        LocalWebSocketServer::Reaction reaction;
        // Closes on CloseStream without sending any result first.
        reaction.close = text.contains("CloseStream");
        return reaction;
    });
    stopAndSave();
    EXPECT_EQ(recorder().heldTranscriptionCount, 1) << "the recorder is asked for what it kept";
    EXPECT_EQ(controller->sessionSummaryWarningMessage(),
              QStringLiteral("No system audio was captured. Check that the sound server has an output "
                             "device and the meeting capture scope."));
}

// streams says whether the controller is expected to open a live stream for this provider.
struct ProviderCase {
    const char* name;
    CloudSTTProvider provider;
    CloudSTTModel model;
    bool streams;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MeetingStreamProviders : public MeetingSystemAudioStreamTest,
                               public testing::WithParamInterface<ProviderCase> {};

// Only providers with a live API stream; the others record the system audio in chunks,
// transcribed in the cloud.
TEST_P(MeetingStreamProviders, StreamTheSystemAudioOnlyWhenTheProviderCan)
{
    makeController(GetParam().provider, GetParam().model);
    controller->startMeetingRecording();
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_EQ(controller->meetingSystemAudioStreamingPipeline() != nullptr, GetParam().streams);
    // For a provider without a live stream the factory must not even be called.
    EXPECT_EQ(pipelinesMade, GetParam().streams ? 1 : 0);
    EXPECT_EQ(recorder().streaming, GetParam().streams);
    // The recorder is given a system audio callback only when there is a stream to feed.
    EXPECT_EQ(static_cast<bool>(recorder().onSystemAudioBuffer), GetParam().streams);
    // The session has one chunk transcriber whether or not it streams, and its cloud mode must
    // name the chosen provider.
    ASSERT_EQ(recorder().transcribers.size(), 1u);
    // The cast pointer is only borrowed; the recorder's list still holds the transcriber.
    auto* transcriber = dynamic_cast<test::SessionChunkTranscriberDouble*>(recorder().transcribers[0].get());
    ASSERT_TRUE(transcriber);
    ASSERT_TRUE(std::holds_alternative<SessionChunkCloudMode>(transcriber->mode)) << "chunks go to the cloud";
    EXPECT_EQ(std::get<SessionChunkCloudMode>(transcriber->mode).provider, GetParam().provider);
    // A streaming case is dropped, as no script here answers the stream's end with a final result.
    // A chunked case is saved, which also shows that the session reaches the store without a
    // stream.
    if (GetParam().streams) {
        ASSERT_TRUE(controller->stopDictation(false, true, false));
    } else {
        stopAndSave();
        EXPECT_EQ(recorder().heldTranscriptionCount, 0) << "without a stream there is nothing to fall back on";
        EXPECT_TRUE(sessionStore.loadSessionRecording(recorder().sessionID));
    }
    EXPECT_FALSE(controller->meetingSystemAudioStreamingPipeline());
}

// Deepgram and OpenAI are expected to stream, AssemblyAI and Groq to send chunks.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingStreamProviders,
    testing::Values(ProviderCase{"Deepgram", CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3, true},
                    ProviderCase{"OpenAI", CloudSTTProvider::openAI, CloudSTTModel::openAIMiniTranscribe, true},
                    ProviderCase{"AssemblyAI", CloudSTTProvider::assemblyAI, CloudSTTModel::assemblyAIUniversal, false},
                    ProviderCase{"Groq", CloudSTTProvider::groq, CloudSTTModel::groqWhisperLargeV3Turbo, false}),
    [](const testing::TestParamInfo<ProviderCase>& info) { return std::string(info.param.name); });

TEST_F(MeetingSystemAudioStreamTest, ADroppedSessionCancelsItsStreamAndKeepsNoAudio)
{
    makeController(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
    controller->startMeetingRecording();
    // Waits until audio has arrived, so that there is an open connection for the drop to close.
    playSystemAudio();
    // These flags drop the session: the stream is cancelled, the kept audio is discarded
    // untranscribed and nothing is written to the store.
    ASSERT_TRUE(controller->stopDictation(false, true, false));
    EXPECT_FALSE(controller->meetingSystemAudioStreamingPipeline());
    // With the callback gone, the recorder has nowhere to pass on further system audio.
    EXPECT_FALSE(recorder().onSystemAudioBuffer);
    // The server may notice the close only after the stop has returned, so the test waits for it.
    EXPECT_TRUE(server.waitForDisconnect(20s)) << "the stream is closed";
    EXPECT_GE(recorder().heldDiscardCount, 1);
    EXPECT_EQ(recorder().heldTranscriptionCount, 0);
    EXPECT_TRUE(sessionStore.loadSessionRecordings().empty());
}

} // namespace
} // namespace rezuror
