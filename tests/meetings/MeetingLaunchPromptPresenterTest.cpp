// The meeting prompts' notifications on this desktop: allowed exactly when a notification
// service answers on the session bus, unavailable when none does; the prompts as the
// service receives them, and the user's answers as only the service can give them.
#include "meetings/SystemMeetingLaunchPromptPresenter.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"
#include "support/EventLoopWait.h"
#include "support/LocalNotificationServer.h"
#include "support/TestServices.h"

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Turns the callback-style status query into a plain return value by waiting until the callback
// has stored its status. Gives nullopt if no answer came in time, which then fails the comparison
// with any status.
std::optional<MeetingNotificationPermissionStatus>
readStatus(SystemMeetingLaunchPromptPresenter& presenter)
{
    std::optional<MeetingNotificationPermissionStatus> read;
    presenter.currentPromptAuthorizationStatus(
        [&read](MeetingNotificationPermissionStatus status) { read = status; });
    // Longer than the 5 seconds and 1 second that the tests hand to their presenters.
    test::waitUntil([&] { return read.has_value(); }, std::chrono::seconds(15));
    return read;
}

// One presenter is asked twice, first with a service on the bus and then after it has gone, so an
// answer remembered from the first query would fail the second check.
TEST(MeetingLaunchPromptPresenterTest, AuthorizedWhileAServiceAnswersUnavailableWithoutOne)
{
    REZUROR_REQUIRE_SESSION_BUS();
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_NE(bus, nullptr);
    // The test's own server needs this name, so the test can't run beside a desktop's real
    // notification service.
    if (bus->isServiceRegistered(test::LocalNotificationServer::serviceName))
        GTEST_SKIP() << "another notification service owns the name";
    platform::FreedesktopNotificationCenter center;
    SystemMeetingLaunchPromptPresenter presenter(&center, QDBusConnection::sessionBus(),
                                                 std::chrono::seconds(5));
    {
        // Lives only in this inner scope, so that the second half of the test runs after the
        // server is destroyed.
        test::LocalNotificationServer server;
        ASSERT_TRUE(server.isRegistered());
        EXPECT_EQ(readStatus(presenter), MeetingNotificationPermissionStatus::authorized);
    }
    // The bus may still list the name for a moment after the server object is gone, so the test
    // waits until it is really released.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !bus->isServiceRegistered(test::LocalNotificationServer::serviceName); }));
    // A bus that would start a service by itself gives no "none" to check.
    if (!test::LocalNotificationServer::isNameFreeOnSessionBus())
        GTEST_SKIP() << "the bus starts a notification service on demand";
    EXPECT_EQ(readStatus(presenter), MeetingNotificationPermissionStatus::unavailable);
}

namespace ID = MeetingLaunchPromptIdentifiers;

// Shared by the prompt tests. The fixed detection time keeps it the same value in each run.
const DetectedMeetingApp zoom{QStringLiteral("zoom"), QStringLiteral("Zoom"),
                              QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};

// A presenter over the real notification center, talking to a notification server of the
// test's own on the session bus; records which answer callback ran with which application.
class Prompts : public testing::Test {
protected:
    // GTEST_SKIP and the ASSERT macros return from the function they stand in. Placed in SetUp,
    // they make gtest leave out the test body, while TearDown still runs.
    void SetUp() override
    {
        REZUROR_REQUIRE_SESSION_BUS();
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(test::LocalNotificationServer::serviceName))
            GTEST_SKIP() << "another notification service owns the name";
        // The order is server, center, presenter: the presenter is given the center, and the
        // center needs a service on the bus to deliver to.
        server = std::make_unique<test::LocalNotificationServer>();
        ASSERT_TRUE(server->isRegistered());
        center = std::make_unique<platform::FreedesktopNotificationCenter>();
        // The last argument receives the alerts the presenter raises by itself; each is kept as
        // one "title: message" string.
        presenter = std::make_unique<SystemMeetingLaunchPromptPresenter>(
            center.get(), QDBusConnection::sessionBus(), std::chrono::seconds(5),
            [this](const QString& title, const QString& message) { alerts << title + QStringLiteral(": ") + message; });
        // Each callback adds its own word, so a test can tell which one ran, how often and with
        // which application.
        presenter->onRecordRequested = [this](const DetectedMeetingApp& app) { answers.push_back({"record", app}); };
        presenter->onSummarizeRequested = [this](const DetectedMeetingApp& app) { answers.push_back({"summarize", app}); };
        presenter->onKeepRecordingRequested = [this](const DetectedMeetingApp& app) { answers.push_back({"keep", app}); };
        presenter->onDiscardRequested = [this](const DetectedMeetingApp& app) { answers.push_back({"discard", app}); };
    }
    void TearDown() override
    {
        // The presenter was given a plain pointer to the center, so it must go first. After a skip
        // in SetUp the pointers not yet set are null, and reset does nothing to them.
        presenter.reset();
        center.reset();
        server.reset();
    }
    // The notification the server received after `before` others.
    const test::LocalNotificationServer::Notification* posted(qsizetype before)
    {
        // The wait may time out, so the size is checked again below to choose between the entry
        // and null. With `before` 0, as the tests here pass, the list needs at least one entry and
        // the first is returned.
        test::waitUntil([&] { return server->notifications().size() > before; });
        return server->notifications().size() > before ? &server->notifications().at(before) : nullptr;
    }
    // Keeps the event loop running for 300 ms on a condition that can't come true. It is for
    // places with no event to wait for, above all to show that nothing happened.
    static void settle() { test::waitUntil([] { return false; }, std::chrono::milliseconds(300)); }

    std::unique_ptr<test::LocalNotificationServer> server;
    std::unique_ptr<platform::FreedesktopNotificationCenter> center;
    std::unique_ptr<SystemMeetingLaunchPromptPresenter> presenter;
    // The callback's word and the application it was given, in the order of the calls.
    std::vector<std::pair<std::string, DetectedMeetingApp>> answers;
    QStringList alerts;
};

