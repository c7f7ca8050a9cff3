#include "app/TrayHostWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <memory>

namespace rezuror {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

QDBusMessage hostRegisteredQuery()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool registeredIn(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

} // namespace

TrayHostWatch::TrayHostWatch(QObject* parent, std::chrono::milliseconds firstAnswerTimeout,
                             std::chrono::milliseconds answerTimeout)
    : QObject(parent), answerTimeout_(answerTimeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    xembedTray_ = xembedTrayIsOwned();
    if (bus.isConnected()) {
        // A panel that starts, ends or takes over the watcher's name is told by the bus
        // itself; a host that comes or goes behind the watcher by the watcher's signals.
        watcherOwner_ = new QDBusServiceWatcher(watcherService, bus,
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcherOwner_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) {
                    if (owner.isEmpty()) {
                        setStatusNotifierHost(false);
                    } else {
                        askWatcher();
                    }
                });
        bus.connect(watcherService, watcherPath, watcherService,
                    QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(refresh()));
        bus.connect(watcherService, watcherPath, watcherService,
                    QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(refresh()));
        // The program decides at launch whether the main window is its home, so the first
        // answer is waited for, briefly.
        statusNotifierHost_ = registeredIn(bus.call(hostRegisteredQuery(), QDBus::Block,
                                                    static_cast<int>(firstAnswerTimeout.count())));
    }
}

void TrayHostWatch::refresh()
{
    const bool xembed = xembedTrayIsOwned();
    if (xembed != xembedTray_) {
        const bool before = isAvailable();
        xembedTray_ = xembed;
        if (isAvailable() != before) {
            emit availabilityChanged(isAvailable());
        }
    }
    askWatcher();
}

void TrayHostWatch::askWatcher()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (asking_ || !bus.isConnected()) {
        return; // the answer to the call under way will do
    }
    asking_ = true;
    auto* call = new QDBusPendingCallWatcher(
        bus.asyncCall(hostRegisteredQuery(), static_cast<int>(answerTimeout_.count())), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        asking_ = false;
        const QDBusMessage reply = done->reply();
        // No answer in time is no answer at all: what was known stays until the watcher
        // answers or its name goes.
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            return;
        }
        setStatusNotifierHost(registeredIn(reply));
    });
}

void TrayHostWatch::setStatusNotifierHost(bool registered)
{
    if (registered == statusNotifierHost_) {
        return;
    }
    const bool before = isAvailable();
    statusNotifierHost_ = registered;
    if (isAvailable() != before) {
        emit availabilityChanged(isAvailable());
    }
}

bool TrayHostWatch::xembedTrayIsOwned()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int screenCount = xcb_setup_roots_length(setup);
    for (int screen = 0; screen < screenCount; ++screen) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        const xcb_intern_atom_cookie_t atomCookie =
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData());
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
            xcb_intern_atom_reply(connection, atomCookie, nullptr), &free);
        if (!atom || atom->atom == XCB_ATOM_NONE) {
            continue;
        }
        const xcb_get_selection_owner_cookie_t ownerCookie =
            xcb_get_selection_owner(connection, atom->atom);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
            xcb_get_selection_owner_reply(connection, ownerCookie, nullptr), &free);
        if (owner && owner->owner != XCB_WINDOW_NONE) {
            return true;
        }
    }
    return false;
}

} // namespace rezuror
