/*
 * Declares an interface for keeping the checklist progress, and its implementation on top of the
 * user defaults. Code that takes the interface does not depend on where the progress is kept.
 */
#pragma once

#include "onboarding/OnboardingChecklistProgress.h"

namespace rezuror {

namespace platform {
class UserDefaults;
}

class OnboardingChecklistProgressStoring {
public:
    // Virtual, so that a store can be deleted through a pointer to this interface.
    virtual ~OnboardingChecklistProgressStoring() = default;
    // Never fails: anything missing or unreadable is the all-false progress.
    virtual OnboardingChecklistProgress loadOnboardingChecklistProgress() const = 0;
    virtual void saveOnboardingChecklistProgress(const OnboardingChecklistProgress& progress) = 0;
};

class UserDefaultsOnboardingChecklistProgressStore final
    : public OnboardingChecklistProgressStoring {
public:
    // Progress saved under another key would not be found, and the checklist would start again
    // from all false.
    static constexpr const char* key = "dictation.onboarding.checklist.progress";

    explicit UserDefaultsOnboardingChecklistProgressStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }
    OnboardingChecklistProgress loadOnboardingChecklistProgress() const override;
    void saveOnboardingChecklistProgress(const OnboardingChecklistProgress& progress) override;

private:
    // Borrowed, so it must outlive the store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
