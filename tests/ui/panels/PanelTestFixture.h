#pragma once

// The controller the composition root builds, over a settings document in a temporary home,
// for the panels to draw from; and the lookups a test needs to press the panels' controls
// as a user would, by their labels.
#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationMenuController.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "ui/CompositionRoot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>

#include <memory>

namespace rezuror::test {

class NoSettingsWindowOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override {}
};

class PanelTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    void TearDown() override
    {
        panelWidget.reset();
        controller.reset();
        services.reset();
    }

    // Builds the controller, which loads what the settings document holds at that moment.
    DictationMenuController& makeController()
    {
        services = std::make_unique<DictationServices>(
            DictationServices::Inputs{defaults,
                                      hotKeys,
                                      std::nullopt,
                                      {},
                                      PlatformServices::system(),
                                      {},
                                      std::nullopt,
                                      true});
        return remakeController();
    }
    // A new controller over the same services, as after a restart.
    DictationMenuController& remakeController()
    {
        panelWidget.reset();
        controller.reset();
        controller =
            std::make_unique<DictationMenuController>(services->controllerDependencies(opener));
        return *controller;
    }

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

    TemporaryHome home;
    mutable platform::JsonFileUserDefaults defaults{
        QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json"))};
    platform::InMemoryGlobalHotKeys hotKeys;
    NoSettingsWindowOpener opener;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<DictationMenuController> controller;
    std::unique_ptr<QWidget> panelWidget;
};

} // namespace rezuror::test
