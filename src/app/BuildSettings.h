#pragma once

#include <QString>

namespace rezuror {

// Values fixed when the program is built (cmake/RezurorOptions.cmake). Nothing secret is
// compiled in by default: every key, token and address is empty unless the person building
// sets it, and an empty value selects the disabled variant of the feature that needs it.
namespace BuildSettings {

// The program's application identifier, which its desktop file is named by (the build
// setting REZUROR_BUNDLE_IDENTIFIER); development builds carry ".dev" at the end.
QString applicationIdentifier();
// A development build unlocks development-only behaviour (fallback keys, the sign-in
// bypass, developer diagnostics). It is never switched on by the environment.
bool isDevelopmentBuild();

QString apiBaseURL();
// The hosted backend project's address.
QString supabaseURL();
QString supabasePublishableKey();
QString analyticsProjectKey();
QString analyticsHost();
QString updateFeedURL();
QString updatePublicKey();
// Empty in every build that is not a development build, whatever was configured.
QString translationDevelopmentKey();

} // namespace BuildSettings

} // namespace rezuror
