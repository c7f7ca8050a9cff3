#pragma once

// The controller the composition root builds, in a temporary home, for the feature panes'
// widget tests: real settings document, real SQLite stores and model folder; keys go to an
// in-memory keychain (the keyring itself is proven by the end-to-end cases).
#include "platform/keyring/InMemoryKeyring.h"
#include "support/EventLoopWait.h"
#include "ui/ComposedControllerFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QThreadPool>

#include <memory>

namespace rezuror::test {

class FeaturePaneFixture : public ComposedControllerFixture {
protected:
    FeaturePaneFixture() : ComposedControllerFixture(AtSetUp::leaveController) {}
    void releaseViews() override { widget.reset(); }

    QString applicationSupport() const { return QDir(home.dataHome()).filePath("rezuror"); }

    void makeController()
    {
        PlatformServices platform = PlatformServices::system();
        platform.keychain = keychain;
        ComposedControllerFixture::makeController({platform, applicationSupport()});
        settle();
    }

    // The controller's start-up work on the pool and the main thread has run.
    static void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // The visible texts of the widget, in order.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget.get()) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    bool shows(const QString& text) const { return shownTexts().contains(text); }
    // The visible button whose accessible name (else its text) is `name`.
    QAbstractButton* control(const QString& name) const
    {
        for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
            const QString shownName =
                button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
            if (shownName == name && button->isVisibleTo(widget.get()))
                return button;
        }
        return nullptr;
    }

    std::shared_ptr<platform::InMemoryKeyring> keychain =
        std::make_shared<platform::InMemoryKeyring>();
    std::unique_ptr<QWidget> widget;
};

} // namespace rezuror::test
