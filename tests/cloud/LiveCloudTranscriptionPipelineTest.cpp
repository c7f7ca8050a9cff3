// The live pipeline from capture buffers to a provider stand-in on 127.0.0.1: conversion in
// capture order at the session's rate, admission, the one shared finalization and the way
// each failure reaches the caller.
#include "LiveSessionTestSupport.h"

#include "audio/AudioPCMBufferCopying.h"
#include "cloud/LiveCloudTranscriptionPipeline.h"
#include "platform/network/NetworkSession.h"
#include "support/LocalWebSocketServer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <future>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using platform::AudioFormat;
using platform::AudioPCMBuffer;
using platform::AudioPCMBufferPtr;
using test::binaryStream;
using test::captureBuffers;
using test::LocalWebSocketServer;
using Kind = LivePipelineError::Kind;

// Builds a final Deepgram result by hand, giving every word the same speaker. For "a b" and
// speaker 1 the words are {"word":"a","speaker":1} and {"word":"b","speaker":1}. Nothing is
// escaped, so the transcript must not contain quotes or backslashes.
QByteArray finalResult(const QString& transcript, int speaker)
{
    QByteArray words;
    for (const QString& word : transcript.split(' ')) {
        words += QByteArray(words.isEmpty() ? "" : ",") + R"({"word":")" + word.toUtf8() +
                 R"(","speaker":)" + QByteArray::number(speaker) + '}';
    }
    return R"({"type":"Results","is_final":true,"channel":{"alternatives":[{"transcript":")" +
           transcript.toUtf8() + R"(","words":[)" + words + "]}]}}";
}

// Compares whole text messages byte for byte, so a message with other spacing or an extra field is
// not counted; audio frames are left out by the binary flag.
int countText(const LocalWebSocketServer::Connection& connection, const QByteArray& text)
{
    return static_cast<int>(std::count_if(
        connection.received.begin(), connection.received.end(),
        [&](const auto& message) { return !message.binary && message.data == text; }));
}

// Every test gets a fresh server, network session and update recorder. The pipelines are made in
// the test bodies, mostly through deepgramPipeline, and the server's script decides how a stream
// ends.
class LiveCloudTranscriptionPipelineTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without a
    // listening server.
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Replaces the Deepgram streaming address alone; the other endpoints keep their default
    // values.
    CloudProviderEndpoints endpointsAt(const QUrl& streaming) const
    {
        CloudProviderEndpoints endpoints;
        endpoints.deepgramStreaming = streaming;
        return endpoints;
    }

    // A refused construction is recorded as a test failure and gives a null pointer.
    std::shared_ptr<LiveCloudTranscriptionPipeline>
    deepgramPipeline(const QUrl& streaming, const std::optional<QString>& language = {})
    {
        // The recorder goes in through std::ref, so copies of the callback still write to the
        // fixture's own recorder, where the tests look.
        auto made = LiveCloudTranscriptionPipeline::make(
            CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3, QStringLiteral("dg-key"),
            language, {QStringLiteral("Rezuror")}, false, std::ref(updates), endpointsAt(streaming),
            network);
        EXPECT_TRUE(made.has_value());
        return made.value_or(nullptr);
    }

    // The server stays silent until a text containing CloseStream arrives, then sends the reply
    // and closes. An empty reply gives a close without any result.
    void answerCloseStreamWith(QByteArray reply)
    {
        // The reply is captured by value because the script runs long after this function has
        // returned.
        server.setScript([reply](const QByteArray& text) {
            LocalWebSocketServer::Reaction reaction;
            if (text.contains("CloseStream")) {
                if (!reply.isEmpty()) {
                    reaction.textReplies = {reply};
                }
                reaction.close = true;
            }
            return reaction;
        });
    }

    std::shared_ptr<platform::NetworkSession> network =
        std::make_shared<platform::NetworkSession>();
    LocalWebSocketServer server;
    // Pipelines hold a reference to this; as a fixture member it outlives the ones that the test
    // bodies own.
    test::UpdateRecorder updates;
};

