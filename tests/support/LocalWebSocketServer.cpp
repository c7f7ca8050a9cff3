/*
 * Two loopback websocket peers for tests. The first runs a Qt server on its own event-loop thread:
 * a worker object there owns the sockets and writes what it sees into a connection list guarded by
 * a mutex, while test threads read copies of that list or post socket operations to the worker and
 * block for the answer. The index of a connection is the same in the worker's socket list and the
 * shared records. The second peer uses plain POSIX sockets and a blocking thread that answers the
 * handshake and then leaves the client unread. Call listen() before url(), since the port is known
 * only then.
 */
#include "support/LocalWebSocketServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <QCryptographicHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

namespace rezuror::test {

// Header names match without regard to case, and the first match wins. An absent header and one
// with an empty value both give an empty array.
QByteArray LocalWebSocketServer::Connection::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Lives on the server thread. Its own members are used there without a lock; what it shares with
// the tests sits in the owner and needs the owner's mutex.
class LocalWebSocketServer::Worker : public QObject {
public:
    explicit Worker(LocalWebSocketServer& owner) : owner_(owner) {}

    quint16 listen()
    {
        // Created here rather than in the constructor, because this runs on the server thread and
        // a QObject belongs to the thread that creates it.
        server_ =
            new QWebSocketServer(QStringLiteral("test"), QWebSocketServer::NonSecureMode, this);
        // Port 0 lets the system pick a free port. A bound port is never 0, so returning 0 can
        // stand for failure.
        if (!server_->listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        connect(server_, &QWebSocketServer::newConnection, this, [this] {
            // Several connections may be waiting by the time the signal is handled, so take them
            // until none is left.
            while (QWebSocket* socket = server_->nextPendingConnection()) {
                accept(socket);
            }
        });
        return server_->serverPort();
    }

    QWebSocket* socketAt(std::size_t index) const
    {
        // Null both for an index never handed out and for a socket object already deleted, which
        // QPointer tracks.
        return index < sockets_.size() ? sockets_[index].data() : nullptr;
    }

private:
    void accept(QWebSocket* socket)
    {
        // The worker takes over ownership from the QWebSocketServer, so the socket stays alive
        // until the worker goes.
        socket->setParent(this);
        std::size_t index = 0;
        {
            const std::lock_guard lock(owner_.mutex_);
            Connection connection;
            const QNetworkRequest request = socket->request();
            connection.path = request.url().path();
            connection.query = request.url().query(QUrl::FullyEncoded);
            for (const QByteArray& name : request.rawHeaderList()) {
                connection.headers.emplace_back(name, request.rawHeader(name));
            }
            owner_.connections_.push_back(std::move(connection));
            // Entries are appended and never removed, so this index stays valid for the life of
            // the server and matches the push into sockets_ below.
            index = owner_.connections_.size() - 1;
        }
        sockets_.emplace_back(socket);
        // Captures the index, not a reference to the entry: a later connection can make the vector
        // reallocate. The time stamp is taken when the message is handled here, replacing the
        // empty one passed in.
        const auto record = [this, index](Message message) {
            const std::lock_guard lock(owner_.mutex_);
            message.receivedAt = std::chrono::steady_clock::now();
            owner_.connections_[index].received.push_back(std::move(message));
        };
        connect(socket, &QWebSocket::binaryMessageReceived, this, [record](const QByteArray& data) {
            record({true, data, {}});
        });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, record](const QString& text) {
                    record({false, text.toUtf8(), {}});
                    Script script;
                    {
                        const std::lock_guard lock(owner_.mutex_);
                        // Copied so that the script runs without the mutex. It may then call
                        // connections() or setScript() without locking against itself.
                        script = owner_.script_;
                    }
                    if (!script) {
                        return;
                    }
                    const Reaction reaction = script(text.toUtf8());
                    // Replies go out before the close, so a reaction with both still delivers its
                    // messages ahead of the close frame.
                    for (const QByteArray& reply : reaction.textReplies) {
                        socket->sendTextMessage(QString::fromUtf8(reply));
                    }
                    if (reaction.close) {
                        socket->close(QWebSocketProtocol::CloseCodeNormal);
                    }
                });
        connect(socket, &QWebSocket::disconnected, this, [this, socket, index] {
            const std::lock_guard lock(owner_.mutex_);
            Connection& connection = owner_.connections_[index];
            connection.disconnected = true;
            // The abnormal code means that no close frame arrived, so closeCodeFromClient stays
            // empty and a test can tell a dropped connection from a closing handshake.
            if (socket->closeCode() != QWebSocketProtocol::CloseCodeAbnormalDisconnection) {
                connection.closeCodeFromClient = socket->closeCode();
            }
        });
    }

    LocalWebSocketServer& owner_;
    QWebSocketServer* server_ = nullptr;
    std::vector<QPointer<QWebSocket>> sockets_;
};

LocalWebSocketServer::LocalWebSocketServer()
{
    thread_ = new QThread;
    worker_ = new Worker(*this);
    worker_->moveToThread(thread_);
    // Qt still handles deferred deletions when a thread finishes, so the worker and its sockets
    // are destroyed on the thread they belong to.
    QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

LocalWebSocketServer::~LocalWebSocketServer()
{
    // The wait must come before the members go away: until the thread has ended, socket handlers
    // may still use the mutex and the records.
    thread_->quit();
    thread_->wait();
    delete thread_;
}

bool LocalWebSocketServer::listen()
{
    std::promise<quint16> port;
    // The lambda refers to a promise on this stack frame, which holds because the next line blocks
    // until it is set. Called from the server thread, this would wait for itself.
    QMetaObject::invokeMethod(
        worker_, [this, &port] { port.set_value(worker_->listen()); }, Qt::QueuedConnection);
    port_ = port.get_future().get();
    return port_ != 0;
}

QUrl LocalWebSocketServer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
}

