#pragma once

#include "ui/MenuBarMenuEntry.h"
#include "ui/MenuBarMenuState.h"

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;

namespace rezuror {

class LiveRecordingFeedbackView;

// Keeps a tray menu equal to the entries of the current state. A state whose entries have
// the same rows as the shown ones (a new level, a download's progress, a changed line) is
// written into the existing rows, so an open menu keeps its items, and the one under the
// pointer stays there; only a change of rows rebuilds the menu. Chosen entries go to the
// command handler.
//
// Where Qt draws the menu (a tray that embeds the icon) the recording block is a drawn row
// with its clock and level bars. Where the desktop draws it (a tray the menu is handed to
// over the bus) only the texts of items reach it: the block is then its clock as one row
// and the level in percent as another.
class MenuBarMenu : public QObject {
    Q_OBJECT
public:
    using CommandHandler = std::function<void(MenuBarCommand)>;

    MenuBarMenu(QMenu& menu, CommandHandler handler, QObject* parent = nullptr);

    void setState(const MenuBarMenuState& state);
    const MenuBarMenuState& state() const { return state_; }
    // How often the rows were made anew (for tests and diagnostics).
    int rebuildCount() const { return rebuildCount_; }
    // Whether the desktop draws the menu from its items' texts rather than Qt from widgets.
    bool desktopDrawsTheMenu() const;

private:
    // The widgets of one shown row, to write a later state into.
    struct ShownRow {
        MenuBarMenuEntry entry;
        QAction* action = nullptr;
        QLabel* label = nullptr;
        QProgressBar* progress = nullptr;
        LiveRecordingFeedbackView* feedback = nullptr;
        QAction* detail = nullptr; // the level row of a menu the desktop draws
    };
    void rebuild(std::vector<MenuBarMenuEntry> entries);
    bool updateInPlace(const std::vector<MenuBarMenuEntry>& entries);

    QMenu& menu_;
    CommandHandler handler_;
    MenuBarMenuState state_;
    std::vector<ShownRow> rows_;
    int rebuildCount_ = 0;
};

} // namespace rezuror
