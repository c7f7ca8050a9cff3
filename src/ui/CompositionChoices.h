#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

namespace rezuror {

// The realtime gateway's address derived from the API base URL: https → wss, http → ws
// (ws and wss kept), "/v2/dictation" after the trimmed base path. None without a host or
// with any other scheme.
std::optional<QUrl> dictationV2EndpointFromAPIBaseURL(const QString& apiBaseURL);

// The three choices between a real service and its disabled variant, made from the build's
// values (and, for the sign-in backend, the environment fallbacks).
struct CompositionChoices {
    enum class AuthSessionManagerKind { noOp, hostedBackend, developmentBypass };
    enum class ShadowSessionKind { noOp, dictationV2 };
    enum class AnalyticsTrackerKind { noOp, postHog };

    AuthSessionManagerKind authSessionManager = AuthSessionManagerKind::noOp;
    ShadowSessionKind shadowSession = ShadowSessionKind::noOp;
    std::optional<QUrl> shadowSessionEndpoint;
    AnalyticsTrackerKind analyticsTracker = AnalyticsTrackerKind::noOp;

    struct BuildValues {
        QString supabaseProjectURL;
        QString supabasePublishableKey;
        QString apiBaseURL;
        QString analyticsProjectKey;
        QString analyticsHost;
    };

    // The sign-in manager: the development account when `developmentBypass` (a development
    // build whose switch asks for it), else the hosted backend when its address and key
    // are there, else none.
    static CompositionChoices make(const BuildValues& values, bool developmentBypass = false);
};

} // namespace rezuror
