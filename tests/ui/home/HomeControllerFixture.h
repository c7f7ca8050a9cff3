#pragma once

// The controller as the program builds it (the composition root's services over a settings
// document in a temporary home), for the views of the main window.
#include "ui/ComposedControllerFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace rezuror::test {

class HomeControllerFixture : public ComposedControllerFixture {
protected:
    HomeControllerFixture() : ComposedControllerFixture(AtSetUp::leaveController) {}
    void releaseViews() override { view.reset(); }

    // The texts the view shows now, in order.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view.get()) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    QAbstractButton* button(const QString& title) const
    {
        for (QAbstractButton* candidate : view->findChildren<QAbstractButton*>())
            if (candidate->isVisibleTo(view.get()) &&
                (candidate->text() == title || candidate->accessibleName() == title))
                return candidate;
        return nullptr;
    }

    std::unique_ptr<QWidget> view;
};

} // namespace rezuror::test
