/*
 * Checks what the two transcription presenters hand to a notification center, using one that keeps
 * deliveries in memory. Both presenters write to the same center, so its list shows their
 * notifications in the order they were presented.
 */
#include "delivery/SystemTranscriptionNotificationPresenters.h"

#include "platform/notifications/InMemoryNotificationCenter.h"

#include <gtest/gtest.h>

using namespace rezuror;

TEST(TranscriptionNotificationPresenters, ReadyAndFailureNotificationsSayWhatHappened)
{
    platform::InMemoryNotificationCenter notifications;
    SystemTranscriptionReadyNotificationPresenter ready(notifications);
    SystemTranscriptionFailureNotificationPresenter failure(notifications);

    ready.presentTranscriptionReadyNotification();
    failure.presentTranscriptionFailureNotification(
        QStringLiteral("Couldn't understand audio — try again."));

    // ASSERT, because the at() calls below need both entries to exist.
    ASSERT_EQ(notifications.deliveredNotifications().size(), 2);
    EXPECT_EQ(notifications.deliveredNotifications().at(0).content.title,
              QStringLiteral("rezuror"));
    EXPECT_EQ(notifications.deliveredNotifications().at(0).content.body,
              QStringLiteral("Transcription ready on the clipboard — Ctrl+V to paste"));
    // The failure presenter passes the caller's message on unchanged, while the ready text is its
    // presenter's own.
    EXPECT_EQ(notifications.deliveredNotifications().at(1).content.body,
              QStringLiteral("Couldn't understand audio — try again."));
}

TEST(TranscriptionNotificationPresenters, SuccessiveNotificationsHaveTheirOwnIdentifiers)
{
    platform::InMemoryNotificationCenter notifications;
    SystemTranscriptionReadyNotificationPresenter ready(notifications);
    SystemTranscriptionFailureNotificationPresenter failure(notifications);

    // One failure and then two ready notifications, so identifiers are compared both between the
    // presenters and within one.
    failure.presentTranscriptionFailureNotification(QStringLiteral("x"));
    ready.presentTranscriptionReadyNotification();
    ready.presentTranscriptionReadyNotification();

    ASSERT_EQ(notifications.deliveredNotifications().size(), 3);
    const QString first = notifications.deliveredNotifications().at(0).identifier;
    EXPECT_NE(first, notifications.deliveredNotifications().at(1).identifier);
    EXPECT_NE(notifications.deliveredNotifications().at(1).identifier,
              notifications.deliveredNotifications().at(2).identifier);
    // Upper case and 36 units fit a UUID written without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(first.size(), 36);
}
