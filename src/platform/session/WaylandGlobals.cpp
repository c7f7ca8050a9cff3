/*
 * Lists the compositor's globals over a private connection that is closed again on return. The
 * registry and sync listeners both write into one Listing on the stack, and the loop reads and
 * dispatches events until the sync answer sets done, the connection fails or the deadline passes.
 * The call blocks its thread for up to the timeout.
 */
#include "platform/session/WaylandGlobals.h"

#include <QDeadlineTimer>

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace rezuror::platform {

namespace {

struct Listing {
    QList<WaylandGlobal> globals;
    bool done = false;
};

void announced(void* data, wl_registry*, uint32_t, const char* interface, uint32_t version)
{
    static_cast<Listing*>(data)->globals.push_back({QString::fromUtf8(interface), version});
}

// libwayland calls through this slot when a global is withdrawn, so it needs a function even
// though the listing ignores the event.
void removed(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{announced, removed};

void synced(void* data, wl_callback*, uint32_t)
{
    static_cast<Listing*>(data)->done = true;
}

const wl_callback_listener syncListener{synced};

struct DisplayCloser {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};

} // namespace

std::expected<QList<WaylandGlobal>, QString>
readWaylandGlobals(const QString& display, std::chrono::milliseconds timeout)
{
    if (display.isEmpty())
        return std::unexpected(QStringLiteral("no Wayland display is named"));
    const std::unique_ptr<wl_display, DisplayCloser> connection(
        wl_display_connect(display.toLocal8Bit().constData()));
    if (!connection)
        return std::unexpected(QStringLiteral("cannot connect to the Wayland display %1").arg(display));
    // Both listeners keep a pointer to this object, so it has to outlive all dispatching.
    Listing listing;
    wl_registry* registry = wl_display_get_registry(connection.get());
    wl_registry_add_listener(registry, &registryListener, &listing);
    // The compositor answers the sync after it has announced every global.
    wl_callback* sync = wl_display_sync(connection.get());
    wl_callback_add_listener(sync, &syncListener, &listing);

    const QDeadlineTimer deadline(timeout);
    const int fd = wl_display_get_fd(connection.get());
    QString failure;
    while (!listing.done && failure.isEmpty()) {
        // A read can be prepared only when no events are queued, so queued ones are dispatched
        // first. Once prepared, each path must either read the events or cancel the read.
        while (wl_display_prepare_read(connection.get()) != 0)
            wl_display_dispatch_pending(connection.get());
        // EAGAIN means the socket's buffer is full; the requests stay queued and the next turn
        // flushes again.
        if (wl_display_flush(connection.get()) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(connection.get());
            failure = QStringLiteral("the Wayland display closed the connection");
            break;
        }
        pollfd waiting{fd, POLLIN, 0};
        // Each turn waits only for what is left of the whole limit: with 500 ms allowed and 120 ms
        // gone, poll gets 380. It is kept at 0 or more because poll takes a negative value as no
        // limit.
        const int left = static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
        const int ready = ::poll(&waiting, 1, left);
        if (ready <= 0) {
            wl_display_cancel_read(connection.get());
            if (ready == 0 || errno != EINTR)
                failure = QStringLiteral("the Wayland display did not answer within %1 ms")
                              .arg(timeout.count());
            continue;
        }
        if (wl_display_read_events(connection.get()) < 0 ||
            wl_display_dispatch_pending(connection.get()) < 0)
            failure = QStringLiteral("the Wayland display closed the connection");
    }
    // The proxies belong to the connection, so they are destroyed before it closes at the end of
    // the scope.
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    if (!failure.isEmpty())
        return std::unexpected(failure);
    return listing.globals;
}

quint32 offeredVersion(const QList<WaylandGlobal>& globals, const QString& interface)
{
    // A compositor may list an interface more than once: versions 1 and 2 give 2.
    quint32 version = 0;
    for (const WaylandGlobal& global : globals) {
        if (global.interface == interface)
            version = std::max(version, global.version);
    }
    return version;
}

} // namespace rezuror::platform
