#pragma once

namespace rezuror {

// Opens the application's own settings window (where the model list lives).
class AppSettingsWindowOpening {
public:
    virtual ~AppSettingsWindowOpening() = default;
    virtual void openAppSettings() = 0;
};

} // namespace rezuror
