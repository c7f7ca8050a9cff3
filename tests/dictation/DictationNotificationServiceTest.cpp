// Notification permission through the controller with the program's own prompt presenter
// on the session bus: with no notification service the status becomes `unavailable` after
// one read and nothing keeps polling; with one it is `authorized`.
#include "ControllerHarness.h"

#include "meetings/SystemMeetingLaunchPromptPresenter.h"
#include "platform/notifications/InMemoryNotificationCenter.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/LocalNotificationServer.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;
using test::waitUntil;

// The fixture gives the controller the real SystemMeetingLaunchPromptPresenter on the session bus,
// while the hotkeys and the notification centre stay in memory. Both tests share this wiring; the
// answer differs by whether a notification service is registered when the status is read.
class DictationNotificationServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The bus requirement comes before the name check because that check asks the same bus.
        REZUROR_REQUIRE_SESSION_BUS();
        if (!test::LocalNotificationServer::isNameFreeOnSessionBus())
            GTEST_SKIP() << "a notification service is running or would be started";
    }

    std::unique_ptr<DictationMenuController> makeController()
    {
        auto dependencies = stores->dependencies(registrar);
        // The controller gets a plain pointer to a fixture member. Each test keeps its controller
        // in a local variable, so it is destroyed before the presenter.
        dependencies.meetingLaunchPromptPresenter = &presenter;
        // A 20 ms interval lets a poll run and end well within the waits of the tests.
        dependencies.notificationPermissionPollInterval = std::chrono::milliseconds(20);
        return std::make_unique<DictationMenuController>(dependencies);
    }

    // Members are built in this order: the stores need the home's path, the registrar needs the
    // hotkey system and the presenter needs the centre. Reordering them would hand out something
    // not yet constructed.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    platform::InMemoryNotificationCenter center;
    SystemMeetingLaunchPromptPresenter presenter{&center, QDBusConnection::sessionBus(),
                                                 std::chrono::seconds(5)};
};

TEST_F(DictationNotificationServiceTest, NoServiceIsUnavailableAndNoPollIsLeftRunning)
{
    auto controller = makeController();
    controller->requestMeetingDetectionNotificationPermission();
    // The status arrives through the event loop, so it is waited for and not read straight after
    // the request.
    ASSERT_TRUE(waitUntil([&] {
        return controller->meetingNotificationPermissionStatus() ==
               MeetingNotificationPermissionStatus::unavailable;
    }));
    EXPECT_FALSE(controller->isNotificationPermissionPollRunning());
    // No alert explains an unavailable service: the status says it.
    EXPECT_TRUE(stores->notificationAlerts.presented.empty());
}

TEST_F(DictationNotificationServiceTest, AServiceOnTheBusAllowsThePrompts)
{
    // The service is registered before the controller exists, so even the first status read finds
    // it.
    test::LocalNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    auto controller = makeController();
    controller->refreshPermissionStatuses();
    ASSERT_TRUE(waitUntil([&] {
        return controller->meetingNotificationPermissionStatus() ==
               MeetingNotificationPermissionStatus::authorized;
    }));
    // A request starts a poll even when the status is already authorized. The next check runs with
    // no events processed in between, so the poll must start within this call.
    controller->requestNotificationPermission();
    EXPECT_TRUE(controller->isNotificationPermissionPollRunning());
    // The poll has to end by itself, and the status must still be authorized afterwards.
    ASSERT_TRUE(waitUntil([&] { return !controller->isNotificationPermissionPollRunning(); }));
    EXPECT_EQ(controller->meetingNotificationPermissionStatus(),
              MeetingNotificationPermissionStatus::authorized);
}

} // namespace
} // namespace rezuror