struct PostedCase {
    const char* name;
    // The presenter method to run, so one test body covers all four kinds. The call goes through
    // `(*presenter).*` because unique_ptr has no `->*`.
    void (SystemMeetingLaunchPromptPresenter::*present)(const DetectedMeetingApp&);
    QString summary;
    QString body;
    QStringList actions;
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class PostedPrompt : public Prompts, public testing::WithParamInterface<PostedCase> {};

TEST_P(PostedPrompt, ReachesTheServiceWithItsTextsAndButtons)
{
    ((*presenter).*GetParam().present)(zoom);
    const auto* notification = posted(0);
    // Must be an ASSERT, as the lines below read through the pointer.
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->summary, GetParam().summary);
    EXPECT_EQ(notification->body, GetParam().body);
    // Actions travel as one flat list of id and label in turn. The pair "default" and an empty
    // label comes first, so the start prompt sends 6 strings: that pair, then Record and Dismiss
    // with their ids.
    EXPECT_EQ(notification->actions, QStringList({QStringLiteral("default"), QString()}) + GetParam().actions);
    EXPECT_TRUE(notification->hints.contains(QStringLiteral("sound-name")));
}

// The two notices that ask nothing have an empty action list here, which leaves only the default
// pair in what the service receives.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PostedPrompt,
    testing::Values(
        PostedCase{"StartPrompt", &SystemMeetingLaunchPromptPresenter::presentStartRecordingPrompt,
                   QStringLiteral("Zoom detected"), QStringLiteral("Start recording?"),
                   {ID::recordAction, QStringLiteral("Record"), ID::dismissAction, QStringLiteral("Dismiss")}},
        PostedCase{"IsRunning", &SystemMeetingLaunchPromptPresenter::presentNotifyOnlyNotification,
                   QStringLiteral("Zoom is running"), QString(), {}},
        PostedCase{"StopPrompt", &SystemMeetingLaunchPromptPresenter::presentStopAndSummarizePrompt,
                   QStringLiteral("Zoom ended"), QStringLiteral("Stop recording?"),
                   {ID::summarizeAction, QStringLiteral("Stop Recording"), ID::keepRecordingAction,
                    QStringLiteral("Keep Recording"), ID::discardAction, QStringLiteral("Discard")}},
        PostedCase{"RecordingStarted", &SystemMeetingLaunchPromptPresenter::presentAutoRecordingStartedNotification,
                   QStringLiteral("Recording started for Zoom"), QStringLiteral("Session recording is active."), {}}),
    [](const auto& info) { return info.param.name; });

struct AnswerCase {
    const char* name;
    bool stopPrompt;
    // Sent by the server just as given, even when the prompt has no such button.
    QString action;
    std::string callback; // empty: none
};

class PromptAnswer : public Prompts, public testing::WithParamInterface<AnswerCase> {};

// Posts one of the two prompts that have buttons, answers it through the server and compares what
// the callbacks recorded.
TEST_P(PromptAnswer, RunsTheMatchingCallbackOnceWithThePostedApplication)
{
    if (GetParam().stopPrompt)
        presenter->presentStopAndSummarizePrompt(zoom);
    else
        presenter->presentStartRecordingPrompt(zoom);
    const auto* notification = posted(0);
    ASSERT_NE(notification, nullptr);
    settle(); // the center learns the id from the service's answer
    // Sent twice on purpose: the second must find the prompt already answered and add nothing.
    server->invokeAction(notification->id, GetParam().action);
    server->invokeAction(notification->id, GetParam().action);
    settle();
    // The settling above gave an unwanted callback time to arrive, so an empty list means
    // something here.
    if (GetParam().callback.empty()) {
        EXPECT_TRUE(answers.empty());
        return;
    }
    ASSERT_EQ(answers.size(), 1u) << "a prompt is answered once";
    EXPECT_EQ(answers[0].first, GetParam().callback);
    EXPECT_EQ(answers[0].second, zoom);
}

