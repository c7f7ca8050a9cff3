/*
 * Keeps the wizard progress in user defaults as one encoded document, read and written under the
 * same key.
 */
#include "onboarding/PermissionSetupWizardProgressStoring.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

PermissionSetupWizardProgress
UserDefaultsPermissionSetupWizardProgressStore::loadPermissionSetupWizardProgress() const
{
    const auto document = userDefaults_.dataValue(QLatin1String(key));
    if (!document)
        return {};
    // Data that does not decode counts as not completed, just like an absent entry.
    return PermissionSetupWizardProgress::decode(*document).value_or(
        PermissionSetupWizardProgress{});
}

void UserDefaultsPermissionSetupWizardProgressStore::savePermissionSetupWizardProgress(
    const PermissionSetupWizardProgress& progress)
{
    userDefaults_.setData(QLatin1String(key), progress.encoded());
}

} // namespace rezuror
