// Live cloud transcription during a dictation: the controller with its real stores makes the
// program's live pipeline for an eligible utterance, streams every captured buffer to a
// Deepgram stand-in on 127.0.0.1, shows the live text while recording, and at the stop takes
// the stream's final text as the utterance's result, or falls back to a job on the recording
// that it kept, whatever went wrong with the stream.
#include "ControllerHarness.h"

#include "cloud/LiveSessionTestSupport.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "cloud/LiveCloudTranscriptionPipeline.h"
#include "platform/audio/AudioPCMBuffer.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/network/NetworkSession.h"
#include "support/EventLoopWait.h"
#include "support/LocalWebSocketServer.h"
#include "support/SpeechSamples.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using platform::AudioFormat;
using platform::AudioPCMBuffer;
using platform::AudioPCMBufferPtr;
using test::binaryStream;
using test::LocalWebSocketServer;

// Builds one Deepgram result message. The transcript is pasted into the JSON without escaping, so
// it must not contain quotes or backslashes.
QByteArray result(const QString& transcript, bool isFinal)
{
    return QByteArray(R"({"type":"Results","is_final":)") + (isFinal ? "true" : "false") +
           R"(,"channel":{"alternatives":[{"transcript":")" + transcript.toUtf8() + R"("}]}})";
}

// One signal stage as the controller published it.
struct Stage {
    DictationStage stage;
    // Left empty when the stage went normally; the tests read a missing status as success and look
    // for an explicit failure otherwise.
    std::optional<DictationStageStatus> status;
    std::optional<DictationStageReason> reason;
    std::optional<qint64> queueCount;
    std::optional<qint64> dropCount;
};

