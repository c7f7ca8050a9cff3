// The OpenAI realtime session against a stand-in on 127.0.0.1: the session update first, the
// audio appends, commits only after speech, conversation order from out-of-order events, and
// the ways the stream ends.
#include "LiveSessionTestSupport.h"

#include "cloud/OpenAIRealtimeSpeechToTextSession.h"
#include "platform/network/NetworkSession.h"
#include "support/LocalWebSocketServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::LocalWebSocketServer;
using Session = OpenAIRealtimeSpeechToTextSession;

// The tests drive a live session through start, appendAudio and finalize or cancel while a local
// WebSocket server plays the service. Small builders make the JSON events the server sends, and
// small readers turn the messages it received back into objects. Transcripts published on the way
// land in a recorder shared by the whole fixture. Session and server run alongside the test, so it
// waits for a message, a transcript or a state before checking it; the fixed sleeps serve only to
// show that nothing more happens.
QJsonObject parsed(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Keeps one entry per message in order of arrival, so an index here is also the position on the
// wire. A message that is not a JSON object becomes an empty object, whose type matches nothing.
std::vector<QJsonObject> events(const LocalWebSocketServer::Connection& connection)
{
    std::vector<QJsonObject> all;
    for (const auto& message : connection.received) {
        all.push_back(parsed(message.data));
    }
    return all;
}

// Counts from the start of the connection, so the result is a running total and not the number
// since the last call. The comparison adds 1 when true and 0 when false.
int commitCount(const LocalWebSocketServer::Connection& connection)
{
    int count = 0;
    for (const auto& event : events(connection)) {
        count += event.value("type").toString() == QLatin1String("input_audio_buffer.commit");
    }
    return count;
}

// A null `previous` leaves the key out altogether, which is how the tests announce the first item
// of a conversation.
QByteArray committed(const char* id, const char* previous)
{
    QJsonObject event{{"type", "input_audio_buffer.committed"}, {"item_id", id}};
    if (previous) {
        event.insert("previous_item_id", previous);
    }
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

QByteArray delta(const char* id, const char* text)
{
    return QJsonDocument(QJsonObject{{"type", "conversation.item.input_audio_transcription.delta"},
                                     {"item_id", id},
                                     {"delta", text}})
        .toJson(QJsonDocument::Compact);
}

// The completed text replaces the deltas gathered for the item: after a delta "Hel", a completed
// "Hello" gives "Hello", not "HelHello".
QByteArray completed(const char* id, const char* text)
{
    return QJsonDocument(
               QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                           {"item_id", id},
                           {"transcript", text}})
        .toJson(QJsonDocument::Compact);
}

class OpenAIRealtimeSessionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    Session::Configuration configuration() const
    {
        auto c = Session::Configuration::defaultConfiguration(server.url(QString()));
        // Shorter than the default of 700 ms, so commits come quickly and a 700 ms sleep in a test
        // spans about three commit checks.
        c.commitInterval = 200ms;
        return c;
    }

    std::unique_ptr<Session> makeSession(Session::Configuration c)
    {
        // The recorder holds a mutex and cannot be copied, so std::ref lets the session write into
        // the fixture's own one. Sessions are locals of the test bodies and are destroyed before
        // the fixture's members, which keeps the reference valid.
        return std::make_unique<Session>(QStringLiteral("oa-key"), std::move(c), network,
                                         std::ref(updates));
    }

    // Looks only at the newest connection and takes `count` as a minimum, so a test that needs an
    // exact number has to check it separately.
    bool waitForCommits(int count)
    {
        return server.waitFor(
            [count](const auto& all) { return !all.empty() && commitCount(all.back()) >= count; },
            10s);
    }

    std::shared_ptr<platform::NetworkSession> network =
        std::make_shared<platform::NetworkSession>();
    LocalWebSocketServer server;
    test::UpdateRecorder updates;
};

