#include "ui/MenuBarMenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace {

constexpr int levelBarCount = 12;

QColor styleColour(MenuBarMenuEntry::Style style, const QPalette& palette)
{
    switch (style) {
    case MenuBarMenuEntry::Style::red:
        return QColor(0xd7, 0x26, 0x1e);
    case MenuBarMenuEntry::Style::orange:
        return QColor(0xe0, 0x7b, 0x00);
    case MenuBarMenuEntry::Style::secondary:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case MenuBarMenuEntry::Style::plain:
        break;
    }
    return palette.color(QPalette::WindowText);
}

QWidget* progressWidget(const MenuBarMenuEntry& entry)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->addWidget(new QLabel(entry.title));
    auto* bar = new QProgressBar;
    if (entry.progressValue) {
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(*entry.progressValue * 1000.0));
        bar->setFormat(entry.progressValueLabel);
        bar->setTextVisible(true);
    } else {
        bar->setRange(0, 0); // indeterminate
        bar->setTextVisible(false);
    }
    layout->addWidget(bar);
    return widget;
}

// Twelve bars lit up to the input level, as the recording windows draw them.
QWidget* levelBarsWidget(double level)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(2);
    const int lit = static_cast<int>(std::round(std::clamp(level, 0.0, 1.0) * levelBarCount));
    for (int index = 0; index < levelBarCount; ++index) {
        auto* bar = new QLabel;
        bar->setFixedSize(4, 12);
        bar->setAutoFillBackground(true);
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Window,
                         index < lit ? QColor(0x2f, 0x7d, 0xf6) : QColor(0xd0, 0xd0, 0xd6));
        bar->setPalette(palette);
        layout->addWidget(bar);
    }
    layout->addStretch();
    return widget;
}

} // namespace

MenuBarMenu::MenuBarMenu(QMenu& menu, CommandHandler handler, QObject* parent)
    : QObject(parent), menu_(menu), handler_(std::move(handler))
{
    rebuild();
}

void MenuBarMenu::setState(const MenuBarMenuState& state)
{
    if (state == state_) {
        return;
    }
    state_ = state;
    rebuild();
}

void MenuBarMenu::rebuild()
{
    menu_.clear();
    QFont footnote = menu_.font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    for (const MenuBarMenuEntry& entry : menuBarMenuEntries(state_)) {
        switch (entry.kind) {
        case MenuBarMenuEntry::Kind::separator:
            menu_.addSeparator();
            break;
        case MenuBarMenuEntry::Kind::line: {
            auto* label = new QLabel(entry.title);
            label->setFont(footnote);
            label->setContentsMargins(12, 2, 12, 2);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, styleColour(entry.style, menu_.palette()));
            label->setPalette(palette);
            auto* widgetAction = new QWidgetAction(&menu_);
            widgetAction->setDefaultWidget(label);
            widgetAction->setText(entry.title);
            widgetAction->setEnabled(false);
            widgetAction->setData(static_cast<int>(entry.style));
            menu_.addAction(widgetAction);
            break;
        }
        case MenuBarMenuEntry::Kind::button: {
            QAction* action = menu_.addAction(entry.title);
            action->setEnabled(entry.enabled);
            const MenuBarCommand command = entry.command;
            connect(action, &QAction::triggered, this, [this, command] {
                if (handler_) {
                    handler_(command);
                }
            });
            break;
        }
        case MenuBarMenuEntry::Kind::progress: {
            auto* widgetAction = new QWidgetAction(&menu_);
            widgetAction->setDefaultWidget(progressWidget(entry));
            widgetAction->setText(entry.title);
            widgetAction->setEnabled(false);
            menu_.addAction(widgetAction);
            break;
        }
        case MenuBarMenuEntry::Kind::levelBars: {
            auto* widgetAction = new QWidgetAction(&menu_);
            widgetAction->setDefaultWidget(levelBarsWidget(state_.liveFeedback.level));
            widgetAction->setEnabled(false);
            menu_.addAction(widgetAction);
            break;
        }
        }
    }
}

} // namespace rezuror