// Public: the case tables arrange the stand-in and the stream factory.
class DictationLiveCloudTest : public testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(recordings.isValid());
        // The server has to listen before the endpoints are filled in at the end, because its port
        // is known only from then on.
        ASSERT_TRUE(server.listen());
        const auto speech = test::speechSamples(QStringLiteral("live words in the stream"), 48000);
        ASSERT_TRUE(speech.has_value()) << "espeak-ng and sox are needed";
        buffers = test::captureBuffers(*speech, 480); // 10 ms each
        // Deepgram's Nova 3 in cloud mode, with the user's key in the keyring.
        stores->processingModeStore.saveProcessingMode(DictationProcessingMode::cloud);
        stores->modesProviderSettings.saveCloudSTTProvider(CloudSTTProvider::deepgram);
        stores->modesSelectionSettings.saveDictationModelSelection(
            TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                               CloudSTTModel::deepgramNova3));
        stores->modesProviderKeyStore.saveProviderAPIKey(QStringLiteral("dg-live-key"),
                                                         CloudSTTProvider::deepgram);
        stores->defaults.setBool(QStringLiteral("dictation.realtime.fastPath.rollout.enabled"),
                                 true);
        // Both providers that can stream are pointed at the same local server, so no test reaches
        // a real service.
        endpoints.deepgramStreaming = server.url(QString());
        endpoints.openAI = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    }

    void TearDown() override
    {
        // Goes first, because its destruction can still queue calls, which the next step then
        // runs.
        controller.reset();
        // Calls the controller queued in its last turn hold a share of the abandoned stream,
        // and through it of the network session; left unrun, the session's thread outlives
        // the test and opens the stream's socket while the process exits, in a network
        // library already torn down.
        QCoreApplication::sendPostedEvents();
        // Work still in the pool finishes before the members it may use are destroyed.
        QThreadPool::globalInstance()->waitForDone();
    }

    // Reads the deadline and the stores at this moment, so a test has to change them beforehand.
    // The factory captures the fixture and looks at the endpoints and the refusal flag only when a
    // dictation asks for a stream.
    void makeController()
    {
        auto dependencies = stores->dependencies(registrar);
        // The fixture's own store replaces the harness's one, so that commitRecording() decides
        // which file a stop finds.
        dependencies.latestDictationAudioStore = &latestAudio;
        dependencies.realtimeFinalizationDeadline = deadline;
        // The composition root's factory: the program's pipeline, on the stand-in.
        dependencies.liveCloudTranscriptionPipelineFactory =
            [this](CloudSTTProvider provider, CloudSTTModel model, const QString& key,
                   const std::optional<QString>& language, const QStringList& keyterms,
                   LiveTranscriptionUpdateHandler onUpdate)
            -> std::expected<std::shared_ptr<LiveCloudTranscribing>, LivePipelineError> {
            // Noted before the refusal check, so the list holds every request for a stream,
            // including refused ones, and an empty list means that none was asked for.
            factoryLanguages.push_back(language);
            if (refusesStreams)
                return std::unexpected(
                    LivePipelineError{LivePipelineError::Kind::unsupportedProvider});
            auto made = LiveCloudTranscriptionPipeline::make(provider, model, key, language,
                                                             keyterms, false, std::move(onUpdate),
                                                             endpoints, network);
            // The pipeline's own error is passed on unchanged, so the controller sees what the
            // program's factory would report.
            if (!made)
                return std::unexpected(made.error());
            return std::shared_ptr<LiveCloudTranscribing>(*made);
        };
        controller = std::make_unique<DictationMenuController>(dependencies);
        stores->controller = controller.get();
        // The key is read off this thread.
        QThreadPool::globalInstance()->waitForDone();
        // The pool has finished reading the key, but its result is delivered through this thread's
        // event loop. The order matters: processing events before the pool is done could miss it.
        QCoreApplication::processEvents();
        // Without a key no stream would be tried, and the tests below would fail for the wrong
        // reason.
        ASSERT_TRUE(controller->hasProviderAPIKey());
    }

    void startRecording()
    {
        test::startDictationFromMenu(*controller);
        ASSERT_TRUE(controller->activeDictationUtterance().has_value());
    }

    // Plays the capture buffers in, as the audio thread does, and a level of speech.
    void speak(std::size_t from = 0, std::size_t to = SIZE_MAX)
    {
        // Set only once the recorder has been started, so startRecording() has to come first.
        ASSERT_TRUE(stores->startRecorder.onBuffer);
        // The default end is SIZE_MAX and is cut to the number of buffers. Tests play the speech
        // in two calls, up to the middle and from the middle, so each buffer goes in once.
        for (std::size_t i = from; i < std::min(to, buffers.size()); ++i)
            stores->startRecorder.onBuffer(buffers[i]);
        stores->startRecorder.onSample({0.4, 0.6});
        // The stop should come after the controller has counted recording time, so the helper
        // returns only then.
        ASSERT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }));
    }

    // The recorder's committed file, as its stop leaves it in the latest-recording store.
    QString commitRecording()
    {
        // The running number gives each recording its own path, so a second dictation in one test
        // cannot overwrite the first one's file.
        const QString file =
            recordings.filePath(QStringLiteral("rezuror-recording-%1.wav").arg(++recordingNumber));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("RIFF");
        out.close();
        // Stored after closing, so the content is on disk before anyone can look the file up.
        // Tests call this before the stop.
        latestAudio.storeLatestRecordingURL(file);
        return file;
    }

    // Sets how the server reacts to the end of the stream. With answers true it sends the replies
    // and closes, and an empty list closes without any text. With answers false it stays silent,
    // so only the deadline or a cancel can end the stream.
    void answerCloseStreamWith(std::vector<QByteArray> replies, bool answers = true)
    {
        // The replies are captured by value, because the script runs long after this call has
        // returned.
        server.setScript([replies, answers](const QByteArray& text) {
            LocalWebSocketServer::Reaction reaction;
            // The script sees every text message; only the one that asks to close the stream gets
            // an answer.
            if (answers && text.contains("CloseStream")) {
                reaction.textReplies = replies;
                reaction.close = true;
            }
            return reaction;
        });
    }

    // Any signal of this stage will do, a failed one too, so the connection-refused case can use
    // the same wait. A test that needs success also checks the status.
    bool waitForSocketReady()
    {
        return test::waitUntil([&] { return stageOf(DictationStage::socketReady).has_value(); },
                               15s);
    }

    // Goes through the whole log and keeps the last match, so after several dictations it tells
    // about the most recent one. Empty if the stage was never published.
    std::optional<Stage> stageOf(DictationStage wanted) const
    {
        std::optional<Stage> found;
        for (const auto& event : controller->observabilitySignalEvents())
            if (event.kind == ObservabilitySignalKind::dictationStage &&
                event.dictationStage == wanted)
                found = Stage{wanted, event.dictationStatus, event.dictationReason,
                              event.dictationQueueCount, event.dictationDropCount};
        return found;
    }

    // Runs the event loop for a while, for what must not happen.
    static void pumpFor(std::chrono::milliseconds duration)
    {
        test::waitUntil([] { return false; }, duration);
    }

    // Waits for at least this many requests; a test that allows no further one checks the exact
    // size afterwards.
    bool waitForRequests(std::size_t count)
    {
        return test::waitUntil([&] { return stores->resultScheduler.requests.size() >= count; },
                               20s);
    }

    // The controller is declared last and so destroyed first, ahead of the audio store it holds a
    // pointer to and the fixture state its factory captured.
    test::TemporaryHome home;
    QTemporaryDir recordings;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    LatestDictationAudioStore latestAudio;
    std::shared_ptr<platform::NetworkSession> network =
        std::make_shared<platform::NetworkSession>();
    LocalWebSocketServer server;
    CloudProviderEndpoints endpoints;
    // How long a stop may wait for the stream's last text. It is handed over in makeController(),
    // so later changes have no effect on that controller.
    std::chrono::milliseconds deadline{2000};
    bool refusesStreams = false;
    std::vector<std::optional<QString>> factoryLanguages;
    std::vector<AudioPCMBufferPtr> buffers;
    int recordingNumber = 0;
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(DictationLiveCloudTest, TheLiveTextShowsWhileSpeakingAndTheFinalTextIsTheResult)
{
    // English should reach the factory as en and show up again in the connection's query as
    // language=en.
    stores->stopLanguageStore.saveDictationLanguage(DictationLanguage::english);
    // Set before anything connects, so the script is in place for the very first message.
    answerCloseStreamWith({result(QStringLiteral("Live words in the stream."), true)});
    makeController();
    startRecording();
    ASSERT_NE(controller->liveCloudTranscriptionPipeline(), nullptr);
    EXPECT_TRUE(controller->activeDictationUtterance()->hasAttemptedRealtime);
    ASSERT_TRUE(waitForSocketReady());
    EXPECT_EQ(stageOf(DictationStage::socketReady)->status, std::nullopt);
    EXPECT_EQ(factoryLanguages, (std::vector<std::optional<QString>>{QStringLiteral("en")}));

    // The provider hears the user and answers with a hypothesis while the user still speaks.
    const std::size_t half = buffers.size() / 2;
    speak(0, half);
    // The stream carries 16-bit mono at 16000 Hz, which is 32000 bytes a second, so this waits for
    // more than half a second of speech, or over fifty 10 ms buffers of 320 bytes each.
    ASSERT_TRUE(server.waitFor(
        [](const auto& all) { return !all.empty() && binaryStream(all[0]).size() > 16000; }, 15s));
    ASSERT_TRUE(server.sendText(0, result(QStringLiteral("live"), false)));
    // An interim result replaces the one before it: the text becomes live words, not live live
    // words.
    ASSERT_TRUE(server.sendText(0, result(QStringLiteral("live words"), false)));
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->liveCloudTranscriptionDisplayText() == QStringLiteral("live words"); },
        10s));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    // The recording window shows it.
    EXPECT_TRUE(stores->recordingWindow.calls.contains(
        QStringLiteral("present:classic:recording:dictation(live words)")));
    // Continues exactly where the first half ended, which the byte comparison at the end relies
    // on.
    speak(half);

    const QString recording = commitRecording();
    // A copy, because the utterance is no longer the active one after the stop and its id is still
    // needed.
    const ActiveDictationUtterance utterance = *controller->activeDictationUtterance();
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    // At the stop the stream leaves the active slot and becomes a pending finalization, which
    // holds until its final text arrives or the wait ends.
    EXPECT_EQ(controller->liveCloudTranscriptionPipeline(), nullptr);
    EXPECT_EQ(controller->pendingRealtimeFinalizationCount(), 1u);
    EXPECT_TRUE(controller->isTranscriptionInProgress());
    ASSERT_TRUE(waitForRequests(1));
    const TranscriptionJobRequest& request = stores->resultScheduler.requests.front();
    EXPECT_EQ(request.utteranceID, utterance.id);
    // The text is that of the final reply, not the last interim one shown in the window.
    EXPECT_EQ(request.realtimeFinal, QStringLiteral("Live words in the stream."));
    EXPECT_TRUE(request.useRealtimeFastPath);
    EXPECT_EQ(request.initialFallbackTier, TranscriptionFallbackTier::none);
    // The recording goes along with the job although its text is already known.
    EXPECT_EQ(request.recordingURL, QUrl::fromLocalFile(recording));
    EXPECT_EQ(controller->pendingRealtimeFinalizationCount(), 0u);
    EXPECT_FALSE(controller->liveCloudTranscriptionDisplayText().has_value());
    EXPECT_EQ(stageOf(DictationStage::asrFinal)->status, std::nullopt);
    const auto flush = stageOf(DictationStage::flushSent);
    ASSERT_TRUE(flush.has_value());
    // No buffer was dropped before the flush, which the comparison of the bytes below confirms
    // from the server's side.
    EXPECT_EQ(flush->dropCount, 0);

    // Every captured buffer reached the provider, converted in order, before the end.
    PCM16AudioResampler reference(16000);
    // A single converter handles all buffers in their captured order, so anything it carries from
    // one buffer to the next matches a continuous stream.
    QByteArray expected;
    for (const auto& buffer : buffers)
        expected += reference.convertToPCM16Mono(*buffer).value_or(QByteArray());
    // Waits for the end of the connection, so that the bytes and the close code read next are
    // complete.
    ASSERT_TRUE(server.waitForDisconnect(10s));
    const auto connection = server.connections().at(0);
    EXPECT_EQ(binaryStream(connection), expected);
    EXPECT_EQ(connection.header("Authorization"), QByteArray("Token dg-live-key"));
    EXPECT_TRUE(connection.query.contains(QStringLiteral("language=en")));
    // 1000 is the normal WebSocket closure, the sign of a stream that was finished and not
    // abandoned.
    EXPECT_EQ(connection.closeCodeFromClient, 1000);
}