TEST_F(OpenAIRealtimeSessionTest, SessionUpdateFirstThenAppendsOfThePcmAndCommitsOnlyAfterSpeech)
{
    // The default interval is checked here because `configuration()` overrides it for the sessions
    // below.
    EXPECT_EQ(Session::Configuration::defaultConfiguration(QUrl()).commitInterval, 700ms);
    auto session = makeSession(configuration());
    ASSERT_TRUE(session->start().has_value());
    // 4800 bytes are 2400 samples of 16 bits, which is 100 ms at 24 kHz, so the five chunks make
    // half a second of silence.
    const QByteArray silence(4800, '\0');
    for (int i = 0; i < 5; ++i) {
        session->appendAudio(silence);
    }
    // Several commit checks pass over silence: none may commit.
    ASSERT_TRUE(server.waitFor(
        [](const auto& all) { return !all.empty() && all[0].received.size() >= 6; }, 10s));
    // The wait above saw six messages, the session update and five appends, so the checks made
    // during this sleep have all the silence behind them.
    QThread::msleep(700);
    EXPECT_EQ(commitCount(server.connections()[0]), 0);

    const QByteArray speech = test::speechPCM16(QStringLiteral("hello there"), 24000);
    // speechPCM16 returns nothing when it has no samples, and this stops the test there. The size
    // also matters below, where the speech append is told from the silent ones by its length.
    ASSERT_GT(speech.size(), 24000);
    session->appendAudio(speech);
    ASSERT_TRUE(waitForCommits(1));
    QThread::msleep(700); // more checks without new speech add no commit
    session->cancel();

    const auto connection = server.connections()[0];
    EXPECT_EQ(connection.query, QStringLiteral("model=gpt-realtime"));
    EXPECT_EQ(connection.header("Authorization"), QByteArray("Bearer oa-key"));
    EXPECT_EQ(commitCount(connection), 1);
    const auto all = events(connection);
    // Eight is the least possible: the session update, five silent appends, one append of speech
    // and one commit.
    ASSERT_GE(all.size(), 8u);
    const QJsonObject update = all[0];
    EXPECT_EQ(update.value("type").toString(), QStringLiteral("session.update"));
    const QJsonObject session0 = update.value("session").toObject();
    EXPECT_EQ(session0.value("type").toString(), QStringLiteral("transcription"));
    const QJsonObject input = session0.value("audio").toObject().value("input").toObject();
    EXPECT_EQ(input.value("format").toObject().value("type").toString(),
              QStringLiteral("audio/pcm"));
    EXPECT_EQ(input.value("format").toObject().value("rate").toInt(), 24000);
    EXPECT_TRUE(input.value("format").toObject().value("rate").isDouble()); // a number
    EXPECT_EQ(input.value("transcription").toObject().value("model").toString(),
              QStringLiteral("gpt-4o-transcribe"));
    // The key must be sent with an explicit null. Qt reads a missing key as undefined, for which
    // isNull() is false, so leaving the key out would not do.
    ASSERT_TRUE(input.contains("turn_detection"));
    EXPECT_TRUE(input.value("turn_detection").isNull());

    QByteArray decoded;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (all[i].value("type").toString() == QLatin1String("input_audio_buffer.append")) {
            // With this option a malformed payload decodes to nothing, so it shows as missing
            // audio in the comparison below instead of having its bad characters skipped.
            decoded += QByteArray::fromBase64(all[i].value("audio").toString().toLatin1(),
                                              QByteArray::AbortOnBase64DecodingErrors);
        }
    }
    // Equality shows that no audio was lost, repeated or reordered, and that silence is still sent
    // although it causes no commit.
    EXPECT_EQ(decoded, silence.repeated(5) + speech);
    // The commit follows the speech's append, never the silence before it.
    std::size_t speechIndex = 0, commitIndex = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].value("type").toString() == QLatin1String("input_audio_buffer.commit")) {
            commitIndex = i;
        }
        // Base64 turns 3 bytes into 4 characters: a silent chunk of 4800 bytes gives 6400, under
        // the limit of 9600, while more than 24000 bytes of speech give over 32000.
        if (all[i].value("audio").toString().size() > silence.size() * 2) {
            speechIndex = i;
        }
    }
    EXPECT_GT(commitIndex, speechIndex);
}

