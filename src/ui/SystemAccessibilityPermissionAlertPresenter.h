#pragma once

#include "delivery/AccessibilityPermissionAlertPresenting.h"

namespace rezuror {

class MicrophonePermissionAlertPresenting;

// Shows the Accessibility alert through the desktop alert of the microphone permission, so
// that the program's permission alerts share one queue and never stack.
class SystemAccessibilityPermissionAlertPresenter final
    : public AccessibilityPermissionAlertPresenting {
public:
    explicit SystemAccessibilityPermissionAlertPresenter(MicrophonePermissionAlertPresenting& alerts);

    void present(const AccessibilityPermissionAlertConfiguration& configuration,
                 std::function<void()> openSettings) override;

private:
    MicrophonePermissionAlertPresenting& alerts_;
};

} // namespace rezuror
