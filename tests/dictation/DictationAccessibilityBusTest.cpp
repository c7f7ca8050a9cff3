// The Accessibility trust on this desktop is the session's accessibility switch on the
// AT-SPI bus (with the display's input extension). Switched off while the program runs, the
// features that need it stop at the next refresh, while the user's choices stay stored.
// Needs the test services' accessibility bus.
#include "ControllerHarness.h"

#include "platform/accessibility/AtSpiAccessibility.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include "support/AccessibilitySwitch.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;
using test::setAccessibilitySwitch;

// Runs a real DictationMenuController against the accessibility switch of the running session and
// checks what it publishes as that switch goes off and on. The AT-SPI reader feeds the permission
// controller, the permission controller feeds the settings model, and makeController() puts both
// into the controller's dependencies. A test applies its choices while access is trusted, flips
// the switch, then refreshes or requests access and compares the effective settings with the
// intended ones. The switch belongs to the whole session, so it is shared state that outlives a
// test.
class DictationAccessibilityBusTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!atSpi.isEnabled(std::chrono::seconds(5)))
            GTEST_SKIP() << "no accessibility bus with accessibility on (start the test services)";
    }
    // Runs after a failed assertion or a skip too, so a test that stopped with the switch off does
    // not leave the session that way for the next one.
    void TearDown() override { setAccessibilitySwitch(true); }

    platform::AtSpiAccessibility atSpi;
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    // Members are built in declaration order: this needs stores and atSpi above it, and the model
    // below takes this object.
    SystemAccessibilityPermissionController permission{stores->resultKeystrokes, &atSpi};
    AccessibilityDependentSettingsModel model{stores->accessibilitySettingsStore, permission,
                                              stores->accessibilityAlerts, [] {
                                              }};

    // A controller over the real accessibility switch of the session.
    std::unique_ptr<DictationMenuController> makeController()
    {
        auto dependencies = stores->dependencies(registrar);
        // Both are replaced together, because the model was built on this same permission object;
        // the status and the settings then answer to one source.
        dependencies.accessibilityPermissionController = &permission;
        dependencies.accessibilityDependentSettingsModel = &model;
        return std::make_unique<DictationMenuController>(dependencies);
    }
};

TEST_F(DictationAccessibilityBusTest, SwitchingAccessibilityOffStopsTheFeaturesButKeepsTheChoices)
{
    auto controller = makeController();
    ASSERT_EQ(controller->accessibilityPermissionStatus(), AccessibilityPermissionStatus::trusted);
    controller->applyAccessibilityDependentSettings({true, true});
    ASSERT_EQ(controller->accessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, true}));

    ASSERT_TRUE(setAccessibilitySwitch(false));
    controller->refreshPermissionStatuses();
    EXPECT_EQ(controller->accessibilityPermissionStatus(),
              AccessibilityPermissionStatus::notTrusted);
    // The effective settings fall back to the default value, while the intended ones below still
    // hold {true, true}.
    EXPECT_EQ(controller->accessibilityDependentSettings(), (AccessibilityDependentSettings{}));
    EXPECT_EQ(controller->intendedAccessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, true}));
    // Read from the stored defaults themselves, so the choices are shown to survive outside the
    // controller's memory.
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("dictation.context.enabled")), true);
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("dictation.output.auto.paste.enabled")),
              true);

    ASSERT_TRUE(setAccessibilitySwitch(true));
    // Nothing applies the choices again here; the refresh alone has to bring them back.
    controller->refreshPermissionStatuses();
    EXPECT_EQ(controller->accessibilityPermissionStatus(), AccessibilityPermissionStatus::trusted);
    EXPECT_EQ(controller->accessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, true}));
}

TEST_F(DictationAccessibilityBusTest, RequestingAccessSwitchesTheSessionsAccessibilityOn)
{
    auto controller = makeController();
    controller->applyAccessibilityDependentSettings({true, true});

    ASSERT_TRUE(setAccessibilitySwitch(false));
    controller->refreshPermissionStatuses();
    ASSERT_EQ(controller->accessibilityPermissionStatus(),
              AccessibilityPermissionStatus::notTrusted);

    controller->requestAccessibilityPermission();
    EXPECT_TRUE(atSpi.isEnabled(std::chrono::seconds(5)));
    // No refresh comes between the request and this check, so the request itself must update the
    // status and restore the settings.
    EXPECT_EQ(controller->accessibilityPermissionStatus(), AccessibilityPermissionStatus::trusted);
    EXPECT_EQ(controller->accessibilityDependentSettings(),
              (AccessibilityDependentSettings{true, true}));
}

} // namespace
} // namespace rezuror
