// A dictation whose text the realtime gateway owns, through the controller's menu start and
// stop, the real gateway session and a local stand-in for the service: the service's final
// text becomes the job's text, and every other ending falls back to the recording.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "dictation/GatewayTerminalBridge.h"
#include "gateway/DictationV2Session.h"
#include "gateway/URLSessionDictationV2SocketConnector.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/network/NetworkSession.h"
#include "support/EventLoopWait.h"
#include "support/LocalWebSocketServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;
using Connection = test::LocalWebSocketServer::Connection;

// Drives dictations through a controller and a gateway session connected to a scripted web socket
// server, then compares the jobs the scheduler got with the messages the server received. The
// script answers prepare and flush, and flushAnswer, set before a dictation, picks the ending. The
// coordinator reports that ending to the bridge, which passes it to the controller, and the
// controller either fills the waiting job with text or has the recording transcribed. Tests must
// call makeController before dictate, as the fixture's SetUp prepares just the model and the
// server. The last test needs no fixture and checks the rule for usable text directly.
class FixedToken final : public DictationV2AccessTokenProviding {
public:
    std::optional<QString> currentAccessToken() override { return QStringLiteral("tok"); }
};

QByteArray answer(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Lists the types of the text messages, connection by connection and in the order received within
// each. Binary messages are skipped because they carry audio, and a text message without a type
// would show up as an empty string, so it would still upset an exact comparison.
std::vector<QString> controlTypes(const std::vector<Connection>& connections)
{
    std::vector<QString> types;
    for (const Connection& connection : connections) {
        for (const auto& message : connection.received) {
            if (!message.binary)
                types.push_back(QJsonDocument::fromJson(message.data)["type"].toString());
        }
    }
    return types;
}

// Counts audio messages over all connections. The tests ask just whether there were any, since how
// the audio is cut into frames is not their concern.
int binaryFrames(const std::vector<Connection>& connections)
{
    int frames = 0;
    for (const Connection& connection : connections)
        frames += int(std::ranges::count_if(connection.received,
                                            [](const auto& message) { return message.binary; }));
    return frames;
}

// What the stand-in answers to a flush.
enum class FlushAnswer { formattedFinal, localFormatFinal, silence, errorEvent };

class DictationGatewayTerminalTest : public testing::Test {
protected:
    // The server listens before a test builds its session, because makeController asks it for the
    // endpoint's address. The script is installed here once and looks at flushAnswer each time a
    // message arrives, so a test can choose the ending afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        ASSERT_TRUE(server.listen());
        server.setScript([this](const QByteArray& text) {
            test::LocalWebSocketServer::Reaction reaction;
            const QJsonObject control = QJsonDocument::fromJson(text).object();
            const QString type = control.value("type").toString();
            // Echoed in each reply, so that the session can match the answer to the utterance that
            // asked.
            QJsonValue id = control.value("utteranceId");
            if (type == u"prepare") {
                reaction.textReplies.push_back(answer({{"type", "prepared"}, {"utteranceId", id}}));
            } else if (type == u"flush" && flushAnswer == FlushAnswer::errorEvent) {
                // The error names the utterance, so it ends that one's wait. With silence neither
                // flush branch is taken and the empty reaction sends nothing, as is also the case
                // for a cancel.
                reaction.textReplies.push_back(answer({{"type", "error"}, {"utteranceId", id}}));
            } else if (type == u"flush" && flushAnswer != FlushAnswer::silence) {
                // Both variants carry the same two texts, and the source alone decides which is
                // used: serverFormatted leads to "Hello there.", serverASRLocalFormat to the raw "
                // hello there " trimmed to "hello there".
                const bool local = flushAnswer == FlushAnswer::localFormatFinal;
                reaction.textReplies.push_back(
                    answer({{"type", "final"},
                            {"utteranceId", id},
                            {"resultSource", local ? "serverASRLocalFormat" : "serverFormatted"},
                            {"rawTranscript", " hello there "},
                            {"formattedTranscript", "Hello there."},
                            {"insertionRecommendation", "insert"}}));
            }
            return reaction;
        });
    }

    // The controller goes first because it was given the session. Both are released while the
    // server, the network and the bridge, which are fixture members, still exist.
    void TearDown() override
    {
        controller.reset();
        session.reset();
    }

    // Passing false switches off server formatting alone, which leaves the gateway as a shadow: it
    // still gets the audio, but the job does not wait for its text. The flags are written before
    // the controller is built.
    void makeController(bool serverFormatting = true)
    {
        stores->defaults.setBool(QStringLiteral("dictation.realtime.gateway.rollout.enabled"),
                                 true);
        stores->defaults.setBool(
            QStringLiteral("dictation.realtime.contextSnapshotV2.rollout.enabled"), true);
        stores->defaults.setBool(
            QStringLiteral("dictation.realtime.serverFormatting.rollout.enabled"),
            serverFormatting);
        DictationV2Session::Configuration configuration;
        configuration.endpoint = server.url(QStringLiteral("/v2/dictation"));
        configuration.accessTokenProvider = std::make_shared<FixedToken>();
        // Without an interval no keepalive traffic can get in among the messages that the tests
        // count and compare exactly.
        configuration.keepaliveIntervalMilliseconds.reset();
        session = DictationV2Session::create(
            configuration, std::make_shared<URLSessionDictationV2SocketConnector>(network, true),
            std::make_shared<SystemDictationV2Clock>());

        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        auto dependencies = stores->dependencies(registrar);
        dependencies.realtimeDictationCoordinator = &coordinator;
        dependencies.dictationV2ShadowSession = session;
        controller = std::make_unique<DictationMenuController>(dependencies);
        controller->setRecordingMode(DictationRecordingMode::toggle);
        stores->controller = controller.get();
        // The coordinator is a fixture member and exists before any controller does, so it reports
        // to the bridge, and the bridge is told here where to pass the reports on.
        bridge.setController(controller.get());
    }

    // Starts from the menu, plays a level and a second of 48 kHz audio, and stops (asking for
    // text or not); returns the recording file the stop handed over.
    QString dictate(double level = 0.6, bool triggerTranscriptionJob = true)
    {
        controller->toggleDictationFromMenu();
        EXPECT_TRUE(test::waitUntil([&] {
            return controller->menuState().recordingState == DictationRecordingState::recording;
        }));
        EXPECT_TRUE(stores->startRecorder.onBuffer);
        // EXPECT_TRUE does not stop the function, and the ASSERT macros cannot be used where a
        // value is returned, so the missing callback is handled by hand. Calling it while empty
        // would throw.
        if (!stores->startRecorder.onBuffer)
            return {};
        // 100 blocks of 480 frames make 48,000 frames, one second at 48 kHz in steps of 10 ms.
        const auto format = platform::AudioFormat::standard(48000, 1);
        for (int block = 0; block < 100; ++block) {
            // A new buffer for each block, so that a receiver which keeps one does not see it
            // overwritten by the next. The length is set explicitly because the number given to
            // make() is the capacity.
            auto buffer = platform::AudioPCMBuffer::make(*format, 480);
            buffer->setFrameLength(480);
            for (int frame = 0; frame < 480; ++frame)
                buffer->floatChannelData(0)[frame] = float(std::sin(frame * 0.13) * 0.4);
            stores->startRecorder.onBuffer(buffer);
        }
        // The level is reported apart from the audio: with 0.0 the stop finds that no speech was
        // heard, although the buffers above hold a sine wave.
        stores->startRecorder.onSample({0.4, level});
        EXPECT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }));
        // The counter gives each dictation in a test its own file, which lets a test check later
        // whether that particular recording was kept or deleted.
        const QString recording =
            home.path() + QStringLiteral("/recording-%1.wav").arg(++dictations);
        QFile file(recording);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        file.close();
        // Stored before the stop, which picks up the latest recording; the tests then compare the
        // job's address with this path.
        stores->startLatestAudio.storeLatestRecordingURL(recording);
        EXPECT_TRUE(controller->stopDictation(triggerTranscriptionJob, false, false));
        return recording;
    }

    // Picks the validation stages out of the signal log in the order they were logged, leaving out
    // events that have none.
    std::vector<ShadowValidationStage> shadowStages() const
    {
        std::vector<ShadowValidationStage> stages;
        for (const auto& event : controller->observabilitySignalEvents()) {
            if (event.shadowValidationStage)
                stages.push_back(*event.shadowValidationStage);
        }
        return stages;
    }

    // Waits for at least the given number, so a surplus job does not hang the wait but shows up in
    // the exact count that follows. Ten seconds leave ample room for the coordinator's limit of
    // two.
    bool waitForJobs(std::size_t count)
    {
        return test::waitUntil([&] { return stores->resultScheduler.requests.size() >= count; },
                               10s);
    }

    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    platform::NetworkSession network;
    test::LocalWebSocketServer server;
    // Atomic because the server's script reads it while the test may be setting it, possibly from
    // another thread.
    std::atomic<FlushAnswer> flushAnswer{FlushAnswer::formattedFinal};
    GatewayTerminalBridge bridge;
    // Two seconds is the longest a job waits for the gateway. The tests that expect no further job
    // watch for 2500 ms, so that a late one caused by this limit would still be seen.
    RealtimeDictationCoordinator coordinator{
        std::chrono::seconds(2),
        [this](const QUuid& id, const RealtimeDictationCoordinator::Terminal& terminal) {
            bridge.report(id, terminal);
        }};
    std::shared_ptr<DictationV2Session> session;
    std::unique_ptr<DictationMenuController> controller;
    int dictations = 0;
};

