/*
 * Picks the backend addresses and the key from built-in values or environment variables, and
 * returns an address only if it passes the service URL check. The environment and the kind of
 * build come in through Sources, so the same input gives the same result.
 */
#include "account/SupabaseEnvironment.h"

#include <QHostAddress>

namespace rezuror {

namespace {

// Environment values are used exactly as given.
QString resolvedText(const QString& builtIn, const QString& variable,
                     const SupabaseEnvironment::Sources& sources, bool developmentOnly)
{
    if (!builtIn.isEmpty())
        return builtIn;
    // Outside a development build the variable is ignored for the two addresses, which pass true
    // here; the key passes false and may come from its variable in any build.
    if (developmentOnly && !sources.isDevelopmentBuild)
        return {};
    return sources.environment.value(variable);
}

std::optional<QUrl> resolvedURL(const QString& text, bool isDevelopmentBuild)
{
    if (text.isEmpty())
        return std::nullopt;
    // StrictMode makes malformed text invalid instead of having QUrl repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !SupabaseEnvironment::isAllowedServiceURL(url, isDevelopmentBuild))
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QUrl> SupabaseEnvironment::url(const Sources& sources)
{
    return resolvedURL(resolvedText(sources.builtInURL, urlVariable, sources, true),
                       sources.isDevelopmentBuild);
}

QString SupabaseEnvironment::publishableKey(const Sources& sources)
{
    return resolvedText(sources.builtInPublishableKey, publishableKeyVariable, sources, false);
}

std::optional<QUrl> SupabaseEnvironment::apiBaseURL(const Sources& sources)
{
    return resolvedURL(resolvedText(sources.builtInAPIBaseURL, apiBaseURLVariable, sources, true),
                       sources.isDevelopmentBuild);
}

const QUrl& SupabaseEnvironment::redirectURL()
{
    static const QUrl url(QStringLiteral("rezuror://auth/callback"));
    return url;
}

bool SupabaseEnvironment::isAllowedServiceURL(const QUrl& url, bool isDevelopmentBuild)
{
    // Checked before the scheme, so even an https address is refused when it carries a user name
    // or password.
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http") || !isDevelopmentBuild)
        return false;
    // QHostAddress parses only literal IP addresses and looks up no names, so a loopback IP passes
    // while the name localhost gives a null address and is refused.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace rezuror
