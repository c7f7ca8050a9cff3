/*
 * Keeps the analytics consent in the user defaults, off unless stored as true, and carries a
 * change of it through to the tracker, the shown value and the store.
 */
#include "storage/AnalyticsConsentSettingsStoring.h"

namespace rezuror {

AnalyticsConsentSettingsStoring::~AnalyticsConsentSettingsStoring() = default;

UserDefaultsAnalyticsConsentSettingsStore::UserDefaultsAnalyticsConsentSettingsStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

bool UserDefaultsAnalyticsConsentSettingsStore::loadAnalyticsEnabled() const
{
    return userDefaults_.boolValue(consentKey).value_or(false);
}

void UserDefaultsAnalyticsConsentSettingsStore::saveAnalyticsEnabled(bool enabled)
{
    userDefaults_.setBool(consentKey, enabled);
}

bool changeAnalyticsConsent(bool enabled, bool& published, AnalyticsTracking& tracker,
                            AnalyticsConsentSettingsStoring& store)
{
    if (enabled == published) {
        return false;
    }
    if (enabled) {
        tracker.optIn();
        tracker.capture(QStringLiteral("analytics_opted_in"));
    } else {
        tracker.capture(QStringLiteral("analytics_opted_out"));
        tracker.optOut();
    }
    // Updated before the store is written, and saveAnalyticsEnabled reports no result, so the
    // returned true means that the value differed, not that it was saved.
    published = enabled;
    store.saveAnalyticsEnabled(enabled);
    return true;
}

} // namespace rezuror
