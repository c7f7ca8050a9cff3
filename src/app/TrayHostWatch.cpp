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
#include <xcb/xfixes.h>

#include <algorithm>
#include <memory>

namespace rezuror {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

xcb_connection_t* programConnection()
{
    const auto* x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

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
    followXEmbedSelections();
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

TrayHostWatch::~TrayHostWatch()
{
    if (xfixesFirstEvent_ != 0 && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void TrayHostWatch::refresh()
{
    setXEmbedTray(xembedTrayIsOwned());
    askWatcher();
}

void TrayHostWatch::setXEmbedTray(bool owned)
{
    if (owned == xembedTray_) {
        return;
    }
    const bool before = isAvailable();
    xembedTray_ = owned;
    if (isAvailable() != before) {
        emit availabilityChanged(isAvailable());
    }
}

void TrayHostWatch::followXEmbedSelections()
{
    xcb_connection_t* connection = programConnection();
    if (!connection) {
        return;
    }
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        return;
    }
    // The extension answers a client only after it has said which version it speaks.
    std::unique_ptr<xcb_xfixes_query_version_reply_t, decltype(&free)> version(
        xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION,
                                                 XCB_XFIXES_MINOR_VERSION),
            nullptr),
        &free);
    if (!version) {
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    int screen = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem > 0;
         xcb_screen_next(&it), ++screen) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
            xcb_intern_atom_reply(connection,
                                  xcb_intern_atom(connection, 0,
                                                  static_cast<uint16_t>(name.size()),
                                                  name.constData()),
                                  nullptr),
            &free);
        if (!atom) {
            continue;
        }
        trayAtoms_.push_back(atom->atom);
        trayOwners_.push_back(XCB_WINDOW_NONE);
        // A tray that starts, ends or is taken over says so to every client that asked.
        xcb_xfixes_select_selection_input(
            connection, it.data->root, atom->atom,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    xcb_flush(connection);
    xfixesFirstEvent_ = xfixes->first_event;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool TrayHostWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != QByteArrayLiteral("xcb_generic_event_t")) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        return false;
    }
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    const auto atom = std::find(trayAtoms_.begin(), trayAtoms_.end(), notify->selection);
    if (atom == trayAtoms_.end()) {
        return false;
    }
    // Taken in at once, before the events behind it: the toolkit docks its icon when the
    // tray's announcement comes next, and a close of the main window after that must already
    // find the tray. The event says who owns the selection now; no need to ask.
    trayOwners_[static_cast<std::size_t>(atom - trayAtoms_.begin())] = notify->owner;
    setXEmbedTray(std::any_of(trayOwners_.begin(), trayOwners_.end(),
                              [](quint32 owner) { return owner != XCB_WINDOW_NONE; }));
    return false; // the toolkit follows the selection too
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
    xcb_connection_t* connection = programConnection();
    if (!connection) {
        return false;
    }
    bool owned = false;
    for (std::size_t index = 0; index < trayAtoms_.size(); ++index) {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
            xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, trayAtoms_[index]), nullptr),
            &free);
        trayOwners_[index] = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
        owned = owned || trayOwners_[index] != XCB_WINDOW_NONE;
    }
    return owned;
}

} // namespace rezuror
