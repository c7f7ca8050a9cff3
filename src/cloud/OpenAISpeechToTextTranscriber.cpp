/*
 * Sends a WAV file to an OpenAI-style endpoint and returns the trimmed text of the reply.
 * `transcribeWAV` reads the file into a multipart body, picks model and endpoint by whether
 * translation is wanted, and blocks until the reply arrives. A failed step ends the call at once,
 * so a file that cannot be read causes no request, and a success carries text that is not blank.
 * The Groq variant forwards to the same code after turning translation away.
 */
#include "cloud/OpenAISpeechToTextTranscriber.h"

#include "cloud/CloudJsonDecoding.h"
#include "cloud/CloudRequestSupport.h"
#include "platform/foundation/Uuid.h"
#include "platform/network/NetworkSession.h"

#include <QFile>

namespace rezuror {

namespace {

// The provider's own error message when the body carries one, else the body text, else the
// status.
QString providerErrorDetails(int statusCode, const QByteArray& body)
{
    if (const auto document = CloudJsonDecoding::object(body)) {
        const QJsonValue error = document->value(QStringLiteral("error"));
        if (error.isObject()) {
            const auto message =
                CloudJsonDecoding::optionalString(error.toObject(), QStringLiteral("message"));
            // The outer level is the outcome of the read, the inner one the optional string
            // itself. A blank message counts as none, so the body text or the status is used
            // instead.
            if (message && *message && !(*message)->trimmed().isEmpty()) {
                return (*message)->trimmed();
            }
        }
    }
    return CloudRequestSupport::bodyTextOrStatus(statusCode, body);
}

} // namespace

OpenAISpeechToTextTranscriber::OpenAISpeechToTextTranscriber(
    std::shared_ptr<platform::NetworkSession> session, Configuration configuration)
    : session_(std::move(session)), configuration_(std::move(configuration))
{
}

QString OpenAISpeechToTextTranscriber::makeBoundary()
{
    // A fresh UUID keeps the delimiter from turning up inside the audio bytes, where it would end
    // the file part early.
    return QStringLiteral("Boundary-") + platform::newUpperUuidString();
}

std::expected<QByteArray, URLLoadingError>
OpenAISpeechToTextTranscriber::multipartBody(const QString& boundary, const QString& wavPath,
                                             const std::optional<QString>& language,
                                             const QString& model)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // Existence is looked up only after a failed open, to choose the error; any other cause is
        // reported as missing permission.
        return std::unexpected(URLLoadingError::withFixedMessage(
            file.exists() ? URLLoadingError::Code::noPermissionsToReadFile
                          : URLLoadingError::Code::fileDoesNotExist));
    }
    const QByteArray audio = file.readAll();
    // `readAll` returns what it got even after a read error, so without this check a cut-off
    // recording could be uploaded.
    if (file.error() != QFileDevice::NoError) {
        return std::unexpected(
            URLLoadingError::withFixedMessage(URLLoadingError::Code::noPermissionsToReadFile));
    }
    const QByteArray crlf = "\r\n";
    const QByteArray separator = "--" + boundary.toUtf8() + crlf;
    QByteArray body;
    // The extra 512 bytes leave room for the form text around the audio, so appending seldom has
    // to copy the recording again.
    body.reserve(audio.size() + 512);
    body += separator;
    body += "Content-Disposition: form-data; name=\"model\"" + crlf + crlf;
    body += model.toUtf8() + crlf;
    if (CloudRequestSupport::isGivenLanguage(language)) {
        body += separator;
        body += "Content-Disposition: form-data; name=\"language\"" + crlf + crlf;
        body += language->toUtf8() + crlf;
    }
    body += separator;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + uploadFileName.toUtf8() +
            "\"" + crlf;
    body += "Content-Type: audio/wav" + crlf + crlf;
    body += audio;
    // This line break belongs to the delimiter that follows, not to the audio. The closing
    // delimiter differs from the others by its trailing dashes.
    body += crlf;
    body += "--" + boundary.toUtf8() + "--" + crlf;
    return body;
}

std::expected<QString, CloudTranscriptionFailure>
OpenAISpeechToTextTranscriber::transcribeWAV(const QString& wavPath, const QString& apiKey,
                                             const std::optional<QString>& language,
                                             bool translateToEnglish)
{
    // One boundary serves both the body and the Content-Type header; the server can split the form
    // only if they match.
    const QString boundary = makeBoundary();
    const QString model = translateToEnglish ? translationModel : configuration_.model;
    const QUrl url =
        translateToEnglish ? configuration_.translationsEndpoint : configuration_.endpoint;
    auto body = multipartBody(boundary, wavPath, language, model);
    if (!body) {
        return std::unexpected(body.error());
    }

    platform::HTTPRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Authorization", "Bearer " + apiKey.toUtf8()},
                       {"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()},
                       {"Accept", "application/json"}};
    request.body = std::move(*body);
    request.timeout = configuration_.requestTimeout;
    // Must come after the body is moved in, since the limit is worked out from its size.
    request.totalTimeout = CloudRequestSupport::wholeRequestTimeout(
        request.body.size(), configuration_.responseAllowance);
    const platform::HTTPResult reply = session_->sendAndWait(std::move(request));
    if (!reply) {
        return std::unexpected(reply.error());
    }
    if (!CloudRequestSupport::isSuccessStatus(reply->statusCode)) {
        return std::unexpected(CloudSpeechToTextError::transcriptionFailed(
            providerErrorDetails(reply->statusCode, reply->body)));
    }
    const auto document = CloudJsonDecoding::object(reply->body);
    if (!document) {
        return std::unexpected(document.error());
    }
    const auto text = CloudJsonDecoding::requiredString(*document, QStringLiteral("text"));
    if (!text) {
        return std::unexpected(text.error());
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::unexpected(CloudSpeechToTextError::emptyTranscript());
    }
    return trimmed;
}

std::expected<QString, CloudTranscriptionFailure>
GroqSpeechToTextTranscriber::transcribeWAV(const QString& wavPath, const QString& apiKey,
                                           const std::optional<QString>& language,
                                           bool translateToEnglish)
{
    // Checked before the file is opened, so even a missing file gives this failure when
    // translation is asked for.
    if (translateToEnglish) {
        return std::unexpected(CloudSpeechToTextError::translationUnavailable(QStringLiteral(
            "Groq direct Korean \u2192 English speech translation is not available in rezuror.")));
    }
    return transcriber_.transcribeWAV(wavPath, apiKey, language, false);
}

} // namespace rezuror
