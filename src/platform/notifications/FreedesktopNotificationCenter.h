#pragma once

#include "platform/notifications/NotificationCenter.h"

#include <QDBusConnection>
#include <QHash>

#include <functional>
#include <optional>

namespace rezuror::platform {

// Notifications through the desktop's org.freedesktop.Notifications service on the session
// bus. Buttons travel as the service's actions ("default" for a click on the notification);
// the category rides along as the "x-rezuror-category" hint.
//
// Action and close signals are accepted only from the service that owns the name, and only
// for notifications this object posted: any other program on the bus can emit the same
// signal with made-up ids.
class FreedesktopNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

    explicit FreedesktopNotificationCenter(
        QDBusConnection connection = QDBusConnection::sessionBus(),
        QString applicationName = QStringLiteral("rezuror"), QObject* parent = nullptr);
    ~FreedesktopNotificationCenter() override;

    void setNotificationCategories(const QList<NotificationCategory>& categories) override;
    QList<NotificationCategory> notificationCategories() const override { return categories_.values(); }
    void add(const NotificationRequest& request) override;
    void removeDeliveredNotifications(const QStringList& requestIdentifiers) override;

private slots:
    void onActionInvoked(uint notificationId, const QString& actionKey);
    void onNotificationClosed(uint notificationId, uint reason);

private:
    struct Posted {
        QString requestIdentifier;
        QString categoryIdentifier;
        QVariantMap userInfo;
    };

    void withCapabilities(std::function<void()> then);
    void notify(const NotificationRequest& request);

    QDBusConnection connection_;
    QString applicationName_;
    QHash<QString, NotificationCategory> categories_;
    QHash<uint, Posted> posted_;
    std::optional<bool> serverRendersMarkup_;
    QList<std::function<void()>> waitingForCapabilities_;
};

} // namespace rezuror::platform
