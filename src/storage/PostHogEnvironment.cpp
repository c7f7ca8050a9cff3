/*
 * Looks up the analytics key and host in the build settings, with an environment fallback for the
 * key alone.
 */
#include "storage/PostHogEnvironment.h"

#include <QByteArray>

#ifndef REZUROR_BUILD_ANALYTICS_PROJECT_KEY
#define REZUROR_BUILD_ANALYTICS_PROJECT_KEY ""
#endif
#ifndef REZUROR_BUILD_ANALYTICS_HOST
#define REZUROR_BUILD_ANALYTICS_HOST ""
#endif

namespace rezuror::PostHogEnvironment {

QString apiKey()
{
    const QString built = QStringLiteral(REZUROR_BUILD_ANALYTICS_PROJECT_KEY).trimmed();
    // Tested after trimming, so a key made only of spaces falls through to the environment.
    if (!built.isEmpty()) {
        return built;
    }
    return QString::fromUtf8(qgetenv("POSTHOG_API_KEY")).trimmed();
}

QString host()
{
    return QStringLiteral(REZUROR_BUILD_ANALYTICS_HOST).trimmed();
}

bool isConfigured()
{
    return !apiKey().isEmpty() && !host().isEmpty();
}

} // namespace rezuror::PostHogEnvironment