// One way for a stream to go wrong, with the stage and reason it has to be reported under.
// Whatever the cause, the outcome for the user is the same, so one test body serves all cases.
struct StreamFailureCase {
    const char* name;
    // Runs before the controller is made, so it may change the endpoints, the deadline and the
    // server's script.
    std::function<void(DictationLiveCloudTest&)> arrange;
    // While recording, after the first half of the speech reached the stand-in.
    std::function<void(DictationLiveCloudTest&)> during;
    DictationStage failedStage;
    DictationStageReason reason;
    bool streamRuns; // a stream is still set when the user stops
};

// The cases act on the base fixture, whose members are public so that the plain functions in the
// table can reach them.
class DictationLiveCloudFailureTest : public DictationLiveCloudTest,
                                      public testing::WithParamInterface<StreamFailureCase> {};

TEST_P(DictationLiveCloudFailureTest, AFailedStreamFallsBackToTheRecordingItKept)
{
    const StreamFailureCase& c = GetParam();
    c.arrange(*this);
    makeController();
    startRecording();
    // A refused factory opens no socket, so this test skips the wait. A refused connection does
    // publish the stage, as a failure.
    if (!refusesStreams) {
        ASSERT_TRUE(waitForSocketReady());
    }
    // The speech is played in either way: capturing must go on even when no stream takes the
    // buffers.
    speak(0, buffers.size() / 2);
    if (c.during) {
        // The connection must exist and have received audio before it is disturbed; otherwise the
        // drop would be an early connection failure instead.
        ASSERT_TRUE(server.waitFor(
            [](const auto& all) { return !all.empty() && !binaryStream(all[0]).isEmpty(); }, 15s));
        c.during(*this);
    }
    speak(buffers.size() / 2);
    // A failure at connection time has already removed the stream. One that drops midway is still
    // set, and its failure is settled only at the stop.
    EXPECT_EQ(controller->liveCloudTranscriptionPipeline() != nullptr, c.streamRuns);

    const QString recording = commitRecording();
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    ASSERT_TRUE(waitForRequests(1));
    const TranscriptionJobRequest& request = stores->resultScheduler.requests.front();
    EXPECT_FALSE(request.realtimeFinal.has_value());
    EXPECT_FALSE(request.useRealtimeFastPath);
    // The job transcribes the kept recording, as a fallback from the live attempt.
    EXPECT_EQ(request.recordingURL, QUrl::fromLocalFile(recording));
    EXPECT_TRUE(QFileInfo::exists(recording));
    // The tier records that a live attempt came first, unlike the none of a dictation whose stream
    // delivered its text.
    EXPECT_EQ(request.initialFallbackTier, TranscriptionFallbackTier::cloudReplay);
    const auto failed = stageOf(c.failedStage);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->status, DictationStageStatus::failure);
    EXPECT_EQ(failed->reason, c.reason);
    EXPECT_EQ(controller->pendingRealtimeFinalizationCount(), 0u);
    // A late end of the stream changes nothing more.
    pumpFor(deadline + 500ms);
    // Checked again after more than the full deadline, so neither the timer nor a late close of
    // the stream can add a second job for the same words.
    EXPECT_EQ(stores->resultScheduler.requests.size(), 1u);
}

