#pragma once

#include <QString>

namespace rezuror {

// The analytics project key and ingestion host of this build. Both are build settings,
// empty by default; no key is ever compiled in unless the person building sets one.
namespace PostHogEnvironment {

// The build's key, else the environment variable POSTHOG_API_KEY, else empty.
QString apiKey();
QString host();
// Analytics can run only with both; otherwise the composition root uses the no-op tracker.
bool isConfigured();

} // namespace PostHogEnvironment

} // namespace rezuror
