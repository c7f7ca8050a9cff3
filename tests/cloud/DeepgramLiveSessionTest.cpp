// The Deepgram live session against a streaming stand-in on 127.0.0.1: the upgrade, the
// PCM and control frames on the wire, the replies folded into live updates, and every way
// the stream can end.
#include "LiveSessionTestSupport.h"

#include "cloud/DeepgramLiveSpeechToTextSession.h"
#include "platform/network/NetworkSession.h"
#include "support/LocalWebSocketServer.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <future>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::binaryStream;
using test::LocalWebSocketServer;
using Session = DeepgramLiveSpeechToTextSession;

// One result message; `words` are (word, speaker) pairs, a negative speaker meaning none.
QByteArray result(const QString& transcript, bool isFinal,
                  const std::vector<std::pair<QString, int>>& words = {})
{
    QByteArray wordList;
    for (const auto& [word, speaker] : words) {
        if (!wordList.isEmpty()) {
            wordList += ',';
        }
        wordList += R"({"word":")" + word.toLower().toUtf8() + R"(","punctuated_word":")" +
                    word.toUtf8() + '"';
        if (speaker >= 0) {
            wordList += R"(,"speaker":)" + QByteArray::number(speaker);
        }
        wordList += '}';
    }
    return QByteArray(R"({"type":"Results","is_final":)") + (isFinal ? "true" : "false") +
           R"(,"channel":{"alternatives":[{"transcript":")" + transcript.toUtf8() +
           R"(","words":[)" + wordList + "]}]}}";
}

std::vector<QByteArray> textMessages(const LocalWebSocketServer::Connection& connection)
{
    std::vector<QByteArray> texts;
    for (const auto& message : connection.received) {
        if (!message.binary) {
            texts.push_back(message.data);
        }
    }
    return texts;
}

class DeepgramLiveSessionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    Session::Configuration configuration() const
    {
        return Session::Configuration::defaultConfiguration(server.url(QString()));
    }

    std::unique_ptr<Session> makeSession(Session::Configuration c)
    {
        return std::make_unique<Session>(QStringLiteral("dg-key"), std::move(c), network,
                                         std::ref(updates));
    }

    // The stand-in answers CloseStream with the last results and closes.
    void answerCloseStreamWith(std::vector<QByteArray> replies, bool close = true)
    {
        server.setScript([replies, close](const QByteArray& text) {
            LocalWebSocketServer::Reaction reaction;
            if (text.contains("CloseStream")) {
                reaction.textReplies = replies;
                reaction.close = close;
            }
            return reaction;
        });
    }

    bool waitForBinaryBytes(qsizetype bytes)
    {
        return server.waitFor(
            [bytes](const auto& connections) {
                return !connections.empty() && binaryStream(connections[0]).size() >= bytes;
            },
            20s);
    }

    std::shared_ptr<platform::NetworkSession> network =
        std::make_shared<platform::NetworkSession>();
    LocalWebSocketServer server;
    test::UpdateRecorder updates;
};

TEST_F(DeepgramLiveSessionTest, StreamsThePcmInOrderFoldsTheRepliesAndFinalizesLast)
{
    const QByteArray pcm = test::speechPCM16(QStringLiteral("hello world again"), 16000);
    ASSERT_GT(pcm.size(), 16000);
    const auto chunks = test::chunked(pcm, 3200);
    answerCloseStreamWith(
        {result(QStringLiteral("Again."), true, {{QStringLiteral("Again."), 0}})});
    auto session = makeSession(configuration());

    // Chunks appended before the start wait in the queue and go out first, in order.
    session->appendAudio(chunks[0]);
    ASSERT_TRUE(session->start().has_value());
    const std::size_t half = chunks.size() / 2;
    for (std::size_t i = 1; i < half; ++i) {
        session->appendAudio(chunks[i]);
    }
    ASSERT_TRUE(waitForBinaryBytes(3200 * static_cast<qsizetype>(half)));

    // Interim hypotheses while the user speaks, then a final result with two speakers.
    ASSERT_TRUE(server.sendText(0, result(QStringLiteral("hello"), false)));
    ASSERT_TRUE(updates.waitForTranscript(QStringLiteral("hello"), 10s));
    ASSERT_TRUE(server.sendText(0, result(QStringLiteral("hello"), false))); // unchanged text
    ASSERT_TRUE(
        server.sendText(0, result(QStringLiteral("Hello, world"), true,
                                  {{QStringLiteral("Hello,"), 0}, {QStringLiteral("world"), 1}})));
    ASSERT_TRUE(updates.waitForTranscript(QStringLiteral("Hello, world"), 10s));
    for (std::size_t i = half; i < chunks.size(); ++i) {
        session->appendAudio(chunks[i]);
    }

    const auto text = session->finalize();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QStringLiteral("Hello, world Again."));
    EXPECT_EQ(session->state(), Session::State::finished);

    // The live updates: one per changed text, speakers folded into runs.
    EXPECT_EQ(updates.transcripts(),
              (std::vector<QString>{QStringLiteral("hello"), QStringLiteral("Hello, world"),
                                    QStringLiteral("Hello, world Again.")}));
    const LiveTranscriptionUpdate second = updates.updates()[1];
    ASSERT_EQ(second.finalizedSegments.size(), 1u);
    EXPECT_EQ(second.finalizedSegments[0].id, QStringLiteral("deepgram-final-0"));
    EXPECT_EQ(second.speakerSegments(),
              (std::vector<LiveTranscriptionSpeakerSegment>{
                  {QStringLiteral("speaker_1"), QStringLiteral("Hello,")},
                  {QStringLiteral("speaker_2"), QStringLiteral("world")}}));
    EXPECT_FALSE(second.interimSegment.has_value());

    ASSERT_TRUE(server.waitForDisconnect(10s));
    const auto connection = server.connections().at(0);
    EXPECT_EQ(connection.path, QStringLiteral("/v1/listen"));
    EXPECT_EQ(connection.query,
              QStringLiteral("model=nova-3&encoding=linear16&sample_rate=16000&interim_results="
                             "true&diarize=true&smart_format=true&punctuate=true"));
    EXPECT_EQ(connection.header("Authorization"), QByteArray("Token dg-key"));
    std::vector<qsizetype> frameSizes;
    EXPECT_EQ(binaryStream(connection, &frameSizes), pcm); // identical and in order
    EXPECT_EQ(frameSizes.size(), chunks.size());           // one frame per chunk
    const auto texts = textMessages(connection);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), QByteArray(R"({"type":"KeepAlive"})"));
    EXPECT_EQ(texts[texts.size() - 2], QByteArray(R"({"type":"Finalize"})"));
    EXPECT_EQ(texts.back(), QByteArray(R"({"type":"CloseStream"})"));
    // Nothing follows CloseStream, not even audio.
    EXPECT_FALSE(connection.received.back().binary);
    EXPECT_EQ(connection.closeCodeFromClient, 1000);
}

