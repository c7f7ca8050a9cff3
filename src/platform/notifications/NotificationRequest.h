#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace rezuror::platform {

// A button of a notification.
struct NotificationAction {
    QString identifier;
    QString title;
    bool operator==(const NotificationAction&) const = default;
};

// A kind of notification with the buttons every notification of that kind shows.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;
    bool operator==(const NotificationCategory&) const = default;
};

struct NotificationContent {
    QString title;
    QString body;               // plain text
    QString categoryIdentifier; // empty: no buttons
    bool playsDefaultSound = false;
    QVariantMap userInfo; // handed back with the action the user chose
    bool operator==(const NotificationContent&) const = default;
};

// One notification to show now. Distinct identifiers never replace each other.
struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    bool operator==(const NotificationRequest&) const = default;
};

// What the user did with a notification, besides its own buttons.
namespace NotificationActionIdentifiers {
// The user clicked the notification itself.
inline const QString defaultAction = QStringLiteral("default");
} // namespace NotificationActionIdentifiers

} // namespace rezuror::platform