TEST_F(OpenAIRealtimeSessionTest, TheSpeechCheckLooksAtSpreadSamplesAgainstTheThreshold)
{
    struct Case {
        const char* name;
        int byteCount;
        int loudSampleIndex; // -1: none
        qint16 value;
        bool speech;
    };
    // 6400 bytes hold 3200 samples. Samples 50 and 100 are among those examined and 51 is not, so
    // even 30000 at 51 goes unnoticed. The threshold itself counts as speech in both directions,
    // as 200 and -200 do, while 199 does not. A single byte holds no whole sample.
    const std::vector<Case> cases{
        {"all within -199...199", 6400, 0, 199, false},
        {"one examined sample of 200", 6400, 50, 200, true},
        {"one examined sample of -200", 6400, 100, -200, true},
        {"a loud sample between examined ones", 6400, 51, 30000, false},
        {"a single byte", 1, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray pcm(c.byteCount, '\0');
        // Without this guard the row with one byte would have a two-byte sample written outside
        // its buffer.
        if (c.loudSampleIndex >= 0) {
            qToLittleEndian(c.value, pcm.data() + 2 * c.loudSampleIndex);
        }
        EXPECT_EQ(Session::containsSpeech(pcm), c.speech);
    }
}

TEST_F(OpenAIRealtimeSessionTest, OutOfOrderEventsGiveTheTranscriptInConversationOrder)
{
    auto session = makeSession(configuration());
    ASSERT_TRUE(session->start().has_value());
    session->appendAudio(test::speechPCM16(QStringLiteral("one two"), 24000));
    // Once a commit has arrived, connection 0 is sure to exist, and the events below can be sent
    // on it.
    ASSERT_TRUE(waitForCommits(1));

    // A delta for an item not yet committed shows nothing.
    ASSERT_TRUE(server.sendText(0, delta("item_b", "world")));
    // item_b is announced before the item it follows. Its previous_item_id is what later places it
    // after item_a, not the order of arrival.
    ASSERT_TRUE(server.sendText(0, committed("item_b", "item_a")));
    ASSERT_TRUE(server.sendText(0, committed("item_a", nullptr)));
    ASSERT_TRUE(server.sendText(0, delta("item_a", "Hel")));
    ASSERT_TRUE(updates.waitForTranscript(QStringLiteral("Hel world"), 10s));
    ASSERT_TRUE(server.sendText(0, completed("item_a", "Hello")));
    ASSERT_TRUE(server.sendText(0, completed("item_b", "world.")));
    ASSERT_TRUE(server.sendText(0, committed("item_c", "item_b")));
    // A transcript that is only this blank marker adds nothing, so the text stays "Hello world."
    // although item_c was committed and completed.
    ASSERT_TRUE(server.sendText(0, completed("item_c", "[BLANK_AUDIO].")));
    ASSERT_TRUE(updates.waitForTranscript(QStringLiteral("Hello world."), 10s));

    const auto text = session->finalize();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QStringLiteral("Hello world."));
    // The list is exact. "world" is never published alone, neither by its early delta nor by the
    // two commits; the first update comes with "Hel". The two completions then give "Hello world"
    // and "Hello world.", and neither item_c nor finalize adds another update.
    EXPECT_EQ(updates.transcripts(),
              (std::vector<QString>{QStringLiteral("Hel world"), QStringLiteral("Hello world"),
                                    QStringLiteral("Hello world.")}));
    EXPECT_EQ(updates.updates().back().speakerSegments(),
              (std::vector<LiveTranscriptionSpeakerSegment>{
                  {std::nullopt, QStringLiteral("Hello world.")}}));
    // The close code is read only after the disconnect, since it arrives with the closing itself;
    // 1000 is WebSocket's code for a normal closure.
    ASSERT_TRUE(server.waitForDisconnect(10s));
    EXPECT_EQ(server.connections()[0].closeCodeFromClient, 1000);
}

