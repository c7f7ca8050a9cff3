/*
 * Runs whole dictation sessions against a WebSocket server in this process and against a Python
 * gateway in a process of its own, which can be frozen by a signal. A test prepares an utterance,
 * appends audio, then flushes or cancels it, and compares the results with what the server
 * recorded. The server's script picks its answers from state shared with the test thread, so that
 * state is guarded by a mutex. Counts of connections and of token requests show whether a
 * connection was reused or replaced. The tests of the no-op session and of the token rule need no
 * server.
 */
#include "gateway/DictationV2Session.h"
#include "gateway/DictationV2PCMFrame.h"
#include "gateway/URLSessionDictationV2SocketConnector.h"

#include "platform/network/NetworkSession.h"
#include "support/LocalWebSocketServer.h"
#include "support/SpeechSamples.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>

#include <signal.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Code = DictationV2ProtocolError::Code;
using Connection = test::LocalWebSocketServer::Connection;

// Hands out the same answer each time and counts the requests. The tests read the count as the
// number of connection attempts, since a reused connection asks for no new token.
class CountingTokenProvider final : public DictationV2AccessTokenProviding {
public:
    explicit CountingTokenProvider(std::optional<QString> token) : token_(std::move(token)) {}
    std::optional<QString> currentAccessToken() override
    {
        ++calls;
        return token_;
    }
    // Atomic because the request need not come from the thread that reads the count.
    std::atomic<int> calls{0};

private:
    std::optional<QString> token_;
};

// Text that is not a JSON object gives an empty object, so a bad message shows up as missing
// fields in the caller's checks.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

QByteArray answer(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Turns float samples into the signed 16-bit little-endian bytes the session takes, two per
// sample.
QByteArray pcm16(const std::vector<float>& samples)
{
    QByteArray bytes(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        // Without the clamp a sample beyond ±1 would not fit into 16 bits. 1.5 becomes 32767, -1.0
        // becomes -32767 and 0.5 becomes 16383, as the fraction is cut off.
        const float clamped = std::clamp(samples[index], -1.0f, 1.0f);
        qToLittleEndian(qint16(clamped * 32767.0f), bytes.data() + index * 2);
    }
    return bytes;
}

// The sequence follows the 2 leading bytes and the 16 id bytes. The frame must hold at least 26
// bytes, because nothing is checked here.
quint64 frameSequence(const QByteArray& frame)
{
    return qFromBigEndian<quint64>(frame.constData() + 18);
}

// Keeps the order of arrival but leaves out audio frames, so an index into the result is not an
// index into received.
std::vector<QJsonObject> controls(const Connection& connection)
{
    std::vector<QJsonObject> texts;
    for (const auto& message : connection.received) {
        if (!message.binary) {
            texts.push_back(json(message.data));
        }
    }
    return texts;
}

// Looks through all connections, old ones included, which makes it fit as a condition for waitFor.
bool sawControl(const std::vector<Connection>& connections, const char* type)
{
    for (const Connection& connection : connections) {
        for (const QJsonObject& control : controls(connection)) {
            if (control.value("type").toString() == QLatin1String(type)) {
                return true;
            }
        }
    }
    return false;
}

// Each test's session is a local of the test body, so the test lets go of it before the server and
// the network here are destroyed.
class DictationV2SessionTest : public ::testing::Test {
protected:
    // Filled by position in the tests: answer prepare, final text, answer flush. A false leaves
    // that control unanswered, which is how time-outs and drops during a wait are brought about.
    struct Behaviour {
        bool answerPrepare = true;
        QByteArray finalFor; // the final's formatted text; empty: an unusable final
        bool answerFlush = true;
    };

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        // Called for each control text that arrives; the reaction holds the replies to send. A
        // control that matches no branch gets no reply.
        server.setScript([this](const QByteArray& text) {
            test::LocalWebSocketServer::Reaction reaction;
            const QJsonObject control = json(text);
            const QString type = control.value("type").toString();
            const QJsonValue id = control.value("utteranceId");
            // The script and setBehaviour run on different threads, so the behaviour is read under
            // the lock.
            const std::lock_guard lock(behaviourMutex);
            if (type == u"prepare" && behaviour.answerPrepare) {
                reaction.textReplies.push_back(answer({{"type", "prepared"}, {"utteranceId", id}}));
            } else if (type == u"flush" && behaviour.answerFlush) {
                // The partial goes out before the final, with odd spacing that must reach the
                // result unchanged.
                reaction.textReplies.push_back(answer(
                    {{"type", "partial"}, {"utteranceId", id}, {"transcript", " hello  there"}}));
                // The source is serverFormatted, so an empty finalFor leaves the final without
                // usable text and the session has to treat the utterance as ended.
                reaction.textReplies.push_back(
                    answer({{"type", "final"},
                            {"utteranceId", id},
                            {"resultSource", "serverFormatted"},
                            {"rawTranscript", "hello there"},
                            {"formattedTranscript", QString::fromUtf8(behaviour.finalFor)},
                            {"insertionRecommendation", "insert"}}));
            } else if (type == u"cancel") {
                // Cancel is acknowledged whatever the behaviour says.
                reaction.textReplies.push_back(
                    answer({{"type", "cancelled"}, {"utteranceId", id}}));
            }
            return reaction;
        });
    }

    // Applies to controls handled from now on, so it has to come before the session call whose
    // answer it should shape.
    void setBehaviour(Behaviour next)
    {
        const std::lock_guard lock(behaviourMutex);
        behaviour = std::move(next);
    }

    // Builds a session on the in-process server. The adjust function runs last, so a test can
    // override any of the defaults set here.
    std::shared_ptr<DictationV2Session>
    makeSession(const std::function<void(DictationV2Session::Configuration&)>& adjust = {})
    {
        DictationV2Session::Configuration configuration;
        configuration.endpoint = server.url(QStringLiteral("/v2/dictation"));
        configuration.accessTokenProvider = tokens;
        // No keepalive pings by default, so a slow test run cannot fail on a missed pong.
        configuration.keepaliveIntervalMilliseconds.reset();
        if (adjust) {
            adjust(configuration);
        }
        // The true lets the connector send the token over plain ws to a loopback address; with
        // false it refuses such an address.
        return DictationV2Session::create(
            configuration, std::make_shared<URLSessionDictationV2SocketConnector>(network, true),
            std::make_shared<SystemDictationV2Clock>());
    }

    platform::NetworkSession network;
    test::LocalWebSocketServer server;
    // The configuration takes this pointer when the session is made, so a test that wants another
    // provider must replace it before makeSession.
    std::shared_ptr<CountingTokenProvider> tokens =
        std::make_shared<CountingTokenProvider>(QStringLiteral("tok-1"));
    std::mutex behaviourMutex;
    Behaviour behaviour{true, "Hello there.", true};
};

