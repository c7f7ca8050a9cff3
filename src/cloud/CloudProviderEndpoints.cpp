/*
 * Builds the set of provider base URLs, either the public hosts or one loopback address for all.
 * resolved makes that choice from the build kind and the environment, and falls back to the public
 * hosts whenever the override does not qualify.
 */
#include "cloud/CloudProviderEndpoints.h"

#include "platform/network/NetworkSession.h"

namespace rezuror {

namespace {

bool isLoopbackAddress(const QUrl& url)
{
    // No name lookup happens here: a host that is not a numeric address gives a null QHostAddress,
    // so "localhost" is compared by name.
    const QHostAddress address(url.host());
    const bool loopbackHost =
        (!address.isNull() && address.isLoopback()) ||
        url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    const QString scheme = url.scheme().toLower();
    return loopbackHost && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           url.userInfo().isEmpty();
}

QUrl streamingTwin(const QUrl& base)
{
    QUrl twin = base;
    twin.setScheme(base.scheme().toLower() == QLatin1String("http") ? QStringLiteral("ws")
                                                                    : QStringLiteral("wss"));
    return twin;
}

} // namespace

CloudProviderEndpoints CloudProviderEndpoints::publicHosts()
{
    return {QUrl(QStringLiteral("https://api.deepgram.com")),
            QUrl(QStringLiteral("wss://api.deepgram.com")),
            QUrl(QStringLiteral("https://api.openai.com")),
            QUrl(QStringLiteral("https://api.assemblyai.com")),
            QUrl(QStringLiteral("https://api.groq.com"))};
}

CloudProviderEndpoints CloudProviderEndpoints::allAt(const QUrl& base)
{
    QUrl root = base;
    root.setPath(QString());
    root.setQuery(QString());
    root.setFragment(QString());
    // The values are positional and must follow the field order of the struct, streaming second.
    return {root, streamingTwin(root), root, root, root};
}

CloudProviderEndpoints CloudProviderEndpoints::resolved(bool isDevelopmentBuild,
                                                        const QHash<QString, QString>& environment)
{
    if (!isDevelopmentBuild) {
        return publicHosts();
    }
    const QUrl base(environment.value(developmentBaseAddressVariable).trimmed(), QUrl::StrictMode);
    if (!base.isValid() || !isLoopbackAddress(base)) {
        return publicHosts();
    }
    return allAt(base);
}

QUrl CloudProviderEndpoints::endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    // The path must start with a slash, since a QUrl with a host and a relative path is invalid.
    url.setPath(path);
    return url;
}

} // namespace rezuror
