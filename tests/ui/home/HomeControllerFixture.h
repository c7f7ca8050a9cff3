#pragma once

// The controller as the program builds it (the composition root's services over a settings
// document in a temporary home), for the views of the main window.
#include "dictation/AppSettingsWindowOpening.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/TemporaryHome.h"
#include "ui/CompositionRoot.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace rezuror::test {

class CountingWindowOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override { ++opened; }
    int opened = 0;
};

class HomeControllerFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    void TearDown() override
    {
        view.reset();
        controller.reset();
        services.reset();
    }

    // Builds the controller from what the settings document holds now.
    void makeController()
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
        controller =
            std::make_unique<DictationMenuController>(services->controllerDependencies(opener));
    }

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

    TemporaryHome home;
    platform::JsonFileUserDefaults defaults{
        QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json"))};
    platform::InMemoryGlobalHotKeys hotKeys;
    CountingWindowOpener opener;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<DictationMenuController> controller;
    std::unique_ptr<QWidget> view;
};

} // namespace rezuror::test
