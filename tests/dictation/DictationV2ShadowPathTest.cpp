// The gateway mirror of an utterance: capture buffers converted to 16 kHz PCM, queued
// without waiting, and carried by the relay through the real gateway session to a local
// stand-in for the realtime service.
#include "audio/PCM16AudioResampler.h"
#include "dictation/DictationV2ShadowOperationQueue.h"
#include "dictation/DictationV2ShadowRelay.h"
#include "dictation/ShadowAudioCapture.h"
#include "gateway/DictationV2PCMFrame.h"
#include "gateway/DictationV2Session.h"
#include "gateway/URLSessionDictationV2SocketConnector.h"
#include "platform/network/NetworkSession.h"
#include "support/LocalWebSocketServer.h"
#include "support/SpeechSamples.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

#include <condition_variable>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Code = DictationV2ProtocolError::Code;
using Connection = test::LocalWebSocketServer::Connection;
using Operation = DictationV2ShadowOperationQueue::Operation;
using Stage = ShadowValidationStage;

// Answers with the same token at each call, so no test depends on a sign-in.
class ShadowFixedToken final : public DictationV2AccessTokenProviding {
public:
    std::optional<QString> currentAccessToken() override { return QStringLiteral("tok"); }
};

// Text that is not a JSON object gives an empty object, whose "type" then reads as an empty string
// and matches no control. The server script leaves such a message unanswered instead of failing.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

QByteArray shadowAnswer(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Flattens the text messages of the given connections into one list: connection by connection, and
// within each in order of receipt. Binary messages carry audio and are skipped, so with a single
// connection an index here is the position among the controls sent, not among all messages.
std::vector<QJsonObject> controlsOf(const std::vector<Connection>& connections)
{
    std::vector<QJsonObject> texts;
    for (const Connection& connection : connections) {
        for (const auto& message : connection.received) {
            if (!message.binary)
                texts.push_back(json(message.data));
        }
    }
    return texts;
}

// Matches a type for any utterance on any connection. Where it matters whose control it was, use
// controlTypesFor instead.
bool sawControl(const std::vector<Connection>& connections, const QString& type)
{
    for (const QJsonObject& control : controlsOf(connections)) {
        if (control.value("type").toString() == type)
            return true;
    }
    return false;
}

// What the queue and the relay reported, as the controller's wiring would receive it.
struct Reports {
    struct Validation {
        QUuid id;
        Stage stage;
        std::optional<qint64> count;
        // Whole-record equality lets a test compare id, stage and count in one expectation.
        bool operator==(const Validation&) const = default;
    };

    // Guards the three vectors below. The reporters append under it, and a test that reads a
    // vector directly has to lock it as well. It is not recursive, so calling stagesOf or
    // waitForTerminal while holding it would deadlock.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Validation> validations;
    // Holds either a result or an error code per entry; the outcome converts to true when there is
    // a result, and the error may be read only when it does not.
    std::vector<std::pair<QUuid, DictationV2ShadowSession::Outcome<DictationV2ShadowResult>>>
        terminals;
    std::vector<QUuid> terminalFailures; // the queue's own refusals

    // The returned closure keeps a bare pointer to this object, so Reports has to outlive whatever
    // holds the closure. The relay and the queue are both given one, and their stages land in a
    // single list in order of arrival.
    DictationV2ShadowRelay::ValidationReporter validationReporter()
    {
        return [this](const QUuid& id, Stage stage, std::optional<qint64> count) {
            const std::lock_guard lock(mutex);
            validations.push_back({id, stage, count});
            changed.notify_all();
        };
    }
    DictationV2ShadowRelay::TerminalReporter terminalReporter()
    {
        return [this](const QUuid& id, const auto& outcome) {
            const std::lock_guard lock(mutex);
            terminals.emplace_back(id, outcome);
            changed.notify_all();
        };
    }
    DictationV2ShadowOperationQueue::TerminalFailureReporter terminalFailureReporter()
    {
        return [this](const QUuid& id) {
            const std::lock_guard lock(mutex);
            terminalFailures.push_back(id);
            changed.notify_all();
        };
    }
    // Wakes for a terminal of any utterance, not a chosen one. A terminal that arrived before the
    // call counts too, because the predicate is checked before waiting; false means the timeout
    // passed with none.
    bool waitForTerminal(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return !terminals.empty(); });
    }
    // Returns a copy taken under the lock, in order of arrival, so the caller may compare it while
    // reports keep coming in.
    std::vector<Stage> stagesOf(const QUuid& id)
    {
        const std::lock_guard lock(mutex);
        std::vector<Stage> stages;
        for (const Validation& validation : validations) {
            if (validation.id == id)
                stages.push_back(validation.stage);
        }
        return stages;
    }
};

