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
    enum class AuthSessionManagerKind { noOp, hostedBackend };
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

    static CompositionChoices make(const BuildValues& values);
};

// The sign-in callback route: only exactly "rezuror://auth/callback" (its query carries the
// authorisation code) and only while a sign-in started by this process waits for it.
bool acceptsAuthCallbackURL(const QUrl& url, bool signInPending);

} // namespace rezuror
