/*
 * Keeps the checklist progress in the user defaults as one JSON document, and turns every load
 * into a usable value.
 */
#include "onboarding/OnboardingChecklistProgressStoring.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

OnboardingChecklistProgress
UserDefaultsOnboardingChecklistProgressStore::loadOnboardingChecklistProgress() const
{
    const auto document = userDefaults_.dataValue(QLatin1String(key));
    if (!document)
        return {};
    // A document that does not decode gives the same all-false progress as no document, so the
    // caller cannot tell the two apart.
    return OnboardingChecklistProgress::decode(*document).value_or(OnboardingChecklistProgress{});
}

void UserDefaultsOnboardingChecklistProgressStore::saveOnboardingChecklistProgress(
    const OnboardingChecklistProgress& progress)
{
    userDefaults_.setData(QLatin1String(key), progress.encoded());
}

} // namespace rezuror