// Each test calls build itself, after choosing whether prepares are answered and which session to
// use. Members are destroyed in reverse order, so the queue and the fixture's relay go before the
// Reports their callbacks point into.
class DictationV2ShadowPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // Runs for each text message the server receives. A type without a branch here, such as
        // cancel, gets an empty reaction, so the tests look for it in what the server received and
        // not in a reply.
        server.setScript([this](const QByteArray& text) {
            test::LocalWebSocketServer::Reaction reaction;
            const QJsonObject control = json(text);
            const QString type = control.value("type").toString();
            const QJsonValue id = control.value("utteranceId");
            // The flag is read when the prepare arrives, so a test can have one prepare answered
            // and hold the next. Switching it back on would not answer one already held.
            if (type == u"prepare" && answersPrepare) {
                reaction.textReplies.push_back(
                    shadowAnswer({{"type", "prepared"}, {"utteranceId", id}}));
            } else if (type == u"flush") {
                // The reply repeats the utterance id of the request, which ties the final to the
                // utterance being flushed. Raw and formatted transcripts differ on purpose, so the
                // first test can tell which of them is reported.
                reaction.textReplies.push_back(
                    shadowAnswer({{"type", "final"},
                                  {"utteranceId", id},
                                  {"resultSource", "serverFormatted"},
                                  {"rawTranscript", "testing one two three"},
                                  {"formattedTranscript", "Testing 1, 2, 3."},
                                  {"insertionRecommendation", "insert"}}));
            }
            return reaction;
        });
    }

    // Wires the path from the service end towards the caller: session, relay, queue. Without an
    // argument it makes the real session against the local server, so the server must be listening
    // already for its URL to be usable.
    void build(std::shared_ptr<DictationV2ShadowSession> session = {})
    {
        if (!session) {
            DictationV2Session::Configuration configuration;
            configuration.endpoint = server.url(QStringLiteral("/v2/dictation"));
            configuration.accessTokenProvider = std::make_shared<ShadowFixedToken>();
            // Without an interval no keepalive is due, so the controls the server receives come
            // from the tests' own operations and can be counted exactly.
            configuration.keepaliveIntervalMilliseconds.reset();
            // Long enough that an unanswered prepare holds the drain for the whole test.
            configuration.prepareAcknowledgementTimeoutMilliseconds = 60000;
            session = DictationV2Session::create(
                configuration,
                std::make_shared<URLSessionDictationV2SocketConnector>(network, true),
                std::make_shared<SystemDictationV2Clock>());
        }
        // The relay and the queue report stages to the same list but have separate channels for
        // endings: the relay passes an outcome to terminals, the queue passes a bare id to
        // terminalFailures.
        relay = std::make_shared<DictationV2ShadowRelay>(session, reports.validationReporter(),
                                                         reports.terminalReporter());
        queue = std::make_unique<DictationV2ShadowOperationQueue>(
            relay, reports.validationReporter(), reports.terminalFailureReporter());
    }

    // Atomic because a test changes it while the server's script may be reading it.
    std::atomic<bool> answersPrepare{true};
    platform::NetworkSession network;
    test::LocalWebSocketServer server;
    Reports reports;
    std::shared_ptr<DictationV2ShadowRelay> relay;
    std::unique_ptr<DictationV2ShadowOperationQueue> queue;
};

