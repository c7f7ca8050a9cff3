#pragma once

#include "app/TaskbarPresentationPolicy.h"

class QIcon;

namespace rezuror {

// The application object as the launch handler and the taskbar setting see it.
class ApplicationActivating {
public:
    virtual ~ApplicationActivating();
    // Whether the program's windows get taskbar entries (`visible`) or it lives in the tray
    // only (`hidden`). Answers whether the desktop accepted the change.
    virtual bool setActivationPolicy(TaskbarPresentationPolicy policy) = 0;
    // Brings the program's window to the front, whichever application is active.
    virtual void activateIgnoringOtherApps() = 0;
    virtual void setApplicationIconImage(const QIcon& icon) = 0;
};

} // namespace rezuror
