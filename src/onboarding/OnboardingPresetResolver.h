#pragma once

#include "onboarding/OnboardingPresetCommand.h"

namespace rezuror {

// Turns a preset and a settings snapshot into the preview the Home panel shows and the
// controller applies. Pure: it reads nothing but its arguments.
class OnboardingPresetResolver {
public:
    OnboardingPresetPreview preview(OnboardingPresetID presetID,
                                    const OnboardingPresetSettingsSnapshot& snapshot) const;

    // Equal for two snapshots exactly when every setting a preset writes and every fact its
    // gates read (permissions and detected agents aside) are equal. Free-text fields carry
    // their length, so no two different snapshots share a version.
    static QString snapshotVersion(const OnboardingPresetSettingsSnapshot& snapshot);
};

} // namespace rezuror
