#include "translation/GoogleTranscriptTranslator.h"

#include "cloud/CloudRequestSupport.h"
#include "platform/network/NetworkSession.h"
#include "translation/HTMLTextDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {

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
    QUrl base(environment.value(developmentBaseAddressVariable).trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || !platform::NetworkSession::isLoopbackHost(base.host()) ||
        !base.userInfo().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return publicURL;
    }
    base.setPath(endpointPath);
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
    return CloudRequestSupport::bodyTextOrStatus(statusCode, body);
}

std::expected<QString, TranscriptTranslationFailure>
GoogleTranscriptTranslator::translate(const QString& transcript, const QString& apiKey,
                                      const std::optional<QString>& sourceLanguageCode,
                                      LiveTranslationLanguage targetLanguage)
{
    const auto fail = [](TranscriptTranslationError error) {
        return std::unexpected(TranscriptTranslationFailure(std::move(error)));
    };
    const QString text = transcript.trimmed();
    if (text.isEmpty()) {
        return fail(TranscriptTranslationError::emptyTranslation());
    }
    if (!endpoint_.isValid() || endpoint_.host().isEmpty() || endpoint_.hasQuery()) {
        return fail(TranscriptTranslationError::invalidResponse());
    }

    QJsonObject body;
    body.insert(QStringLiteral("q"), text);
    body.insert(QStringLiteral("target"), localeCode(targetLanguage));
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
    const platform::HTTPResult reply = session_->sendAndWait(std::move(request));
    if (!reply) {
        // Only the fixed sentence of the failure leaves this client.
        return std::unexpected(
            TranscriptTranslationFailure(URLLoadingError::withFixedMessage(reply.error().code)));
    }
    if (!CloudRequestSupport::isSuccessStatus(reply->statusCode)) {
        return fail(TranscriptTranslationError::translationFailed(
            providerErrorDetails(reply->statusCode, reply->body)));
    }

    const auto object = jsonObject(reply->body);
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

} // namespace rezuror
