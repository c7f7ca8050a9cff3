#include "platform/notifications/FreedesktopNotificationCenter.h"

#include "support/EventLoopWait.h"
#include "support/LocalNotificationServer.h"
#include "support/TestServices.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using rezuror::platform::FreedesktopNotificationCenter;
using rezuror::platform::NotificationAction;
using rezuror::platform::NotificationCategory;
using rezuror::platform::NotificationContent;
using rezuror::platform::NotificationRequest;
using rezuror::test::LocalNotificationServer;
using rezuror::test::waitUntil;

namespace {

// The order of the buttons matters: the server is expected to receive them as listed here, after
// the default action.
const NotificationCategory meetingPrompt{
    QStringLiteral("meeting.prompt"),
    {{QStringLiteral("start"), QStringLiteral("Start recording")},
     {QStringLiteral("ignore"), QStringLiteral("Not now")}}};

// The identifier is what the center's signals are expected to carry back, and the bundle entry is
// looked up again when a button is reported.
NotificationRequest promptRequest(const QString& identifier)
{
    NotificationContent content;
    content.title = QStringLiteral("Meeting detected");
    content.body = QStringLiteral("Record the call?");
    content.categoryIdentifier = meetingPrompt.identifier;
    content.playsDefaultSound = true;
    content.userInfo = {{QStringLiteral("bundle"), QStringLiteral("zoom")}};
    return NotificationRequest{identifier, content};
}

// Each test gets a fresh server and a center connected to it.
class NotificationBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_SESSION_BUS();
        server_ = std::make_unique<LocalNotificationServer>();
        // A fatal failure in SetUp keeps the test body from running, so no test posts to a foreign
        // server.
        ASSERT_TRUE(server_->isRegistered()) << "another notification server owns the name";
        center_ = std::make_unique<FreedesktopNotificationCenter>();
        center_->setNotificationCategories({meetingPrompt});
    }

    // Posts and waits until the server has it; returns the server's id.
    uint post(const NotificationRequest& request)
    {
        // The spy has to exist before add(), or a delivery reported early would be missed.
        QSignalSpy delivered(center_.get(), &rezuror::platform::NotificationCenter::delivered);
        const auto before = server_->notifications().size();
        center_->add(request);
        // Only EXPECT works here, since the ASSERT macros need a function returning void. A failed
        // delivery therefore carries on, and an empty list yields 0 instead of a call to last().
        EXPECT_TRUE(waitUntil([&] { return delivered.count() == 1; }));
        EXPECT_EQ(server_->notifications().size(), before + 1);
        return server_->notifications().isEmpty() ? 0 : server_->notifications().last().id;
    }

    // Members are destroyed in reverse order, so the center goes away while its server still
    // exists.
    std::unique_ptr<LocalNotificationServer> server_;
    std::unique_ptr<FreedesktopNotificationCenter> center_;
};

} // namespace

TEST_F(NotificationBus, NotifyCarriesTheTextsButtonsCategoryAndSound)
{
    post(promptRequest(QStringLiteral("A")));
    const LocalNotificationServer::Notification& shown = server_->notifications().last();
    EXPECT_EQ(shown.applicationName, QStringLiteral("rezuror"));
    EXPECT_EQ(shown.replacesId, 0U);
    EXPECT_EQ(shown.summary, QStringLiteral("Meeting detected"));
    EXPECT_EQ(shown.body, QStringLiteral("Record the call?"));
    // Keys and labels alternate in one flat list: three actions make six strings. The first pair
    // stands for a click on the notification itself and has an empty label.
    EXPECT_EQ(shown.actions,
              (QStringList{QStringLiteral("default"), QString(), QStringLiteral("start"),
                           QStringLiteral("Start recording"), QStringLiteral("ignore"),
                           QStringLiteral("Not now")}));
    EXPECT_EQ(shown.hints.value(QStringLiteral("x-rezuror-category")).toString(),
              QStringLiteral("meeting.prompt"));
    EXPECT_EQ(shown.hints.value(QStringLiteral("sound-name")).toString(),
              QStringLiteral("message-new-instant"));
    // Minus one leaves the display time to the server.
    EXPECT_EQ(shown.expireTimeout, -1);
}

TEST_F(NotificationBus, TwoRequestsAreTwoNotifications)
{
    const uint first = post(promptRequest(QStringLiteral("A")));
    const uint second = post(promptRequest(QStringLiteral("B")));
    EXPECT_NE(first, second);
    EXPECT_EQ(server_->notifications().size(), 2);
}