void LocalWebSocketServer::setScript(Script script)
{
    const std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

namespace {

// Looks up the socket and acts on it in one step on the server thread, so it cannot change state
// in between. The caller blocks until that has run, which keeps the captured references valid;
// calling it from a script would therefore deadlock.
template <typename Action>
bool onSocket(QObject* worker, std::function<QWebSocket*()> find, Action action)
{
    std::promise<bool> done;
    QMetaObject::invokeMethod(
        worker,
        [&] {
            QWebSocket* socket = find();
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
                done.set_value(false);
                return;
            }
            action(*socket);
            done.set_value(true);
        },
        Qt::QueuedConnection);
    return done.get_future().get();
}

} // namespace

bool LocalWebSocketServer::sendText(std::size_t index, const QByteArray& text)
{
    return onSocket(
        worker_, [this, index] { return worker_->socketAt(index); },
        [&text](QWebSocket& socket) { socket.sendTextMessage(QString::fromUtf8(text)); });
}

bool LocalWebSocketServer::closeConnection(std::size_t index)
{
    return onSocket(
        worker_, [this, index] { return worker_->socketAt(index); },
        [](QWebSocket& socket) { socket.close(QWebSocketProtocol::CloseCodeNormal); });
}

bool LocalWebSocketServer::abortConnection(std::size_t index)
{
    return onSocket(
        worker_, [this, index] { return worker_->socketAt(index); },
        [](QWebSocket& socket) { socket.abort(); });
}

bool LocalWebSocketServer::waitFor(
    const std::function<bool(const std::vector<Connection>&)>& condition,
    std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    while (true) {
        // Tested before the deadline, so even a zero timeout checks once. The condition gets a
        // copy and runs without the mutex, so it may be slow or call back into the server.
        if (condition(connections())) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(5);
    }
}

std::vector<LocalWebSocketServer::Connection> LocalWebSocketServer::connections() const
{
    const std::lock_guard lock(mutex_);
    return connections_;
}

bool LocalWebSocketServer::waitForDisconnect(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        {
            const std::lock_guard lock(mutex_);
            // The flag is never cleared, so a connection that ended before this call counts too.
            for (const Connection& connection : connections_) {
                if (connection.disconnected) {
                    return true;
                }
            }
        }
        QThread::msleep(5);
    }
    return false;
}

} // namespace rezuror::test

namespace rezuror::test {

StalledWebSocketServer::StalledWebSocketServer(std::chrono::milliseconds upgradeDelay)
    : upgradeDelay_(upgradeDelay)
{
}

StalledWebSocketServer::~StalledWebSocketServer()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // On Linux this makes a blocked accept4() return with an error, which ends run(). The
    // descriptor itself is closed only after the join, so its number cannot be reused while the
    // thread still holds it.
    if (listenSocket_ >= 0) {
        ::shutdown(listenSocket_, SHUT_RDWR);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int client : clients_) {
        ::close(client);
    }
    if (listenSocket_ >= 0) {
        ::close(listenSocket_);
    }
}

bool StalledWebSocketServer::listen()
{
    listenSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket_ < 0) {
        return false;
    }
    // Accepted connections inherit the small buffer, so little of what is sent fits.
    const int bufferBytes = 4096;
    ::setsockopt(listenSocket_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenSocket_, 4) != 0) {
        // The socket stays open here; the destructor closes it, and finds no thread to join.
        return false;
    }
    // Port 0 was bound, so ask which port the system chose.
    socklen_t length = sizeof address;
    ::getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
    return true;
}

QUrl StalledWebSocketServer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
}

// Turns true once the whole handshake reply has been written to some client, and stays true.
bool StalledWebSocketServer::waitForUpgrade(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        {
            const std::lock_guard lock(mutex_);
            if (upgraded_) {
                return true;
            }
        }
        QThread::msleep(5);
    }
    return false;
}

void StalledWebSocketServer::run()
{
    while (true) {
        // Clients are served one after another, so the upgrade delay of one also holds up the
        // next.
        const int client = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            // Stored before the stop check, so that the destructor closes this client as well.
            clients_.push_back(client);
            if (stopping_) {
                return;
            }
        }
        // Reads the upgrade request only, up to its blank line, a byte at a time so that
        // nothing after it is taken from the socket.
        QByteArray request;
        char byte = 0;
        while (!request.endsWith("\r\n\r\n") && ::read(client, &byte, 1) == 1) {
            request.append(byte);
        }
        QByteArray key;
        for (const QByteArray& line : request.split('\n')) {
            // Only the comparison uses lower case; the key is cut from the original line because
            // base64 is case-sensitive. Trimming also removes the carriage return left by
            // splitting at the newline.
            if (line.toLower().startsWith("sec-websocket-key:")) {
                key = line.mid(line.indexOf(':') + 1).trimmed();
            }
        }
        // The handshake proof a websocket client checks: the key text followed by the protocol's
        // fixed GUID, hashed and base64-encoded.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        std::this_thread::sleep_for(upgradeDelay_);
        const QByteArray reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                 "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                                 accept + "\r\n\r\n";
        // From here on the client stays open but is not read, so its data piles up in the socket
        // buffers.
        if (::write(client, reply.constData(), static_cast<size_t>(reply.size())) == reply.size()) {
            const std::lock_guard lock(mutex_);
            upgraded_ = true;
        }
    }
}

} // namespace rezuror::test
