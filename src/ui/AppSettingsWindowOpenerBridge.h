#pragma once

#include "dictation/AppSettingsWindowOpening.h"

namespace rezuror {

class AppSettingsOpening;

// The controller's way to open the main window, over the program's window opener.
class AppSettingsWindowOpenerBridge final : public AppSettingsWindowOpening {
public:
    explicit AppSettingsWindowOpenerBridge(AppSettingsOpening& opener) : opener_(opener) {}
    void openAppSettings() override;

private:
    AppSettingsOpening& opener_;
};

} // namespace rezuror