// The first two cases fail before any audio is sent, the last two after the stream was up. That is
// why the first pair expects the socket stage and the second pair the final text stage. The last
// argument turns each case's name into the test's name, so names may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Failures, DictationLiveCloudFailureTest,
    testing::Values(
        StreamFailureCase{"TheProviderRefusesTheConnection",
                          [](DictationLiveCloudTest& t) {
                              // Listening briefly yields a port that was free. The probe is
                              // destroyed when this function returns, so nothing listens there
                              // when the controller connects, and the connection is refused.
                              QTcpServer probe;
                              ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
                              t.endpoints.deepgramStreaming = QUrl(
                                  QStringLiteral("ws://127.0.0.1:%1").arg(probe.serverPort()));
                          },
                          {}, DictationStage::socketReady, DictationStageReason::socketFailure,
                          false},
        StreamFailureCase{"TheFactoryCannotMakeAStream",
                          [](DictationLiveCloudTest& t) { t.refusesStreams = true; }, {},
                          DictationStage::socketReady, DictationStageReason::socketFailure, false},
        StreamFailureCase{"TheConnectionDropsMidUtterance",
                          [](DictationLiveCloudTest& t) { t.answerCloseStreamWith({}); },
                          [](DictationLiveCloudTest& t) { ASSERT_TRUE(t.server.abortConnection(0)); },
                          DictationStage::asrFinal, DictationStageReason::asrFailure, true},
        StreamFailureCase{"TheProviderNeverSendsItsLastResults",
                          [](DictationLiveCloudTest& t) {
                              // The server keeps quiet after the request to close, so the wait can
                              // end only through the deadline, which is reported as cancelled and
                              // not as a failure of the provider.
                              t.answerCloseStreamWith({}, false);
                              // Shorter than the default 2000 ms, since the test has to sit
                              // through it.
                              t.deadline = 700ms;
                          },
                          {}, DictationStage::asrFinal, DictationStageReason::cancelled, true}),
    [](const testing::TestParamInfo<StreamFailureCase>& info) { return info.param.name; });

