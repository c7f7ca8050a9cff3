/*
 * Listens on a Unix socket in a fresh folder, hands it to a libwayland display whose one added
 * global is a wl_seat, and serves clients from a thread until destruction. A constructor step that
 * fails sets error_ and returns before the thread starts, so the destructor checks what exists
 * before releasing it.
 */
#include "support/BareWaylandCompositor.h"

#include <QDir>

#include <wayland-server.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace rezuror::test {

namespace {

void bindSeat(wl_client* client, void*, uint32_t version, uint32_t id)
{
    // Requests on the seat are never answered: nothing here asks for them.
    if (wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id))
        wl_resource_set_implementation(seat, nullptr, nullptr, nullptr);
}

} // namespace

BareWaylandCompositor::BareWaylandCompositor()
{
    char folderTemplate[] = "/tmp/rezuror-bare-wayland.XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        error_ = QStringLiteral("no folder for the socket");
        return;
    }
    folder_ = QString::fromLocal8Bit(folderTemplate);
    socketPath_ = folder_ + QStringLiteral("/wayland-bare");
    const QByteArray path = socketPath_.toLocal8Bit();
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (listening < 0 ||
        ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 16) != 0) {
        if (listening >= 0)
            ::close(listening);
        error_ = QStringLiteral("cannot listen on %1").arg(socketPath_);
        return;
    }
    display_ = wl_display_create();
    wl_global_create(display_, &wl_seat_interface, 1, nullptr, bindSeat);
    // After success the display owns the descriptor and closes it when destroyed.
    if (wl_display_add_socket_fd(display_, listening) != 0) {
        ::close(listening);
        error_ = QStringLiteral("the compositor does not take the socket");
        return;
    }
    // From here until the join only this thread uses display_. The 50 ms limit lets it notice
    // stopping_ while no client speaks, and the flush sends the events queued during dispatch.
    thread_ = std::thread([this] {
        wl_event_loop* loop = wl_display_get_event_loop(display_);
        while (!stopping_) {
            wl_event_loop_dispatch(loop, 50);
            wl_display_flush_clients(display_);
        }
    });
}

BareWaylandCompositor::~BareWaylandCompositor()
{
    // The thread must end before the display is destroyed, as its loop still uses it.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (display_ != nullptr)
        wl_display_destroy(display_);
    if (!folder_.isEmpty())
        QDir(folder_).removeRecursively();
}

} // namespace rezuror::test