TEST_F(DictationV2SessionTest, StreamsSpeechAndReturnsTheServiceFinalText)
{
    const std::vector<float> speech =
        test::speechSamples16kMono(QStringLiteral("testing one two three"));
    if (speech.empty()) {
        GTEST_SKIP() << "espeak-ng or sox is not available";
    }
    const QByteArray audio = pcm16(speech);
    auto session = makeSession();
    const QUuid id = QUuid::createUuid();

    const auto prepared =
        session->prepare(id, std::nullopt, GlossaryDocumentV1::withTerms({QStringLiteral("a/b")}));
    ASSERT_TRUE(prepared) << toRawValue(prepared.error().code).toStdString();
    EXPECT_EQ(*prepared, id);
    qsizetype chunks = 0;
    // 3200 bytes are 1600 samples, a tenth of a second at 16 kHz. The last piece may be shorter,
    // and chunks counts it too.
    for (qsizetype offset = 0; offset < audio.size(); offset += 3200, ++chunks) {
        ASSERT_TRUE(session->appendPCM16LEMono16k(audio.mid(offset, 3200), id));
    }
    const auto result = session->flush(id);
    ASSERT_TRUE(result) << toRawValue(result.error().code).toStdString();
    EXPECT_EQ(result->finalTranscript, QStringLiteral("Hello there."));
    EXPECT_EQ(result->rawTranscript, QStringLiteral("hello there"));
    EXPECT_EQ(result->partialTranscript, QStringLiteral(" hello  there"));
    EXPECT_EQ(result->resultSource, TranscriptionResultSource::serverFormatted);
    EXPECT_EQ(result->insertionRecommendation, SmartInsertionRecommendation::insert);
    // A second flush answers from memory.
    EXPECT_EQ(session->flush(id), result);

    const std::vector<Connection> connections = server.connections();
    ASSERT_EQ(connections.size(), 1u);
    const Connection& connection = connections[0];
    EXPECT_EQ(connection.path, QStringLiteral("/v2/dictation"));
    // Header names are compared without regard to case and counted, so a second authorization
    // header would be noticed, not just a wrong value.
    int authorizationHeaders = 0;
    for (const auto& [name, value] : connection.headers) {
        if (name.compare("authorization", Qt::CaseInsensitive) == 0) {
            ++authorizationHeaders;
            EXPECT_EQ(value, QByteArray("Bearer tok-1"));
        }
    }
    EXPECT_EQ(authorizationHeaders, 1);

    // One prepare, the audio frames and one flush make chunks + 2 messages. The check is fatal
    // because the indexing below depends on it.
    ASSERT_GE(connection.received.size(), std::size_t(chunks + 2));
    const QByteArray prepareText = connection.received[0].data;
    EXPECT_FALSE(connection.received[0].binary);
    EXPECT_TRUE(prepareText.contains(R"("value":"a\/b")")) << prepareText.toStdString();
    EXPECT_TRUE(prepareText.contains(
        "\"utteranceId\":\"" + id.toString(QUuid::WithoutBraces).toUpper().toLatin1() + "\""));
    // The fallback of -1 keeps a missing sequence from passing as 0.
    EXPECT_EQ(json(prepareText).value("sequence").toInt(-1), 0);

    QByteArray joined;
    // Prepare took 0, so audio counts from 1 and the flush takes the next number: 10 chunks use 1
    // to 10 and the flush 11. A gap or a repeat fails here.
    quint64 expectedSequence = 1;
    for (std::size_t index = 1; index <= std::size_t(chunks); ++index) {
        const auto& frame = connection.received[index];
        ASSERT_TRUE(frame.binary) << "message " << index;
        EXPECT_EQ(frame.data.left(2), QByteArray::fromHex("0201"));
        EXPECT_EQ(QUuid::fromRfc4122(frame.data.mid(2, 16)), id);
        EXPECT_EQ(frameSequence(frame.data), expectedSequence++);
        joined.append(frame.data.mid(DictationV2PCMFrame::headerSize));
    }
    // Comparing digests keeps a failure readable; the audio itself would print in full.
    EXPECT_EQ(QCryptographicHash::hash(joined, QCryptographicHash::Sha256),
              QCryptographicHash::hash(audio, QCryptographicHash::Sha256));
    const QJsonObject flush = json(connection.received[chunks + 1].data);
    EXPECT_EQ(flush.value("type").toString(), QStringLiteral("flush"));
    EXPECT_EQ(flush.value("sequence").toInteger(), qint64(chunks + 1));

    // Letting the session go closes its connection as going away.
    session.reset();
    // The close reaches the server on another thread after the session is let go, so the test
    // waits for the code before reading it.
    ASSERT_TRUE(server.waitFor(
        [](const auto& all) { return all[0].closeCodeFromClient.has_value(); }, 10s));
    EXPECT_EQ(server.connections()[0].closeCodeFromClient, 1001);
}

