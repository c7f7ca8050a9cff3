/*
 * Shows a MenuBarMenuState as the rows of a QMenu and reports clicks to a command handler.
 * setState() derives a list of entries from the state and first tries to write them into the
 * existing rows; when the kinds, commands or number of rows differ, it rebuilds the menu instead.
 * `rows_` ties the two paths together: it holds, in menu order, the entry last shown and the
 * action and widgets that show it.
 */
#include "ui/MenuBarMenu.h"

#include "ui/recording/LiveRecordingFeedbackView.h"
#include "ui/recording/RecordingWindowTextRules.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QWidgetAction>

namespace rezuror {

namespace {

QColor styleColour(MenuBarMenuEntry::Style style, const QPalette& palette)
{
    switch (style) {
    case MenuBarMenuEntry::Style::red:
        return QColor(0xd7, 0x26, 0x1e);
    case MenuBarMenuEntry::Style::orange:
        return QColor(0xe0, 0x7b, 0x00);
    case MenuBarMenuEntry::Style::secondary:
        // The palette's disabled text colour serves as the dimmed one, so it follows the desktop's
        // theme, unlike the fixed red and orange.
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case MenuBarMenuEntry::Style::plain:
        break;
    }
    return palette.color(QPalette::WindowText);
}

void setProgress(QProgressBar* bar, const MenuBarMenuEntry& entry)
{
    if (entry.progressValue) {
        bar->setRange(0, 1000);
        // The bar counts in thousandths for finer steps than whole percent: 0.125 becomes 125 of
        // 1000. The text comes from the entry's label, not from the bar's own percentage.
        bar->setValue(static_cast<int>(*entry.progressValue * 1000.0));
        bar->setFormat(entry.progressValueLabel);
        bar->setTextVisible(true);
    } else {
        bar->setRange(0, 0); // indeterminate
        bar->setTextVisible(false);
    }
}

// Rows with the same kind and command at the same place can take each other's content.
bool sameRows(const std::vector<MenuBarMenuEntry>& entries, const auto& shown)
{
    // Checked first, as the loop uses one index for both lists.
    if (entries.size() != shown.size())
        return false;
    for (std::size_t index = 0; index < entries.size(); ++index)
        if (entries[index].kind != shown[index].entry.kind ||
            entries[index].command != shown[index].entry.command)
            return false;
    return true;
}

} // namespace

MenuBarMenu::MenuBarMenu(QMenu& menu, CommandHandler handler, QObject* parent)
    : QObject(parent), menu_(menu), handler_(std::move(handler))
{
    // Fills the menu from the default state, so it has rows before the first setState().
    rebuild(menuBarMenuEntries(state_));
}

void MenuBarMenu::setState(const MenuBarMenuState& state)
{
    // An unchanged state leaves the rows alone, which matters while the menu is open.
    if (state == state_) {
        return;
    }
    // Must be stored before the rows are touched: both paths below read the live feedback from
    // `state_`, not from the entries.
    state_ = state;
    std::vector<MenuBarMenuEntry> entries = menuBarMenuEntries(state_);
    if (!updateInPlace(entries)) {
        rebuild(std::move(entries));
    }
}

// Returns false before changing any row, so the caller can still rebuild from the same entries.
bool MenuBarMenu::updateInPlace(const std::vector<MenuBarMenuEntry>& entries)
{
    if (!sameRows(entries, rows_)) {
        return false;
    }
    for (std::size_t index = 0; index < entries.size(); ++index) {
        ShownRow& row = rows_[index];
        const MenuBarMenuEntry& entry = entries[index];
        // The level bars follow every level, also one that reads as the same percentage.
        if (row.entry == entry && entry.kind != MenuBarMenuEntry::Kind::liveFeedback) {
            continue;
        }
        switch (entry.kind) {
        case MenuBarMenuEntry::Kind::separator:
            break;
        case MenuBarMenuEntry::Kind::line:
            row.label->setText(entry.title);
            // The colour is worked out again only when the style changes; the action's data
            // records the style, as in rebuild().
            if (entry.style != row.entry.style) {
                QPalette palette = row.label->palette();
                palette.setColor(QPalette::WindowText, styleColour(entry.style, menu_.palette()));
                row.label->setPalette(palette);
                row.action->setData(static_cast<int>(entry.style));
            }
            // The text is written to the action as well as to the label because a menu drawn by
            // the desktop shows action texts, not widgets.
            row.action->setText(entry.title);
            break;
        case MenuBarMenuEntry::Kind::button:
            row.action->setText(entry.title);
            row.action->setEnabled(entry.enabled);
            break;
        case MenuBarMenuEntry::Kind::progress:
            row.label->setText(entry.title);
            row.action->setText(entry.title);
            setProgress(row.progress, entry);
            break;
        case MenuBarMenuEntry::Kind::liveFeedback:
            row.feedback->setFeedback(state_.liveFeedback);
            row.action->setText(entry.title);
            // This extra row exists only if the desktop drew the menu at the last rebuild.
            if (row.detail)
                row.detail->setText(entry.detail);
            break;
        }
        // Remembered as shown, so that the next update can skip this row if its entry is the same.
        row.entry = entry;
    }
    return true;
}

bool MenuBarMenu::desktopDrawsTheMenu() const
{
    // Qt hands a tray icon's menu to the desktop by giving it a platform menu.
    return menu_.platformMenu() != nullptr;
}

void MenuBarMenu::rebuild(std::vector<MenuBarMenuEntry> entries)
{
    ++rebuildCount_;
    // A rebuild runs inside a row's own triggered() and while the menu may be open under a
    // screen reader: the old rows leave the menu now (a row widget is hidden as its action
    // goes) and are deleted once the event loop is back.
    for (QAction* action : menu_.actions()) {
        menu_.removeAction(action);
        // Only actions the menu owns are deleted; one that belongs to another object is merely
        // taken out. A widget action takes its widget with it.
        if (action->parent() == &menu_)
            action->deleteLater();
    }
    // The old rows point to actions and widgets now due for deletion, so they must not be used
    // again.
    rows_.clear();
    QFont footnote = menu_.font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    for (const MenuBarMenuEntry& entry : entries) {
        ShownRow row;
        row.entry = entry;
        switch (entry.kind) {
        case MenuBarMenuEntry::Kind::separator:
            row.action = menu_.addSeparator();
            break;
        case MenuBarMenuEntry::Kind::line: {
            auto* label = new QLabel(entry.title);
            label->setFont(footnote);
            label->setContentsMargins(12, 2, 12, 2);
            QPalette palette = label->palette();
            // Set without naming a colour group, so it holds for all of them. The action is
            // disabled below and its label with it, and the disabled group would otherwise show
            // the theme's grey.
            palette.setColor(QPalette::WindowText, styleColour(entry.style, menu_.palette()));
            label->setPalette(palette);
            auto* widgetAction = new QWidgetAction(&menu_);
            // The label has no parent; the action takes ownership of it here, and the menu owns
            // the action.
            widgetAction->setDefaultWidget(label);
            widgetAction->setText(entry.title);
            widgetAction->setEnabled(false);
            widgetAction->setData(static_cast<int>(entry.style));
            menu_.addAction(widgetAction);
            row.action = widgetAction;
            row.label = label;
            break;
        }
        case MenuBarMenuEntry::Kind::button: {
            QAction* action = menu_.addAction(entry.title);
            action->setEnabled(entry.enabled);
            // Copied for the handler, since `entry` is gone once the rebuild ends. An update in
            // place never changes a row's command, so this connection stays right for as long as
            // the row lives.
            const MenuBarCommand command = entry.command;
            connect(action, &QAction::triggered, this, [this, command] {
                // Without a handler a click does nothing.
                if (handler_) {
                    handler_(command);
                }
            });
            row.action = action;
            break;
        }
        case MenuBarMenuEntry::Kind::progress: {
            auto* widget = new QWidget;
            auto* layout = new QVBoxLayout(widget);
            layout->setContentsMargins(12, 4, 12, 4);
            row.label = new QLabel(entry.title);
            layout->addWidget(row.label);
            row.progress = new QProgressBar;
            setProgress(row.progress, entry);
            layout->addWidget(row.progress);
            auto* widgetAction = new QWidgetAction(&menu_);
            widgetAction->setDefaultWidget(widget);
            widgetAction->setText(entry.title);
            widgetAction->setEnabled(false);
            menu_.addAction(widgetAction);
            row.action = widgetAction;
            break;
        }
        case MenuBarMenuEntry::Kind::liveFeedback: {
            row.feedback = new LiveRecordingFeedbackView(
                state_.liveFeedback, LiveRecordingFeedbackPresentation::menuBarCount);
            auto* widgetAction = new QWidgetAction(&menu_);
            widgetAction->setDefaultWidget(row.feedback);
            widgetAction->setText(entry.title);
            widgetAction->setEnabled(false);
            menu_.addAction(widgetAction);
            row.action = widgetAction;
            // A menu drawn by the desktop cannot show the feedback widget, so the detail gets a
            // disabled text row of its own. It has no entry in the list and is kept with the
            // feedback row, so that the indexes of rows and entries still match.
            if (desktopDrawsTheMenu()) {
                row.detail = menu_.addAction(entry.detail);
                row.detail->setEnabled(false);
            }
            break;
        }
        }
        // One row is added for each entry, in the same order; sameRows() and updateInPlace() pair
        // them by index.
        rows_.push_back(std::move(row));
    }
}

} // namespace rezuror