// One ending of the gateway's part and what the job must hold afterwards. Without an expected text
// the source keeps its default, which is also what a job that falls back to the recording carries.
struct TerminalCase {
    const char* name;
    FlushAnswer answer;
    std::optional<QString> expectedText; // none: the recording is transcribed
    TranscriptionResultSource expectedSource = TranscriptionResultSource::realtime;
};

class GatewayTerminalCases : public DictationGatewayTerminalTest,
                             public testing::WithParamInterface<TerminalCase> {};

TEST_P(GatewayTerminalCases, TheJobTakesTheServiceTextOnlyWhenItIsUsable)
{
    // Chosen before the dictation starts, since the flush can reach the script as soon as the stop
    // is made.
    flushAnswer = GetParam().answer;
    makeController();
    const QString recording = dictate();
    ASSERT_TRUE(controller->isTranscriptionInProgress());
    // Checked right after the stop, without a wait in between: the transcription counts as in
    // progress although the scheduler has no request yet.
    EXPECT_TRUE(stores->resultScheduler.requests.empty()) << "the job waits for the gateway";
    ASSERT_TRUE(waitForJobs(1));
    // Past the service's deadline: no second job, whatever else comes.
    EXPECT_FALSE(
        test::waitUntil([&] { return stores->resultScheduler.requests.size() > 1; }, 2500ms));
    ASSERT_EQ(stores->resultScheduler.requests.size(), 1u);
    const TranscriptionJobRequest& request = stores->resultScheduler.requests.front();
    // The recording goes with the job in all four endings, even when the gateway's text is used.
    EXPECT_EQ(request.recordingURL, QUrl::fromLocalFile(recording));
    if (GetParam().expectedText) {
        EXPECT_EQ(request.realtimeFinal, GetParam().expectedText);
        EXPECT_EQ(request.realtimeResultSource, GetParam().expectedSource);
        EXPECT_TRUE(request.useRealtimeFastPath);
    } else {
        // After silence or an error the job must carry no text and must not take the fast path,
        // otherwise it could finish without transcribing the recording.
        EXPECT_FALSE(request.realtimeFinal);
        EXPECT_FALSE(request.useRealtimeFastPath);
        EXPECT_EQ(request.realtimeResultSource, TranscriptionResultSource::realtime);
    }
    const std::vector<Connection> connections = server.connections();
    const std::vector<QString> types = controlTypes(connections);
    // A fatal check, because the next two lines index the list. Prepare must come first and flush
    // second, with the audio in binary messages that this list leaves out.
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], QStringLiteral("prepare"));
    EXPECT_EQ(types[1], QStringLiteral("flush"));
    EXPECT_GT(binaryFrames(connections), 0) << "the captured audio went to the service";
}