TEST_F(DictationV2SessionTest, UnansweredPrepareTimesOutAndIsWithdrawn)
{
    // Prepare gets no answer, so only the session's own time-out can end the call.
    setBehaviour({false, "x", true});
    auto session = makeSession(
        [](auto& configuration) { configuration.prepareAcknowledgementTimeoutMilliseconds = 500; });
    const QUuid id = QUuid::createUuid();
    const auto prepared = session->prepare(id, std::nullopt, std::nullopt);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), Code::terminalTimeout);
    // The server may still be working on the prepare and has to learn that it is void, so the
    // time-out must be followed by a cancel.
    ASSERT_TRUE(server.waitFor([](const auto& all) { return sawControl(all, "cancel"); }, 10s));
    const std::vector<QJsonObject> sent = controls(server.connections()[0]);
    // Exactly prepare and cancel. No audio was sent, so the cancel takes sequence 1, directly
    // after the prepare's 0.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].value("type").toString(), QStringLiteral("cancel"));
    EXPECT_EQ(sent[1].value("sequence").toInt(), 1);
    // The outcome is remembered: the id cannot be prepared again, and a cancel is quiet.
    EXPECT_EQ(session->prepare(id, std::nullopt, std::nullopt).error(), Code::utteranceTerminal);
    EXPECT_TRUE(session->cancel(id));
    // Flush repeats the reason the utterance ended, while a new prepare with the same id only says
    // that it is over.
    EXPECT_EQ(session->flush(id).error(), Code::terminalTimeout);
}

