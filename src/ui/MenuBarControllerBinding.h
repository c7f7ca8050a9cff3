#pragma once

#include "account/AuthState.h"
#include "ui/LiveUpdateThrottle.h"
#include "ui/MenuBarMenuEntry.h"
#include "ui/MenuBarMenuState.h"

#include <QObject>

namespace rezuror {

class DictationMenuController;
class MenuBarMenu;

namespace platform {
class FrontmostApplicationWatch;
}

// The controller's published state as the tray menu reads it; fields the controller does not
// own (the update checker's, the meeting window's) are kept from `base`.
// The kind of a sign-in state, as the menu reads it.
MenuBarAuthState menuBarAuthState(const AuthState& state);

// Whether the meeting application in front is looked up (`lookUp`) or kept from `base`.
enum class FrontApplication { lookUp, keep };

// A look-up reads the application in front from `frontmostApplication` when there is one,
// else asks the desktop.
MenuBarMenuState menuBarMenuState(const DictationMenuController& controller, MenuBarMenuState base,
                                  FrontApplication frontApplication = FrontApplication::lookUp,
                                  platform::FrontmostApplicationWatch* frontmostApplication = nullptr);

// Keeps the tray menu equal to the controller's published state. A change of the input level
// or of a download's progress alone reaches the menu at most ten times a second; any other
// change at once. The menu's capture commands go to the controller, through the same checked
// start and stop the shortcut uses; meetings and translation are offered disabled, with the
// reason, while this build has neither. With a watch of the frontmost application, the
// meeting entry follows the desktop's changes of it and the desktop is asked only after one.
class MenuBarControllerBinding : public QObject {
    Q_OBJECT
public:
    MenuBarControllerBinding(DictationMenuController& controller, MenuBarMenu& menu,
                             QObject* parent = nullptr,
                             platform::FrontmostApplicationWatch* frontmostApplication = nullptr);

    // The update entry follows the update checker.
    void setCanCheckForUpdates(bool canCheck);
    // Whether the account section may replace the main one (fixed at construction).
    void refresh();

    // Runs a command that belongs to the controller; false for the others (windows, updates,
    // quit), which the program handles.
    bool perform(MenuBarCommand command);


private:
    void apply();
    MenuBarMenuState stateKeepingFrontApplication() const;

    DictationMenuController& controller_;
    MenuBarMenu& menu_;
    platform::FrontmostApplicationWatch* frontmostApplication_;
    MenuBarMenuState base_;
    // A change other than the live values is waiting to be applied: the front application
    // is looked up again with it.
    bool lookUpFrontApplication_ = true;
    LiveUpdateThrottle throttle_;
};

} // namespace rezuror
