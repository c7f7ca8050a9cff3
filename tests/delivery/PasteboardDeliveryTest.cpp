/*
 * Runs the delivery object with its system output handler, foreground provider, permission
 * controller and presenters over in-memory platform backends. A table of cases sets the frontmost
 * application and the keystroke backend, delivers one text, then checks the returned status, the
 * pasteboard, the count of posted pastes and the notifications. Plain tests on the same fixture
 * cover a refused copy, an empty transcript and notification identifiers. The output handler and
 * the permission controller share one keystroke backend, so its availability switch reaches both.
 */
#include "delivery/PasteboardDelivery.h"
#include "delivery/SystemAccessibilityPermissionController.h"
#include "delivery/SystemForegroundAppContextProvider.h"
#include "delivery/SystemTranscriptionNotificationPresenters.h"
#include "delivery/SystemTranscriptionOutputHandler.h"

#include "platform/input/InMemoryPasteKeystrokeSynthesizer.h"
#include "platform/notifications/InMemoryNotificationCenter.h"
#include "platform/pasteboard/InMemoryPasteboard.h"
#include "platform/workspace/InMemoryWorkspace.h"

#include <gtest/gtest.h>

using namespace rezuror;

namespace {

// The process identifier is the same for all applications built here, so the rows differ by id
// alone.
platform::RunningApplication application(const char* id)
{
    platform::RunningApplication app;
    app.processIdentifier = 4242;
    app.applicationId = QString::fromUtf8(id);
    return app;
}

// One row of the table: the fields up to postFails set the scene, the last three are what must
// come out.
struct DeliveryCase {
    const char* name;
    bool autoPaste;
    // Bundle identifier the text was meant for. The result must carry it back unchanged, also when
    // nothing was pasted.
    std::optional<QString> target;
    std::optional<const char*> frontmost; // Linux id of the frontmost application; none: no window
    bool synthesisAvailable;
    bool postFails;
    PasteResultStatus status;
    bool pasted;
    // True in the rows where auto-paste was asked for but no paste happened. With auto-paste off
    // the copy is silent, and after a successful paste there is nothing left to tell.
    bool readyNotification;
};

class Delivery : public ::testing::TestWithParam<DeliveryCase> {
protected:
    platform::InMemoryPasteboard pasteboard_;
    platform::InMemoryPasteKeystrokeSynthesizer keystrokes_;
    platform::InMemoryWorkspace workspace_;
    platform::InMemoryNotificationCenter notifications_;
    // The objects under test are declared after the backends they are built from, because members
    // are initialised in declaration order.
    SystemTranscriptionOutputHandler output_{pasteboard_, keystrokes_};
    SystemForegroundAppContextProvider foreground_{workspace_};
    SystemAccessibilityPermissionController permission_{keystrokes_};
    SystemTranscriptionReadyNotificationPresenter ready_{notifications_};
    SystemTranscriptionFailureNotificationPresenter failure_{notifications_};
    PasteboardDelivery delivery_{output_, foreground_, permission_, ready_, failure_};
};

// The table counts this bundle identifier as the same application as the Linux id "slack", so
// delivery has to translate between the two before comparing.
const QString slack = QStringLiteral("com.tinyspeck.slackmacgap");

} // namespace

TEST_P(Delivery, CopiesFirstAndPastesOnlyIntoTheTarget)
{
    const DeliveryCase row = GetParam();
    // Without an id the workspace is left with no frontmost application. That differs from the row
    // with an empty id, where an application is in front but cannot be identified; both must end
    // in focusChanged.
    if (row.frontmost) {
        workspace_.setFrontmostApplication(application(*row.frontmost));
    }
    keystrokes_.setAvailable(row.synthesisAvailable);
    keystrokes_.setFailsToPost(row.postFails);

    const PasteResult result =
        delivery_.deliver(QStringLiteral("dictated"), row.target, row.autoPaste);
    EXPECT_EQ(result.status, row.status) << result.status.debugDescription().toStdString();
    EXPECT_EQ(result.targetBundleIdentifier, row.target);
    // Holds for all rows, including skipped and failed pastes: the copy comes first, so the user
    // can still paste by hand.
    EXPECT_EQ(pasteboard_.string(), QStringLiteral("dictated"));
    EXPECT_EQ(keystrokes_.postedCount(), row.pasted ? 1 : 0);
    // Must be an ASSERT, since front() below may not be called on an empty list.
    ASSERT_EQ(notifications_.deliveredNotifications().size(), row.readyNotification ? 1 : 0);
    if (row.readyNotification) {
        EXPECT_EQ(notifications_.deliveredNotifications().front().content.body,
                  QStringLiteral("Transcription ready — Ctrl+V to paste"));
        EXPECT_EQ(notifications_.deliveredNotifications().front().content.title,
                  QStringLiteral("rezuror"));
    }
}

