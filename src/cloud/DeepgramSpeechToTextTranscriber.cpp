/*
 * Turns a WAV file into text through Deepgram's listen endpoint. A call enters at transcribeWAV,
 * which refuses translation and then lets the configured transport choose the path: one HTTP
 * upload, the websocket stream, or the stream with the upload as its fallback. Both paths build
 * their query through listenURL and give back either trimmed, non-empty text or a
 * CloudTranscriptionFailure. The configuration is const, so one call leaves nothing in it for the
 * next.
 */
#include "cloud/DeepgramSpeechToTextTranscriber.h"

#include "cloud/CloudRequestSupport.h"
#include "cloud/DeepgramKeytermQueryItemsBuilder.h"
#include "cloud/DeepgramListenResponse.h"
#include "platform/network/NetworkSession.h"

#include <QFileInfo>

namespace rezuror {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

DeepgramSpeechToTextTranscriber::DeepgramSpeechToTextTranscriber(
    std::shared_ptr<platform::NetworkSession> session, Configuration configuration)
    : session_(std::move(session)), configuration_(std::move(configuration))
{
}

std::expected<QString, CloudTranscriptionFailure>
DeepgramSpeechToTextTranscriber::transcribeWAV(const QString& wavPath, const QString& apiKey,
                                               const std::optional<QString>& language,
                                               bool translateToEnglish)
{
    // Decided before the file or the network is touched, so a refused translation uploads nothing.
    if (translateToEnglish) {
        return std::unexpected(CloudSpeechToTextError::translationUnavailable(
            QStringLiteral("Deepgram does not provide direct Korean \u2192 English speech "
                           "translation in rezuror.")));
    }
    switch (configuration_.transport) {
    case TranscriptionTransport::httpBatch:
        return transcribeWAVViaHTTP(wavPath, apiKey, language);
    case TranscriptionTransport::webSocketStreaming:
        return transcribeWAVViaWebSocket(wavPath, apiKey, language);
    case TranscriptionTransport::webSocketPreferred: {
        auto streamed = transcribeWAVViaWebSocket(wavPath, apiKey, language);
        if (streamed) {
            return streamed;
        }
        // Only a cancellation ends the attempt here, because a cancelled call must not start again
        // as an upload. Every other failure, an empty transcript included, sends the whole file
        // once more over HTTP.
        const auto* loading = std::get_if<URLLoadingError>(&streamed.error());
        if (loading && loading->code == URLLoadingError::Code::cancelled) {
            return streamed;
        }
        return transcribeWAVViaHTTP(wavPath, apiKey, language);
    }
    }
    // Reached only if the transport holds a value that has no case above.
    return std::unexpected(CloudSpeechToTextError::invalidResponse());
}

QUrl DeepgramSpeechToTextTranscriber::listenURL(const QUrl& endpoint,
                                                std::vector<std::pair<QString, QString>> items,
                                                const std::optional<QString>& language) const
{
    if (CloudRequestSupport::isGivenLanguage(language)) {
        items.emplace_back(QStringLiteral("language"), *language);
    }
    // The model goes along because the parameter name for the key terms depends on it.
    const auto keyterms =
        DeepgramKeytermQueryItemsBuilder::queryItems(configuration_.model, configuration_.keyterms);
    items.insert(items.end(), keyterms.begin(), keyterms.end());
    return CloudRequestSupport::withQuery(endpoint, items);
}

std::expected<QString, CloudTranscriptionFailure>
DeepgramSpeechToTextTranscriber::transcribeWAVViaHTTP(const QString& wavPath, const QString& apiKey,
                                                      const std::optional<QString>& language)
{
    const QUrl url =
        listenURL(configuration_.httpEndpoint,
                  {{QStringLiteral("model"), configuration_.model},
                   {QStringLiteral("smart_format"), flag(configuration_.smartFormatEnabled)},
                   {QStringLiteral("punctuate"), flag(configuration_.punctuateEnabled)}},
                  language);
    // A missing host is caught before the API key is put into any header.
    if (!url.isValid() || url.host().isEmpty()) {
        return std::unexpected(CloudSpeechToTextError::invalidResponse());
    }

    platform::HTTPRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Authorization", "Token " + apiKey.toUtf8()},
                       {"Content-Type", "audio/wav"},
                       {"Accept", "application/json"}};
    request.bodyFilePath = wavPath;
    request.timeout = configuration_.requestTimeout;
    // requestTimeout limits a stall, while this limit covers the whole exchange: it depends on the
    // file size, so a long recording is not cut off by a fixed value, plus responseAllowance for
    // the answer. QFileInfo reports size 0 for a missing file, which therefore goes unnoticed at
    // this point.
    request.totalTimeout = CloudRequestSupport::wholeRequestTimeout(
        QFileInfo(wavPath).size(), configuration_.responseAllowance);
    const platform::HTTPResult reply = session_->sendAndWait(std::move(request));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    // An HTTP error status arrives as a normal reply, so it needs its own check before the body is
    // read as a result.
    if (!CloudRequestSupport::isSuccessStatus(reply->statusCode)) {
        return std::unexpected(CloudSpeechToTextError::transcriptionFailed(
            CloudRequestSupport::bodyTextOrStatus(reply->statusCode, reply->body)));
    }
    // The result has two layers: a failed outer one is passed on as it is, and an empty inner one
    // becomes missingTranscript. Text of nothing but whitespace is a third case and ends as
    // emptyTranscript below.
    const auto transcript = DeepgramListenResponse::bestTranscript(reply->body);
    if (!transcript) {
        return std::unexpected(transcript.error());
    }
    if (!*transcript) {
        return std::unexpected(CloudSpeechToTextError::missingTranscript());
    }
    const QString text = (*transcript)->trimmed();
    if (text.isEmpty()) {
        return std::unexpected(CloudSpeechToTextError::emptyTranscript());
    }
    return text;
}

} // namespace rezuror
