#pragma once

#include "platform/defaults/UserDefaults.h"
#include "storage/AnalyticsTracking.h"

namespace rezuror {

class AnalyticsConsentSettingsStoring {
public:
    virtual ~AnalyticsConsentSettingsStoring();
    // False when absent or not a boolean (a string "true" counts as off).
    virtual bool loadAnalyticsEnabled() const = 0;
    virtual void saveAnalyticsEnabled(bool enabled) = 0;
};

// Consent under "analytics.consent.enabled".
class UserDefaultsAnalyticsConsentSettingsStore final : public AnalyticsConsentSettingsStoring {
public:
    static inline const QString consentKey = QStringLiteral("analytics.consent.enabled");

    explicit UserDefaultsAnalyticsConsentSettingsStore(platform::UserDefaults& userDefaults);
    bool loadAnalyticsEnabled() const override;
    void saveAnalyticsEnabled(bool enabled) override;

private:
    platform::UserDefaults& userDefaults_;
};

// A consent change in the order it needs: the opt-out event leaves before sending stops,
// and the opt-in event only once sending has started. `published` is the value shown to the
// user; nothing happens when the new value equals it. Returns whether it changed.
bool changeAnalyticsConsent(bool enabled, bool& published, AnalyticsTracking& tracker,
                            AnalyticsConsentSettingsStoring& store);

} // namespace rezuror
