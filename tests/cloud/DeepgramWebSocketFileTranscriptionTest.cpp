// The websocket transport of the Deepgram file transcriber against a streaming stand-in on
// 127.0.0.1: frame sizes, control messages, bounded waits and the HTTP fallback.
#include "CloudProviderFixture.h"

#include "cloud/DeepgramSpeechToTextTranscriber.h"
#include "support/LocalWebSocketServer.h"

#include <QElapsedTimer>
#include <QtEndian>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::LocalWebSocketServer;
using Transport = DeepgramSpeechToTextTranscriber::TranscriptionTransport;

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A 16 kHz mono 16-bit WAV whose "LIST" chunk comes before "data"; the data chunk declares
// `declaredLength` bytes and holds `payload`.
QByteArray wavWithListChunk(const QByteArray& payload, quint32 declaredLength)
{
    QByteArray format;
    format += QByteArray::fromHex("0100"); // PCM
    format += QByteArray::fromHex("0100"); // mono
    format += littleEndian32(16000);
    format += littleEndian32(32000);
    format += QByteArray::fromHex("0200");
    format += QByteArray::fromHex("1000");
    const QByteArray list = "INFOISFT" + littleEndian32(8) + QByteArray("rezuror\0", 8);
    QByteArray body = "WAVE";
    body += "fmt " + littleEndian32(format.size()) + format;
    body += "LIST" + littleEndian32(list.size()) + list;
    body += "data" + littleEndian32(declaredLength) + payload;
    return "RIFF" + littleEndian32(body.size()) + body;
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7) % 251);
    }
    return bytes;
}

QByteArray fileResult(const char* transcript, bool isFinal)
{
    return QByteArray(R"({"type":"Results","is_final":)") + (isFinal ? "true" : "false") +
           R"(,"channel":{"alternatives":[{"transcript":")" + transcript + R"("}]}})";
}

class DeepgramWebSocketFileTranscriptionTest : public test::CloudProviderFixture {
protected:
    void SetUp() override
    {
        CloudProviderFixture::SetUp();
        ASSERT_TRUE(streaming.listen());
    }