// Feeds the same buffers to the capture and to a second resampler, sends the capture's output
// through queue, relay and session, and compares what the server received with what the second
// resampler made. A lost, repeated, reordered or altered chunk changes the joined bytes.
TEST_F(DictationV2ShadowPathTest, CapturedSpeechReachesTheServiceInOrderAndItsFinalIsReported)
{
    // Speech is synthesized by external programs; where they are missing the test is skipped, not
    // failed.
    const auto speech = test::speechSamples(QStringLiteral("testing one two three"), 48000);
    if (!speech)
        GTEST_SKIP() << "espeak-ng or sox is not available: " << speech.error().toStdString();
    build();
    const QUuid id = QUuid::createUuid();
    ShadowAudioCapture capture(id);
    // One instance serves the whole utterance, as the capture does, so whatever it carries over
    // from one buffer to the next is the same on both sides.
    PCM16AudioResampler reference(ShadowAudioCapture::gatewaySampleRate);
    QByteArray expected;

    ASSERT_TRUE(queue->enqueuePrepare(id, AppContextSnapshotV1{},
                                      GlossaryDocumentV1::withTerms({QStringLiteral("Rezuror")})));
    // 10 ms buffers of 48 kHz float mono, as the capture thread hands them over.
    const auto format = platform::AudioFormat::standard(48000, 1);
    ASSERT_TRUE(format);
    // 10 ms at 48,000 frames a second is 480 frames.
    constexpr std::uint32_t frames = 480;
    int chunks = 0;
    for (std::size_t offset = 0; offset < speech->size(); offset += frames) {
        // The last buffer may be short. With 48,100 samples, 100 buffers hold 480 frames and the
        // last holds 100. The capacity stays 480, and setFrameLength tells the converter how much
        // of it is filled.
        const auto length = std::uint32_t(std::min<std::size_t>(frames, speech->size() - offset));
        auto buffer = platform::AudioPCMBuffer::make(*format, frames);
        buffer->setFrameLength(length);
        std::copy_n(speech->data() + offset, length, buffer->floatChannelData(0));
        const std::optional<QByteArray> pcm = capture.convert(*buffer);
        // Appended before the skip below, so output that only the capture failed to produce would
        // still show up as a difference in the hashes.
        if (const auto same = reference.convertToPCM16Mono(*buffer))
            expected.append(*same);
        // A buffer may yield no output yet. The queue rejects empty chunks, and counting one would
        // upset the sequence numbers checked later.
        if (!pcm || pcm->isEmpty())
            continue;
        ASSERT_EQ(queue->enqueuePCM(*pcm, id), ShadowAppendDisposition::enqueued);
        ++chunks;
    }
    // Keeps the test from passing on next to nothing: more than 100 chunks of 10 ms is over a
    // second of speech.
    ASSERT_GT(chunks, 100);
    // The flush goes through the same queue as the audio and therefore behind it, which is why the
    // service has every chunk before it is asked for the final.
    queue->enqueueTerminal(Operation::flush(id));

    ASSERT_TRUE(reports.waitForTerminal(30s));
    {
        // The binding below refers into the vector, so the lock is held while it is used. The
        // block ends before stagesOf, which takes the same mutex.
        const std::lock_guard lock(reports.mutex);
        ASSERT_EQ(reports.terminals.size(), 1u);
        const auto& [reportedID, outcome] = reports.terminals.front();
        EXPECT_EQ(reportedID, id);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->finalTranscript, QStringLiteral("Testing 1, 2, 3."));
        EXPECT_EQ(outcome->insertionRecommendation, SmartInsertionRecommendation::insert);
    }
    EXPECT_EQ(reports.stagesOf(id),
              (std::vector<Stage>{Stage::prepareSuccess, Stage::flushSuccess}));
    ASSERT_TRUE(queue->waitUntilIdle(10s));

    const std::vector<Connection> connections = server.connections();
    ASSERT_EQ(connections.size(), 1u);
    QByteArray joined;
    quint64 sequence = 1;
    // In each binary frame bytes 2 to 17 hold the utterance id in RFC 4122 order and bytes 18 to
    // 25 a big-endian sequence number; the audio starts at headerSize.
    for (const auto& message : connections[0].received) {
        if (!message.binary)
            continue;
        EXPECT_EQ(QUuid::fromRfc4122(message.data.mid(2, 16)), id);
        // Numbers start at 1 and rise by one per frame. After 150 frames the counter stands at
        // 151, hence the subtraction in the count check below.
        EXPECT_EQ(qFromBigEndian<quint64>(message.data.constData() + 18), sequence++);
        joined.append(message.data.mid(DictationV2PCMFrame::headerSize));
    }
    EXPECT_EQ(sequence - 1, quint64(chunks));
    // Comparing digests keeps a failure message to two short strings instead of the whole audio.
    EXPECT_EQ(QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex(),
              QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex());
    const std::vector<QJsonObject> controls = controlsOf(connections);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[1].value("type").toString(), QStringLiteral("flush"));
    // The flush takes the next number in the same series as the audio: after 150 chunks it carries
    // 151.
    EXPECT_EQ(controls[1].value("sequence").toInteger(), chunks + 1);
    // Once released, the capture makes no more audio.
    capture.releaseResampler();
    auto buffer = platform::AudioPCMBuffer::make(*format, frames);
    buffer->setFrameLength(frames);
    EXPECT_FALSE(capture.convert(*buffer));
}