TEST_F(DeepgramLiveSessionTest, TheUpgradeQueryFollowsTheConfiguration)
{
    struct Case {
        const char* name;
        std::function<void(Session::Configuration&)> change;
        QString query;
    };
    const QString fixed =
        QStringLiteral("encoding=linear16&sample_rate=16000&interim_results=true");
    const std::vector<Case> cases{
        {"language and key terms of nova-3",
         [](auto& c) {
             c.language = QStringLiteral("en");
             c.keyterms = {QStringLiteral("C++"), QStringLiteral("Qt Widgets")};
         },
         "model=nova-3&" + fixed +
             "&diarize=true&smart_format=true&punctuate=true&language=en&keyterm=C%2B%2B"
             "&keyterm=Qt%20Widgets"},
        {"blank language is left out", [](auto& c) { c.language = QStringLiteral("   "); },
         "model=nova-3&" + fixed + "&diarize=true&smart_format=true&punctuate=true"},
        {"language is sent with its spaces", [](auto& c) { c.language = QStringLiteral(" en "); },
         "model=nova-3&" + fixed +
             "&diarize=true&smart_format=true&punctuate=true&language=%20en%20"},
        {"nova-2 key terms are keywords, switches off",
         [](auto& c) {
             c.model = QStringLiteral("nova-2");
             c.keyterms = {QStringLiteral("Rezuror")};
             c.diarizationEnabled = false;
             c.smartFormatEnabled = false;
             c.punctuateEnabled = false;
         },
         "model=nova-2&" + fixed +
             "&diarize=false&smart_format=false&punctuate=false&keywords=Rezuror"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto c = configuration();
        cases[i].change(c);
        auto session = makeSession(c);
        ASSERT_TRUE(session->start().has_value());
        ASSERT_TRUE(server.waitFor([i](const auto& all) { return all.size() > i; }, 10s));
        EXPECT_EQ(server.connections()[i].query, cases[i].query);
        session->cancel();
    }
}

TEST_F(DeepgramLiveSessionTest, KeepAlivesGoOutAtOnceAndThenEveryInterval)
{
    EXPECT_EQ(configuration().keepAliveInterval, 5s);
    auto c = configuration();
    c.keepAliveInterval = 300ms;
    auto session = makeSession(c);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(session->start().has_value());
    ASSERT_TRUE(server.waitFor(
        [](const auto& all) { return !all.empty() && textMessages(all[0]).size() >= 3; }, 10s));
    session->cancel();
    const auto received = server.connections()[0].received;
    ASSERT_GE(received.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].data, QByteArray(R"({"type":"KeepAlive"})"));
    }
    // The first within the five seconds the provider allows, the next ones an interval apart.
    EXPECT_LT(received[0].receivedAt - started, 5s);
    EXPECT_GE(received[1].receivedAt - received[0].receivedAt, 250ms);
    EXPECT_GE(received[2].receivedAt - received[1].receivedAt, 250ms);
}

