#pragma once

// The controller the composition root builds, over a settings document in a temporary home,
// for the panels to draw from; and the lookups a test needs to press the panels' controls
// as a user would, by their labels.
#include "dictation/DictationMenuController.h"
#include "support/EventLoopWait.h"
#include "ui/ComposedControllerFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>

#include <memory>

namespace rezuror::test {

class PanelTest : public ComposedControllerFixture {
protected:
    PanelTest() : ComposedControllerFixture(AtSetUp::leaveController) {}
    void releaseViews() override { panelWidget.reset(); }

    template <typename Panel, typename... Arguments> Panel& show(Arguments&&... arguments)
    {
        auto panel = std::make_unique<Panel>(std::forward<Arguments>(arguments)...);
        Panel& shown = *panel;
        panelWidget = std::move(panel);
        panelWidget->resize(1000, 900);
        panelWidget->show();
        return shown;
    }

    // New rows show, and rows that went are deleted, once the posted events ran.
    static void settle()
    {
        // Twice: a redraw that the first round ran posts the showing of its new rows.
        for (int round = 0; round < 2; ++round) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The showing button whose text or accessible name is `name`, else none.
    QAbstractButton* findButton(const QString& name) const
    {
        settle();
        for (QAbstractButton* button : panelWidget->findChildren<QAbstractButton*>())
            if ((button->text() == name || button->accessibleName() == name) &&
                button->isVisibleTo(panelWidget.get()))
                return button;
        return nullptr;
    }
    QAbstractButton* button(const QString& name) const
    {
        QAbstractButton* found = findButton(name);
        if (!found)
            ADD_FAILURE() << "no control " << name.toStdString();
        return found;
    }
    void press(const QString& name) const
    {
        if (QAbstractButton* found = button(name))
            found->click();
        settle();
    }
    // The texts of the showing labels, in creation order.
    QStringList shownTexts() const
    {
        settle();
        QStringList texts;
        for (const QLabel* label : panelWidget->findChildren<QLabel*>())
            if (label->isVisibleTo(panelWidget.get()))
                texts << label->text();
        return texts;
    }

    std::unique_ptr<QWidget> panelWidget;
};

} // namespace rezuror::test
