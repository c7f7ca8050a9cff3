#pragma once

// The controller the composition root builds, over a settings document in a temporary home,
// with what the window and its settings panes are handed beside it: an update checker
// without a feed and the standard defaults. Shared by the tests of the views over it; a
// test that writes the settings document first builds the controller itself.

#include "account/AuthSessionManaging.h"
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

#include <functional>
#include <memory>

namespace rezuror::test {

// What the fixture builds the services over besides its own parts.
struct ControllerComposition {
    PlatformServices platform = PlatformServices::system();
    // None: the stores resolve the Application Support folder themselves.
    std::optional<QString> applicationSupport = std::nullopt;
    // False: the controller as the program runs it.
    bool unitTestRun = true;
};

// Counts the controller's requests to open the settings window.
class CountingWindowOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override { ++opened; }
    int opened = 0;
};

class ComposedControllerFixture : public testing::Test {
protected:
    enum class AtSetUp { buildController, leaveController };
    explicit ComposedControllerFixture(AtSetUp atSetUp = AtSetUp::buildController)
        : atSetUp_(atSetUp)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        if (atSetUp_ == AtSetUp::buildController)
            makeController();
        updater = std::make_unique<platform::FeedSoftwareUpdateChecker>(
            platform::FeedSoftwareUpdateChecker::Configuration{}, network);
    }
    void TearDown() override
    {
        // The views read the controller: they go before it.
        releaseViews();
        updater.reset();
        controller.reset();
        services.reset();
    }
    // Deletes what the test built over the controller.
    virtual void releaseViews() {}

    // Builds the services and the controller afresh from what the settings document holds
    // now, with `accountService` as the build's account service (none by default).
    DictationMenuController& makeController(ControllerComposition composition = {})
    {
        releaseViews();
        controller.reset();
        services.reset();
        services = std::make_unique<DictationServices>(
            DictationServices::Inputs{defaults,
                                      hotKeys,
                                      std::move(composition.applicationSupport),
                                      {},
                                      std::move(composition.platform),
                                      {},
                                      std::nullopt,
                                      composition.unitTestRun});
        return remakeController();
    }
    // A new controller over the same services, as after a restart; the views over the one
    // before go first.
    DictationMenuController& remakeController()
    {
        releaseViews();
        controller.reset();
        auto dependencies = services->controllerDependencies(opener);
        if (accountService)
            dependencies.authSessionManager = accountService;
        controller = std::make_unique<DictationMenuController>(dependencies);
        return *controller;
    }

    SettingsPaneInputs paneInputs(std::function<void(SettingsSection)> onOpen = {})
    {
        return {*controller, *updater, *services->platform.pasteboard, defaults, std::move(onOpen)};
    }

    TemporaryHome home;
    // Mutable: a const lookup of a test may store through it.
    mutable platform::JsonFileUserDefaults defaults{
        QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json"))};
    platform::InMemoryGlobalHotKeys hotKeys;
    CountingWindowOpener opener;
    // Set before SetUp (or before `makeController`): a build that has an account service.
    AuthSessionManaging* accountService = nullptr;
    QNetworkAccessManager network;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<DictationMenuController> controller;
    std::unique_ptr<platform::FeedSoftwareUpdateChecker> updater;

private:
    const AtSetUp atSetUp_;
};

} // namespace rezuror::test
