#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace rezuror {

// Product analytics as the controller sees them: named snake_case events with outcomes and
// timings, never transcript text. Property values are strings, numbers or booleans.
class AnalyticsTracking {
public:
    virtual ~AnalyticsTracking();

    virtual void optIn() = 0;
    virtual void optOut() = 0;
    virtual void capture(const QString& event, const std::optional<QVariantMap>& properties) = 0;
    virtual void identify(const QString& userId, const std::optional<QVariantMap>& properties) = 0;
    // Forgets the identified user (after sign-out).
    virtual void reset() = 0;

    void capture(const QString& event) { capture(event, std::nullopt); }
    void identify(const QString& userId) { identify(userId, std::nullopt); }
};

// The tracker of a build without an analytics project key: does nothing.
class NoOpAnalyticsTracker final : public AnalyticsTracking {
public:
    using AnalyticsTracking::capture;
    using AnalyticsTracking::identify;

    void optIn() override {}
    void optOut() override {}
    void capture(const QString&, const std::optional<QVariantMap>&) override {}
    void identify(const QString&, const std::optional<QVariantMap>&) override {}
    void reset() override {}
};

} // namespace rezuror