TEST_F(DictationV2SessionTest, ConnectionDroppedDuringFlushFailsItAndTheNextPrepareReconnects)
{
    // The flush goes unanswered, which leaves time to drop the connection while it waits.
    setBehaviour({true, "x", false});
    auto session = makeSession();
    const QUuid first = QUuid::createUuid();
    ASSERT_TRUE(session->prepare(first, std::nullopt, std::nullopt));
    ASSERT_TRUE(session->appendPCM16LEMono16k(QByteArray(3200, '\0'), first));
    // Flush blocks until its outcome is known, so it runs on another thread while this one cuts
    // the connection.
    auto flushed = std::async(std::launch::async, [&] { return session->flush(first); });
    // Without this wait the drop could come before the flush was sent, and the test would check a
    // different path.
    ASSERT_TRUE(server.waitFor([](const auto& all) { return sawControl(all, "flush"); }, 10s));
    ASSERT_TRUE(server.abortConnection(0));
    ASSERT_EQ(flushed.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(flushed.get().error(), Code::connectionFailed);
    // The waiting flush learns the cause; later calls for the same utterance are told only that it
    // has ended.
    EXPECT_EQ(session->appendPCM16LEMono16k(QByteArray(2, '\0'), first).error(),
              Code::utteranceTerminal);

    setBehaviour({true, "Second.", true});
    const QUuid second = QUuid::createUuid();
    // Nothing reconnects by hand: prepare itself opens the second connection and asks for a token
    // again, hence the two counts of 2.
    ASSERT_TRUE(session->prepare(second, std::nullopt, std::nullopt));
    EXPECT_EQ(server.connections().size(), 2u);
    EXPECT_EQ(tokens->calls, 2);
    const auto result = session->flush(second);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->finalTranscript, QStringLiteral("Second."));
}

TEST_F(DictationV2SessionTest, WithoutATokenThreeAttemptsAreMadeAndNothingIsOpened)
{
    // Replaced before makeSession, which copies the pointer into the configuration.
    tokens = std::make_shared<CountingTokenProvider>(std::nullopt);
    auto session = makeSession();
    const auto prepared = session->prepare(QUuid::createUuid(), std::nullopt, std::nullopt);
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error(), Code::connectionFailed);
    // Each attempt asks anew, so a token that turns up between attempts could still be used.
    // Without one, no socket is opened.
    EXPECT_EQ(tokens->calls, 3);
    EXPECT_TRUE(server.connections().empty());
}

TEST_F(DictationV2SessionTest, OversizedChunkIsRefusedWithoutUsingASequenceNumber)
{
    auto session = makeSession();
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(session->prepare(id, std::nullopt, std::nullopt));
    // The limit is 65536 bytes of audio, header not counted. One byte more is refused before it
    // takes a number, so the next chunk still gets sequence 1.
    EXPECT_EQ(session->appendPCM16LEMono16k(QByteArray(65537, '\1'), id).error(),
              Code::pcmFrameTooLarge);
    ASSERT_TRUE(session->appendPCM16LEMono16k(QByteArray(65536, '\2'), id));
    // An empty chunk is sent as a bare header and does use a number.
    ASSERT_TRUE(session->appendPCM16LEMono16k(QByteArray(), id));
    ASSERT_TRUE(session->cancel(id));
    ASSERT_TRUE(server.waitFor([](const auto& all) { return sawControl(all, "cancel"); }, 10s));
    const auto received = server.connections()[0].received;
    // Prepare 0, full frame 1, empty frame 2, cancel 3. A refused chunk that had been sent or
    // numbered would change the count or shift these numbers.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(frameSequence(received[1].data), 1u);
    EXPECT_EQ(received[1].data.size(), DictationV2PCMFrame::headerSize + 65536);
    EXPECT_EQ(frameSequence(received[2].data), 2u);
    EXPECT_EQ(received[2].data.size(), DictationV2PCMFrame::headerSize);
    EXPECT_EQ(json(received[3].data).value("sequence").toInt(), 3);
    EXPECT_EQ(session->appendPCM16LEMono16k(QByteArray(2, '\0'), id).error(),
              Code::utteranceTerminal);
}