TEST_F(LiveCloudTranscriptionPipelineTest, CaptureBuffersReachTheProviderAs16kMonoPcmInOrder)
{
    const auto speech = test::speechSamples(QStringLiteral("testing the live stream"), 48000);
    ASSERT_TRUE(speech.has_value());
    // 480 frames at 48,000 a second make buffers of 10 ms.
    const auto buffers = captureBuffers(*speech, 480);
    answerCloseStreamWith(finalResult(QStringLiteral("testing the live stream"), 0));
    auto pipeline = deepgramPipeline(server.url(QString()), QStringLiteral("en"));
    ASSERT_EQ(pipeline->sessionSampleRate(), 16000.0);
    ASSERT_TRUE(pipeline->waitUntilReady().has_value());

    // A zero-frame buffer in the middle is skipped, not a failure.
    const auto empty = AudioPCMBuffer::make(*AudioFormat::standard(48000, 2), 480);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        pipeline->ingestAudioBuffer(*buffers[i]);
        // The capture reuses its buffers: what the pipeline took must be a copy.
        std::fill_n(buffers[i]->floatChannelData(0), buffers[i]->frameLength(), 0.9f);
        if (i == buffers.size() / 2) {
            pipeline->ingestAudioBuffer(*empty);
        }
    }
    const auto final = pipeline->finalize();
    ASSERT_TRUE(final.has_value());
    EXPECT_EQ(final->transcript(), QStringLiteral("testing the live stream"));
    // The final text equals the last partial update, which is returned with its speakers.
    EXPECT_EQ(final->speakerSegments(),
              (std::vector<LiveTranscriptionSpeakerSegment>{
                  {QStringLiteral("speaker_1"), QStringLiteral("testing the live stream")}}));
    EXPECT_EQ(final->finalizedSegments.at(0).id, QStringLiteral("deepgram-final-0"));
    EXPECT_EQ(updates.transcripts(),
              std::vector<QString>{QStringLiteral("testing the live stream")});

    // What the provider received is exactly what one resampler makes of the same audio.
    PCM16AudioResampler reference(16000);
    QByteArray expected;
    // The buffers are made afresh from the speech, because the loop above overwrote the first set
    // with 0.9 after handing each one over.
    for (const auto& buffer : captureBuffers(*speech, 480)) {
        // A buffer may yield no output yet while the resampler starts up; it then adds nothing to
        // the expected bytes.
        expected += reference.convertToPCM16Mono(*buffer).value_or(QByteArray());
    }
    // connections() is read after the disconnect, when no more audio can arrive and the received
    // stream is complete.
    ASSERT_TRUE(server.waitForDisconnect(10s));
    const auto connection = server.connections().at(0);
    const QByteArray received = binaryStream(connection);
    EXPECT_EQ(received, expected);
    // The duration survives: 32,000 bytes a second, within the filter's short delay.
    const double seconds = static_cast<double>(speech->size()) / 48000.0;
    // 16,000 mono samples of two bytes make the 32,000 bytes a second. The tolerance of 5 percent
    // of that is 1,600 bytes, or 50 ms of audio.
    EXPECT_NEAR(static_cast<double>(received.size()), seconds * 32000.0, 32000.0 * 0.05);
    // The whole query is compared, order included: language=en and keyterm=Rezuror come from the
    // arguments given to make, and sample_rate must match the rate the audio was converted to.
    EXPECT_EQ(connection.query,
              QStringLiteral("model=nova-3&encoding=linear16&sample_rate=16000&interim_results="
                             "true&diarize=false&smart_format=true&punctuate=true&language=en"
                             "&keyterm=Rezuror"));
    // Nothing is left waiting after finalize, and the empty buffer was not counted as dropped.
    EXPECT_EQ(pipeline->bufferCounts().pending, 0);
    EXPECT_EQ(pipeline->bufferCounts().dropped, 0);
}

