/*
 * Delivers transcriptions to a text window of another process and checks the result in four
 * places: the returned status, the window's field, the clipboard as another X client sees it, and
 * the notifications that reached a local server. The fixture leaves the target active with its
 * line field focused, and each test varies one condition of the delivery from there. Keystrokes
 * and notifications arrive after deliver has returned, so a test waits for the pasted text, and
 * for a marker notification before it judges which others were sent.
 */
#include "delivery/PasteboardDelivery.h"
#include "delivery/SystemAccessibilityPermissionController.h"
#include "delivery/SystemForegroundAppContextProvider.h"
#include "delivery/SystemTranscriptionNotificationPresenters.h"
#include "delivery/SystemTranscriptionOutputHandler.h"

#include "platform/input/XTestPasteKeystrokeSynthesizer.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"
#include "platform/pasteboard/QtClipboardPasteboard.h"
#include "platform/workspace/X11Workspace.h"

#include "support/EventLoopWait.h"
#include "support/LocalNotificationServer.h"
#include "support/TestServices.h"

#include "TargetWindowProcess.h"

#include <gtest/gtest.h>

using namespace rezuror;
using test::waitUntil;

namespace {

// Plain delivery wired as the program wires it, against a target window of another process
// and a notification server on the session bus.
class PasteDeliveryX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        // Without a registered server no notification could be seen, and the checks that expect
        // none would pass for the wrong reason.
        ASSERT_TRUE(server_.isRegistered());
        target_ = std::make_unique<test::TargetWindowProcess>();
        ASSERT_TRUE(target_->isReady());
        // The field gets the focus inside its window first; activate then waits until the window
        // holds the keyboard focus, so that a synthetic Ctrl+V lands in the line field.
        ASSERT_EQ(target_->command(QStringLiteral("focus line")), QStringLiteral("ok"));
        ASSERT_TRUE(target_->activate());
    }

    // Notifications the server has seen once a marker posted after the delivery arrived; the
    // bus keeps one sender's messages in order, so nothing of the delivery is still underway.
    QStringList notificationBodiesAfterDelivery()
    {
        // failure_ and ready_ post through the same notifications_ object, which is what makes the
        // marker and a delivery's own notification come from one sender.
        failure_.presentTranscriptionFailureNotification(QStringLiteral("marker"));
        waitUntil([&] {
            return !server_.notifications().isEmpty() &&
                   server_.notifications().last().body == QStringLiteral("marker");
        });
        QStringList bodies;
        for (const auto& notification : server_.notifications()) {
            if (notification.body != QStringLiteral("marker")) {
                bodies << notification.body;
            }
        }
        return bodies;
    }

    // Declared first, so the server is there before the notification center is built and goes away
    // after it.
    test::LocalNotificationServer server_;
    std::unique_ptr<test::TargetWindowProcess> target_;
    platform::QtClipboardPasteboard pasteboard_;
    platform::XTestPasteKeystrokeSynthesizer keystrokes_;
    platform::X11Workspace workspace_;
    platform::FreedesktopNotificationCenter notifications_;
    SystemTranscriptionOutputHandler output_{pasteboard_, keystrokes_};
    SystemForegroundAppContextProvider foreground_{workspace_};
    SystemAccessibilityPermissionController permission_{keystrokes_};
    SystemTranscriptionReadyNotificationPresenter ready_{notifications_};
    SystemTranscriptionFailureNotificationPresenter failure_{notifications_};
    PasteboardDelivery delivery_{output_, foreground_, permission_, ready_, failure_};
};

} // namespace

