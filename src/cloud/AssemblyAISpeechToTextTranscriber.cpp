/*
 * Transcribes a recording through blocking HTTP steps on the calling thread: upload the file,
 * create a job, poll it until it ends. Each result feeds the next step: the upload's URL goes into
 * the create request's body, and the job's identifier into the poll address. Every reply passes
 * through checkedReply, and the first failure ends the transcription without a retry here. The
 * configuration is constant and each call keeps its progress in local variables.
 */
#include "cloud/AssemblyAISpeechToTextTranscriber.h"

#include "cloud/CloudJsonDecoding.h"
#include "cloud/CloudRequestSupport.h"
#include "platform/network/NetworkSession.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <thread>

namespace rezuror {

namespace {

using TranscriberFailure = std::unexpected<CloudTranscriptionFailure>;

// Returns the text with its surrounding quotes, ready to be placed in a hand-built object. The
// text he"y encodes as ["he\"y"], 9 bytes, and the 7 bytes between the brackets are returned.
QByteArray jsonString(const QString& text)
{
    // A one-element array encodes the string with JSON's escaping; the brackets go.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The reply of one step as an object, after the checks every step shares.
std::expected<QJsonObject, CloudTranscriptionFailure>
checkedReply(const platform::HTTPResult& reply)
{
    // The order matters: a transport failure has no status or body to look at, and an error status
    // must be reported with the provider's text before the body is required to be JSON.
    if (!reply) {
        return TranscriberFailure(reply.error());
    }
    if (!CloudRequestSupport::isSuccessStatus(reply->statusCode)) {
        // The body is passed on as its whole text, JSON or not.
        return TranscriberFailure(CloudSpeechToTextError::transcriptionFailed(
            CloudRequestSupport::bodyTextOrStatus(reply->statusCode, reply->body)));
    }
    auto document = CloudJsonDecoding::object(reply->body);
    if (!document) {
        return TranscriberFailure(document.error());
    }
    return *document;
}

// A member that must hold something besides blanks, trimmed.
std::expected<QString, CloudTranscriptionFailure> usableMember(const QJsonObject& object,
                                                               const QString& key)
{
    const auto value = CloudJsonDecoding::optionalString(object, key);
    if (!value) {
        return TranscriberFailure(value.error());
    }
    // A missing value becomes an empty string, so missing and blank both end as an invalid
    // response.
    const QString trimmed = value->value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return TranscriberFailure(CloudSpeechToTextError::invalidResponse());
    }
    return trimmed;
}

} // namespace

AssemblyAISpeechToTextTranscriber::AssemblyAISpeechToTextTranscriber(
    std::shared_ptr<platform::NetworkSession> session, Configuration configuration)
    : session_(std::move(session)), configuration_(std::move(configuration))
{
}

bool AssemblyAISpeechToTextTranscriber::isUsableTranscriptID(const QString& identifier)
{
    // The anchors make the whole text count: \z, unlike $, does not accept a trailing newline. An
    // empty identifier fails because of the plus, and "a/b" or "a?b" because of the character set.
    // The pattern is static, so it is compiled once.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    return pattern.match(identifier).hasMatch();
}

QByteArray
AssemblyAISpeechToTextTranscriber::createRequestBody(const QString& uploadURL,
                                                     const std::optional<QString>& language) const
{
    // Joined by hand, with a comma before each model but the first; the default list gives
    // "universal-3-pro","universal-2". Building the text directly keeps the member order, which
    // QJsonObject would replace with sorted keys.
    QByteArray models;
    for (const QString& model : configuration_.speechModels) {
        models += (models.isEmpty() ? "" : ",") + jsonString(model);
    }
    QByteArray body =
        "{\"audio_url\":" + jsonString(uploadURL) + ",\"speech_models\":[" + models + "]";
    // A blank language is left out, as every other provider does; the provider would refuse it.
    if (CloudRequestSupport::isGivenLanguage(language)) {
        body += ",\"language_code\":" + jsonString(*language);
    }
    body += ",\"punctuate\":true,\"format_text\":true}";
    return body;
}

std::expected<QString, CloudTranscriptionFailure>
AssemblyAISpeechToTextTranscriber::transcribeWAV(const QString& wavPath, const QString& apiKey,
                                                 const std::optional<QString>& language,
                                                 bool translateToEnglish)
{
    // Refused before any request, so no audio is uploaded for a job that cannot be done.
    if (translateToEnglish) {
        return TranscriberFailure(CloudSpeechToTextError::translationUnavailable(
            QStringLiteral("AssemblyAI direct Korean \u2192 English speech translation is not "
                           "available in rezuror.")));
    }
    const auto uploadURL = uploadAudio(wavPath, apiKey);
    if (!uploadURL) {
        return TranscriberFailure(uploadURL.error());
    }
    const auto transcriptID = createTranscript(*uploadURL, apiKey, language);
    if (!transcriptID) {
        return TranscriberFailure(transcriptID.error());
    }
    const auto text = pollTranscript(*transcriptID, apiKey);
    if (!text) {
        return TranscriberFailure(text.error());
    }
    // A completed job without speech may carry no text or only blanks. Both are reported as an
    // empty transcript, so a successful result always has visible characters.
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return TranscriberFailure(CloudSpeechToTextError::emptyTranscript());
    }
    return trimmed;
}

