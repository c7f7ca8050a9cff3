#pragma once

#include "ui/MenuBarMenuEntry.h"
#include "ui/MenuBarMenuState.h"

#include <QObject>

namespace rezuror {

class DictationMenuController;
class MenuBarMenu;

// The controller's published state as the tray menu reads it; fields the controller does not
// own (the update checker's, the meeting window's) are kept from `base`.
MenuBarMenuState menuBarMenuState(const DictationMenuController& controller,
                                  MenuBarMenuState base);

// Keeps the tray menu equal to the controller's published state: every change the controller
// announces rebuilds the menu's state. The menu's capture commands go to the controller.
class MenuBarControllerBinding : public QObject {
    Q_OBJECT
public:
    MenuBarControllerBinding(DictationMenuController& controller, MenuBarMenu& menu,
                             QObject* parent = nullptr);

    // The update entry follows the update checker.
    void setCanCheckForUpdates(bool canCheck);
    // Whether the account section may replace the main one (fixed at construction).
    void setRequiresAuthGate(bool requiresAuthGate);
    void refresh();

    // Runs a command that belongs to the controller; false for the others (windows, updates,
    // quit), which the program handles.
    bool perform(MenuBarCommand command);

private:
    DictationMenuController& controller_;
    MenuBarMenu& menu_;
    MenuBarMenuState base_;
};

} // namespace rezuror