// The four rows cover the two usable texts and the two ways of getting none. For silence the job
// arrives when the two seconds are over, for the error as soon as the event is handled.
INSTANTIATE_TEST_SUITE_P(
    Endings, GatewayTerminalCases,
    testing::Values(TerminalCase{"ServerFormattedFinal", FlushAnswer::formattedFinal,
                                 QStringLiteral("Hello there."),
                                 TranscriptionResultSource::serverFormatted},
                    TerminalCase{"ServerTextFormattedHere", FlushAnswer::localFormatFinal,
                                 QStringLiteral("hello there"),
                                 TranscriptionResultSource::serverASRLocalFormat},
                    TerminalCase{"NoFinalBeforeTheDeadline", FlushAnswer::silence, std::nullopt},
                    TerminalCase{"ErrorForTheUtterance", FlushAnswer::errorEvent, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A new start while the earlier utterance waits for the gateway's answer: the wait ends, but
// the earlier words are not lost: its recording is transcribed and its text delivered in its
// turn, as a back-to-back dictation's is.
TEST_F(DictationGatewayTerminalTest, ANewStartSupersedesTheUtteranceWaitingForTheGatewayAndTranscribesItsRecording)
{
    // Silence keeps the first utterance waiting, so the second start finds it still pending. That
    // start has to come within the coordinator's two seconds, otherwise the limit would end the
    // wait and not the new start.
    flushAnswer = FlushAnswer::silence;
    makeController();
    const QString first = dictate();
    ASSERT_EQ(controller->pendingGatewayFinalizationCount(), 1u);

    controller->toggleDictationFromMenu();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    EXPECT_EQ(controller->pendingGatewayFinalizationCount(), 0u);
    EXPECT_TRUE(QFile::exists(first)) << "the earlier recording was deleted";
    // Exactly one job, and it is there by the time the new recording runs: the earlier utterance
    // is handed over as part of the new start, not when its limit runs out.
    ASSERT_EQ(stores->resultScheduler.requests.size(), 1u) << "the earlier utterance got no job";
    // A copy rather than a reference, because the list of requests may grow while the test goes
    // on.
    const TranscriptionJobRequest earlier = stores->resultScheduler.requests.front();
    ASSERT_TRUE(earlier.recordingURL.has_value());
    EXPECT_EQ(earlier.recordingURL->toLocalFile(), first);
    EXPECT_FALSE(earlier.realtimeFinal) << "the gateway's answer is not waited for";
    // The utterance has moved from waiting for the gateway to waiting for its transcription, and
    // it stays counted here until its result comes in below.
    EXPECT_EQ(controller->handedOverUtteranceCount(), 1u);
    // The gateway either withdraws the earlier utterance or, when its operations still
    // waited to be sent, never hears of it. The queue sends in order, so once the new
    // utterance's prepare arrived, whatever of the earlier one will ever come first has come.
    const QUuid earlierID = earlier.utteranceID;
    // Collects message types for one utterance when same is true, and for all others when it is
    // false. A text message without a valid identifier parses to a null one and so counts among
    // the others.
    const auto typesFor = [](const std::vector<Connection>& all, const QUuid& id, bool same) {
        std::vector<QString> types;
        for (const Connection& connection : all) {
            for (const auto& message : connection.received) {
                const QJsonObject control = QJsonDocument::fromJson(message.data).object();
                if (!message.binary &&
                    (QUuid::fromString(control["utteranceId"].toString()) == id) == same)
                    types.push_back(control["type"].toString());
            }
        }
        return types;
    };
    ASSERT_TRUE(server.waitFor(
        [&](const auto& all) {
            return std::ranges::count(typesFor(all, earlierID, false), "prepare") == 1;
        },
        10s))
        << "the new start's prepare did not reach the gateway";
    // Both outcomes are allowed, depending on how much had been sent before the second start. If
    // the earlier prepare arrived, a cancel must follow; if it did not, nothing of that utterance
    // may appear at all.
    if (std::ranges::count(typesFor(server.connections(), earlierID, true), "prepare") == 1) {
        EXPECT_TRUE(server.waitFor(
            [&](const auto& all) {
                return std::ranges::count(typesFor(all, earlierID, true), "cancel") >= 1;
            },
            10s))
            << "the gateway was not told to drop the superseded utterance";
    } else {
        EXPECT_TRUE(typesFor(server.connections(), earlierID, true).empty());
        // No audio buffers were played for the second recording, so any binary message here could
        // only belong to the first.
        EXPECT_EQ(binaryFrames(server.connections()), 0)
            << "the superseded utterance's audio went to the gateway";
    }

    // The result for the earlier utterance arrives while the second one is being recorded. Its
    // text must reach the pasteboard, the count of handed over utterances must drop to 0, and the
    // running recording must not be disturbed.
    stores->resultScheduler.handler(TranscriptionJobResult::success(
        QStringLiteral("Words for the gateway."),
        {earlier.utteranceID, TranscriptionResultSource::localWhisper, TranscriptionFallbackTier::cloudReplay, {}}));
    EXPECT_EQ(controller->handedOverUtteranceCount(), 0u);
    EXPECT_TRUE(test::waitUntil(
        [&] { return stores->resultPasteboard.string() == QStringLiteral("Words for the gateway."); }, 5s));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
}

TEST_F(DictationGatewayTerminalTest, InShadowModeTheRecordingIsTranscribedAtOnceAndMirrored)
{
    makeController(false);
    dictate();
    // No wait before this check: in shadow mode the stop itself creates the job, without text from
    // the gateway and with nothing left pending.
    ASSERT_EQ(stores->resultScheduler.requests.size(), 1u) << "the job does not wait";
    EXPECT_FALSE(stores->resultScheduler.requests.front().realtimeFinal);
    EXPECT_EQ(controller->pendingGatewayFinalizationCount(), 0u);
    // The mirrored utterance ends with a flush like any other, but that happens in the background,
    // so it is waited for separately from the job.
    ASSERT_TRUE(server.waitFor(
        [](const auto& all) { return std::ranges::count(controlTypes(all), "flush") == 1; }, 10s));
    EXPECT_GT(binaryFrames(server.connections()), 0);
    // The shadow validation reached the signal log: prepared, then flushed.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return std::ranges::count_if(controller->observabilitySignalEvents(),
                                         [](const auto& event) {
                                             return event.shadowValidationStage ==
                                                    ShadowValidationStage::flushSuccess;
                                         }) == 1;
        },
        10s));
}