    QString writeWav(const QByteArray& bytes)
    {
        const QString path = QDir(home.path()).filePath(QStringLiteral("list.wav"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    DeepgramSpeechToTextTranscriber::Configuration configuration(Transport transport)
    {
        DeepgramSpeechToTextTranscriber::Configuration c;
        c.httpEndpoint =
            CloudProviderEndpoints::endpoint(server.url(), QStringLiteral("/v1/listen"));
        c.webSocketEndpoint = streaming.url(QStringLiteral("/v1/listen"));
        c.model = QStringLiteral("nova-3");
        c.keyterms = {QStringLiteral("C++")};
        c.transport = transport;
        return c;
    }

    // Answers CloseStream with an interim and a final result, then closes.
    void answerCloseStream(bool close)
    {
        streaming.setScript([close](const QByteArray& text) {
            LocalWebSocketServer::Reaction reaction;
            if (text.contains("CloseStream")) {
                reaction.textReplies = {fileResult("hello", false), fileResult("hello world", true),
                                        fileResult("again", false)};
                reaction.close = close;
            }
            return reaction;
        });
    }

    LocalWebSocketServer streaming;
};

TEST_F(DeepgramWebSocketFileTranscriptionTest, StreamsTheDataChunkInFramesThenFinalizesAndCollects)
{
    const QByteArray payload = pattern(40000);
    const QString path = writeWav(wavWithListChunk(payload, 40000));
    answerCloseStream(true);
    DeepgramSpeechToTextTranscriber transcriber(session,
                                                configuration(Transport::webSocketStreaming));
    const auto text =
        transcriber.transcribeWAV(path, QStringLiteral("dg-key"), QStringLiteral("en"), false);
    ASSERT_TRUE(text.has_value()) << test::describe(text);
    EXPECT_EQ(*text, QStringLiteral("hello world again"));

    ASSERT_TRUE(streaming.waitForDisconnect(10s));
    const auto connections = streaming.connections();
    ASSERT_EQ(connections.size(), 1u);
    const auto& connection = connections[0];
    EXPECT_EQ(connection.path, QStringLiteral("/v1/listen"));
    EXPECT_EQ(connection.query, QStringLiteral("model=nova-3&encoding=linear16&sample_rate=16000"
                                               "&interim_results=true&smart_format=true"
                                               "&punctuate=true&language=en&keyterm=C%2B%2B"));
    EXPECT_EQ(connection.header("Authorization"), QByteArray("Token dg-key"));
    ASSERT_EQ(connection.received.size(), 5u);
    std::vector<qsizetype> frameSizes;
    QByteArray streamed;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(connection.received[i].binary);
        frameSizes.push_back(connection.received[i].data.size());
        streamed += connection.received[i].data;
    }
    EXPECT_EQ(frameSizes, (std::vector<qsizetype>{16384, 16384, 7232}));
    EXPECT_EQ(streamed, payload); // the LIST chunk and the headers are not sent
    EXPECT_FALSE(connection.received[3].binary);
    EXPECT_EQ(connection.received[3].data, QByteArray(R"({"type":"Finalize"})"));
    EXPECT_EQ(connection.received[4].data, QByteArray(R"({"type":"CloseStream"})"));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(DeepgramWebSocketFileTranscriptionTest,
       AServerThatNeverClosesIsClosedAfterTheWaitAndItsTextKept)
{
    const QString path = writeWav(wavWithListChunk(pattern(1000), 1000));
    answerCloseStream(false);
    auto c = configuration(Transport::webSocketStreaming);
    c.finalResultsWait = 1s;
    c.closeWait = 500ms;
    DeepgramSpeechToTextTranscriber transcriber(session, c);
    QElapsedTimer clock;
    clock.start();
    const auto text = transcriber.transcribeWAV(path, QStringLiteral("k"), std::nullopt, false);
    ASSERT_TRUE(text.has_value()) << test::describe(text);
    EXPECT_EQ(*text, QStringLiteral("hello world again"));
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_TRUE(streaming.waitForDisconnect(10s));
    EXPECT_EQ(streaming.connections()[0].closeCodeFromClient, 1000);
}

TEST_F(DeepgramWebSocketFileTranscriptionTest, AFileShorterThanItsDataChunkSendsWhatIsThereAndFails)
{
    const QString path = writeWav(wavWithListChunk(pattern(39900), 40000));
    answerCloseStream(true);
    DeepgramSpeechToTextTranscriber transcriber(session,
                                                configuration(Transport::webSocketStreaming));
    const auto text = transcriber.transcribeWAV(path, QStringLiteral("k"), std::nullopt, false);
    EXPECT_EQ(test::providerError(text), CloudSpeechToTextError::invalidResponse())
        << test::describe(text);
    ASSERT_TRUE(streaming.waitForDisconnect(10s));
    const auto connection = streaming.connections()[0];
    ASSERT_EQ(connection.received.size(), 3u);
    EXPECT_EQ(connection.received[2].data.size(), 7132);
    EXPECT_EQ(connection.closeCodeFromClient, 1001);
}

TEST_F(DeepgramWebSocketFileTranscriptionTest,
       AnEmptyStreamFailsAndThePreferredTransportFallsBackToHTTP)
{
    const QString empty = writeWav(wavWithListChunk({}, 0));
    streaming.setScript([](const QByteArray& text) {
        return LocalWebSocketServer::Reaction{{}, text.contains("CloseStream")};
    });
    DeepgramSpeechToTextTranscriber streamed(session, configuration(Transport::webSocketStreaming));
    EXPECT_EQ(test::providerError(streamed.transcribeWAV(empty, "k", std::nullopt, false)),
              CloudSpeechToTextError::emptyTranscript());
    const auto connection = streaming.connections().at(0);
    ASSERT_EQ(connection.received.size(), 2u); // no audio frame, just the two controls

    server.route("POST", "/v1/listen", [](const test::HttpRequest&) {
        return test::HttpResponse::json(
            R"({"results":{"channels":[{"alternatives":[{"transcript":"over http"}]}]}})");
    });
    DeepgramSpeechToTextTranscriber preferred(session,
                                              configuration(Transport::webSocketPreferred));
    const auto text = preferred.transcribeWAV(empty, "k", std::nullopt, false);
    ASSERT_TRUE(text.has_value()) << test::describe(text);
    EXPECT_EQ(*text, QStringLiteral("over http"));
    EXPECT_EQ(server.requestCount(), 1);

    auto refused = configuration(Transport::webSocketPreferred);
    refused.webSocketEndpoint =
        QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/listen").arg(closedPort()));
    const auto fallback = DeepgramSpeechToTextTranscriber(session, refused)
                              .transcribeWAV(wavPath, "k", std::nullopt, false);
    ASSERT_TRUE(fallback.has_value()) << test::describe(fallback);
    EXPECT_EQ(server.requestCount(), 2);
}

} // namespace
} // namespace rezuror
