#include "ui/CompositionChoices.h"

namespace rezuror {

std::optional<QUrl> dictationV2EndpointFromAPIBaseURL(const QString& apiBaseURL)
{
    QUrl url(apiBaseURL.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) {
        url.setScheme(QStringLiteral("wss"));
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) {
        url.setScheme(QStringLiteral("ws"));
    } else {
        return std::nullopt;
    }
    QString base = url.path();
    while (base.startsWith(QLatin1Char('/'))) {
        base.remove(0, 1);
    }
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    url.setPath(base.isEmpty() ? QStringLiteral("/v2/dictation")
                               : QLatin1Char('/') + base + QStringLiteral("/v2/dictation"));
    return url;
}

CompositionChoices CompositionChoices::make(const BuildValues& values, bool developmentBypass)
{
    CompositionChoices choices;
    const QUrl project(values.supabaseProjectURL.trimmed(), QUrl::StrictMode);
    if (developmentBypass) {
        choices.authSessionManager = AuthSessionManagerKind::developmentBypass;
    } else if (project.isValid() && !project.host().isEmpty() &&
               !values.supabasePublishableKey.isEmpty()) {
        choices.authSessionManager = AuthSessionManagerKind::hostedBackend;
    }
    if (!values.apiBaseURL.isEmpty()) {
        choices.shadowSessionEndpoint = dictationV2EndpointFromAPIBaseURL(values.apiBaseURL);
        if (choices.shadowSessionEndpoint) {
            choices.shadowSession = ShadowSessionKind::dictationV2;
        }
    }
    if (!values.analyticsProjectKey.isEmpty()) {
        choices.analyticsTracker = AnalyticsTrackerKind::postHog;
    }
    return choices;
}

} // namespace rezuror
