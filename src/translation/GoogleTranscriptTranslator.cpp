/*
 * Turns one transcript into one HTTP request and its reply into either plain text or a failure.
 * The blocking and the background call share the same two halves: a request builder that can
 * refuse before anything is sent, and a static reply reader that sorts transport failures, error
 * statuses, malformed JSON and empty results. The endpoint is fixed at construction; choosing it
 * is a separate static step meant to run beforehand. Nothing is changed on the object by a
 * translation, so calls do not affect one another.
 */
#include "translation/GoogleTranscriptTranslator.h"

#include "cloud/CloudRequestSupport.h"
#include "platform/network/NetworkSession.h"
#include "translation/HTMLTextDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {

// Gives nothing both for a parse error and for valid JSON whose top level is not an object, such
// as an array, so callers need a single check.
std::optional<QJsonObject> jsonObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace

QUrl GoogleTranscriptTranslator::resolvedEndpoint(bool isDevelopmentBuild,
                                                  const QHash<QString, QString>& environment)
{
    const QUrl publicURL(publicEndpoint);
    if (!isDevelopmentBuild) {
        return publicURL;
    }
    // Strict parsing makes a malformed address invalid instead of repairing it. An unset variable
    // gives an empty URL, which is invalid too, and both end at the public endpoint.
    QUrl base(environment.value(developmentBaseAddressVariable).trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || !platform::NetworkSession::isLoopbackHost(base.host()) ||
        !base.userInfo().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return publicURL;
    }
    base.setPath(endpointPath);
    // A null string removes the query altogether. An empty non-null one would leave a bare "?",
    // hasQuery() would be true and request() would refuse the endpoint.
    base.setQuery(QString());
    base.setFragment(QString());
    return base;
}

GoogleTranscriptTranslator::GoogleTranscriptTranslator(
    std::shared_ptr<platform::NetworkSession> session, QUrl endpoint)
    : session_(std::move(session)), endpoint_(std::move(endpoint))
{
}

