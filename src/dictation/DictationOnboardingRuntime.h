#pragma once

#include "onboarding/OnboardingPresetCommand.h"
#include "onboarding/ReadyCheckItems.h"
#include "onboarding/SetupCenterPresentation.h"

#include <optional>
#include <vector>

namespace rezuror {

class DictationMenuController;
enum class SystemSettingsPage;

// The controller's inputs to the ready checks and the setup centre, gathered afresh from its
// published state at every call, and the one switch over an onboarding preset's commands that
// carries each out through the controller's ordinary setters. The controller owns it and alone
// calls it, on the GUI thread.
class DictationOnboardingRuntime {
public:
    explicit DictationOnboardingRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    ReadyCheckState readyCheckState() const;
    SetupCenterPresentationInput setupCenterPresentationInput() const;
    // True for no page (a fix the program carries out) or a page this desktop has.
    bool canOpenSettingsPageOf(std::optional<SystemSettingsPage> page) const;
    OnboardingPresetCommandOutcome
    applyOnboardingPresetCommand(const OnboardingPresetApplicationCommand& command);

private:
    // The routes that send audio to a cloud provider: dictation, meeting, then notes.
    std::vector<SetupCenterCloudRoute> setupCenterCloudRoutes() const;

    DictationMenuController& controller_;
};

} // namespace rezuror
