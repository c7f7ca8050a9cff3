/*
 * Hands the build's compile definitions to the program as strings and one flag, with no state and
 * nothing read at run time. Each string definition must expand to a quoted literal, because
 * QStringLiteral builds its data while compiling.
 */
#include "app/BuildSettings.h"

// The values arrive as compile definitions of this file only (see CMakeLists.txt), so that
// changing one rebuilds one file.
#ifndef REZUROR_BUILD_BUNDLE_IDENTIFIER
#error "REZUROR_BUILD_BUNDLE_IDENTIFIER must be defined by the build"
#endif

namespace rezuror::BuildSettings {

QString applicationIdentifier()
{
    return QStringLiteral(REZUROR_BUILD_BUNDLE_IDENTIFIER);
}

bool isDevelopmentBuild()
{
    return REZUROR_BUILD_DEVELOPMENT != 0;
}

QString apiBaseURL()
{
    return QStringLiteral(REZUROR_BUILD_API_BASE_URL);
}

QString supabaseURL()
{
    return QStringLiteral(REZUROR_BUILD_SUPABASE_URL);
}

QString supabasePublishableKey()
{
    return QStringLiteral(REZUROR_BUILD_SUPABASE_PUBLISHABLE_KEY);
}

QString analyticsProjectKey()
{
    return QStringLiteral(REZUROR_BUILD_ANALYTICS_PROJECT_KEY);
}

QString analyticsHost()
{
    return QStringLiteral(REZUROR_BUILD_ANALYTICS_HOST);
}

QString updateFeedURL()
{
    return QStringLiteral(REZUROR_BUILD_UPDATE_FEED_URL);
}

QString updatePublicKey()
{
    return QStringLiteral(REZUROR_BUILD_UPDATE_PUBLIC_KEY);
}

QString translationDevelopmentKey()
{
    // An ordinary branch, not a preprocessor one, so the definition used below must exist in
    // release builds too, although they take the empty return.
    if (!isDevelopmentBuild()) {
        return {};
    }
    return QStringLiteral(REZUROR_BUILD_TRANSLATION_DEVELOPMENT_KEY);
}

} // namespace rezuror::BuildSettings