// A stop that must leave no job behind, described by the level heard, whether text was asked for,
// and how the gateway is told.
struct AbandonedCase {
    const char* name;
    double level;
    bool triggerTranscriptionJob;
    const char* endingControl; // what the gateway gets after its prepare
    bool reportsCancelled;
};

class AbandonedGatewayUtterances : public DictationGatewayTerminalTest,
                                   public testing::WithParamInterface<AbandonedCase> {};

TEST_P(AbandonedGatewayUtterances, EndOnTheGatewayWithoutAJob)
{
    makeController();
    const QString recording = dictate(GetParam().level, GetParam().triggerTranscriptionJob);
    // These three checks follow the stop directly, so giving up the utterance and deleting its
    // file must be finished when stopDictation returns.
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_EQ(controller->pendingGatewayFinalizationCount(), 0u);
    EXPECT_FALSE(QFile::exists(recording)) << "an abandoned recording is deleted";
    const QString ending = QString::fromLatin1(GetParam().endingControl);
    ASSERT_TRUE(server.waitFor(
        [&](const auto& all) { return std::ranges::count(controlTypes(all), ending) == 1; }, 10s));
    EXPECT_EQ(controlTypes(server.connections()).front(), QStringLiteral("prepare"));
    EXPECT_EQ(std::ranges::count(controlTypes(server.connections()), ending), 1);
    // Only the cancelled case is reported as such; an utterance without speech is flushed
    // normally, and its row does not ask for that stage.
    if (GetParam().reportsCancelled) {
        EXPECT_TRUE(test::waitUntil([&] {
            return std::ranges::count(shadowStages(), ShadowValidationStage::cancelled) == 1;
        }));
    }
    // In the case without speech the script still answers the flush with "Hello there.", since
    // flushAnswer keeps its default. The wait therefore also shows that a usable text does not
    // bring back a job that was given up.
    EXPECT_FALSE(test::waitUntil([&] { return !stores->resultScheduler.requests.empty(); }, 2500ms))
        << "no job, not even after the gateway's deadline";
}