TEST_F(DictationV2SessionTest, UnusableFinalEndsOnlyItsUtteranceAndTheConnectionStays)
{
    setBehaviour({true, "", true}); // a serverFormatted final without formatted text
    auto session = makeSession();
    const QUuid silent = QUuid::createUuid();
    ASSERT_TRUE(session->prepare(silent, std::nullopt, std::nullopt));
    // The server did answer, so this is neither a time-out nor a failed connection, and the
    // session has no reason to give up the socket.
    EXPECT_EQ(session->flush(silent).error(), Code::utteranceTerminal);

    setBehaviour({true, "Spoken.", true});
    const QUuid spoken = QUuid::createUuid();
    ASSERT_TRUE(session->prepare(spoken, std::nullopt, std::nullopt));
    const auto result = session->flush(spoken);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->finalTranscript, QStringLiteral("Spoken."));
    // One connection and one token request for both utterances prove that the second prepare
    // reused the socket.
    EXPECT_EQ(server.connections().size(), 1u);
    EXPECT_EQ(tokens->calls, 1);
}

TEST_F(DictationV2SessionTest, AcknowledgementTimeoutOnAReusedConnectionReplacesIt)
{
    auto session = makeSession(
        [](auto& configuration) { configuration.prepareAcknowledgementTimeoutMilliseconds = 700; });
    // Opens the connection that the next prepare will reuse.
    ASSERT_TRUE(session->prepare(QUuid::createUuid(), std::nullopt, std::nullopt));

    setBehaviour({false, "x", true});
    // Silence on a connection that used to answer is taken as a sign that it is dead, not just as
    // the failure of one utterance.
    EXPECT_EQ(session->prepare(QUuid::createUuid(), std::nullopt, std::nullopt).error(),
              Code::terminalTimeout);

    setBehaviour({true, "Back.", true});
    const QUuid next = QUuid::createUuid();
    ASSERT_TRUE(session->prepare(next, std::nullopt, std::nullopt));
    // The first connection and its replacement. Had the old one been kept, both counts would be 1.
    EXPECT_EQ(server.connections().size(), 2u);
    EXPECT_EQ(tokens->calls, 2);
}

TEST_F(DictationV2SessionTest, ServerErrorNamingTheUtteranceEndsItAlone)
{
    auto session = makeSession();
    const QUuid failing = QUuid::createUuid();
    ASSERT_TRUE(session->prepare(failing, std::nullopt, std::nullopt));
    // Sent unasked and before the flush is made, so it goes out ahead of the final with which the
    // script would answer that flush.
    ASSERT_TRUE(server.sendText(
        0, answer({{"type", "error"}, {"utteranceId", failing.toString(QUuid::WithoutBraces)}})));
    // The error may still be on its way; a flush then either fails at once or waits for it.
    const auto flushed = session->flush(failing);
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error(), Code::remoteProtocolError);
    // An error that names an utterance leaves the connection usable, so the next prepare succeeds
    // on the same one.
    ASSERT_TRUE(session->prepare(QUuid::createUuid(), std::nullopt, std::nullopt));
    EXPECT_EQ(server.connections().size(), 1u);
}

TEST_F(DictationV2SessionTest, RetryDelaysDoubleUpToAMinute)
{
    // The arguments are the first delay and the number of doublings: 100 with 1 gives 200, and
    // 40000 with 1 would give 80000 but stops at 60000. 200 doublings and a first delay of all
    // ones must reach the cap too, without the arithmetic wrapping round to a small value.
    EXPECT_EQ(DictationV2Session::retryDelayMilliseconds(100, 0), 100u);
    EXPECT_EQ(DictationV2Session::retryDelayMilliseconds(100, 1), 200u);
    EXPECT_EQ(DictationV2Session::retryDelayMilliseconds(40000, 0), 40000u);
    EXPECT_EQ(DictationV2Session::retryDelayMilliseconds(40000, 1), 60000u);
    EXPECT_EQ(DictationV2Session::retryDelayMilliseconds(100, 200), 60000u);
    EXPECT_EQ(DictationV2Session::retryDelayMilliseconds(~quint64(0), 5), 60000u);
}