TEST_F(LiveCloudTranscriptionPipelineTest, AnOpenAIPipelineStreams24kPcmAfterTheSessionUpdate)
{
    CloudProviderEndpoints endpoints;
    // Just the server's base address is given, so the /v1/realtime path checked below has to be
    // added by the pipeline.
    endpoints.openAI = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    auto made = LiveCloudTranscriptionPipeline::make(
        CloudSTTProvider::openAI, CloudSTTModel::openAIGPT4oTranscribe, QStringLiteral("oa-key"),
        QStringLiteral("en"), {QStringLiteral("ignored")}, false, {}, endpoints, network);
    ASSERT_TRUE(made.has_value());
    auto pipeline = *made;
    EXPECT_EQ(pipeline->sessionSampleRate(), 24000.0);
    ASSERT_TRUE(pipeline->waitUntilReady().has_value());
    const auto speech = test::speechSamples(QStringLiteral("open stream"), 48000);
    ASSERT_TRUE(speech.has_value());
    // One resampler serves the whole stream, as in the pipeline; a new one for each buffer would
    // repeat the start-up delay and give other bytes.
    PCM16AudioResampler reference(24000);
    QByteArray expected;
    for (const auto& buffer : captureBuffers(*speech, 480)) {
        pipeline->ingestAudioBuffer(*buffer);
        expected += reference.convertToPCM16Mono(*buffer).value_or(QByteArray());
    }
    // Joins the audio of the append events in order of arrival and passes over other events. With
    // AbortOnBase64DecodingErrors a malformed payload decodes to nothing, so it shows up as
    // missing bytes.
    const auto appended = [](const LocalWebSocketServer::Connection& connection) {
        QByteArray bytes;
        for (const auto& message : connection.received) {
            const auto event = QJsonDocument::fromJson(message.data).object();
            if (event.value("type").toString() == QLatin1String("input_audio_buffer.append")) {
                bytes += QByteArray::fromBase64(event.value("audio").toString().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
            }
        }
        return bytes;
    };
    // Waits for at least the expected size, so surplus audio ends the wait too and is caught by
    // the exact comparison at the end.
    ASSERT_TRUE(server.waitFor(
        [&](const auto& all) { return !all.empty() && appended(all[0]).size() >= expected.size(); },
        20s));
    // This test sets no script that would answer the end of a session, so it waits for the audio
    // itself and then cancels instead of finalizing.
    pipeline->cancel();
    const auto connection = server.connections().at(0);
    EXPECT_EQ(connection.path, QStringLiteral("/v1/realtime"));
    // Two models are involved: the address names the realtime model, while the transcription model
    // chosen by the caller travels in the session update.
    EXPECT_EQ(connection.query, QStringLiteral("model=gpt-realtime"));
    EXPECT_EQ(connection.header("Authorization"), QByteArray("Bearer oa-key"));
    // The session update has to be the very first message, since it sets up the transcription that
    // the audio after it relies on.
    const auto first = QJsonDocument::fromJson(connection.received.at(0).data).object();
    EXPECT_EQ(first.value("type").toString(), QStringLiteral("session.update"));
    EXPECT_EQ(first.value("session")
                  .toObject()
                  .value("audio")
                  .toObject()
                  .value("input")
                  .toObject()
                  .value("transcription")
                  .toObject()
                  .value("model")
                  .toString(),
              QStringLiteral("gpt-4o-transcribe"));
    EXPECT_EQ(appended(connection), expected);
}

// The refusal comes from make itself, as an error value, so a caller learns of it before there is
// a pipeline to feed.
TEST_F(LiveCloudTranscriptionPipelineTest, ProvidersThatCannotStreamAreRefusedAtConstruction)
{
    for (const CloudSTTProvider provider : {CloudSTTProvider::groq, CloudSTTProvider::assemblyAI}) {
        SCOPED_TRACE(toRawValue(provider).toStdString());
        const auto made = LiveCloudTranscriptionPipeline::make(
            provider, CloudSTTModel::deepgramNova3, QStringLiteral("k"), std::nullopt, {}, false,
            {}, endpointsAt(server.url(QString())), network);
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().description(),
                  QStringLiteral("Live transcription unsupported for selected provider."));
    }
    EXPECT_TRUE(server.connections().empty());
}

