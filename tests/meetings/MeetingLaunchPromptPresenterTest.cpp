// The meeting prompts' notifications on this desktop: allowed exactly when a notification
// service answers on the session bus, unavailable when none does.
#include "meetings/SystemMeetingLaunchPromptPresenter.h"
#include "support/EventLoopWait.h"
#include "support/LocalNotificationServer.h"
#include "support/TestServices.h"

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

std::optional<MeetingNotificationPermissionStatus>
readStatus(SystemMeetingLaunchPromptPresenter& presenter)
{
    std::optional<MeetingNotificationPermissionStatus> read;
    presenter.currentPromptAuthorizationStatus(
        [&read](MeetingNotificationPermissionStatus status) { read = status; });
    test::waitUntil([&] { return read.has_value(); }, std::chrono::seconds(15));
    return read;
}

TEST(MeetingLaunchPromptPresenterTest, AuthorizedWhileAServiceAnswersUnavailableWithoutOne)
{
    REZUROR_REQUIRE_SESSION_BUS();
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_NE(bus, nullptr);
    if (bus->isServiceRegistered(test::LocalNotificationServer::serviceName))
        GTEST_SKIP() << "another notification service owns the name";
    SystemMeetingLaunchPromptPresenter presenter(QDBusConnection::sessionBus(),
                                                 std::chrono::seconds(5));
    {
        test::LocalNotificationServer server;
        ASSERT_TRUE(server.isRegistered());
        EXPECT_EQ(readStatus(presenter), MeetingNotificationPermissionStatus::authorized);
    }
    ASSERT_TRUE(test::waitUntil(
        [&] { return !bus->isServiceRegistered(test::LocalNotificationServer::serviceName); }));
    // A bus that would start a service by itself gives no "none" to check.
    if (!test::LocalNotificationServer::isNameFreeOnSessionBus())
        GTEST_SKIP() << "the bus starts a notification service on demand";
    EXPECT_EQ(readStatus(presenter), MeetingNotificationPermissionStatus::unavailable);
}

} // namespace
} // namespace rezuror