// A gateway that answers every control at random (right and wrong utterances, finals,
// errors, text that is no event, closed and dropped connections) while the client keeps
// pinging every few milliseconds. Whatever comes, every call of the session returns within
// its own time-outs, and the session goes down cleanly.
TEST_F(DictationV2SessionTest, RandomServerAnswersNeverHoldTheSession)
{
    // One mix of faults per row. The keepalive is in milliseconds, and a shorter one lets more
    // pings cross the calls.
    struct Case {
        const char* name;
        unsigned seed;
        int dropEveryNthControl; // 0: no connection is dropped by the server
        quint64 keepalive;
    };
    const Case cases[] = {
        {"random answers", 1u, 0, 5},
        {"random answers and dropped connections", 2u, 7, 5},
        {"random answers, pings racing every millisecond", 3u, 5, 1},
        {"mostly dropped connections", 4u, 2, 3},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Shared with the server's thread, which may still answer after this case is over.
        struct Dice {
            // The generator changes with every draw and must not be used by two threads at once.
            std::mutex mutex;
            std::mt19937 random;
            // Atomic because the test thread reads it without taking the mutex.
            std::atomic<int> controls{0};
        };
        const auto dice = std::make_shared<Dice>();
        // A fixed seed repeats the sequence of draws, but not how the threads interleave, so two
        // runs need not behave alike.
        dice->random.seed(row.seed);
        std::atomic<int>& controls = dice->controls;
        server.setScript([dice](const QByteArray& text) {
            const QJsonValue id = json(text).value("utteranceId");
            // A well-formed id that the session never prepared; answers to it must not settle the
            // current utterance.
            const QJsonValue otherID = QUuid::createUuid().toString(QUuid::WithoutBraces);
            test::LocalWebSocketServer::Reaction reaction;
            const std::lock_guard lock(dice->mutex);
            std::mt19937& random = dice->random;
            // From no reply to three. With none, the waiting call has to end through its own
            // time-out.
            const int replies = int(random() % 4);
            for (int reply = 0; reply < replies; ++reply) {
                // About one reply in four names the wrong utterance.
                const QJsonValue target = random() % 4 == 0 ? otherID : id;
                // Of the eleven values two give "prepared", so that a fair share of utterances
                // gets past prepare. The default branch is reached only by 10.
                switch (random() % 11) {
                case 0:
                case 1:
                    reaction.textReplies.push_back(
                        answer({{"type", "prepared"}, {"utteranceId", target}}));
                    break;
                case 2:
                    reaction.textReplies.push_back(answer(
                        {{"type", "partial"}, {"utteranceId", target}, {"transcript", "he"}}));
                    break;
                case 3:
                    reaction.textReplies.push_back(answer({{"type", "final"},
                                                           {"utteranceId", target},
                                                           {"resultSource", "serverFormatted"},
                                                           {"rawTranscript", "hello"},
                                                           {"formattedTranscript", "Hello."},
                                                           {"insertionRecommendation", "insert"}}));
                    break;
                case 4:
                    reaction.textReplies.push_back(answer(
                        {{"type", "revision"}, {"utteranceId", target}, {"transcript", "Hi."}}));
                    break;
                case 5:
                    // A number stands where the name of a source belongs, and one far too large
                    // for any integer type.
                    reaction.textReplies.push_back(answer(
                        {{"type", "final"}, {"utteranceId", target}, {"resultSource", 1e308}}));
                    break;
                case 6:
                    reaction.textReplies.push_back(
                        answer({{"type", "error"}, {"utteranceId", target}}));
                    break;
                case 7:
                    reaction.textReplies.push_back(answer({{"type", "error"}}));
                    break;
                case 8:
                    // JSON cut off in the middle, which does not parse.
                    reaction.textReplies.push_back("{\"type\":");
                    break;
                case 9:
                    reaction.textReplies.push_back(answer(
                        {{"type", "cancelled"}, {"utteranceId", target}, {"sequence", 1e308}}));
                    break;
                default:
                    reaction.textReplies.push_back(answer({{"type", "surprise"}}));
                    break;
                }
            }
            // About one control in nine also closes the connection, possibly right after the
            // replies.
            reaction.close = random() % 9 == 0;
            ++dice->controls;
            return reaction;
        });
        // The time-outs are cut to fractions of a second and the retry delay to 1 ms, so that 40
        // utterances per row finish soon even when many of them fail.
        auto session = makeSession([&](DictationV2Session::Configuration& configuration) {
            configuration.keepaliveIntervalMilliseconds = row.keepalive;
            configuration.pongTimeoutMilliseconds = 200;
            configuration.prepareAcknowledgementTimeoutMilliseconds = 400;
            configuration.terminalTimeoutMilliseconds = 400;
            configuration.initialConnectionRetryDelayMilliseconds = 1;
        });
        const QByteArray chunk(3200, '\0');
        // The results are dropped on purpose: with random answers any outcome is allowed, and only
        // the time each utterance takes is checked.
        for (int utterance = 0; utterance < 40; ++utterance) {
            const QUuid id = QUuid::createUuid();
            const auto started = std::chrono::steady_clock::now();
            // Every call below is bounded by the session's own time-outs (well under a
            // second each here, three attempts at most); a call held by another thread of
            // the session would run on for as long as that thread is.
            (void)session->prepare(id, std::nullopt, std::nullopt);
            for (int piece = 0; piece < 3; ++piece) {
                (void)session->appendPCM16LEMono16k(chunk, id);
            }
            // Utterances 2, 5, 8 and so on are cancelled, 13 of the 40; the other 27 are flushed.
            if (utterance % 3 == 2) {
                (void)session->cancel(id);
            } else {
                (void)session->flush(id);
            }
            EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "utterance " << utterance;
            // Looked at once per utterance, not per control: with 7, a count of 14 at this moment
            // drops the connection, but a count that went from 13 to 15 during the utterance does
            // not.
            if (row.dropEveryNthControl > 0 && controls.load() % row.dropEveryNthControl == 0) {
                const auto connections = server.connections();
                if (!connections.empty()) {
                    // The last entry is the newest connection; earlier ones, including those of
                    // previous rows, may have ended already.
                    server.abortConnection(connections.size() - 1);
                }
            }
        }
        const auto ending = std::chrono::steady_clock::now();
        // Letting go must not wait for a thread that is stuck in a ping, a retry or a read,
        // whatever state the last utterance left behind.
        session.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - ending, 20s) << "the session's end";
    }
}