TEST_F(LiveCloudTranscriptionPipelineTest, BuffersBeyondTheBoundWhileConnectingFailTheStream)
{
    // The server is slow to let the session start, so buffers pile up in the pipeline while the
    // loop below runs.
    test::StalledWebSocketServer slow(1500ms);
    ASSERT_TRUE(slow.listen());
    auto pipeline = deepgramPipeline(slow.url(QString()));
    // 600 buffers against a bound of 512 leave 88 too many.
    const auto buffers = captureBuffers(std::vector<float>(480 * 600, 0.1f), 480);
    for (const auto& buffer : buffers) {
        pipeline->ingestAudioBuffer(*buffer);
    }
    // The resampler's start-up delay lets the first buffers go without output, which frees
    // their places; the bound holds for everything after them.
    const auto counts = pipeline->bufferCounts();
    EXPECT_EQ(counts.pending, 512);
    // Up to four early buffers may free their places, so between 84 and 88 buffers are dropped.
    EXPECT_GE(counts.dropped, 600 - 512 - 4);
    EXPECT_LE(counts.dropped, 600 - 512);
    // With the queue full, one more buffer changes the dropped count and not the pending one.
    pipeline->ingestAudioBuffer(*buffers[0]);
    EXPECT_EQ(pipeline->bufferCounts().pending, 512);
    EXPECT_EQ(pipeline->bufferCounts().dropped, counts.dropped + 1);
    // Although 512 buffers were accepted, the stream fails as a whole: a transcript with a gap in
    // its audio must not pass for a complete one.
    const auto final = pipeline->finalize();
    ASSERT_FALSE(final.has_value());
    // The error is a variant; get_if gives null when it holds another kind of error, and the test
    // then stops before using it.
    const auto* error = std::get_if<LivePipelineError>(&final.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description(),
              QStringLiteral("Live transcription audio pipeline capacity was exceeded."));
}