// The last row differs from sameApplication in letter case alone and must not paste. trustLost and
// postingFailed both have a matching target, so they show failures that come after the focus check
// would have passed.
INSTANTIATE_TEST_SUITE_P(
    Table, Delivery,
    ::testing::Values(
        DeliveryCase{"autoPasteOff", false, slack, "slack", true, false,
                     PasteResultStatus::copiedOnly(), false, false},
        DeliveryCase{"noTarget", true, std::nullopt, "slack", true, false,
                     PasteResultStatus::copiedOnly(), false, true},
        DeliveryCase{"sameApplication", true, slack, "slack", true, false,
                     PasteResultStatus::autoPasted(), true, false},
        DeliveryCase{"focusChanged", true, slack, "firefox", true, false,
                     PasteResultStatus::skipped(PasteSkipReason::focusChanged), false, true},
        DeliveryCase{"noFrontmostWindow", true, slack, std::nullopt, true, false,
                     PasteResultStatus::skipped(PasteSkipReason::focusChanged), false, true},
        DeliveryCase{"frontmostWithoutAnyId", true, slack, "", true, false,
                     PasteResultStatus::skipped(PasteSkipReason::focusChanged), false, true},
        DeliveryCase{"trustLost", true, slack, "slack", false, false,
                     PasteResultStatus::failed(PasteFailureReason::accessibilityNotTrusted), false,
                     true},
        DeliveryCase{"postingFailed", true, slack, "slack", true, true,
                     PasteResultStatus::failed(PasteFailureReason::autoPasteUnavailable), false,
                     true},
        DeliveryCase{"identifiersAreCaseSensitive", true,
                     QStringLiteral("com.tinyspeck.SlackMacGap"), "slack", true, false,
                     PasteResultStatus::skipped(PasteSkipReason::focusChanged), false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain test on the parameterized fixture: it has no row, so it must not call GetParam().
TEST_F(Delivery, APasteboardThatRefusesTheTextFailsTheCopy)
{
    pasteboard_.setRefusesWrites(true);
    workspace_.setFrontmostApplication(application("slack"));
    const PasteResult result = delivery_.deliver(QStringLiteral("dictated"), slack, true);
    EXPECT_EQ(result.status, PasteResultStatus::failed(PasteFailureReason::clipboardCopyFailed));
    // Target and keystroke backend would both allow a paste here. Posting one anyway would insert
    // whatever the pasteboard held before.
    EXPECT_EQ(keystrokes_.postedCount(), 0);
}

TEST_F(Delivery, AnEmptyTranscriptCopiesNothingAndSaysWhy)
{
    // Foreign text is put there first, so that a copy or a clearing by the delivery would show.
    pasteboard_.simulateExternalCopy(QStringLiteral("what the user had"));
    const PasteResult result = delivery_.deliverEmptyTranscription();
    // Comparing the whole result also requires both of its optional parts to be empty.
    EXPECT_EQ(result, (PasteResult{PasteResultStatus::skipped(PasteSkipReason::emptyTranscription),
                                   std::nullopt, std::nullopt}));
    EXPECT_EQ(pasteboard_.string(), QStringLiteral("what the user had"));
    ASSERT_EQ(notifications_.deliveredNotifications().size(), 1);
    EXPECT_EQ(notifications_.deliveredNotifications().front().content.body,
              QStringLiteral("Couldn't understand audio — try again."));
}

TEST_F(Delivery, SuccessiveNotificationsHaveTheirOwnIdentifiers)
{
    delivery_.deliverEmptyTranscription();
    // Auto-paste without a target gives the ready notification, as in the noTarget row, so these
    // two deliveries leave two notifications.
    delivery_.deliver(QStringLiteral("x"), std::nullopt, true);
    ASSERT_EQ(notifications_.deliveredNotifications().size(), 2);
    const QString first = notifications_.deliveredNotifications().at(0).identifier;
    EXPECT_NE(first, notifications_.deliveredNotifications().at(1).identifier);
    // A text equals its own toUpper() when it has no lower-case letters, so this pins the case of
    // the identifier.
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(first.size(), 36);
}
