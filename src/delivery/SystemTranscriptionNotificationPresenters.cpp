/*
 * Posts desktop notifications about finished and failed transcriptions through a notification
 * center passed in by reference. A clipboard failure also leaves a retry callback in a map, keyed
 * by the identifier of its request. The center's signals later find that entry by the same
 * identifier and either run it or drop it. The constructor sets up the button category and the
 * signal handlers, so both are in place before this presenter posts anything.
 */
#include "delivery/SystemTranscriptionNotificationPresenters.h"

#include "platform/foundation/Uuid.h"
#include "platform/notifications/NotificationCenter.h"

namespace rezuror {

TranscriptionReadyNotificationPresenting::~TranscriptionReadyNotificationPresenting() = default;
TranscriptionFailureNotificationPresenting::~TranscriptionFailureNotificationPresenting() = default;

SystemTranscriptionReadyNotificationPresenter::SystemTranscriptionReadyNotificationPresenter(
    platform::NotificationCenter& center)
    : center_(center)
{
}

platform::NotificationContent
SystemTranscriptionReadyNotificationPresenter::makeNotificationContent() const
{
    platform::NotificationContent content;
    content.title = TranscriptionNotificationTexts::title;
    content.body = TranscriptionNotificationTexts::readyBody;
    content.playsDefaultSound = true;
    return content;
}

void SystemTranscriptionReadyNotificationPresenter::presentTranscriptionReadyNotification()
{
    center_.add(
        platform::NotificationRequest{platform::newUpperUuidString(), makeNotificationContent()});
}

// The default for presenters without buttons: the callback is dropped and the message takes the
// plain failure path.
void TranscriptionFailureNotificationPresenting::presentClipboardCopyFailureNotification(
    const QString& message, std::function<void()>)
{
    presentTranscriptionFailureNotification(message);
}

SystemTranscriptionFailureNotificationPresenter::SystemTranscriptionFailureNotificationPresenter(
    platform::NotificationCenter& center)
    : center_(center)
{
    center_.registerNotificationCategories({{clipboardCopyFailedCategoryIdentifier,
                                        {{copyAgainActionIdentifier, copyAgainActionTitle}}}});
    connect(&center_, &platform::NotificationCenter::actionInvoked, this,
            [this](const QString& request, const QString& action, const QVariantMap&) {
                const auto found = copyAgainByRequest_.find(request);
                // An identifier without an entry, or another action, leaves the map untouched.
                if (found == copyAgainByRequest_.end() || action != copyAgainActionIdentifier)
                    return;
                // Copied out first because the erase destroys the stored function. The entry is
                // gone before the call, so a repeated signal for this request finds nothing, and a
                // retry that fails can post a new notification with its own entry.
                const std::function<void()> copyAgain = found->second;
                copyAgainByRequest_.erase(found);
                center_.removeDeliveredNotifications({request});
                // Calling an empty std::function would throw, so a null callback only closes the
                // notification.
                if (copyAgain)
                    copyAgain();
            });
    // Erasing by key does nothing when the entry is already gone, as after a button press.
    connect(&center_, &platform::NotificationCenter::closed, this,
            [this](const QString& request) { copyAgainByRequest_.erase(request); });
    connect(&center_, &platform::NotificationCenter::deliveryFailed, this,
            [this](const QString& request, const QString&) { copyAgainByRequest_.erase(request); });
}

void SystemTranscriptionFailureNotificationPresenter::presentTranscriptionFailureNotification(
    const QString& message)
{
    platform::NotificationContent content;
    content.title = TranscriptionNotificationTexts::title;
    content.body = message;
    content.playsDefaultSound = true;
    center_.add(platform::NotificationRequest{platform::newUpperUuidString(), content});
}

} // namespace rezuror

namespace rezuror {

void SystemTranscriptionFailureNotificationPresenter::presentClipboardCopyFailureNotification(
    const QString& message, std::function<void()> copyAgain)
{
    platform::NotificationContent content;
    content.title = TranscriptionNotificationTexts::title;
    content.body = message;
    content.categoryIdentifier = clipboardCopyFailedCategoryIdentifier;
    content.playsDefaultSound = true;
    const QString identifier = platform::newUpperUuidString();
    // Stored before the request is added: if the center reported a failure from within add, the
    // handler would find the entry and erase it, whereas a later store would leave it behind.
    copyAgainByRequest_[identifier] = std::move(copyAgain);
    center_.add(platform::NotificationRequest{identifier, content});
}

} // namespace rezuror