TEST_F(NotificationBus, BodyIsEscapedOnlyForServersThatRenderMarkup)
{
    NotificationRequest request = promptRequest(QStringLiteral("plain"));
    request.content.body = QStringLiteral("<b>Tom & Jerry</b>");
    post(request);
    EXPECT_EQ(server_->notifications().last().body, QStringLiteral("<b>Tom & Jerry</b>"));

    // The old server must be gone before the new one is built: make_unique runs before the
    // assignment frees the old object, and both claim the same bus name. The center is rebuilt
    // too, so that it meets the new server's capabilities.
    center_.reset();
    server_.reset();
    server_ = std::make_unique<LocalNotificationServer>(
        QStringList{QStringLiteral("actions"), QStringLiteral("body-markup")});
    ASSERT_TRUE(server_->isRegistered());
    center_ = std::make_unique<FreedesktopNotificationCenter>();
    post(request);
    // Every special character is escaped once; the ampersands brought in by the escaped angle
    // brackets are not escaped again.
    EXPECT_EQ(server_->notifications().last().body,
              QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"));
}

TEST_F(NotificationBus, ButtonOfOurNotificationIsReportedWithItsUserInfo)
{
    const uint id = post(promptRequest(QStringLiteral("REQ-1")));
    QSignalSpy actions(center_.get(), &rezuror::platform::NotificationCenter::actionInvoked);
    server_->invokeAction(id, QStringLiteral("start"));
    ASSERT_TRUE(waitUntil([&] { return actions.count() == 1; }));
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("REQ-1"));
    EXPECT_EQ(actions.at(0).at(1).toString(), QStringLiteral("start"));
    EXPECT_EQ(actions.at(0).at(2).toMap().value(QStringLiteral("bundle")).toString(),
              QStringLiteral("zoom"));
}

TEST_F(NotificationBus, ActionsForOtherNotificationsOrUnofferedButtonsAreIgnored)
{
    const uint id = post(promptRequest(QStringLiteral("REQ-2")));
    QSignalSpy actions(center_.get(), &rezuror::platform::NotificationCenter::actionInvoked);
    // The signals to be ignored go first and a valid one last. Once the valid one is reported, a
    // count of one shows that the others were dropped.
    server_->invokeAction(id + 100, QStringLiteral("start"));       // someone else's notification
    server_->invokeAction(id, QStringLiteral("delete-everything")); // no such button
    server_->invokeAction(id, QStringLiteral("default"));           // the marker: a click
    ASSERT_TRUE(waitUntil([&] { return actions.count() >= 1; }));
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(1).toString(), QStringLiteral("default"));
}

TEST_F(NotificationBus, SignalsFromAProgramThatIsNotTheServerAreIgnored)
{
    const uint id = post(promptRequest(QStringLiteral("REQ-3")));
    QSignalSpy actions(center_.get(), &rezuror::platform::NotificationCenter::actionInvoked);

    // A named connection of its own has a different unique name on the bus, so the sender is what
    // sets this signal apart.
    QDBusConnection impostor =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    QDBusMessage forged = QDBusMessage::createSignal(LocalNotificationServer::objectPath,
                                                     LocalNotificationServer::interfaceName,
                                                     QStringLiteral("ActionInvoked"));
    // The id and the button are valid, so the content gives no ground for refusal.
    forged << id << QStringLiteral("start");
    ASSERT_TRUE(impostor.send(forged));
    // A round trip to the bus: the forged signal has been routed before the real one is sent.
    impostor.interface()->isServiceRegistered(LocalNotificationServer::serviceName);
    // A different button from the forged one, so the reported key tells which signal got through.
    server_->invokeAction(id, QStringLiteral("ignore"));

    ASSERT_TRUE(waitUntil([&] { return actions.count() >= 1; }));
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(1).toString(), QStringLiteral("ignore"));
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
}

TEST_F(NotificationBus, ClosedNotificationTakesNoMoreActions)
{
    const uint id = post(promptRequest(QStringLiteral("REQ-4")));
    const uint other = post(promptRequest(QStringLiteral("REQ-5")));
    QSignalSpy closed(center_.get(), &rezuror::platform::NotificationCenter::closed);
    QSignalSpy actions(center_.get(), &rezuror::platform::NotificationCenter::actionInvoked);
    server_->closeNotification(id);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(closed.at(0).at(0).toString(), QStringLiteral("REQ-4"));

    server_->invokeAction(id, QStringLiteral("start"));
    // Both signals press the same button, so the identifier shows which notification was reported.
    server_->invokeAction(other, QStringLiteral("start"));
    ASSERT_TRUE(waitUntil([&] { return actions.count() >= 1; }));
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toString(), QStringLiteral("REQ-5"));
}

TEST_F(NotificationBus, RemovingADeliveredNotificationClosesItOnTheServer)
{
    const uint id = post(promptRequest(QStringLiteral("REQ-6")));
    QSignalSpy closed(center_.get(), &rezuror::platform::NotificationCenter::closed);
    // The unknown identifier was never posted; it must cause no close call, hence the single id
    // expected below.
    center_->removeDeliveredNotifications({QStringLiteral("REQ-6"), QStringLiteral("unknown")});
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(server_->closedIds(), QList<uint>{id});
}

// A plain TEST, because the fixture would register a server.
TEST(FreedesktopNotificationCenter, WithoutAServerTheRequestIsDroppedAndReported)
{
    REZUROR_REQUIRE_SESSION_BUS();
    FreedesktopNotificationCenter center;
    QSignalSpy failed(&center, &rezuror::platform::NotificationCenter::deliveryFailed);
    center.add(promptRequest(QStringLiteral("lost")));
    ASSERT_TRUE(waitUntil([&] { return failed.count() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("lost"));
}