std::optional<QString>
GoogleTranscriptTranslator::normalizedSourceLanguageCode(const std::optional<QString>& code)
{
    if (!code) {
        return std::nullopt;
    }
    const QString trimmed = code->trimmed();
    // The automatic code is matched in any letter case, but a code that passes is returned with
    // its case unchanged: " EN " gives "EN".
    if (trimmed.isEmpty() ||
        trimmed.compare(localeCode(LiveTranslationLanguage::automatic), Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    return trimmed;
}

QString GoogleTranscriptTranslator::providerErrorDetails(int statusCode, const QByteArray& body)
{
    if (const auto object = jsonObject(body)) {
        const QJsonValue error = object->value(QLatin1String("error"));
        if (error.isObject()) {
            const QString message =
                error.toObject().value(QLatin1String("message")).toString().trimmed();
            if (!message.isEmpty()) {
                return message;
            }
        }
    }
    // Reached when the body is not a JSON object, has no "error" object, or has a message that is
    // missing, blank or not a string.
    return CloudRequestSupport::bodyTextOrStatus(statusCode, body);
}

std::expected<platform::HTTPRequest, TranscriptTranslationFailure>
GoogleTranscriptTranslator::request(const QString& transcript, const QString& apiKey,
                                    const std::optional<QString>& sourceLanguageCode,
                                    LiveTranslationLanguage targetLanguage) const
{
    const QString text = transcript.trimmed();
    if (text.isEmpty()) {
        // A blank transcript reports the same error as a blank reply, and no request is spent on
        // it.
        return std::unexpected(TranscriptTranslationError::emptyTranslation());
    }
    // Checked per request because the constructor accepts any URL; a bad endpoint shows up here as
    // an invalid response.
    if (!endpoint_.isValid() || endpoint_.host().isEmpty() || endpoint_.hasQuery()) {
        return std::unexpected(TranscriptTranslationError::invalidResponse());
    }

    QJsonObject body;
    body.insert(QStringLiteral("q"), text);
    body.insert(QStringLiteral("target"), localeCode(targetLanguage));
    // Without a source the member is left out entirely rather than sent empty.
    if (const auto source = normalizedSourceLanguageCode(sourceLanguageCode)) {
        body.insert(QStringLiteral("source"), *source);
    }
    body.insert(QStringLiteral("format"), QStringLiteral("text"));

    platform::HTTPRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers = {{"Content-Type", "application/json"},
                       {"Accept", "application/json"},
                       {"X-goog-api-key", apiKey.toUtf8()}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = requestTimeout;
    request.totalTimeout = requestTimeout;
    return request;
}

TranscriptTranslationResult
GoogleTranscriptTranslator::translation(const platform::HTTPResult& reply)
{
    const auto fail = [](TranscriptTranslationError error) {
        return std::unexpected(TranscriptTranslationFailure(std::move(error)));
    };
    if (!reply) {
        // Only the fixed sentence of the failure leaves this client.
        return std::unexpected(
            TranscriptTranslationFailure(URLLoadingError::withFixedMessage(reply.error().code)));
    }
    // The status is judged before the body is read as a translation, since an error body has a
    // different shape and may carry the service's message.
    if (!CloudRequestSupport::isSuccessStatus(reply->statusCode)) {
        return fail(TranscriptTranslationError::translationFailed(
            providerErrorDetails(reply->statusCode, reply->body)));
    }

    const auto object = jsonObject(reply->body);
    // A missing level becomes a null or undefined value that fails the next type check, so one
    // test at the end covers them all. {"data":{}} is an invalid response, while
    // {"data":{"translations":[]}} passes and ends as an empty translation.
    const QJsonValue data = object ? object->value(QLatin1String("data")) : QJsonValue();
    const QJsonValue translations =
        data.isObject() ? data.toObject().value(QLatin1String("translations")) : QJsonValue();
    if (!translations.isArray()) {
        return fail(TranscriptTranslationError::invalidResponse());
    }
    const QJsonArray list = translations.toArray();
    const QJsonValue translatedText =
        list.isEmpty() ? QJsonValue()
                       : list.first().toObject().value(QLatin1String("translatedText"));
    // Judged after decoding: a reply that is only markup is no translation.
    const QString decoded = decodedHTMLText(translatedText.toString());
    if (decoded.isEmpty()) {
        return fail(TranscriptTranslationError::emptyTranslation());
    }
    return decoded;
}

TranscriptTranslationResult
GoogleTranscriptTranslator::translate(const QString& transcript, const QString& apiKey,
                                      const std::optional<QString>& sourceLanguageCode,
                                      LiveTranslationLanguage targetLanguage)
{
    auto made = request(transcript, apiKey, sourceLanguageCode, targetLanguage);
    if (!made) {
        return std::unexpected(made.error());
    }
    return translation(session_->sendAndWait(std::move(*made)));
}

void GoogleTranscriptTranslator::translateInBackground(
    const QString& transcript, const QString& apiKey,
    const std::optional<QString>& sourceLanguageCode, LiveTranslationLanguage targetLanguage,
    QObject* context, std::function<void(const TranscriptTranslationResult&)> completion)
{
    auto made = request(transcript, apiKey, sourceLanguageCode, targetLanguage);
    if (!made) {
        // The refusal is queued rather than reported directly, so the completion does not run
        // inside this call and callers see the same order as for a sent request.
        QMetaObject::invokeMethod(
            context,
            [completion = std::move(completion), failure = made.error()] {
                completion(std::unexpected(failure));
            },
            Qt::QueuedConnection);
        return;
    }
    // The reply reader is static and the callback captures just the completion, so handling the
    // reply touches no member of the translator.
    session_->send(std::move(*made), context,
                   [completion = std::move(completion)](const platform::HTTPResult& reply) {
                       completion(translation(reply));
                   });
}

} // namespace rezuror
