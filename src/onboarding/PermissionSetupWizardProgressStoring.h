/*
 * Separates loading and saving the wizard progress from where it is kept, with one implementation
 * on top of user defaults.
 */
#pragma once

#include "onboarding/PermissionSetupWizardProgress.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

class PermissionSetupWizardProgressStoring {
public:
    virtual ~PermissionSetupWizardProgressStoring() = default;
    // Never fails: anything missing or unreadable is the not-completed progress.
    virtual PermissionSetupWizardProgress loadPermissionSetupWizardProgress() const = 0;
    virtual void
    savePermissionSetupWizardProgress(const PermissionSetupWizardProgress& progress) = 0;
};

class UserDefaultsPermissionSetupWizardProgressStore final
    : public PermissionSetupWizardProgressStoring {
public:
    // Names the stored entry. Changing it would orphan saved progress, and the wizard would count
    // as not completed.
    static constexpr const char* key = "dictation.onboarding.permission.setup.progress";

    explicit UserDefaultsPermissionSetupWizardProgressStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }
    PermissionSetupWizardProgress loadPermissionSetupWizardProgress() const override;
    void savePermissionSetupWizardProgress(const PermissionSetupWizardProgress& progress) override;

private:
    // Held by reference and not owned, so the defaults object must outlive this store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