// An unanswered prepare stops the drain, so nothing leaves the queue and its limits can be reached
// exactly, without racing the network.
TEST_F(DictationV2ShadowPathTest, WhileTheServiceHoldsAPrepareTheQueueStaysBoundedAndNeverWaits)
{
    answersPrepare = false;
    build();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const QUuid third = QUuid::createUuid();
    ASSERT_TRUE(queue->enqueuePrepare(first, std::nullopt, std::nullopt));
    // Until the service has the prepare, the drain may not have taken it up yet, and the checks
    // below would depend on timing.
    ASSERT_TRUE(server.waitFor([](const auto& all) { return sawControl(all, "prepare"); }, 10s));
    // The drain is now held inside the session's prepare.
    EXPECT_FALSE(queue->enqueuePrepare(first, std::nullopt, std::nullopt)) << "already accepted";
    ASSERT_TRUE(queue->enqueuePrepare(second, std::nullopt, std::nullopt));
    // The held first and the waiting second take both places. The refusal is reported before the
    // call returns, so the next line reads it without waiting.
    EXPECT_FALSE(queue->enqueuePrepare(third, std::nullopt, std::nullopt)) << "two at a time";
    EXPECT_EQ(reports.stagesOf(third), std::vector<Stage>{Stage::prepareFailure});

    // Only the newest utterance may add audio.
    EXPECT_EQ(queue->enqueuePCM(QByteArray(3200, '\1'), first), ShadowAppendDisposition::rejected);
    // The prepareFailure comes from the refused duplicate above, not from the held prepare, which
    // is still undecided. The appendRejected comes from the audio just offered for the older
    // utterance.
    EXPECT_EQ(reports.stagesOf(first),
              (std::vector<Stage>{Stage::prepareFailure, Stage::appendRejected}));
    EXPECT_EQ(queue->enqueuePCM(QByteArray(), second), ShadowAppendDisposition::rejected);
    EXPECT_TRUE(reports.stagesOf(second).empty()) << "an empty chunk is dropped silently";

    // Exactly 2,000,000 bytes fit; one chunk more cancels the utterance.
    for (int chunk = 0; chunk < 625; ++chunk)
        ASSERT_EQ(queue->enqueuePCM(QByteArray(3200, '\2'), second),
                  ShadowAppendDisposition::enqueued)
            << "chunk " << chunk;
    // 625 chunks of 3200 bytes make 2,000,000, so even a single 16-bit sample is too much. The
    // count reported with the overflow is the 2,000,000 bytes already held, without the two
    // refused.
    EXPECT_EQ(queue->enqueuePCM(QByteArray(2, '\3'), second), ShadowAppendDisposition::overflowed);
    {
        const std::lock_guard lock(reports.mutex);
        // Looks at the last two reports because the earlier refusals are in the same list; those
        // also guarantee that there are two to look at.
        const std::vector<Reports::Validation> tail(reports.validations.end() - 2,
                                                    reports.validations.end());
        EXPECT_EQ(tail,
                  (std::vector<Reports::Validation>{{second, Stage::appendOverflow, 2000000},
                                                    {second, Stage::cancelled, std::nullopt}}));
        // The queue announces this ending itself, and once: the relay cannot, as its drain is
        // still held in the first prepare.
        EXPECT_EQ(
            std::count(reports.terminalFailures.begin(), reports.terminalFailures.end(), second),
            1);
    }
    EXPECT_EQ(queue->enqueuePCM(QByteArray(2, '\4'), second), ShadowAppendDisposition::rejected)
        << "its cancel is queued";

    // Going away ends the held prepare at once instead of after its time-out.
    const auto closing = std::chrono::steady_clock::now();
    queue.reset();
    // 30 seconds is half the prepare time-out of 60, so passing shows that destruction did not sit
    // the time-out out. The fixture still holds the relay, which keeps the session alive while the
    // cancel goes out.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 30s);
    ASSERT_TRUE(server.waitFor([](const auto& all) { return sawControl(all, "cancel"); }, 10s));
}

