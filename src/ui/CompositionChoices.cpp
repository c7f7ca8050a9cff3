/*
 * Decides from plain build values which variant of three services to use, without building one. A
 * choice stays at its no-op default unless its values are there.
 */
#include "ui/CompositionChoices.h"

#include "gateway/DictationV2Endpoint.h"

namespace rezuror {

std::optional<QUrl> dictationV2EndpointFromAPIBaseURL(const QString& apiBaseURL)
{
    return DictationV2Endpoint::fromAPIBaseURL(QUrl(apiBaseURL.trimmed(), QUrl::StrictMode));
}

CompositionChoices CompositionChoices::make(const BuildValues& values, bool developmentBypass)
{
    CompositionChoices choices;
    // Strict parsing makes a malformed address invalid instead of repairing it; a bare "example"
    // parses but has no host, so it is turned down too.
    const QUrl project(values.supabaseProjectURL.trimmed(), QUrl::StrictMode);
    if (developmentBypass) {
        choices.authSessionManager = AuthSessionManagerKind::developmentBypass;
    } else if (project.isValid() && !project.host().isEmpty() &&
               !values.supabasePublishableKey.isEmpty()) {
        choices.authSessionManager = AuthSessionManagerKind::hostedBackend;
    }
    if (!values.apiBaseURL.isEmpty()) {
        choices.shadowSessionEndpoint = dictationV2EndpointFromAPIBaseURL(values.apiBaseURL);
        // Kind and endpoint are set together, so dictationV2 never comes without an address.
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
