#include "support/LocalWebSocketServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <future>

namespace rezuror::test {

QByteArray LocalWebSocketServer::Connection::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

class LocalWebSocketServer::Worker : public QObject {
public:
    explicit Worker(LocalWebSocketServer& owner) : owner_(owner) {}

    quint16 listen()
    {
        server_ =
            new QWebSocketServer(QStringLiteral("test"), QWebSocketServer::NonSecureMode, this);
        if (!server_->listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        connect(server_, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = server_->nextPendingConnection()) {
                accept(socket);
            }
        });
        return server_->serverPort();
    }

private:
    void accept(QWebSocket* socket)
    {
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
            index = owner_.connections_.size() - 1;
        }
        const auto record = [this, index](Message message) {
            const std::lock_guard lock(owner_.mutex_);
            owner_.connections_[index].received.push_back(std::move(message));
        };
        connect(socket, &QWebSocket::binaryMessageReceived, this, [record](const QByteArray& data) {
            record({true, data});
        });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket, record](const QString& text) {
                    record({false, text.toUtf8()});
                    Script script;
                    {
                        const std::lock_guard lock(owner_.mutex_);
                        script = owner_.script_;
                    }
                    if (!script) {
                        return;
                    }
                    const Reaction reaction = script(text.toUtf8());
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
            if (socket->closeCode() != QWebSocketProtocol::CloseCodeAbnormalDisconnection) {
                connection.closeCodeFromClient = socket->closeCode();
            }
        });
    }

    LocalWebSocketServer& owner_;
    QWebSocketServer* server_ = nullptr;
};

LocalWebSocketServer::LocalWebSocketServer()
{
    thread_ = new QThread;
    worker_ = new Worker(*this);
    worker_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

LocalWebSocketServer::~LocalWebSocketServer()
{
    thread_->quit();
    thread_->wait();
    delete thread_;
}

bool LocalWebSocketServer::listen()
{
    std::promise<quint16> port;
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