// One selection of provider, language and mode, and whether it should lead to a live stream. A
// missing language stands for automatic detection.
struct EligibilityCase {
    const char* name;
    // Works on the stores before the controller exists, while change acts on the running
    // controller, the way a user's later choice does.
    std::function<void(test::ControllerStores&)> arrange;
    bool streams;
    std::optional<QString> language;
    // What the user changes once the program runs.
    std::function<void(DictationMenuController&)> change = {};
};

class DictationLiveCloudEligibilityTest : public DictationLiveCloudTest,
                                          public testing::WithParamInterface<EligibilityCase> {};

TEST_P(DictationLiveCloudEligibilityTest, OnlyAStreamingProviderWithAKeyInCloudModeStreamsLive)
{
    const EligibilityCase& c = GetParam();
    c.arrange(*stores);
    makeController();
    // Comes after construction and before the recording, so the decision to stream has to follow
    // the current settings and not those found at the start.
    if (c.change)
        c.change(*controller);
    startRecording();
    EXPECT_EQ(controller->liveCloudTranscriptionPipeline() != nullptr, c.streams);
    EXPECT_EQ(controller->activeDictationUtterance()->hasAttemptedRealtime, c.streams);
    if (c.streams) {
        // Exactly one entry: a dictation asks for its stream once, with the language of the case.
        EXPECT_EQ(factoryLanguages, std::vector<std::optional<QString>>{c.language});
    } else {
        // An ineligible selection must not even ask for a stream, which is different from asking
        // and being refused.
        EXPECT_TRUE(factoryLanguages.empty());
    }
    // Without speech the stop abandons the utterance and its stream.
    ASSERT_TRUE(controller->stopDictation(false, false, false));
    EXPECT_EQ(controller->liveCloudTranscriptionPipeline(), nullptr);
    // Nothing was said, so neither the stream nor a fallback job may turn this recording into a
    // request.
    EXPECT_TRUE(stores->resultScheduler.requests.empty());
}

