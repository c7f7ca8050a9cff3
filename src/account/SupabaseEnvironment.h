#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

namespace rezuror {

// Where the hosted backend is. Each value is the built-in setting of the build, or, when
// that is empty and only in a development build, the environment variable of the same
// meaning. An address is used only over https; a development build may also use plain
// http to a loopback address (a local stand-in of the service).
struct SupabaseEnvironment {
    struct Sources {
        QString builtInURL;
        QString builtInPublishableKey;
        QString builtInAPIBaseURL;
        QHash<QString, QString> environment;
        bool isDevelopmentBuild = false;
    };

    static inline const QString urlVariable = QStringLiteral("SUPABASE_URL");
    static inline const QString publishableKeyVariable = QStringLiteral("SUPABASE_PUBLISHABLE_KEY");
    static inline const QString apiBaseURLVariable = QStringLiteral("REZUROR_API_BASE_URL");

    // The backend project's address; none when unset, unparsable or not allowed.
    static std::optional<QUrl> url(const Sources& sources);
    // The backend's publishable client key (a public value, not a secret); empty when unset.
    static QString publishableKey(const Sources& sources);
    // The base address of the maker's HTTP API.
    static std::optional<QUrl> apiBaseURL(const Sources& sources);
    // "rezuror://auth/callback".
    static const QUrl& redirectURL();

    // https with a host; http only to a loopback address and only in a development build.
    static bool isAllowedServiceURL(const QUrl& url, bool isDevelopmentBuild);
};

} // namespace rezuror
