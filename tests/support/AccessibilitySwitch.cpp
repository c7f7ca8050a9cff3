/*
 * Sets the property with one blocking call on the session bus; an error or no answer within five
 * seconds gives false.
 */
#include "support/AccessibilitySwitch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace rezuror::test {

bool setAccessibilitySwitch(bool enabled)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Set takes its value as a variant, so a bare bool would not match its signature.
    message << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000).type() ==
           QDBusMessage::ReplyMessage;
}

} // namespace rezuror::test
