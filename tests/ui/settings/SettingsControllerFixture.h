#pragma once

// The controller the composition root builds, over a settings document in a temporary home,
// with what the settings panes are handed beside it: the program's pasteboard, an update
// checker without a feed and the standard defaults. Shared by the settings tests.

#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationMenuController.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "support/TemporaryHome.h"
#include "ui/CompositionRoot.h"
#include "ui/settings/SettingsPaneSwitch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>

#include <memory>

namespace rezuror::test {

class NoSettingsWindowOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override {}
};

class SettingsControllerFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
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
        updater = std::make_unique<platform::FeedSoftwareUpdateChecker>(
            platform::FeedSoftwareUpdateChecker::Configuration{}, network);
    }
    void TearDown() override
    {
        // The panes read the controller: they go before it.
        releaseViews();
        updater.reset();
        controller.reset();
        services.reset();
    }
    // Deletes what the test built over the controller.
    virtual void releaseViews() {}

    SettingsPaneInputs paneInputs(std::function<void(SettingsSection)> onOpen = {})
    {
        return {*controller, *updater, *services->platform.pasteboard, defaults,
                std::move(onOpen)};
    }

    TemporaryHome home;
    platform::JsonFileUserDefaults defaults{
        QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json"))};
    platform::InMemoryGlobalHotKeys hotKeys;
    NoSettingsWindowOpener opener;
    QNetworkAccessManager network;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<DictationMenuController> controller;
    std::unique_ptr<platform::FeedSoftwareUpdateChecker> updater;
};

} // namespace rezuror::test
