#pragma once

#include "meetings/MeetingLaunchPromptPresenting.h"

#include "platform/notifications/NotificationRequest.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QObject>

#include <chrono>

namespace rezuror::platform {
class NotificationCenter;
}

namespace rezuror {

namespace MeetingLaunchPromptIdentifiers {
inline const QString askEveryTimeCategory = QStringLiteral("dictation.meeting.detection.ask.every.time");
inline const QString sessionEndedCategory = QStringLiteral("dictation.meeting.detection.session.ended");
inline const QString recordAction = QStringLiteral("dictation.meeting.detection.action.record");
inline const QString dismissAction = QStringLiteral("dictation.meeting.detection.action.dismiss");
inline const QString summarizeAction = QStringLiteral("dictation.meeting.detection.action.summarize");
inline const QString keepRecordingAction = QStringLiteral("dictation.meeting.detection.action.keep.recording");
inline const QString discardAction = QStringLiteral("dictation.meeting.detection.action.discard");
} // namespace MeetingLaunchPromptIdentifiers

// Meeting prompts over the desktop's org.freedesktop.Notifications service. That service
// grants every client alike and has no per-application switch, so the status is
// `authorized` whenever the service answers on the session bus and `unavailable` when none
// does (or it does not answer in time). The undecided, denied and alerts-disabled states
// of other desktops never arise here, and there is no request to make.
//
// An answer counts only when the notification center vouches for it (it came from the
// service that owns the name, for a notification this process posted), and the
// application it is about is the one this presenter kept for that notification when it
// posted it, never what the signal or the notification carries.
class SystemMeetingLaunchPromptPresenter final : public QObject, public MeetingLaunchPromptPresenting {
    Q_OBJECT
public:
    using AlertPresenter = std::function<void(const QString& title, const QString& message)>;

    // Without a center (a unit-test run) prompts are dropped and the status is `unavailable`.
    explicit SystemMeetingLaunchPromptPresenter(platform::NotificationCenter* notificationCenter,
                                                QDBusConnection connection = QDBusConnection::sessionBus(),
                                                std::chrono::milliseconds timeout = std::chrono::seconds(2),
                                                AlertPresenter alertPresenter = {}, QObject* parent = nullptr);

    static platform::NotificationContent makeStartRecordingPromptContent(const DetectedMeetingApp& app);
    static platform::NotificationContent makeNotifyOnlyContent(const DetectedMeetingApp& app);
    static platform::NotificationContent makeStopAndSummarizePromptContent(const DetectedMeetingApp& app);
    static platform::NotificationContent makeAutoRecordingStartedContent(const DetectedMeetingApp& app);
    static platform::NotificationContent makeNotificationPermissionTestContent();
    static QList<platform::NotificationCategory> promptCategories();

    void presentStartRecordingPrompt(const DetectedMeetingApp& app) override;
    void presentNotifyOnlyNotification(const DetectedMeetingApp& app) override;
    void presentStopAndSummarizePrompt(const DetectedMeetingApp& app) override;
    void presentAutoRecordingStartedNotification(const DetectedMeetingApp& app) override;

    void currentPromptAuthorizationStatus(
        std::function<void(MeetingNotificationPermissionStatus)> completion) override;
    // With a service answering, posts the "rezuror notifications" test notification; without
    // one, explains in an alert that none can be shown.
    void requestPromptAuthorizationIfNeeded() override;

private:
    void presentPromptNotification(const platform::NotificationContent& content,
                                   const std::optional<DetectedMeetingApp>& app);
    void handleAnswer(const QString& requestIdentifier, const QString& actionIdentifier);
    void presentAlert(const QString& title, const QString& message);

    platform::NotificationCenter* notificationCenter_;
    QDBusConnection connection_;
    std::chrono::milliseconds timeout_;
    AlertPresenter alertPresenter_;
    struct Posted {
        QString categoryIdentifier;
        DetectedMeetingApp app;
    };
    // The prompts with buttons that are still shown, by request identifier.
    QHash<QString, Posted> postedPrompts_;
    QSet<QString> pendingRequests_;
};

} // namespace rezuror