// Every call that would need a connection fails with connectionFailed. Cancel succeeds, so a
// caller can always withdraw an utterance without handling an error.
TEST(NoOpDictationV2ShadowSessionTest, NothingIsEverPrepared)
{
    NoOpDictationV2ShadowSession session;
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(session.prepare(id, std::nullopt, std::nullopt).error(), Code::connectionFailed);
    EXPECT_EQ(session.appendPCM16LEMono16k(QByteArray(2, '\0'), id).error(),
              Code::connectionFailed);
    EXPECT_EQ(session.flush(id).error(), Code::connectionFailed);
    EXPECT_TRUE(session.cancel(id));
}

TEST(DictationV2SocketConnectorTest, TokenGoesOnlyOverTLSOrToALoopbackStandInOfADevelopmentBuild)
{
    using C = URLSessionDictationV2SocketConnector;
    EXPECT_TRUE(C::mayCarryToken(QUrl("wss://gateway.example.com/v2/dictation"), false));
    EXPECT_FALSE(C::mayCarryToken(QUrl("ws://gateway.example.com/v2/dictation"), true));
    EXPECT_FALSE(C::mayCarryToken(QUrl("ws://127.0.0.1:8787/v2/dictation"), false));
    EXPECT_TRUE(C::mayCarryToken(QUrl("ws://127.0.0.1:8787/v2/dictation"), true));
    EXPECT_TRUE(C::mayCarryToken(QUrl("ws://localhost:8787/v2/dictation"), true));

    platform::NetworkSession network;
    C releaseConnector(network, false);
    const auto refused =
        releaseConnector.connect(QUrl("ws://127.0.0.1:1/v2/dictation"), QStringLiteral("tok"));
    ASSERT_FALSE(refused);
    // badURL shows that the rule refused the address; a connection that was tried and failed would
    // not be reported as a bad address.
    EXPECT_EQ(refused.error().code, URLLoadingError::Code::badURL);
}

// ---- a gateway in another process ---------------------------------------------------------

class FakeGatewayProcess {
public:
    // Starts the script and waits for the "listening" line that carries its port. Until this
    // returns true, port is not usable.
    bool start()
    {
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments({QStringLiteral(REZUROR_FAKE_GATEWAY_SCRIPT)});
        process.start();
        if (!process.waitForStarted(10000)) {
            return false;
        }
        const auto listening = waitForEvent("listening", 20s);
        if (!listening) {
            return false;
        }
        port = quint16(listening->value("port").toInt());
        return true;
    }

