#pragma once

#include "storage/AnalyticsClient.h"
#include "storage/AnalyticsTracking.h"

namespace rezuror {

// The tracker of a build with an analytics project key. Every tracker forwards to the one
// client the composition root made, so they all share its state.
class PostHogAnalyticsTracker final : public AnalyticsTracking {
public:
    using AnalyticsTracking::capture;
    using AnalyticsTracking::identify;

    PostHogAnalyticsTracker(AnalyticsClient& client, QString apiKey, QString host);

    // Called once at start with the stored consent: without consent the client starts
    // opted out and nothing leaves until the user opts in.
    void setup(bool optedIn);

    void optIn() override;
    void optOut() override;
    void capture(const QString& event, const std::optional<QVariantMap>& properties) override;
    void identify(const QString& userId, const std::optional<QVariantMap>& properties) override;
    void reset() override;

    // The client settings `setup` uses.
    static AnalyticsClientConfiguration configuration(const QString& apiKey, const QString& host,
                                                      bool optedIn);

private:
    AnalyticsClient& client_;
    QString apiKey_;
    QString host_;
};

} // namespace rezuror
