#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

namespace rezuror {

// Where each provider's API is reached: scheme, host and port, without a path (the
// transcribers and testers add their own paths).
struct CloudProviderEndpoints {
    QUrl deepgram;          // https
    QUrl deepgramStreaming; // wss, the same host
    QUrl openAI;
    QUrl assemblyAI;
    QUrl groq;

    // A development build may send every provider's requests to one local stand-in on this
    // loopback address ("http://127.0.0.1:<port>"). Any other address is ignored.
    static inline const QString developmentBaseAddressVariable =
        QStringLiteral("REZUROR_CLOUD_PROVIDER_BASE_URL");

    // The providers' public API hosts.
    static CloudProviderEndpoints publicHosts();
    // Every provider at one base address; the streaming endpoint is its ws/wss twin.
    static CloudProviderEndpoints allAt(const QUrl& base);
    // The public hosts, or a loopback stand-in in a development build that names one.
    static CloudProviderEndpoints resolved(bool isDevelopmentBuild,
                                           const QHash<QString, QString>& environment);

    // `base` with `path` as its path.
    static QUrl endpoint(const QUrl& base, const QString& path);
};

} // namespace rezuror