TEST_F(DeepgramLiveSessionTest, TheAudioQueueTakesExactlyItsBoundAndOneByteMoreFails)
{
    auto session = makeSession(configuration());
    // Before the start nothing is sent, so everything appended waits in the queue.
    for (int i = 0; i < 1000; ++i) {
        session->appendAudio(QByteArray(2000, '\x01'));
    }
    EXPECT_EQ(session->state(), Session::State::idle);
    session->appendAudio(QByteArray(1, '\x01'));
    EXPECT_EQ(session->state(), Session::State::failed);
    const auto text = session->finalize();
    ASSERT_FALSE(text.has_value());
    const auto* error = std::get_if<CloudSpeechToTextError>(&text.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description(),
              QStringLiteral("Cloud transcription failed. Live audio queue overflow."));
    EXPECT_TRUE(server.connections().empty()); // a failed session never connects
}

TEST_F(DeepgramLiveSessionTest, APeerThatStopsReadingOverflowsTheQueue)
{
    const auto error = test::overflowOnAPeerThatStopsReading(
        [this](const QUrl& stalled) {
            return makeSession(Session::Configuration::defaultConfiguration(stalled));
        },
        3200);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->details, QStringLiteral("Live audio queue overflow."));
}

TEST_F(DeepgramLiveSessionTest, EndingsWithoutFinalizedTextFailAndNeverHang)
{
    struct Case {
        const char* name;
        std::function<void(Session&)> during; // after some audio went out
        bool expectsEmptyTranscript;
    };
    const std::vector<Case> cases{
        {"only interim text arrived",
         [this](Session&) {
             ASSERT_TRUE(server.sendText(server.connections().size() - 1,
                                         result(QStringLiteral("hel"), false)));
             ASSERT_TRUE(updates.waitForTranscript(QStringLiteral("hel"), 10s));
         },
         true},
        {"the peer drops the connection mid-utterance",
         [this](Session&) { ASSERT_TRUE(server.abortConnection(server.connections().size() - 1)); },
         false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        answerCloseStreamWith({}, true);
        auto c = configuration();
        c.finalResultsWait = 3s;
        auto session = makeSession(c);
        const std::size_t index = server.connections().size();
        ASSERT_TRUE(session->start().has_value());
        session->appendAudio(QByteArray(3200, '\x03'));
        ASSERT_TRUE(server.waitFor(
            [index](const auto& all) {
                return all.size() > index && binaryStream(all[index]).size() >= 3200;
            },
            10s));
        testCase.during(*session);
        session->appendAudio(QByteArray(3200, '\x03'));
        const auto text = session->finalize();
        ASSERT_FALSE(text.has_value());
        const auto* error = std::get_if<CloudSpeechToTextError>(&text.error());
        if (testCase.expectsEmptyTranscript) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->kind, CloudSpeechToTextError::Kind::emptyTranscript);
        } else {
            // The transport's failure or nothing finalized: either way no text and no hang.
            EXPECT_TRUE(error == nullptr ||
                        error->kind == CloudSpeechToTextError::Kind::emptyTranscript);
        }
    }
}

TEST_F(DeepgramLiveSessionTest, APeerThatNeverClosesIsClosedAfterTheWaitWithItsFinalText)
{
    answerCloseStreamWith({result(QStringLiteral("kept text"), true)}, false);
    auto c = configuration();
    c.finalResultsWait = 1s;
    auto session = makeSession(c);
    ASSERT_TRUE(session->start().has_value());
    const auto text = session->finalize();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QStringLiteral("kept text"));
    ASSERT_TRUE(server.waitForDisconnect(10s));
    EXPECT_EQ(server.connections()[0].closeCodeFromClient, 1000);
}

TEST_F(DeepgramLiveSessionTest, CancelEndsAWaitingFinalizeAndEveryLaterCall)
{
    answerCloseStreamWith({}, false); // would keep finalize waiting
    auto session = makeSession(configuration());
    ASSERT_TRUE(session->start().has_value());
    auto finalized = std::async(std::launch::async, [&] { return session->finalize(); });
    ASSERT_TRUE(server.waitFor(
        [](const auto& all) {
            return !all.empty() && !textMessages(all[0]).empty() &&
                   textMessages(all[0]).back().contains("CloseStream");
        },
        10s));
    session->cancel();
    ASSERT_EQ(finalized.wait_for(5s), std::future_status::ready);
    const auto text = finalized.get();
    ASSERT_FALSE(text.has_value());
    ASSERT_NE(std::get_if<URLLoadingError>(&text.error()), nullptr);
    EXPECT_EQ(std::get<URLLoadingError>(text.error()).code, URLLoadingError::Code::cancelled);
    EXPECT_FALSE(session->start().has_value());
    ASSERT_TRUE(server.waitForDisconnect(10s));
    EXPECT_EQ(server.connections()[0].closeCodeFromClient, 1001);
}

TEST_F(DeepgramLiveSessionTest, ARefusedConnectionFailsTheStart)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    auto session = makeSession(Session::Configuration::defaultConfiguration(
        QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port))));
    const auto started = session->start();
    ASSERT_FALSE(started.has_value());
    ASSERT_NE(std::get_if<URLLoadingError>(&started.error()), nullptr);
    EXPECT_EQ(std::get<URLLoadingError>(started.error()).code,
              URLLoadingError::Code::cannotConnectToHost);
    EXPECT_EQ(session->state(), Session::State::failed);
}

} // namespace
} // namespace rezuror
