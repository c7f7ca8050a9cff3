#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace rezuror::test {

// The desktop portal's object on a bus of the test's own, for a portal of another version than
// the test desktop's: it answers the GlobalShortcuts interface's version property as a portal
// of that version does, or as GDBus does for an interface the object lacks, and holds every
// other call unanswered, counting it.
class VersionedShortcutsPortal : public QDBusVirtualObject {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    // No version: the portal has no GlobalShortcuts interface.
    explicit VersionedShortcutsPortal(std::optional<quint32> version) : version_(version) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        members_ << message.member();
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")
            && message.member() == QLatin1String("Get") && arguments.size() == 2) {
            if (version_ && arguments.at(0).toString() == interface
                && arguments.at(1).toString() == QLatin1String("version"))
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*version_))));
            else
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                    QStringLiteral("No such interface \u201c%1\u201d").arg(arguments.at(0).toString())));
            return true;
        }
        if (!version_ && message.interface() == interface) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                QStringLiteral("No such interface \u201c%1\u201d").arg(interface)));
            return true;
        }
        message.setDelayedReply(true);
        held_ << message;
        return true;
    }

    qsizetype calls(const QString& member) const { return members_.count(member); }

private:
    std::optional<quint32> version_;
    QList<QDBusMessage> held_;
    QStringList members_;
};

} // namespace rezuror::test
