// The websocket transport of the Deepgram file transcriber: the WAV file's "data" payload is
// streamed as binary frames, as fast as the socket takes them, and the streamed results are
// folded into the transcript.
#include "cloud/DeepgramSpeechToTextTranscriber.h"

#include "cloud/DeepgramStreamingTranscriptAccumulator.h"
#include "cloud/WAVDataChunkLocator.h"
#include "platform/network/NetworkSession.h"

#include <QDeadlineTimer>
#include <QFile>

namespace rezuror {

namespace {

using platform::WebSocketTask;
using TransportFailure = std::unexpected<CloudTranscriptionFailure>;

QString fileQueryFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

URLLoadingError fileError(URLLoadingError::Code code)
{
    return URLLoadingError::withFixedMessage(code);
}

// Sends the payload of the file's "data" chunk in frames of at most `chunkByteCount` bytes,
// each one after the previous was handed to the socket.
std::expected<void, CloudTranscriptionFailure>
streamLinear16DataChunk(const QString& wavPath, WebSocketTask& socket, qint64 chunkByteCount)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return TransportFailure(fileError(file.exists()
                                              ? URLLoadingError::Code::noPermissionsToReadFile
                                              : URLLoadingError::Code::fileDoesNotExist));
    }
    const auto chunk = WAVDataChunkLocator::locateDataChunk(file);
    if (!chunk) {
        if (const auto* invalid = std::get_if<CloudSpeechToTextError>(&chunk.error())) {
            return TransportFailure(*invalid);
        }
        return TransportFailure(fileError(URLLoadingError::Code::noPermissionsToReadFile));
    }
    if (!file.seek(static_cast<qint64>(chunk->offset))) {
        return TransportFailure(fileError(URLLoadingError::Code::noPermissionsToReadFile));
    }
    qint64 remaining = chunk->length;
    while (remaining > 0) {
        const QByteArray bytes = file.read(std::min(remaining, chunkByteCount));
        if (bytes.isNull() && file.error() != QFileDevice::NoError) {
            return TransportFailure(fileError(URLLoadingError::Code::noPermissionsToReadFile));
        }
        if (bytes.isEmpty()) {
            // The file ends before the length its chunk header declares.
            return TransportFailure(CloudSpeechToTextError::invalidResponse());
        }
        if (auto sent = socket.send({WebSocketTask::Message::Kind::binary, bytes}); !sent) {
            return TransportFailure(sent.error());
        }
        remaining -= bytes.size();
    }
    return {};
}

// Takes every message until the connection closes or the time is up; returns whether it
// closed.
bool collectUntilClosed(WebSocketTask& socket, DeepgramStreamingTranscriptAccumulator& accumulator,
                        std::chrono::milliseconds wait)
{
    const QDeadlineTimer deadline(wait);
    while (true) {
        const auto left = std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
        const auto message = socket.receive(left);
        if (message) {
            accumulator.ingest(message->data);
            continue;
        }
        if (message.error().code != URLLoadingError::Code::timedOut || deadline.hasExpired()) {
            return message.error().code != URLLoadingError::Code::timedOut;
        }
    }
}

} // namespace

std::expected<QString, CloudTranscriptionFailure>
DeepgramSpeechToTextTranscriber::transcribeWAVViaWebSocket(const QString& wavPath,
                                                           const QString& apiKey,
                                                           const std::optional<QString>& language)
{
    // No speaker separation here, unlike the live session.
    const QUrl url = listenURL(
        configuration_.webSocketEndpoint,
        {{QStringLiteral("model"), configuration_.model},
         {QStringLiteral("encoding"), QStringLiteral("linear16")},
         {QStringLiteral("sample_rate"), QStringLiteral("16000")},
         {QStringLiteral("interim_results"), QStringLiteral("true")},
         {QStringLiteral("smart_format"), fileQueryFlag(configuration_.smartFormatEnabled)},
         {QStringLiteral("punctuate"), fileQueryFlag(configuration_.punctuateEnabled)}},
        language);
    if (!url.isValid() || url.host().isEmpty()) {
        return TransportFailure(CloudSpeechToTextError::invalidResponse());
    }

    const std::unique_ptr<WebSocketTask> socket = session_->webSocketTask(
        url, {{"Authorization", "Token " + apiKey.toUtf8()}}, configuration_.requestTimeout);
    if (auto opened = socket->open(); !opened) {
        return TransportFailure(opened.error());
    }

    auto sent = streamLinear16DataChunk(wavPath, *socket, audioChunkByteCount);
    for (const char* control : {R"({"type":"Finalize"})", R"({"type":"CloseStream"})"}) {
        if (!sent) {
            break;
        }
        if (auto written = socket->send({WebSocketTask::Message::Kind::text, control}); !written) {
            sent = TransportFailure(written.error());
        }
    }
    if (!sent) {
        socket->close(WebSocketTask::goingAway);
        return TransportFailure(sent.error());
    }

    // The provider answers CloseStream with its last results and closes the connection.
    DeepgramStreamingTranscriptAccumulator accumulator;
    if (!collectUntilClosed(*socket, accumulator, configuration_.finalResultsWait)) {
        socket->close(WebSocketTask::normalClosure);
        collectUntilClosed(*socket, accumulator, configuration_.closeWait);
    }
    socket->close(WebSocketTask::normalClosure);

    const QString transcript = accumulator.finalTranscript().trimmed();
    if (transcript.isEmpty()) {
        return TransportFailure(CloudSpeechToTextError::emptyTranscript());
    }
    return transcript;
}

} // namespace rezuror
