/*
 * Passes each request to open the main window to the opener.
 */
#include "ui/AppSettingsWindowOpenerBridge.h"

#include "ui/SystemAppSettingsOpener.h"

namespace rezuror {

void AppSettingsWindowOpenerBridge::openAppSettings()
{
    opener_.openAppSettings();
}

} // namespace rezuror
