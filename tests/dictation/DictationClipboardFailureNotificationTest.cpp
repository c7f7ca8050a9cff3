// A text the clipboard refused, with clipboard history off: the desktop notification that
// says so is the one place the user can get it back from, through its "Copy again" button.
// The notification goes over the session bus to a local notification server.
#include "ControllerHarness.h"

#include "delivery/SystemTranscriptionNotificationPresenters.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"
#include "support/EventLoopWait.h"
#include "support/LocalNotificationServer.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

class ClipboardFailureNotificationTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(server.isRegistered()) << "another notification server owns the name";
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(false);
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        auto dependencies = stores->dependencies(registrar);
        dependencies.transcriptionFailureNotificationPresenter = &presenter;
        controller = std::make_unique<DictationMenuController>(dependencies);
        stores->controller = controller.get();
    }

    // One utterance through the controller, answered with `text`.
    void dictate(const QString& text)
    {
        const std::size_t before = stores->resultScheduler.requests.size();
        ASSERT_NO_FATAL_FAILURE(test::startDictationFromMenu(*controller));
        ASSERT_NO_FATAL_FAILURE(test::stopDictationWithSpeech(*controller, *stores));
        ASSERT_EQ(stores->resultScheduler.requests.size(), before + 1);
        stores->resultScheduler.handler(TranscriptionJobResult::success(
            text, {stores->resultScheduler.requests.back().utteranceID,
                   TranscriptionResultSource::localWhisper,
                   TranscriptionFallbackTier::none,
                   {}}));
    }

    // The latest notification once the server has it.
    std::optional<test::LocalNotificationServer::Notification> awaitNotification(qsizetype count)
    {
        if (!test::waitUntil([&] { return server.notifications().size() >= count; }, 10s))
            return std::nullopt;
        return server.notifications().last();
    }

    test::TemporaryHome home;
    test::LocalNotificationServer server;
    platform::FreedesktopNotificationCenter center;
    SystemTranscriptionFailureNotificationPresenter presenter{center};
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(ClipboardFailureNotificationTest, CopyAgainPutsTheRefusedTextOnTheClipboard)
{
    stores->resultPasteboard.setRefusesWrites(true);
    ASSERT_NO_FATAL_FAILURE(dictate(QStringLiteral("Keep this sentence.")));
    const auto shown = awaitNotification(1);
    ASSERT_TRUE(shown) << "no notification reached the desktop";
    EXPECT_EQ(shown->body, DictationMenuController::clipboardCopyFailedText);
    // Beside the click on the notification itself, one button: "Copy again".
    const qsizetype button = shown->actions.indexOf(QStringLiteral("copy-again"));
    ASSERT_GE(button, 0) << shown->actions.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(shown->actions.value(button + 1), QStringLiteral("Copy again"));
    EXPECT_EQ(controller->undeliveredTranscriptionText(), QStringLiteral("Keep this sentence."));
    EXPECT_EQ(stores->resultPasteboard.string(), std::nullopt);

    // The clipboard works again; the user presses the button.
    stores->resultPasteboard.setRefusesWrites(false);
    server.invokeAction(shown->id, QStringLiteral("copy-again"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return stores->resultPasteboard.string() == QStringLiteral("Keep this sentence."); },
        10s));
    EXPECT_FALSE(controller->undeliveredTranscriptionText());
    // The notification goes away with its work done.
    EXPECT_TRUE(test::waitUntil([&] { return server.closedIds().contains(shown->id); }, 10s));
}

TEST_F(ClipboardFailureNotificationTest, CopyAgainThatIsRefusedAgainOffersItOnceMore)
{
    stores->resultPasteboard.setRefusesWrites(true);
    ASSERT_NO_FATAL_FAILURE(dictate(QStringLiteral("First words.")));
    const auto first = awaitNotification(1);
    ASSERT_TRUE(first);

    server.invokeAction(first->id, QStringLiteral("copy-again"));
    const auto second = awaitNotification(2);
    ASSERT_TRUE(second) << "a refused second copy said nothing";
    EXPECT_TRUE(second->actions.contains(QStringLiteral("copy-again")));
    EXPECT_EQ(controller->undeliveredTranscriptionText(), QStringLiteral("First words."));

    // An older notification's button copies its own text, even after a newer dictation.
    stores->resultPasteboard.setRefusesWrites(false);
    ASSERT_NO_FATAL_FAILURE(dictate(QStringLiteral("Later words.")));
    ASSERT_EQ(stores->resultPasteboard.string(), QStringLiteral("Later words."));
    server.invokeAction(second->id, QStringLiteral("copy-again"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return stores->resultPasteboard.string() == QStringLiteral("First words."); }, 10s));
}

} // namespace
} // namespace rezuror
