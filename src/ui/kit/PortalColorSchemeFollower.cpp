/*
 * Keeps one appearance in step with the desktop. The constructor first takes the scheme of the
 * toolkit's palette, then subscribes to the portal's changes, then asks for the present value
 * without waiting for it. The reply and each later signal end in apply, which unwraps the value,
 * maps it to a scheme and hands that to the appearance. Control returns to the event loop between
 * these steps, so the scheme may change after construction.
 */
#include "ui/kit/PortalColorSchemeFollower.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace rezuror {

namespace {

const QString desktopPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant holding the value's variant; a signal's value is one level less.
QVariant unwrapped(QVariant value)
{
    // Stops at the first value that is no wrapper, after three rounds at most. A variant within a
    // variant holding 1 is peeled twice, and the third round finds the plain number and ends the
    // loop.
    for (int level = 0; level < 3; ++level) {
        if (value.canConvert<QDBusVariant>() &&
            value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            // An argument still in its marshalled form has to be read out as a variant before its
            // content can be looked at.
            QDBusVariant inner;
            value.value<QDBusArgument>() >> inner;
            value = inner.variant();
        } else
            break;
    }
    return value;
}

} // namespace

PortalColorSchemeFollower::PortalColorSchemeFollower(ZanCalmAppearance& appearance, QObject* parent)
    : PortalColorSchemeFollower(appearance, desktopPortalService, parent)
{
}

PortalColorSchemeFollower::PortalColorSchemeFollower(ZanCalmAppearance& appearance,
                                                     const QString& portalService, QObject* parent)
    : QObject(parent), appearance_(appearance)
{
    // Set before the bus is tried, so that a scheme stands even when the constructor returns early
    // below.
    appearance_.setScheme(schemeOfToolkitPalette());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the value is asked for: a change made between the two steps would
    // otherwise go unheard.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // The watcher is a child of this object and goes with it, so the callback cannot reach a
    // destroyed follower.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                // An error or an empty reply leaves the palette's scheme in place.
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    apply(reply.arguments().constFirst());
            });
}

std::optional<ZanCalmAppearance::Scheme>
PortalColorSchemeFollower::schemeOf(const QVariant& portalValue)
{
    const QVariant value = unwrapped(portalValue);
    bool ok = false;
    const uint preference = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    switch (preference) {
    case 1:
        return ZanCalmAppearance::Scheme::dark;
    case 2:
        return ZanCalmAppearance::Scheme::light;
    default:
        return std::nullopt;
    }
}

ZanCalmAppearance::Scheme PortalColorSchemeFollower::schemeOfToolkitPalette()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? ZanCalmAppearance::Scheme::dark
                                     : ZanCalmAppearance::Scheme::light;
}

void PortalColorSchemeFollower::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal also tells of other settings. The size is checked first, since the indexes after
    // it rely on three arguments.
    if (arguments.size() == 3 && arguments[0].toString() == appearanceGroup &&
        arguments[1].toString() == colorSchemeKey)
        apply(arguments[2]);
}

void PortalColorSchemeFollower::apply(const QVariant& portalValue)
{
    appearance_.setScheme(schemeOf(portalValue).value_or(schemeOfToolkitPalette()));
}

} // namespace rezuror