TEST_F(DictationV2ShadowPathTest, ACancelWhileThePrepareWaitsReportsTheFailureAndWithdrawsIt)
{
    answersPrepare = false;
    build();
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(queue->enqueuePrepare(id, std::nullopt, std::nullopt));
    ASSERT_TRUE(server.waitFor([](const auto& all) { return sawControl(all, "prepare"); }, 10s));
    // Goes to the relay directly. An operation put in the queue would wait behind the very prepare
    // it is meant to end.
    relay->cancelInBackground(id);

    ASSERT_TRUE(reports.waitForTerminal(30s));
    {
        const std::lock_guard lock(reports.mutex);
        ASSERT_EQ(reports.terminals.size(), 1u);
        ASSERT_FALSE(reports.terminals.front().second);
        EXPECT_EQ(reports.terminals.front().second.error(), Code::utteranceTerminal);
    }
    EXPECT_EQ(reports.stagesOf(id), std::vector<Stage>{Stage::prepareFailure});
    // The failure can be reported before the cancel has reached the server, so its arrival is
    // awaited before the controls are read.
    ASSERT_TRUE(server.waitFor([](const auto& all) { return sawControl(all, "cancel"); }, 10s));
    const std::vector<QJsonObject> controls = controlsOf(server.connections());
    // No audio was sent, so the cancel takes the first number of the series, just as a flush after
    // n chunks takes n + 1.
    EXPECT_EQ(controls.back().value("sequence").toInt(), 1);

    // The flush the stop sends afterwards finds nothing to do.
    queue->enqueueTerminal(Operation::flush(id));
    // Idle means the flush has been taken from the queue and dealt with; the unchanged stages and
    // the missing control then show that it was dropped, not merely late.
    ASSERT_TRUE(queue->waitUntilIdle(10s));
    EXPECT_EQ(reports.stagesOf(id), std::vector<Stage>{Stage::prepareFailure});
    EXPECT_FALSE(sawControl(server.connections(), "flush"));
}

// Lists one utterance's control types in order of receipt. Ids are compared as parsed values, so
// letter case or braces in the text form do not matter.
std::vector<QString> controlTypesFor(const std::vector<Connection>& connections, const QUuid& id)
{
    std::vector<QString> types;
    for (const QJsonObject& control : controlsOf(connections)) {
        if (QUuid::fromString(control.value("utteranceId").toString()) == id)
            types.push_back(control.value("type").toString());
    }
    return types;
}

// Counts audio frames of all utterances together, since it does not read the id in the header. To
// show that an utterance sent none, compare the count before and after.
int binaryFramesOf(const std::vector<Connection>& connections)
{
    int frames = 0;
    for (const Connection& connection : connections)
        frames += int(std::ranges::count_if(connection.received,
                                            [](const auto& message) { return message.binary; }));
    return frames;
}

