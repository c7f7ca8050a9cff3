#pragma once

#include "platform/notifications/NotificationRequest.h"

#include <QObject>

namespace rezuror::platform {

// The desktop's notifications. Posting never blocks and never fails loudly: a notification
// the desktop cannot show is dropped and reported through `deliveryFailed` only.
//
// Used on the GUI thread.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NotificationCenter() override;

    // The categories (and their buttons) later requests may name.
    virtual void setNotificationCategories(const QList<NotificationCategory>& categories) = 0;
    virtual QList<NotificationCategory> notificationCategories() const = 0;
    // Adds categories to the ones already set (a category of the same identifier is
    // replaced), so that every part of the program keeps its own.
    void registerNotificationCategories(const QList<NotificationCategory>& categories);
    virtual void add(const NotificationRequest& request) = 0;
    // Takes shown notifications of this process away; unknown identifiers are ignored.
    virtual void removeDeliveredNotifications(const QStringList& requestIdentifiers) = 0;

signals:
    void delivered(const QString& requestIdentifier);
    void deliveryFailed(const QString& requestIdentifier, const QString& reason);
    // The user chose a button of (or clicked) a notification this process posted.
    void actionInvoked(const QString& requestIdentifier, const QString& actionIdentifier,
                       const QVariantMap& userInfo);
    // The notification went away, whatever the reason.
    void closed(const QString& requestIdentifier);
};

} // namespace rezuror::platform
