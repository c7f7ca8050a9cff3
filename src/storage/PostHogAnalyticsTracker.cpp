/*
 * Forwards tracking calls to a shared analytics client and builds the settings with which that
 * client is started.
 */
#include "storage/PostHogAnalyticsTracker.h"

namespace rezuror {

AnalyticsTracking::~AnalyticsTracking() = default;

// Only stores its arguments; the client is first touched in setup. It is held by reference and
// must outlive the tracker.
PostHogAnalyticsTracker::PostHogAnalyticsTracker(AnalyticsClient& client, QString apiKey,
                                                 QString host)
    : client_(client), apiKey_(std::move(apiKey)), host_(std::move(host))
{
}

// Depends on its arguments alone, so the settings can be examined without starting a client.
AnalyticsClientConfiguration
PostHogAnalyticsTracker::configuration(const QString& apiKey, const QString& host, bool optedIn)
{
    AnalyticsClientConfiguration configuration;
    configuration.apiKey = apiKey;
    configuration.host = host;
    configuration.captureScreenViews = false;
    configuration.captureApplicationLifecycleEvents = true;
    configuration.personProfiles = AnalyticsClientConfiguration::PersonProfiles::identifiedOnly;
    // Consent is inverted here: optedIn false gives optOut true.
    configuration.optOut = !optedIn;
    configuration.flushAt = 20;
    configuration.flushInterval = std::chrono::seconds(30);
    configuration.maxQueueSize = 1000;
    return configuration;
}

void PostHogAnalyticsTracker::setup(bool optedIn)
{
    client_.setup(configuration(apiKey_, host_, optedIn));
}

void PostHogAnalyticsTracker::optIn()
{
    // The tracker keeps no consent flag of its own, so the client holds the only state to change.
    client_.optIn();
}

void PostHogAnalyticsTracker::optOut()
{
    client_.optOut();
}

void PostHogAnalyticsTracker::capture(const QString& event,
                                      const std::optional<QVariantMap>& properties)
{
    // Consent is not tested here; the call is forwarded either way.
    client_.capture(event, properties);
}

void PostHogAnalyticsTracker::identify(const QString& userId,
                                       const std::optional<QVariantMap>& properties)
{
    client_.identify(userId, properties);
}

void PostHogAnalyticsTracker::reset()
{
    client_.reset();
}

} // namespace rezuror
