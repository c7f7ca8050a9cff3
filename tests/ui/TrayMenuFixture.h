/*
 * Builds a controller over stores in a temporary home and ties it to a real QMenu, so tests can
 * trigger entries and watch the menu follow. A chosen entry goes from the menu through the binding
 * to the controller. Setup marks a model as downloaded and saves the toggle mode before the
 * controller is made.
 */
#pragma once

// The tray menu bound to the controller over its real stores, the recorder double playing
// the audio thread's level samples; dictations start from the menu itself.
#include "dictation/ControllerHarness.h"

#include "ui/MenuBarControllerBinding.h"
#include "ui/MenuBarMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

namespace rezuror::test {

class TrayMenuFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        controller = std::make_unique<DictationMenuController>(stores->dependencies(registrar));
        stores->controller = controller.get();
        // The menu and the binding need each other: the callback looks binding up only when a
        // command arrives, so none may be sent before the next statement has set it.
        menu = std::make_unique<MenuBarMenu>(
            qmenu, [this](MenuBarCommand command) { binding->perform(command); });
        binding = std::make_unique<MenuBarControllerBinding>(*controller, *menu);
    }

    // Matches the exact text and gives null when no entry has it, which tests use to check that an
    // entry is gone.
    QAction* action(const QString& title) const
    {
        for (QAction* candidate : qmenu.actions())
            if (candidate->text() == title)
                return candidate;
        return nullptr;
    }

    TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
    QMenu qmenu;
    std::unique_ptr<MenuBarControllerBinding> binding;
    std::unique_ptr<MenuBarMenu> menu;
};

} // namespace rezuror::test
