/*
 * Takes calls to the notification object through handleMessage, which checks interface, member and
 * signature by hand, stores what was sent and replies. The constructor claims the object path and
 * then the service name, and isRegistered() tells whether both worked, so a test should ask it
 * before relying on the records. Signals go the other way: invokeAction and closeNotification emit
 * them for the test, and a client's CloseNotification call ends in the same closing signal. The
 * records only grow, so a test that makes several calls has to tell them apart by id or position.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

namespace rezuror::test {

// A notification server on the session bus speaking org.freedesktop.Notifications, on a bus
// connection of its own, so that notification code under test talks to it over the real
// wire. It records every Notify call and plays the user by emitting the service's signals.
//
// Header-only on purpose: a virtual object needs no meta-object compiler.
class LocalNotificationServer : public QDBusVirtualObject {
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    struct Notification {
        uint id = 0;
        QString applicationName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions; // identifier, title, identifier, title, …
        QVariantMap hints;
        int expireTimeout = 0;
        QString sender; // unique bus name of the caller
    };

    // Whether no notification service holds the name on the session bus and none would be
    // started on demand: only then can a test see what "no service" does.
    static bool isNameFreeOnSessionBus()
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        // Without a session bus there is no interface object, and the answer is false: such a test
        // could not run anyway.
        if (!bus || bus->isServiceRegistered(serviceName)) {
            return false;
        }
        // A service that is not running can still be started by the bus when somebody calls its
        // name, so the names that can be activated are asked for as well.
        const QStringList activatable =
            QDBusConnection::sessionBus()
                .call(QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")))
                .arguments()
                .value(0)
                .toStringList();
        return !activatable.contains(serviceName);
    }

    explicit LocalNotificationServer(QStringList capabilities = {QStringLiteral("actions"),
                                                                 QStringLiteral("body")})
        : connection_(QDBusConnection::connectToBus(
              QDBusConnection::SessionBus, QStringLiteral("rezuror-notification-server-") +
                                               QUuid::createUuid().toString(QUuid::WithoutBraces))),
          capabilities_(std::move(capabilities))
    {
        if (!connection_.isConnected()) {
            return;
        }
        // The object comes first, so whoever sees the name appear finds something behind it. The
        // name is taken over from an owner that permits it, and is then not given up to others; if
        // the owner does not permit it, `registered_` stays false.
        registered_ =
            connection_.registerVirtualObject(objectPath, this) &&
            connection_.interface()
                    ->registerService(serviceName, QDBusConnectionInterface::ReplaceExistingService,
                                      QDBusConnectionInterface::DontAllowReplacement)
                    .value() == QDBusConnectionInterface::ServiceRegistered;
    }

    // The object is withdrawn before it is destroyed, so no call can reach it later. Qt keeps
    // named connections open by itself, so this one has to be closed by name.
    ~LocalNotificationServer() override
    {
        if (connection_.isConnected()) {
            connection_.unregisterObject(objectPath);
            connection_.unregisterService(serviceName);
            QDBusConnection::disconnectFromBus(connection_.name());
        }
    }

    // False when the bus is missing or another server already owns the name.
    bool isRegistered() const { return registered_; }
    // A reference to the live list: a later Notify call changes it, so copy an entry that has to
    // outlast one.
    const QList<Notification>& notifications() const { return notifications_; }
    // Holds the ids that clients asked to close through CloseNotification; closings played by the
    // test with closeNotification() are not added.
    QList<uint> closedIds() const { return closed_; }

    // The user clicked a button (or the notification: "default").
    void invokeAction(uint id, const QString& actionKey)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("ActionInvoked"));
        // The argument types make the signal's signature: an unsigned id and a string give "us",
        // as introspect() declares. A plain int would be sent as "i".
        signal << id << actionKey;
        connection_.send(signal);
    }
    // Reason 2: dismissed by the user.
    void closeNotification(uint id, uint reason = 2)
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName,
                                                         QStringLiteral("NotificationClosed"));
        signal << id << reason;
        connection_.send(signal);
    }

    // Only describes the interface to callers that ask; the dispatching in handleMessage() does
    // not read it, so a change to one needs the same change in the other.
    QString introspect(const QString& /*path*/) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" "
            "direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
            "direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
            "<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
            "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
            "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // D-Bus lets a method call leave out its interface, so an empty one is accepted. False
        // hands the message back to Qt as not handled here.
        if (message.interface() != interfaceName && !message.interface().isEmpty()) {
            return false;
        }
        const QString member = message.member();
        if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(capabilities_)));
            return true;
        }
        // The signature stands for eight arguments, which makes the fixed indexes 0 to 7 below
        // valid. A Notify call with other types falls through to the error reply at the end.
        if (member == QLatin1String("Notify") &&
            message.signature() == QLatin1String("susssasa{sv}i")) {
            const QList<QVariant> args = message.arguments();
            Notification notification;
            notification.id = nextId_++;
            notification.applicationName = args.at(0).toString();
            notification.replacesId = args.at(1).toUInt();
            notification.icon = args.at(2).toString();
            notification.summary = args.at(3).toString();
            notification.body = args.at(4).toString();
            notification.actions = args.at(5).toStringList();
            // Qt delivers a map of variants still packed as a QDBusArgument, so it needs
            // qdbus_cast, while the string list before it converts directly.
            notification.hints = qdbus_cast<QVariantMap>(args.at(6));
            notification.expireTimeout = args.at(7).toInt();
            notification.sender = message.service();
            notifications_.append(notification);
            // The id must travel as an unsigned integer, the type declared for the result;
            // fromValue() keeps it.
            connection.send(message.createReply(QVariant::fromValue(notification.id)));
            return true;
        }
        if (member == QLatin1String("CloseNotification") &&
            message.signature() == QLatin1String("u")) {
            const uint id = message.arguments().at(0).toUInt();
            // Recorded without a look at the known ids, so repeated and unknown ones show up for
            // the test too.
            closed_.append(id);
            connection.send(message.createReply());
            // The reply goes out first, so the caller has its answer before the signal. Reason 3
            // marks a closing asked for by this call, unlike the default 2.
            closeNotification(id, 3);
            return true;
        }
        // Other members, and known ones with the wrong signature, get an error at once, which
        // spares the caller a wait for its time-out.
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    QDBusConnection connection_;
    QStringList capabilities_;
    bool registered_ = false;
    // The first notification gets id 1, as 0 in `replacesId` means that nothing is replaced.
    uint nextId_ = 1;
    QList<Notification> notifications_;
    QList<uint> closed_;
};

} // namespace rezuror::test