// With level 0.0 text was asked for but nothing was heard, and the gateway gets a flush. With
// level 0.6 speech was heard but no text was asked for, and it gets a cancel.
INSTANTIATE_TEST_SUITE_P(
    Stops, AbandonedGatewayUtterances,
    testing::Values(AbandonedCase{"NoSpeechHeard", 0.0, true, "flush", false},
                    AbandonedCase{"Cancelled", 0.6, false, "cancel", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictationGatewayTerminalTest, AStartThatFailsWithdrawsItsGatewayUtterance)
{
    makeController();
    // The recorder refuses after the gateway's utterance has already begun, so the controller has
    // to take that utterance back and return to idle with no active one.
    stores->startRecorder.acceptsStart = false;
    controller->toggleDictationFromMenu();
    ASSERT_TRUE(test::waitUntil([&] {
        return std::ranges::count(shadowStages(), ShadowValidationStage::cancelled) == 1;
    }));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->activeDictationUtterance());
    ASSERT_TRUE(server.waitFor(
        [](const auto& all) { return std::ranges::count(controlTypes(all), "cancel") == 1; }, 10s));
    // Compares the complete list: prepare, then cancel, and no flush, as there is no recording to
    // finish.
    EXPECT_EQ(controlTypes(server.connections()),
              (std::vector<QString>{QStringLiteral("prepare"), QStringLiteral("cancel")}));
}

// Builds a result as the session would report it, with the final text falling back to the raw one
// when no formatted text is given. That line reads the field of the result and not the parameter,
// which has been moved from by then.
DictationV2ShadowResult gatewayResult(TranscriptionResultSource source, const QString& raw,
                                      std::optional<QString> formatted, const QString& transcript)
{
    DictationV2ShadowResult result;
    result.utteranceID = QUuid::createUuid();
    result.rawTranscript = raw;
    result.formattedTranscript = std::move(formatted);
    result.transcript = transcript;
    result.resultSource = source;
    result.finalTranscript = result.formattedTranscript.value_or(raw);
    return result;
}

TEST(GatewayTranscriptValidityTest, OnlyServerTextThatAgreesWithItsTranscriptIsUsed)
{
    using Source = TranscriptionResultSource;
    // The same word in two Unicode forms, 5 and 6 code units long. A plain QString comparison
    // finds them different, so the row that uses both passes only if the texts are normalised
    // before they are compared.
    const QString composed = QStringLiteral("Caf\u00e9.");
    const QString decomposed = QStringLiteral("Cafe\u0301.");
    // Each row pairs a gateway result with the text to use, or nullopt when it must be refused.
    // Formatted text is trimmed and has to match the transcript: " Hi there. " passes against "Hi
    // there.", while "Hi." fails against "Hi!". For the local format the raw text is held against
    // the transcript instead, so " hi " gives "hi" and the formatted "Hi." is ignored. Blank text,
    // the blank audio marker and any other source are refused.
    const struct {
        const char* name;
        DictationV2ShadowResult result;
        std::optional<QString> expected;
    } cases[] = {
        {"formatted, trimmed",
         gatewayResult(Source::serverFormatted, QStringLiteral("hi there"),
                       QStringLiteral(" Hi there. "), QStringLiteral("Hi there.")),
         QStringLiteral("Hi there.")},
        {"formatted, canonically equal",
         gatewayResult(Source::serverFormatted, QStringLiteral("cafe"), composed, decomposed),
         composed},
        {"formatted, transcript differs",
         gatewayResult(Source::serverFormatted, QStringLiteral("hi"), QStringLiteral("Hi."),
                       QStringLiteral("Hi!")),
         std::nullopt},
        {"formatted, none sent",
         gatewayResult(Source::serverFormatted, QStringLiteral("hi"), std::nullopt,
                       QStringLiteral("hi")),
         std::nullopt},
        {"formatted, blank",
         gatewayResult(Source::serverFormatted, QStringLiteral("hi"), QStringLiteral("  "),
                       QStringLiteral("")),
         std::nullopt},
        {"local format, raw text",
         gatewayResult(Source::serverASRLocalFormat, QStringLiteral(" hi "), QStringLiteral("Hi."),
                       QStringLiteral("hi")),
         QStringLiteral("hi")},
        {"local format, transcript differs",
         gatewayResult(Source::serverASRLocalFormat, QStringLiteral("hi"), std::nullopt,
                       QStringLiteral("Hi.")),
         std::nullopt},
        {"blank raw text",
         gatewayResult(Source::serverASRLocalFormat, QStringLiteral("[BLANK_AUDIO]"), std::nullopt,
                       QStringLiteral("[BLANK_AUDIO]")),
         std::nullopt},
        {"another source",
         gatewayResult(Source::realtime, QStringLiteral("hi"), std::nullopt, QStringLiteral("hi")),
         std::nullopt},
    };
    for (const auto& testCase : cases) {
        // Called on the class without a controller, so the rule depends on nothing but the result
        // passed in. The row's name is printed on failure, as all rows share this one check.
        EXPECT_EQ(DictationMenuController::validGatewayTranscript(testCase.result),
                  testCase.expected)
            << testCase.name;
    }
}

} // namespace
} // namespace rezuror