TEST_F(OpenAIRealtimeSessionTest, AnUnacknowledgedFinalCommitEndsAfterTheWait)
{
    auto c = configuration();
    c.pendingTranscriptionsWait = 1s;
    struct Case {
        const char* name;
        bool earlierItem;
    };
    // The round with the earlier item has to come first. Both rounds share one recorder, which
    // keeps its updates, so "earlier text" from a previous round would satisfy the wait at once.
    for (const Case testCase : {Case{"with an earlier item", true}, Case{"with nothing", false}}) {
        SCOPED_TRACE(testCase.name);
        // Both sessions connect to the same server, so the number of connections before the start
        // is the index of the new one: 0 in the first round, 1 in the second.
        const std::size_t index = server.connections().size();
        auto session = makeSession(c);
        ASSERT_TRUE(session->start().has_value());
        // Two bytes of 0x7f make a sample of 32639, far above the speech threshold of 200, so no
        // spoken sample is needed.
        session->appendAudio(QByteArray(4800, '\x7f'));
        if (testCase.earlierItem) {
            ASSERT_TRUE(server.waitFor(
                [index](const auto& all) {
                    return all.size() > index && commitCount(all[index]) >= 1;
                },
                10s));
            ASSERT_TRUE(server.sendText(index, committed("item_1", nullptr)));
            ASSERT_TRUE(server.sendText(index, completed("item_1", "earlier text")));
            ASSERT_TRUE(updates.waitForTranscript(QStringLiteral("earlier text"), 10s));
            session->appendAudio(QByteArray(4800, '\x7f')); // speech for the final commit
        }
        const auto started = std::chrono::steady_clock::now();
        const auto text = session->finalize();
        // The limit is one second; the 100 ms below it leave room for timer inaccuracy.
        EXPECT_GE(std::chrono::steady_clock::now() - started, 900ms); // it did wait
        if (testCase.earlierItem) {
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(*text, QStringLiteral("earlier text"));
        } else {
            ASSERT_FALSE(text.has_value());
            EXPECT_EQ(std::get<CloudSpeechToTextError>(text.error()).kind,
                      CloudSpeechToTextError::Kind::emptyTranscript);
        }
    }
}

TEST_F(OpenAIRealtimeSessionTest, AServerErrorFailsTheNextFinalize)
{
    auto session = makeSession(configuration());
    ASSERT_TRUE(session->start().has_value());
    // The server can send only on a connection that exists, so the test waits for it first.
    ASSERT_TRUE(server.waitFor([](const auto& all) { return !all.empty(); }, 10s));
    ASSERT_TRUE(server.sendText(0, R"({"type":"error","error":{"message":"x"}})"));
    // The session has to fail on the event alone, before finalize is called. Finalize then hands
    // out the stored error, with the server's message as its details.
    ASSERT_TRUE(server.waitFor(
        [&](const auto&) { return session->state() == Session::State::failed; }, 10s));
    const auto text = session->finalize();
    ASSERT_FALSE(text.has_value());
    const auto error = std::get<CloudSpeechToTextError>(text.error());
    EXPECT_EQ(error.kind, CloudSpeechToTextError::Kind::transcriptionFailed);
    EXPECT_EQ(error.details, QStringLiteral("x"));
}

// The helper offers up to 20000 chunks of 4800 bytes, 96 MB before encoding, and gives back an
// error only if the session failed on the way and finalize reported it.
TEST_F(OpenAIRealtimeSessionTest, APeerThatStopsReadingOverflowsTheQueue)
{
    const auto error = test::overflowOnAPeerThatStopsReading(
        [this](const QUrl& stalled) {
            return makeSession(Session::Configuration::defaultConfiguration(stalled));
        },
        4800);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description(),
              QStringLiteral("Cloud transcription failed. Live message queue overflow."));
}

TEST_F(OpenAIRealtimeSessionTest, TheMessageQueueTakesExactlyItsBound)
{
    auto session = makeSession(configuration());
    // The session is never started, so nothing leaves the queue and each append takes one place.
    // 2048 messages fit and leave the state idle; the next one fails the session.
    for (int i = 0; i < 2048; ++i) {
        session->appendAudio(QByteArray(2, '\0'));
    }
    EXPECT_EQ(session->state(), Session::State::idle);
    session->appendAudio(QByteArray(2, '\0'));
    EXPECT_EQ(session->state(), Session::State::failed);
    // Finalize reports the overflow even though the session was never started.
    const auto text = session->finalize();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(std::get<CloudSpeechToTextError>(text.error()).description(),
              QStringLiteral("Cloud transcription failed. Live message queue overflow."));
}

} // namespace
} // namespace rezuror