TEST_F(PasteDeliveryX11, DeliveredTextLandsInTheFocusedFieldThroughTheClipboard)
{
    // Read while the target is in front. deliver compares this identifier with the application
    // that is in front when it runs.
    const std::optional<QString> target = foreground_.currentForegroundAppIdentifier();
    ASSERT_EQ(target, QStringLiteral("rezuror_qt_text_target"));

    const PasteResult result =
        delivery_.deliver(QStringLiteral("Hello from dictation"), target, true);
    EXPECT_EQ(result.status, PasteResultStatus::autoPasted())
        << result.status.debugDescription().toStdString();
    EXPECT_EQ(result.currentBundleIdentifier, target);
    // The other process handles the key and asks this one for the clipboard's content, so the text
    // arrives later and needs our event loop running during the wait.
    EXPECT_TRUE(waitUntil([&] {
        return target_->fieldText(QStringLiteral("line")) == QStringLiteral("Hello from dictation");
    })) << target_->fieldText(QStringLiteral("line")).toStdString();
    EXPECT_EQ(test::clipboardSeenByXclip(), QStringLiteral("Hello from dictation"));
    EXPECT_TRUE(notificationBodiesAfterDelivery().isEmpty());
}

TEST_F(PasteDeliveryX11, WithAutoPasteOffTheTextStaysOnTheClipboard)
{
    // The target in front is a valid one here, so the false argument alone keeps the text from
    // being pasted.
    const PasteResult result = delivery_.deliver(
        QStringLiteral("copy only"), foreground_.currentForegroundAppIdentifier(), false);
    EXPECT_EQ(result.status, PasteResultStatus::copiedOnly());
    EXPECT_EQ(test::clipboardSeenByXclip(), QStringLiteral("copy only"));
    // The user chose copying: no notification asks them to paste.
    EXPECT_TRUE(notificationBodiesAfterDelivery().isEmpty());
    // fieldText puts an unexpected or missing answer in angle brackets, so an empty string means
    // that the field really is empty and not that the target failed to answer.
    EXPECT_EQ(target_->fieldText(QStringLiteral("line")), QString());
}

TEST_F(PasteDeliveryX11, WithoutATargetTheReadyNotificationAsksTheUserToPaste)
{
    // Auto-paste is on, but with no application to paste into the delivery ends as a copy, and
    // this time the user is told.
    const PasteResult result = delivery_.deliver(QStringLiteral("no target"), std::nullopt, true);
    EXPECT_EQ(result.status, PasteResultStatus::copiedOnly());
    EXPECT_EQ(test::clipboardSeenByXclip(), QStringLiteral("no target"));
    EXPECT_EQ(notificationBodiesAfterDelivery(),
              QStringList{QStringLiteral("Transcription ready — Ctrl+V to paste")});
    // The marker was posted after the delivery, so the delivery's own notification comes first in
    // the server's list.
    const auto& ready = server_.notifications().first();
    EXPECT_EQ(ready.summary, QStringLiteral("rezuror"));
    EXPECT_EQ(ready.applicationName, QStringLiteral("rezuror"));
    EXPECT_EQ(target_->fieldText(QStringLiteral("line")), QString());
}

TEST_F(PasteDeliveryX11, FocusMovedToAnotherApplicationSkipsThePaste)
{
    const std::optional<QString> target = foreground_.currentForegroundAppIdentifier();
    // The same program under another file name counts as another application, so its identifier
    // differs from the one read above.
    test::TargetWindowProcess other(QStringLiteral("other_text_target"));
    ASSERT_TRUE(other.isReady());
    ASSERT_EQ(other.command(QStringLiteral("focus line")), QStringLiteral("ok"));
    ASSERT_TRUE(other.activate());

    const PasteResult result = delivery_.deliver(QStringLiteral("not for you"), target, true);
    EXPECT_EQ(result.status, PasteResultStatus::skipped(PasteSkipReason::focusChanged))
        << result.status.debugDescription().toStdString();
    // The result names the application found in front at delivery, not the target that was asked
    // for.
    EXPECT_EQ(result.currentBundleIdentifier, QStringLiteral("other_text_target"));
    EXPECT_EQ(test::clipboardSeenByXclip(), QStringLiteral("not for you"));
    EXPECT_EQ(notificationBodiesAfterDelivery(),
              QStringList{QStringLiteral("Transcription ready — Ctrl+V to paste")});
    // Both windows are checked: the text must reach neither the new application nor the old one.
    EXPECT_EQ(other.fieldText(QStringLiteral("line")), QString());
    EXPECT_EQ(target_->fieldText(QStringLiteral("line")), QString());
}
