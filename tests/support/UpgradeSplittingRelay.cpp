/*
 * Accepts loopback connections, picks one of two local ports from each request head, then copies
 * bytes between the client and that peer until one side ends or the relay is destroyed. listen()
 * binds the port and starts the accept thread, which starts a thread running relay() for each
 * client. The socket list, guarded by the mutex, lets the destructor wake threads blocked on a
 * connection, and the atomic stop flag ends their loops.
 */
#include "support/UpgradeSplittingRelay.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace rezuror::test {

namespace {

int connectToLoopback(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool writeAll(int socket, const char* data, ssize_t size)
{
    while (size > 0) {
        // send() may take only part of the data: if it takes 4 of 10 bytes, the next turn sends
        // the other 6. MSG_NOSIGNAL makes a write to a closed connection fail here instead of
        // raising SIGPIPE, which would end the process.
        const ssize_t written = ::send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

UpgradeSplittingRelay::UpgradeSplittingRelay(quint16 httpPort, quint16 webSocketPort)
    : httpPort_(httpPort), webSocketPort_(webSocketPort)
{
}

UpgradeSplittingRelay::~UpgradeSplittingRelay()
{
    stopping_ = true;
    if (listenSocket_ >= 0) {
        ::shutdown(listenSocket_, SHUT_RDWR);
    }
    // Joined first, so that no client or thread is added while the lists below are walked.
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    {
        // The lock is released before the joins: a relay thread takes it to deregister its
        // sockets, so joining while holding it would deadlock.
        const std::lock_guard lock(mutex_);
        for (int socket : sockets_) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
    if (listenSocket_ >= 0) {
        ::close(listenSocket_);
    }
}

bool UpgradeSplittingRelay::listen()
{
    listenSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket_ < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenSocket_, 16) != 0) {
        return false;
    }
    // The address was bound with port 0, so the kernel chose a free port, which has to be read
    // back before url() can name it.
    socklen_t length = sizeof address;
    ::getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

QUrl UpgradeSplittingRelay::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

void UpgradeSplittingRelay::acceptLoop()
{
    while (!stopping_) {
        const int client = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        const std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        threads_.emplace_back([this, client] { relay(client); });
    }
}

void UpgradeSplittingRelay::relay(int client)
{
    // The request head decides the stand-in; it is passed on unchanged with the rest.
    QByteArray head;
    char buffer[16384];
    while (!head.contains("\r\n\r\n") && head.size() < 65536) {
        const ssize_t read = ::recv(client, buffer, sizeof buffer, 0);
        if (read <= 0) {
            ::close(client);
            return;
        }
        head.append(buffer, read);
    }
    const QByteArray lowered = head.left(head.indexOf("\r\n\r\n")).toLower();
    // The leading newline ties the match to the start of a header line, so "X-Upgrade: websocket"
    // does not count.
    const bool upgrade = lowered.contains("\nupgrade: websocket");
    const int peer = connectToLoopback(upgrade ? webSocketPort_ : httpPort_);
    if (peer < 0 || !writeAll(peer, head.constData(), head.size())) {
        if (peer >= 0) {
            ::close(peer);
        }
        ::close(client);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        sockets_.push_back(peer);
    }
    // Either side ending (or dropping) the connection ends it for the other, the same way.
    pollfd sides[2] = {{client, POLLIN, 0}, {peer, POLLIN, 0}};
    bool open = true;
    while (open && !stopping_) {
        // The 200 ms limit lets the loop notice stopping_ on an idle connection; after a timeout
        // both revents are 0 and neither side is read.
        if (::poll(sides, 2, 200) < 0) {
            break;
        }
        for (int i = 0; i < 2 && open; ++i) {
            if (!(sides[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            const ssize_t read = ::recv(sides[i].fd, buffer, sizeof buffer, 0);
            if (read <= 0 || !writeAll(sides[1 - i].fd, buffer, read)) {
                open = false;
            }
        }
    }
    // Closing and erasing share one lock, so the destructor cannot shut down a descriptor number
    // closed here and since reused.
    const std::lock_guard lock(mutex_);
    for (int socket : {client, peer}) {
        ::shutdown(socket, SHUT_RDWR);
        ::close(socket);
        sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
    }
}

} // namespace rezuror::test