// The fixture already selects Deepgram with a key in cloud mode, so the first case changes nothing
// and each other case alters only what it is named for.
INSTANTIATE_TEST_SUITE_P(
    Selections, DictationLiveCloudEligibilityTest,
    testing::Values(
        EligibilityCase{"CloudDeepgramWithAutomaticLanguage", [](auto&) {}, true, std::nullopt},
        EligibilityCase{"CloudOpenAI",
                        [](test::ControllerStores& s) {
                            s.modesProviderSettings.saveCloudSTTProvider(CloudSTTProvider::openAI);
                            s.modesProviderKeyStore.saveProviderAPIKey(QStringLiteral("sk-live"),
                                                                       CloudSTTProvider::openAI);
                        },
                        true, std::nullopt},
        EligibilityCase{"KoreanDictation",
                        [](test::ControllerStores& s) {
                            // Korean is expected to reach the factory as ko, just as English does
                            // as en.
                            s.stopLanguageStore.saveDictationLanguage(DictationLanguage::korean);
                        },
                        true, QStringLiteral("ko")},
        EligibilityCase{"OfflineProcessing",
                        [](test::ControllerStores& s) {
                            // Offline dictation cannot start without a local model, and the
                            // fixture does not provide one.
                            ASSERT_TRUE(s.modelStore
                                            .markModelDownloaded(
                                                s.catalog.availableModels().front().id,
                                                std::nullopt)
                                            .has_value());
                        },
                        false, std::nullopt,
                        [](DictationMenuController& c) {
                            c.setProcessingMode(DictationProcessingMode::offline);
                        }},
        EligibilityCase{"GroqCannotStream",
                        [](test::ControllerStores& s) {
                            // A key is saved for this provider as well, so the missing stream is
                            // due to the provider and not to a missing key.
                            s.modesProviderSettings.saveCloudSTTProvider(CloudSTTProvider::groq);
                            s.modesProviderKeyStore.saveProviderAPIKey(QStringLiteral("gsk-live"),
                                                                       CloudSTTProvider::groq);
                        },
                        false, std::nullopt}),
    [](const testing::TestParamInfo<EligibilityCase>& info) { return info.param.name; });