std::expected<QString, CloudTranscriptionFailure>
AssemblyAISpeechToTextTranscriber::uploadAudio(const QString& wavPath, const QString& apiKey)
{
    platform::HTTPRequest request;
    request.method = "POST";
    request.url = configuration_.uploadEndpoint;
    // The key goes bare, with no scheme word in front.
    request.headers = {{"Authorization", apiKey.toUtf8()},
                       {"Content-Type", "application/octet-stream"},
                       {"Accept", "application/json"}};
    // The body is named by path, so this code does not load the recording into memory itself.
    request.bodyFilePath = wavPath;
    request.timeout = configuration_.uploadRequestTimeout;
    // The limit for the whole request is worked out from the file's size, so that a long recording
    // gets more time than a short one; the allowance covers what comes after sending.
    request.totalTimeout = CloudRequestSupport::wholeRequestTimeout(
        QFileInfo(wavPath).size(), configuration_.responseAllowance);
    const auto reply = checkedReply(session_->sendAndWait(std::move(request)));
    if (!reply) {
        return TranscriberFailure(reply.error());
    }
    // The URL is only checked for being non-blank here; createRequestBody escapes it before it
    // enters the JSON.
    return usableMember(*reply, QStringLiteral("upload_url"));
}

std::expected<QString, CloudTranscriptionFailure>
AssemblyAISpeechToTextTranscriber::createTranscript(const QString& uploadURL, const QString& apiKey,
                                                    const std::optional<QString>& language)
{
    platform::HTTPRequest request;
    request.method = "POST";
    request.url = configuration_.transcriptEndpoint;
    request.headers = {{"Authorization", apiKey.toUtf8()},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json"}};
    request.body = createRequestBody(uploadURL, language);
    request.timeout = configuration_.createRequestTimeout;
    // The body is small, so the same limit serves for the whole request, unlike the upload.
    request.totalTimeout = configuration_.createRequestTimeout;
    const auto reply = checkedReply(session_->sendAndWait(std::move(request)));
    if (!reply) {
        return TranscriberFailure(reply.error());
    }
    auto identifier = usableMember(*reply, QStringLiteral("id"));
    // The identifier becomes part of the next request's address, sent with the key: only a
    // plain one may.
    if (identifier && !isUsableTranscriptID(*identifier)) {
        return TranscriberFailure(CloudSpeechToTextError::invalidResponse());
    }
    // Holds either a plain identifier or the failure from usableMember, which is passed on
    // unchanged.
    return identifier;
}

std::expected<QString, CloudTranscriptionFailure>
AssemblyAISpeechToTextTranscriber::pollTranscript(const QString& transcriptID,
                                                  const QString& apiKey)
{
    QUrl url = configuration_.transcriptEndpoint;
    QString path = url.path();
    // Adds the slash only when the endpoint lacks one: "/v2/transcript" and "/v2/transcript/" both
    // give "/v2/transcript/abc" for the job abc.
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    url.setPath(path + transcriptID);

    using Clock = std::chrono::steady_clock;
    // A steady clock keeps the limit right when the system time is changed during the wait.
    const Clock::time_point deadline = Clock::now() + configuration_.timeout;
    while (true) {
        // Checked only between requests. With the defaults, a poll sent just before 240 seconds
        // may still run for its own 10 seconds, and a completed reply is accepted even then.
        if (Clock::now() >= deadline) {
            return TranscriberFailure(CloudSpeechToTextError::transcriptionFailed(
                QStringLiteral("Timed out waiting for transcription.")));
        }
        platform::HTTPRequest request;
        request.url = url;
        request.headers = {{"Authorization", apiKey.toUtf8()}, {"Accept", "application/json"}};
        request.timeout = configuration_.pollRequestTimeout;
        request.totalTimeout = configuration_.pollRequestTimeout;
        const auto reply = checkedReply(session_->sendAndWait(std::move(request)));
        // One failed poll ends the transcription, even though the job may still be running at the
        // provider.
        if (!reply) {
            return TranscriberFailure(reply.error());
        }
        // All four members are read before the status is judged, so a malformed reply fails
        // whatever its status says. The identifier is read for this check alone; the address keeps
        // using the one from the create step.
        const auto status = CloudJsonDecoding::requiredString(*reply, QStringLiteral("status"));
        const auto text = CloudJsonDecoding::optionalString(*reply, QStringLiteral("text"));
        const auto error = CloudJsonDecoding::optionalString(*reply, QStringLiteral("error"));
        const auto identifier = CloudJsonDecoding::optionalString(*reply, QStringLiteral("id"));
        // Goes through pointers to avoid copying the results. These failures are reported ahead of
        // one in status.
        for (const auto* member : {&text, &error, &identifier}) {
            if (!*member) {
                return TranscriberFailure(member->error());
            }
        }
        if (!status) {
            return TranscriberFailure(status.error());
        }
        if (*status == QLatin1String("completed")) {
            // A completed job without text gives an empty string, which transcribeWAV turns into
            // the empty transcript failure.
            return text->value_or(QString());
        }
        if (*status == QLatin1String("error")) {
            // The provider's own explanation is preferred; a missing or blank one is replaced so
            // that the failure always has a message. Any status other than "completed" and "error"
            // falls through to the wait, so an unknown one is polled until the deadline.
            const QString details = error->value_or(QString()).trimmed();
            return TranscriberFailure(CloudSpeechToTextError::transcriptionFailed(
                details.isEmpty() ? QStringLiteral("Provider returned an error.") : details));
        }
        // Still queued or processing: this runs on a job's worker thread, which has nothing
        // else to do until the next poll.
        std::this_thread::sleep_until(Clock::now() + configuration_.pollInterval);
    }
}

} // namespace rezuror
