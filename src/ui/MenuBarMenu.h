#pragma once

#include "ui/MenuBarMenuEntry.h"
#include "ui/MenuBarMenuState.h"

#include <QObject>

#include <functional>

class QMenu;

namespace rezuror {

// Keeps a tray menu equal to the entries of the current state: every `setState` with a
// different value rebuilds it. Chosen entries go to the command handler.
class MenuBarMenu : public QObject {
    Q_OBJECT
public:
    using CommandHandler = std::function<void(MenuBarCommand)>;

    MenuBarMenu(QMenu& menu, CommandHandler handler, QObject* parent = nullptr);

    void setState(const MenuBarMenuState& state);
    const MenuBarMenuState& state() const { return state_; }

private:
    void rebuild();

    QMenu& menu_;
    CommandHandler handler_;
    MenuBarMenuState state_;
};

} // namespace rezuror