// The controller gives up on utterances whose operations still wait behind another's prepare
// that the service holds: one the service prepared is withdrawn instead of flushed, one it
// never heard of stays unheard of, and the held one is withdrawn at once.
TEST_F(DictationV2ShadowPathTest, GivingUpOnAnUtteranceKeepsWhatStillWaitsFromTheService)
{
    build();
    const std::vector<QString> withdrawn{QStringLiteral("prepare"), QStringLiteral("cancel")};

    // Prepared, its flush behind a held prepare.
    const QUuid prepared = QUuid::createUuid();
    ASSERT_TRUE(queue->enqueuePrepare(prepared, std::nullopt, std::nullopt));
    ASSERT_EQ(queue->enqueuePCM(QByteArray(3200, '\1'), prepared),
              ShadowAppendDisposition::enqueued);
    // The first prepare has to be answered and its audio sent before answers are switched off
    // below; otherwise this utterance would be the held one.
    ASSERT_TRUE(queue->waitUntilIdle(10s));
    ASSERT_EQ(reports.stagesOf(prepared), std::vector<Stage>{Stage::prepareSuccess});
    answersPrepare = false;
    const QUuid firstHeld = QUuid::createUuid();
    ASSERT_TRUE(queue->enqueuePrepare(firstHeld, std::nullopt, std::nullopt));
    ASSERT_TRUE(server.waitFor(
        [&](const auto& all) { return !controlTypesFor(all, firstHeld).empty(); }, 10s));
    queue->enqueueTerminal(Operation::flush(prepared));
    // Given up on before the held one: once the held prepare ends, the drain moves on, and a flush
    // still queued could reach the service first.
    queue->cancelUtterance(prepared);
    queue->cancelUtterance(firstHeld);
    // The limit is below the 60-second prepare time-out, so the queue can become idle in time only
    // if the cancel ends the held prepare.
    ASSERT_TRUE(queue->waitUntilIdle(30s)) << "the held prepare still holds the drain";
    // An idle queue does not mean the server has read everything, so both withdrawals are awaited
    // before the exact lists are compared.
    ASSERT_TRUE(server.waitFor(
        [&](const auto& all) {
            return controlTypesFor(all, prepared).size() >= 2 &&
                   controlTypesFor(all, firstHeld).size() >= 2;
        },
        10s));
    EXPECT_EQ(controlTypesFor(server.connections(), prepared), withdrawn);
    EXPECT_EQ(controlTypesFor(server.connections(), firstHeld), withdrawn);
    EXPECT_EQ(reports.stagesOf(prepared), std::vector<Stage>{Stage::prepareSuccess});
    // Becomes the baseline for the second half, where the count must not move.
    const int framesOfTheFirst = binaryFramesOf(server.connections());
    EXPECT_EQ(framesOfTheFirst, 1) << "the prepared utterance's audio went to the service";

    // Never heard of: its prepare, audio and flush all wait behind the held prepare.
    const QUuid secondHeld = QUuid::createUuid();
    // Both earlier utterances were given up on and their places are free again, so this one and
    // the next fit within the limit of two.
    ASSERT_TRUE(queue->enqueuePrepare(secondHeld, std::nullopt, std::nullopt));
    ASSERT_TRUE(server.waitFor(
        [&](const auto& all) { return !controlTypesFor(all, secondHeld).empty(); }, 10s));
    const QUuid waiting = QUuid::createUuid();
    ASSERT_TRUE(queue->enqueuePrepare(waiting, std::nullopt, std::nullopt));
    ASSERT_EQ(queue->enqueuePCM(QByteArray(3200, '\2'), waiting),
              ShadowAppendDisposition::enqueued);
    queue->enqueueTerminal(Operation::flush(waiting));
    queue->cancelUtterance(waiting);
    queue->cancelUtterance(secondHeld);
    ASSERT_TRUE(queue->waitUntilIdle(30s)) << "the held prepare still holds the drain";
    ASSERT_TRUE(server.waitFor(
        [&](const auto& all) { return controlTypesFor(all, secondHeld).size() >= 2; }, 10s));
    EXPECT_EQ(controlTypesFor(server.connections(), secondHeld), withdrawn);
    EXPECT_TRUE(controlTypesFor(server.connections(), waiting).empty());
    EXPECT_EQ(binaryFramesOf(server.connections()), framesOfTheFirst)
        << "the waiting utterance's audio went to the service";
    // An utterance withdrawn before its prepare was started leaves no stage at all, not even a
    // failure.
    EXPECT_TRUE(reports.stagesOf(waiting).empty());

    // Once given up on, an utterance takes no more operations.
    EXPECT_EQ(queue->enqueuePCM(QByteArray(3200, '\3'), waiting),
              ShadowAppendDisposition::rejected);
    queue->enqueueTerminal(Operation::flush(waiting));
    // Late flushes are dropped for both kinds of withdrawn utterance, the one the service had
    // prepared and the one it never saw.
    queue->enqueueTerminal(Operation::flush(prepared));
    ASSERT_TRUE(queue->waitUntilIdle(10s));
    EXPECT_TRUE(controlTypesFor(server.connections(), waiting).empty());
    EXPECT_EQ(controlTypesFor(server.connections(), prepared), withdrawn);
}

// The queue still accepts the prepare, as it knows nothing of the session behind the relay. The
// failure arrives through the relay's terminal report.
TEST_F(DictationV2ShadowPathTest, WithoutAGatewayEveryPrepareFailsAtOnce)
{
    build(std::make_shared<NoOpDictationV2ShadowSession>());
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(queue->enqueuePrepare(id, std::nullopt, std::nullopt));
    ASSERT_TRUE(reports.waitForTerminal(10s));
    // Held to the end of the test, so the stage is read from the vector directly; stagesOf would
    // lock the mutex a second time.
    const std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.terminals.front().second.error(), Code::connectionFailed);
    ASSERT_EQ(reports.validations.size(), 1u);
    EXPECT_EQ(reports.validations.front().stage, Stage::prepareFailure);
}

} // namespace
} // namespace rezuror
