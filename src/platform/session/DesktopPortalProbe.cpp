/*
 * Asks the portal object for its introspection XML, then asks each portal interface named there
 * for its version property. All calls are asynchronous, so the answers arrive through the event
 * loop after start() has returned. pending_ counts the version answers still due. The last of
 * them, an early error or the time limit ends the probe through finish(), and finished_ turns
 * whatever arrives later into a no-op.
 */
#include "platform/session/DesktopPortalProbe.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>
#include <QXmlStreamReader>

#include <utility>

namespace rezuror::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal interfaces the object's introspection names.
QStringList portalInterfaces(const QString& xml)
{
    QStringList names;
    QXmlStreamReader reader(xml);
    // Broken XML ends the loop, and the names read before the error are kept.
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("interface"))
            continue;
        const QString name = reader.attributes().value(QLatin1String("name")).toString();
        // The prefixes leave out the general D-Bus interfaces the object also names, such as
        // org.freedesktop.DBus.Properties.
        if (name.startsWith(QLatin1String("org.freedesktop.portal.")) ||
            name.startsWith(QLatin1String("org.freedesktop.host.portal.")))
            names << name;
    }
    return names;
}

} // namespace

DesktopPortalProbe::DesktopPortalProbe(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus))
{
}

void DesktopPortalProbe::start(std::chrono::milliseconds timeout)
{
    if (!bus_.isConnected()) {
        // Without a bus finished() is emitted before start() returns, so a listener has to be
        // connected before the call.
        error_ = QStringLiteral("no session bus");
        finish();
        return;
    }
    // The whole probe ends at the limit, whatever is still unanswered.
    QTimer::singleShot(timeout, this, [this, timeout] {
        if (finished_)
            return;
        // An error is set only when no version has arrived; otherwise the probe ends with the
        // interfaces that did answer. The cast drops fractions: 5000 ms reads as 5 s, 1500 ms as 1
        // s.
        if (interfaces_.isEmpty())
            error_ = QStringLiteral("the desktop portal did not answer within %1 s")
                         .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
        finish();
    });
    QDBusMessage introspect =
        QDBusMessage::createMethodCall(portalService, portalPath,
                                       QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                       QStringLiteral("Introspect"));
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(introspect, static_cast<int>(timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, timeout] {
                // The watcher is deleted later because this code runs inside its own signal.
                watcher->deleteLater();
                const QDBusPendingReply<QString> reply = *watcher;
                if (finished_)
                    return;
                if (reply.isError()) {
                    error_ = reply.error().message();
                    finish();
                    return;
                }
                const QStringList names = portalInterfaces(reply.value());
                if (names.isEmpty()) {
                    error_ = QStringLiteral("the desktop portal names no interface");
                    finish();
                    return;
                }
                askVersions(names, timeout);
            });
}

void DesktopPortalProbe::askVersions(const QStringList& names, std::chrono::milliseconds timeout)
{
    for (const QString& name : names) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << name << QStringLiteral("version");
        // All the calls go out before control returns to the event loop, so the count is complete
        // before the first answer lowers it. With three names it goes up to 3, and the third
        // answer ends the probe.
        ++pending_;
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(get, static_cast<int>(timeout.count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name] {
            watcher->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *watcher;
            if (finished_)
                return;
            // An interface without a version property (the host registry) still answers.
            bool numeric = false;
            const quint32 version =
                reply.isError() ? 0 : reply.value().variant().toUInt(&numeric);
            // An error or a version that is not a number is stored as 0 and still counts as an
            // answer. The list is in the order of the answers, not of the names.
            interfaces_.push_back({name, numeric ? version : 0});
            if (--pending_ == 0)
                finish();
        });
    }
}

void DesktopPortalProbe::finish()
{
    if (finished_)
        return;
    finished_ = true;
    emit finished();
}

// A result of 0 means the interface is named but gave no usable version; none means it is not in
// the list, which is also the case for one whose answer did not come in time.
std::optional<quint32> DesktopPortalProbe::version(const QString& interface) const
{
    for (const PortalInterface& found : interfaces_) {
        if (found.name == interface)
            return found.version;
    }
    return std::nullopt;
}

} // namespace rezuror::platform
