#include "support/GlobalHidingWaylandProxy.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace rezuror::test {

namespace {

// libwayland hands at most this many descriptors to one sendmsg and takes no more from one
// recvmsg: more in one message would be cut off and closed by the receiver.
constexpr std::size_t descriptorsPerSend = 28;
// A side that does not read is not sent more than this; the other side is read no further
// meanwhile, as the compositor itself would stop.
constexpr qsizetype backlogLimit = 4 * 1024 * 1024;

constexpr std::uint32_t displayObject = 1;
constexpr std::uint16_t getRegistryRequest = 1; // wl_display.get_registry(new_id)
constexpr std::uint16_t deleteIdEvent = 1;      // wl_display.delete_id(uint)
constexpr std::uint16_t globalEvent = 0;        // wl_registry.global(uint, string, uint)
constexpr std::uint16_t globalRemoveEvent = 1;  // wl_registry.global_remove(uint)

std::uint32_t word(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.constData() + at, sizeof value);
    return value;
}

int connectTo(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return -1;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// What one side sent that has not reached the other yet: whole messages to pass on, the
// start of a message still coming, and the descriptors that came with them, in order.
struct Stream {
    int from = -1;
    int to = -1;
    QByteArray incomplete;
    QByteArray outgoing;
    std::deque<int> descriptors;
    bool ended = false;

    ~Stream()
    {
        for (int descriptor : descriptors)
            ::close(descriptor);
    }

    // Reads what there is; false once the side has gone.
    bool read()
    {
        char bytes[4096];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 253)];
        iovec vector{bytes, sizeof bytes};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int descriptor = -1;
                std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof descriptor);
                descriptors.push_back(descriptor);
            }
        }
        if (got == 0)
            return false;
        incomplete.append(bytes, got);
        return true;
    }

    // Sends what it can without waiting; false when the other side is gone.
    bool write()
    {
        while (!outgoing.isEmpty()) {
            const std::size_t attached = std::min(descriptors.size(), descriptorsPerSend);
            // While more descriptors wait than one send carries, the bytes go a few at a
            // time, so that no message arrives before the descriptors it carries.
            const std::size_t length = descriptors.size() > descriptorsPerSend
                                           ? std::min<std::size_t>(4, outgoing.size())
                                           : static_cast<std::size_t>(outgoing.size());
            iovec vector{outgoing.data(), length};
            msghdr message{};
            message.msg_iov = &vector;
            message.msg_iovlen = 1;
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * descriptorsPerSend)];
            if (attached > 0) {
                message.msg_control = control;
                message.msg_controllen = CMSG_SPACE(sizeof(int) * attached);
                cmsghdr* header = CMSG_FIRSTHDR(&message);
                header->cmsg_level = SOL_SOCKET;
                header->cmsg_type = SCM_RIGHTS;
                header->cmsg_len = CMSG_LEN(sizeof(int) * attached);
                for (std::size_t i = 0; i < attached; ++i)
                    std::memcpy(CMSG_DATA(header) + i * sizeof(int), &descriptors[i], sizeof(int));
            }
            const ssize_t sent = ::sendmsg(to, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            // The receiver holds its own copies now.
            for (std::size_t i = 0; i < attached; ++i) {
                ::close(descriptors.front());
                descriptors.pop_front();
            }
            outgoing.remove(0, sent);
        }
        return true;
    }
};

} // namespace

// One client's connection and its own connection to the compositor, with what is known of
// the client's registries.
struct GlobalHidingWaylandProxy::Relay {
    Stream requests; // client to compositor
    Stream events;   // compositor to client
    QSet<std::uint32_t> registries;
    QSet<QPair<std::uint32_t, std::uint32_t>> hiddenGlobals; // (registry, global name)

    Relay(int client, int compositor)
    {
        requests.from = events.to = client;
        requests.to = events.from = compositor;
    }
    ~Relay()
    {
        ::close(requests.from);
        ::close(requests.to);
    }
};

GlobalHidingWaylandProxy::GlobalHidingWaylandProxy(QString compositorSocket,
                                                   QStringList hiddenInterfaces)
    : compositorSocket_(std::move(compositorSocket)), hiddenInterfaces_(std::move(hiddenInterfaces))
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists())
        base = QDir::tempPath();
    QByteArray folderTemplate = QDir(base).filePath(QStringLiteral("rezuror-wayland-proxy.XXXXXX")).toLocal8Bit();
    if (::mkdtemp(folderTemplate.data()) == nullptr) {
        error_ = QStringLiteral("no folder for the socket in %1").arg(base);
        return;
    }
    folder_ = QString::fromLocal8Bit(folderTemplate);
    socketPath_ = folder_ + QStringLiteral("/wayland-proxy");
    const QByteArray path = socketPath_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
        error_ = QStringLiteral("the socket path %1 is too long").arg(socketPath_);
        return;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0 ||
        ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 16) != 0) {
        if (listening >= 0)
            ::close(listening);
        error_ = QStringLiteral("cannot listen on %1").arg(socketPath_);
        return;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        ::close(listening);
        error_ = QStringLiteral("no event descriptor");
        return;
    }
    thread_ = std::thread([this, listening] { run(listening); });
}

