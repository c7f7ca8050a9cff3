#pragma once

#include "platform/notifications/NotificationCenter.h"

namespace rezuror::platform {

// Keeps posted notifications in a list; a test plays the user with `simulateAction`.
class InMemoryNotificationCenter : public NotificationCenter {
    Q_OBJECT
public:
    using NotificationCenter::NotificationCenter;
    ~InMemoryNotificationCenter() override;

    void setNotificationCategories(const QList<NotificationCategory>& categories) override;
    QList<NotificationCategory> notificationCategories() const override { return categories_; }
    void add(const NotificationRequest& request) override;
    void removeDeliveredNotifications(const QStringList& requestIdentifiers) override;

    const QList<NotificationRequest>& deliveredNotifications() const { return delivered_; }
    const QList<NotificationCategory>& categories() const { return categories_; }
    // As a click on a button; ignored unless the notification is shown and offers it.
    bool simulateAction(const QString& requestIdentifier, const QString& actionIdentifier);

private:
    QList<NotificationCategory> categories_;
    QList<NotificationRequest> delivered_;
};

} // namespace rezuror::platform
