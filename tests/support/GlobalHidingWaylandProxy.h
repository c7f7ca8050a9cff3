#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

namespace rezuror::test {

// A Wayland socket in front of a real compositor that hides some of its globals: every client
// that connects here gets a connection of its own to the compositor, and everything either
// side sends is passed on as it came, file descriptors included, except the registry's
// announcements (wl_registry.global) of the hidden interfaces and their withdrawals. A client
// then meets a desktop whose compositor lacks those protocols (a compositor that cannot be
// told to hide them, as sway offers its virtual keyboard and data-control clipboard to every
// client), while the windows it maps, its input and its clipboard are the compositor's own.
//
// The compositor sees the proxy's process as the client: its views of a client's process
// name this process.
class GlobalHidingWaylandProxy {
public:
    // `compositorSocket`: the whole path of the compositor's socket. The proxy's own socket
    // lies in a new folder in $XDG_RUNTIME_DIR (or the system's temporary folder).
    GlobalHidingWaylandProxy(QString compositorSocket, QStringList hiddenInterfaces);
    ~GlobalHidingWaylandProxy();
    GlobalHidingWaylandProxy(const GlobalHidingWaylandProxy&) = delete;
    GlobalHidingWaylandProxy& operator=(const GlobalHidingWaylandProxy&) = delete;

    bool isListening() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // A whole path, as WAYLAND_DISPLAY may hold it.
    const QString& socketPath() const { return socketPath_; }

    // The interfaces whose announcements were kept from a client so far, and how many
    // clients connected: what a test checks the proxy really stood in the way.
    QSet<QString> hiddenSoFar() const;
    int clientsSoFar() const { return clients_; }

private:
    struct Relay;
    void run(int listening);

    QString compositorSocket_;
    QStringList hiddenInterfaces_;
    QString folder_;
    QString socketPath_;
    QString error_;
    int wake_ = -1;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> clients_ = 0;
    mutable std::mutex hiddenMutex_;
    QSet<QString> hiddenSoFar_;
    std::thread thread_;
};

} // namespace rezuror::test