GlobalHidingWaylandProxy::~GlobalHidingWaylandProxy()
{
    stopping_ = true;
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        (void)::write(wake_, &one, sizeof one);
    }
    if (thread_.joinable())
        thread_.join();
    if (wake_ >= 0)
        ::close(wake_);
    if (!folder_.isEmpty())
        QDir(folder_).removeRecursively();
}

QSet<QString> GlobalHidingWaylandProxy::hiddenSoFar() const
{
    const std::lock_guard lock(hiddenMutex_);
    return hiddenSoFar_;
}

void GlobalHidingWaylandProxy::run(int listening)
{
    std::list<Relay> relays;

    // Takes the whole messages off a stream's incomplete bytes into what goes on, leaving out
    // the announcements kept from the client; false for bytes that are no Wayland message.
    const auto pass = [this](Relay& relay, Stream& stream, bool fromClient) {
        while (stream.incomplete.size() >= 8) {
            const std::uint32_t object = word(stream.incomplete, 0);
            const std::uint32_t sizeAndOpcode = word(stream.incomplete, 4);
            const qsizetype size = sizeAndOpcode >> 16;
            const auto opcode = static_cast<std::uint16_t>(sizeAndOpcode & 0xffff);
            if (size < 8 || size % 4 != 0)
                return false;
            if (stream.incomplete.size() < size)
                return true;
            const QByteArray message = stream.incomplete.left(size);
            stream.incomplete.remove(0, size);
            bool kept = false;
            if (fromClient) {
                if (object == displayObject && opcode == getRegistryRequest && size >= 12)
                    relay.registries.insert(word(message, 8));
            } else if (object == displayObject && opcode == deleteIdEvent && size >= 12) {
                // An id the client may use again for another object.
                const std::uint32_t id = word(message, 8);
                relay.registries.remove(id);
                for (auto at = relay.hiddenGlobals.begin(); at != relay.hiddenGlobals.end();)
                    at = at->first == id ? relay.hiddenGlobals.erase(at) : std::next(at);
            } else if (relay.registries.contains(object) && opcode == globalEvent && size >= 16) {
                const std::uint32_t name = word(message, 8);
                const std::uint32_t length = word(message, 12); // with its terminating zero
                if (length > 0 && 16 + static_cast<qsizetype>(length) <= size) {
                    const QString interface =
                        QString::fromLatin1(message.constData() + 16, static_cast<qsizetype>(length) - 1);
                    if (hiddenInterfaces_.contains(interface)) {
                        kept = true;
                        relay.hiddenGlobals.insert({object, name});
                        const std::lock_guard lock(hiddenMutex_);
                        hiddenSoFar_.insert(interface);
                    }
                }
            } else if (relay.registries.contains(object) && opcode == globalRemoveEvent &&
                       size >= 12) {
                // The withdrawal of a global the client never saw.
                kept = relay.hiddenGlobals.remove({object, word(message, 8)});
            }
            if (!kept)
                stream.outgoing.append(message);
        }
        return true;
    };

    // What is left for a side that is still there goes out before both connections close,
    // as the compositor's last word (an error it ends a client for) must reach the client.
    const auto drain = [](Relay& relay) {
        for (Stream* stream : {&relay.events, &relay.requests}) {
            for (int rounds = 0; rounds < 20 && !stream->outgoing.isEmpty(); ++rounds) {
                pollfd writable{stream->to, POLLOUT, 0};
                if (::poll(&writable, 1, 50) < 0 || !stream->write())
                    break;
            }
        }
    };

    while (!stopping_) {
        std::vector<pollfd> watched{{listening, POLLIN, 0}, {wake_, POLLIN, 0}};
        for (Relay& relay : relays) {
            const auto events = [](const Stream& reading, const Stream& writing) {
                short wanted = 0;
                if (reading.outgoing.size() < backlogLimit)
                    wanted |= POLLIN;
                if (!writing.outgoing.isEmpty())
                    wanted |= POLLOUT;
                return wanted;
            };
            watched.push_back({relay.requests.from, events(relay.requests, relay.events), 0});
            watched.push_back({relay.events.from, events(relay.events, relay.requests), 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents & POLLIN) {
            const int client = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                const int compositor = connectTo(compositorSocket_);
                if (compositor < 0)
                    ::close(client);
                else {
                    relays.emplace_back(client, compositor);
                    ++clients_;
                }
            }
        }
        std::size_t index = 2;
        for (auto relay = relays.begin(); relay != relays.end();) {
            // A relay accepted in this round has no entries yet.
            if (index + 1 >= watched.size()) {
                ++relay;
                continue;
            }
            const short fromClient = watched[index].revents;
            const short fromCompositor = watched[index + 1].revents;
            index += 2;
            bool alive = true;
            if (fromClient & (POLLIN | POLLHUP | POLLERR))
                alive = relay->requests.read() && pass(*relay, relay->requests, true);
            if (alive && (fromCompositor & (POLLIN | POLLHUP | POLLERR)))
                alive = relay->events.read() && pass(*relay, relay->events, false);
            if (alive)
                alive = relay->requests.write() && relay->events.write();
            if (!alive) {
                drain(*relay);
                relay = relays.erase(relay);
            } else {
                ++relay;
            }
        }
    }
    relays.clear();
    ::close(listening);
}

} // namespace rezuror::test