// Dismiss and a click on the start prompt itself run no callback. RecordOnTheStopPrompt sends the
// other prompt's action, which must be ignored as well.
INSTANTIATE_TEST_SUITE_P(
    Actions, PromptAnswer,
    testing::Values(AnswerCase{"Record", false, ID::recordAction, "record"},
                    AnswerCase{"Dismiss", false, ID::dismissAction, ""},
                    AnswerCase{"ClickOnTheStartPrompt", false, QStringLiteral("default"), ""},
                    AnswerCase{"StopRecording", true, ID::summarizeAction, "summarize"},
                    AnswerCase{"KeepRecording", true, ID::keepRecordingAction, "keep"},
                    AnswerCase{"Discard", true, ID::discardAction, "discard"},
                    AnswerCase{"RecordOnTheStopPrompt", true, ID::recordAction, ""}),
    [](const auto& info) { return info.param.name; });

// Sends two answers that must be ignored, then a real one to the same prompt. The last step shows
// that the silence before it came from sorting out the answers and not from a lost connection.
TEST_F(Prompts, AnswersFromAnotherConnectionOrForAnUnknownIdChangeNothing)
{
    presenter->presentStopAndSummarizePrompt(zoom);
    const auto* notification = posted(0);
    ASSERT_NE(notification, nullptr);
    settle();
    // Another program on the bus emits the service's signal for the real id.
    QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("intruder"));
    // This connection has a unique bus name of its own. The signal built below has the service's
    // path, interface, member and id, and differs only in its sender.
    ASSERT_TRUE(intruder.isConnected());
    QDBusMessage forged = QDBusMessage::createSignal(test::LocalNotificationServer::objectPath,
                                                     test::LocalNotificationServer::interfaceName,
                                                     QStringLiteral("ActionInvoked"));
    // The arguments follow the signal's order: notification id, then action key.
    forged << notification->id << ID::discardAction;
    ASSERT_TRUE(intruder.send(forged));
    // The service itself, for an id it never gave this program.
    server->invokeAction(notification->id + 100, ID::discardAction);
    settle();
    // Qt keeps a named connection open until it is disconnected by name, even once the object here
    // is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    EXPECT_TRUE(answers.empty());
    // The real answer still works afterwards.
    server->invokeAction(notification->id, ID::discardAction);
    // Here an answer is expected, so the test waits for it and goes on as soon as it comes.
    ASSERT_TRUE(test::waitUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].first, "discard");
}

TEST_F(Prompts, AnAnswerTheServiceClosesAtOnceStillCounts)
{
    presenter->presentStartRecordingPrompt(zoom);
    const auto* notification = posted(0);
    ASSERT_NE(notification, nullptr);
    settle();
    // As desktop servers do: the action, then the notification closed, in one go.
    server->invokeAction(notification->id, ID::recordAction);
    // Follows before the test runs its event loop again, so both signals can be waiting together.
    // Handling the close must not lose the answer.
    server->closeNotification(notification->id, 2);
    ASSERT_TRUE(test::waitUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].first, "record");
}

// The center is shared, so a presenter that registers its own categories must keep those already
// there.
TEST_F(Prompts, CategoriesOfOtherPartsStayRegistered)
{
    const platform::NotificationCategory other{QStringLiteral("other"), {{QStringLiteral("a"), QStringLiteral("A")}}};
    center->setNotificationCategories({other});
    // Built after `other` is set, so it starts with a category it does not know.
    SystemMeetingLaunchPromptPresenter second(center.get());
    const auto categories = center->notificationCategories();
    // `other` and two more; a presenter that replaced the list would lose `other`.
    EXPECT_EQ(categories.size(), 3);
    EXPECT_TRUE(categories.contains(other));
}

TEST_F(Prompts, ThePermissionRequestPostsTheTestNotification)
{
    presenter->requestPromptAuthorizationIfNeeded();
    const auto* notification = posted(0);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->summary, QStringLiteral("rezuror notifications"));
    EXPECT_EQ(notification->body,
              QStringLiteral("Notifications are enabled. rezuror can now prompt when a meeting starts."));
    // With a working service the notification itself is the reply, and no alert is raised beside
    // it.
    EXPECT_TRUE(alerts.isEmpty());
}

// A null center is allowed: a prompt then goes nowhere, while a request for permission raises an
// alert.
TEST(PromptsWithoutACenter, AreDroppedAndTheRequestExplainsWhy)
{
    QStringList alerts;
    SystemMeetingLaunchPromptPresenter presenter(nullptr, QDBusConnection::sessionBus(), std::chrono::seconds(1),
                                                 [&](const QString& title, const QString&) { alerts << title; });
    presenter.presentStartRecordingPrompt(zoom);
    presenter.requestPromptAuthorizationIfNeeded();
    // One title after two calls, so the dropped prompt raised no alert of its own.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Notifications Unavailable")});
    // The missing center decides this, whether or not the session bus has a notification service.
    EXPECT_EQ(readStatus(presenter), MeetingNotificationPermissionStatus::unavailable);
}

} // namespace
} // namespace rezuror