TEST_F(LiveCloudTranscriptionPipelineTest, ConcurrentFinalizationsShareOneSessionFinalize)
{
    answerCloseStreamWith(finalResult(QStringLiteral("one shared end"), 0));
    auto pipeline = deepgramPipeline(server.url(QString()));
    // One second of audio makes 100 buffers, well below the bound of 512, so none is dropped even
    // though the test does not wait for the session to be ready.
    for (const auto& buffer : captureBuffers(std::vector<float>(48000, 0.2f), 480)) {
        pipeline->ingestAudioBuffer(*buffer);
    }
    // std::launch::async puts each call on a thread of its own; without it the calls might run one
    // after the other inside get().
    auto first = std::async(std::launch::async, [&] { return pipeline->finalize(); });
    auto second = std::async(std::launch::async, [&] { return pipeline->finalize(); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*a, *b);
    // A buffer after the finalization began is dropped without affecting it.
    pipeline->ingestAudioBuffer(*captureBuffers(std::vector<float>(480, 0.2f), 480)[0]);
    // A third call, after the end, gets the same stored result instead of starting another
    // finalization.
    EXPECT_EQ(pipeline->finalize().value(), *a);
    ASSERT_TRUE(server.waitForDisconnect(10s));
    const auto connection = server.connections().at(0);
    // Equal results could also come from two finalizations, so the messages that end the stream
    // are counted at the server.
    EXPECT_EQ(countText(connection, R"({"type":"Finalize"})"), 1);
    EXPECT_EQ(countText(connection, R"({"type":"CloseStream"})"), 1);
}

TEST_F(LiveCloudTranscriptionPipelineTest, TheFinalTextDecidesTheFinalUpdate)
{
    // An interim result, sent after the final one, makes the last partial update differ from the
    // final text.
    const QByteArray trailingInterim =
        R"({"type":"Results","is_final":false,"channel":{"alternatives":[{"transcript":"trailing"}]}})";
    struct Case {
        const char* name;
        std::vector<QByteArray> lastReplies; // the answer to CloseStream
        LiveTranscriptionUpdate expected;
    };
    // In the first row the marker stands for silence, so the result is a success with an empty
    // update. In the second, "trailing" follows the final result, so the speakers of the last
    // partial update no longer fit "final words"; speaker 1 is dropped and the text becomes one
    // run with nullopt.
    const std::vector<Case> cases{
        {"a blank-audio marker gives the empty update",
         {finalResult(QStringLiteral("[BLANK_AUDIO]"), 0)},
         LiveTranscriptionUpdate()},
        {"a text other than the last partial one has one run without a speaker",
         {finalResult(QStringLiteral("final words"), 1), trailingInterim},
         LiveTranscriptionUpdate::finished(QStringLiteral("final words"),
                                           {{std::nullopt, QStringLiteral("final words")}})},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case installs its own script before its pipeline connects. The replies are copied
        // into it, so it does not depend on the case table.
        server.setScript([replies = testCase.lastReplies](const QByteArray& text) {
            LocalWebSocketServer::Reaction reaction;
            if (text.contains("CloseStream")) {
                reaction.textReplies = replies;
                reaction.close = true;
            }
            return reaction;
        });
        auto pipeline = deepgramPipeline(server.url(QString()));
        // A single buffer of 4,800 frames, 100 ms at 48 kHz, gives the stream some audio; the
        // expected text comes from the script alone.
        pipeline->ingestAudioBuffer(*captureBuffers(std::vector<float>(4800, 0.2f), 4800)[0]);
        const auto final = pipeline->finalize();
        ASSERT_TRUE(final.has_value());
        EXPECT_EQ(*final, testCase.expected);
    }
}

TEST_F(LiveCloudTranscriptionPipelineTest, AStartThatFailsOrACancelEndsTheStreamWithItsError)
{
    // The system picks a free port for the probe. Once the probe is closed nothing listens there,
    // so a connection to that port is refused at once instead of timing out.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QUrl closed(QStringLiteral("ws://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();

    auto refused = deepgramPipeline(closed);
    EXPECT_EQ(refused->waitUntilReady().error().kind, Kind::sessionStartFailed);
    // A stream that failed to start takes no audio, so buffers cannot pile up in a pipeline that
    // will not send them.
    refused->ingestAudioBuffer(*captureBuffers(std::vector<float>(480, 0.2f), 480)[0]);
    EXPECT_EQ(refused->bufferCounts().pending, 0); // refused after a failed start
    // finalize reports the error of the start, not a general one, so the caller learns the cause
    // whichever call it makes.
    EXPECT_EQ(std::get<LivePipelineError>(refused->finalize().error()).kind,
              Kind::sessionStartFailed);

    auto cancelledAfterFailure = deepgramPipeline(closed);
    EXPECT_FALSE(cancelledAfterFailure->waitUntilReady().has_value());
    // A cancel replaces the earlier start failure: from here on both waitUntilReady and finalize
    // answer with cancelled.
    cancelledAfterFailure->cancel();
    EXPECT_EQ(cancelledAfterFailure->waitUntilReady().error().kind, Kind::cancelled);
    EXPECT_EQ(std::get<LivePipelineError>(cancelledAfterFailure->finalize().error()).description(),
              QStringLiteral("Live transcription was cancelled before finalization."));

    auto cancelled = deepgramPipeline(server.url(QString()));
    ASSERT_TRUE(cancelled->waitUntilReady().has_value());
    cancelled->cancel();
    // A second cancel must change nothing; the error and the close code below are those of a
    // single one.
    cancelled->cancel();
    EXPECT_EQ(std::get<LivePipelineError>(cancelled->finalize().error()).kind, Kind::cancelled);
    ASSERT_TRUE(server.waitForDisconnect(10s));
    // 1001 is the WebSocket code for going away, so the server sees a deliberate close by the
    // client and not a broken connection.
    EXPECT_EQ(server.connections().at(0).closeCodeFromClient, 1001);
}

} // namespace
} // namespace rezuror