    ~FakeGatewayProcess()
    {
        // A test that fails after SIGSTOP returns before its own SIGCONT, so the process may still
        // be frozen here. It is resumed, killed and waited for, so that it does not outlive the
        // test.
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGCONT);
            process.kill();
            process.waitForFinished(10000);
        }
    }

    // Reads the script's output, one JSON object per line, until the named event comes. Lines
    // passed on the way are stored in events but not searched again, so events must be awaited in
    // the order in which they are printed. Gives nothing on time-out or when the process has
    // ended.
    std::optional<QJsonObject> waitForEvent(const char* name, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            while (process.canReadLine()) {
                const QJsonObject event = json(process.readLine());
                events.push_back(event);
                if (event.value("event").toString() == QLatin1String(name)) {
                    return event;
                }
            }
            // Comes after the buffered lines are read, so an event printed just before the process
            // ended is still found.
            if (process.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            // Short waits let the loop notice the deadline and an ended process even when no
            // output comes.
            process.waitForReadyRead(100);
        }
        return std::nullopt;
    }

    QProcess process;
    quint16 port = 0;
    std::vector<QJsonObject> events;
};

class DictationV2SessionProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the interpreter and its websockets module are needed. Skipping in SetUp keeps the
        // test body from running, and so does a failed start below.
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")) ||
            QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import websockets")}) != 0) {
            GTEST_SKIP() << "python3-websockets is not installed";
        }
        ASSERT_TRUE(gateway.start()) << gateway.process.readAllStandardError().toStdString();
    }

    // Both times are in milliseconds: how often the client pings, and how long it waits for the
    // pong.
    std::shared_ptr<DictationV2Session> makeSession(quint64 keepalive, quint64 pongTimeout)
    {
        DictationV2Session::Configuration configuration;
        configuration.endpoint =
            QUrl(QStringLiteral("ws://127.0.0.1:%1/v2/dictation").arg(gateway.port));
        configuration.accessTokenProvider = tokens;
        configuration.keepaliveIntervalMilliseconds = keepalive;
        configuration.pongTimeoutMilliseconds = pongTimeout;
        return DictationV2Session::create(
            configuration, std::make_shared<URLSessionDictationV2SocketConnector>(network, true),
            std::make_shared<SystemDictationV2Clock>());
    }

    platform::NetworkSession network;
    std::shared_ptr<CountingTokenProvider> tokens =
        std::make_shared<CountingTokenProvider>(QStringLiteral("tok-7"));
    // Declared last and so destroyed first: the process is gone before the network object is.
    FakeGatewayProcess gateway;
};

TEST_F(DictationV2SessionProcessTest, AnswersTheServicePingAndSendsOneBearerHeader)
{
    // With 30 s between pings the client is unlikely to send one of its own here; the exchange
    // under test is the gateway's ping and the client's pong.
    auto session = makeSession(30000, 10000);
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(session->prepare(id, std::nullopt, std::nullopt));
    const std::optional<QJsonObject> connected = gateway.waitForEvent("connected", 20s);
    ASSERT_TRUE(connected);
    // The script reports authorization as an array, and comparing the whole list also catches a
    // header sent twice.
    EXPECT_EQ(connected->value("authorization").toArray().toVariantList(),
              QVariantList{QStringLiteral("Bearer tok-7")});
    // Awaited after "connected", because waiting for a later event first would read past the
    // earlier one.
    EXPECT_TRUE(gateway.waitForEvent("pong", 20s)) << "the client did not answer the ping";
    const auto result = session->flush(id);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->finalTranscript, QStringLiteral("Fake words."));
}

TEST_F(DictationV2SessionProcessTest, StoppedServiceIsTornDownAfterThePongDeadline)
{
    // A ping every 200 ms and one second for its pong, so a dead peer is noticed long before the
    // flush would give up.
    auto session = makeSession(200, 1000);
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(session->prepare(id, std::nullopt, std::nullopt));
    // Shows that the connection was alive and answering before the process is frozen.
    ASSERT_TRUE(gateway.waitForEvent("pong", 20s));
    // A stopped process keeps its socket open, so the client sees neither a close nor a reset. The
    // missing pong is the only sign that the peer is gone.
    ASSERT_EQ(::kill(pid_t(gateway.process.processId()), SIGSTOP), 0);

    // The flush would wait 30 s for its final; the missing pong ends the connection first.
    const auto started = std::chrono::steady_clock::now();
    const auto flushed = session->flush(id);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(flushed);
    // The code tells the two endings apart: a flush that had run out its own wait would report a
    // time-out instead.
    EXPECT_EQ(flushed.error(), Code::connectionFailed);
    EXPECT_LT(waited, 25s);
    EXPECT_GE(waited, 500ms); // not before a ping had the chance to go unanswered
    ::kill(pid_t(gateway.process.processId()), SIGCONT);
}

} // namespace
} // namespace rezuror