// A new dictation while the earlier one's stream still races for its text: the race ends,
// but the earlier words are not lost: its recording is transcribed and its text delivered in
// its turn, as a back-to-back dictation's is.
TEST_F(DictationLiveCloudTest, ANewDictationSupersedesARaceStillOpenAndTheEarlierRecordingIsTranscribed)
{
    answerCloseStreamWith({}, false); // the first stream never ends by itself
    // Much longer than the steps up to the next dictation, so it is the new start that ends the
    // race and not the deadline.
    deadline = 10s;
    makeController();
    startRecording();
    ASSERT_TRUE(waitForSocketReady());
    speak();
    const QString recording = commitRecording();
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    // Makes sure that the race is really open; otherwise the new dictation would have nothing to
    // supersede.
    ASSERT_EQ(controller->pendingRealtimeFinalizationCount(), 1u);

    startRecording();
    // Read directly after the start, so the earlier race is settled as part of beginning the new
    // dictation.
    EXPECT_EQ(controller->pendingRealtimeFinalizationCount(), 0u);
    const auto superseded = stageOf(DictationStage::asrFinal);
    ASSERT_TRUE(superseded.has_value());
    // The same reason as for a deadline that ran out. The stream did not fail; it was given up.
    EXPECT_EQ(superseded->reason, DictationStageReason::cancelled);
    // The first stream is cancelled: its connection goes away.
    ASSERT_TRUE(server.waitFor(
        [](const auto& all) { return !all.empty() && all[0].closeCodeFromClient == 1001; }, 10s));
    // Its recording goes to one job, as if no stream had run.
    ASSERT_EQ(stores->resultScheduler.requests.size(), 1u);
    // A copy, so that the values stay valid whatever is added to the scheduler's list later.
    const TranscriptionJobRequest earlier = stores->resultScheduler.requests.front();
    ASSERT_TRUE(earlier.recordingURL.has_value());
    EXPECT_EQ(earlier.recordingURL->toLocalFile(), recording);
    // The new recording must leave the earlier file alone, because it is now the only source of
    // those words.
    EXPECT_TRUE(QFileInfo::exists(recording)) << "the earlier recording was deleted";
    EXPECT_FALSE(earlier.realtimeFinal);
    // The earlier utterance is counted as handed over until its result comes in, while the new one
    // is the active utterance.
    EXPECT_EQ(controller->handedOverUtteranceCount(), 1u);
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);

    // Its text comes back while the new dictation records, and is delivered.
    stores->resultScheduler.handler(TranscriptionJobResult::success(
        QStringLiteral("The earlier words."),
        {earlier.utteranceID, TranscriptionResultSource::cloudReplay, TranscriptionFallbackTier::cloudReplay, {}}));
    // The result was matched to the earlier utterance by its id, so the count drops although
    // another dictation is active.
    EXPECT_EQ(controller->handedOverUtteranceCount(), 0u);
    EXPECT_TRUE(test::waitUntil(
        [&] { return stores->resultPasteboard.string() == QStringLiteral("The earlier words."); }, 5s));
    // Delivering the earlier text must not disturb the recording in progress.
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    ASSERT_TRUE(controller->stopDictation(false, false, false));
}

} // namespace
} // namespace rezuror
