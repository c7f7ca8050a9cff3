#pragma once

#include "platform/network/HTTPRequest.h"
#include "translation/TranscriptTranslating.h"

#include <QHash>
#include <QUrl>

#include <chrono>
#include <memory>

namespace rezuror {

namespace platform {
class NetworkSession;
}

// The Cloud Translation v2 client: one POST of {q, target, source?, format:"text"} to the
// translate endpoint per text, no retry. The key travels in the "X-goog-api-key" header,
// never in the address, and no error text carries the address, a header or the key: a
// transport failure comes back with its fixed sentence. Blocking: callers run it off the
// GUI thread; equal values may be used from several threads at once.
class GoogleTranscriptTranslator final : public TranscriptTranslating {
public:
    static inline const QString publicEndpoint =
        QStringLiteral("https://translation.googleapis.com/language/translate/v2");
    static inline const QString endpointPath = QStringLiteral("/language/translate/v2");
    // A development build may send translations to a loopback stand-in at this base address
    // ("http://127.0.0.1:<port>"); any other address is ignored.
    static inline const QString developmentBaseAddressVariable =
        QStringLiteral("REZUROR_TRANSLATION_BASE_URL");
    static constexpr std::chrono::seconds requestTimeout{120};

    // The public endpoint, or a loopback stand-in in a development build that names one.
    static QUrl resolvedEndpoint(bool isDevelopmentBuild,
                                 const QHash<QString, QString>& environment);

    GoogleTranscriptTranslator(std::shared_ptr<platform::NetworkSession> session, QUrl endpoint);

    TranscriptTranslationResult translate(const QString& transcript, const QString& apiKey,
                                          const std::optional<QString>& sourceLanguageCode,
                                          LiveTranslationLanguage targetLanguage) override;
    // On the session's network thread; a request still running when the session goes ends
    // as cancelled.
    void translateInBackground(
        const QString& transcript, const QString& apiKey,
        const std::optional<QString>& sourceLanguageCode, LiveTranslationLanguage targetLanguage,
        QObject* context,
        std::function<void(const TranscriptTranslationResult&)> completion) override;

    // Blank gives nothing (the service then detects the language), as does the code of the
    // automatic source language, which the service does not know; otherwise the trimmed code.
    static std::optional<QString> normalizedSourceLanguageCode(const std::optional<QString>& code);
    // The service's own message when its error body has one, else the body's text, else
    // "HTTP <status>.".
    static QString providerErrorDetails(int statusCode, const QByteArray& body);

    const QUrl& endpoint() const { return endpoint_; }

private:
    // The request for one text, or the failure that makes a request pointless.
    std::expected<platform::HTTPRequest, TranscriptTranslationFailure>
    request(const QString& transcript, const QString& apiKey,
            const std::optional<QString>& sourceLanguageCode,
            LiveTranslationLanguage targetLanguage) const;
    // The translation in the service's reply.
    static TranscriptTranslationResult translation(const platform::HTTPResult& reply);

    std::shared_ptr<platform::NetworkSession> session_;
    QUrl endpoint_;
};

} // namespace rezuror
