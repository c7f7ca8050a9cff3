#pragma once

#include "delivery/AccessibilityPermissionAlertPresenting.h"

#include <functional>
#include <vector>

namespace rezuror::test {

// Stands in for the alert window: records what would be shown and can press its first
// button.
class RecordingAlertPresenter : public AccessibilityPermissionAlertPresenting {
public:
    void present(const AccessibilityPermissionAlertConfiguration& configuration,
                 std::function<void()> openSettings) override
    {
        presented.push_back(configuration);
        lastOpenSettings_ = std::move(openSettings);
    }
    void openSettingsOfLast()
    {
        if (lastOpenSettings_) {
            lastOpenSettings_();
        }
    }

    std::vector<AccessibilityPermissionAlertConfiguration> presented;

private:
    std::function<void()> lastOpenSettings_;
};

} // namespace rezuror::test
