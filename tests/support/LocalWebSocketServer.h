#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QThread;

namespace rezuror::test {

// A websocket server on 127.0.0.1 with a random port, on its own thread, standing in for a
// streaming peer. It records the upgrade request, every message with its kind and size, and
// the close code the client sent; what it answers is scripted per test.
class LocalWebSocketServer {
public:
    struct Message {
        bool binary = false;
        QByteArray data;
        std::chrono::steady_clock::time_point receivedAt;
    };

    struct Connection {
        QString path;
        QString query; // as sent, still percent-encoded
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        std::vector<Message> received;
        std::optional<int> closeCodeFromClient;
        bool disconnected = false;

        QByteArray header(const QByteArray& name) const;
    };

    // What to do when a text message arrives: the messages to send back, and whether to
    // close the connection afterwards (normal closure).
    struct Reaction {
        std::vector<QByteArray> textReplies;
        bool close = false;
    };
    using Script = std::function<Reaction(const QByteArray& text)>;

    LocalWebSocketServer();
    ~LocalWebSocketServer();

    bool listen();
    quint16 port() const { return port_; }
    QUrl url(const QString& pathAndQuery) const; // "ws://127.0.0.1:<port><pathAndQuery>"

    // Runs on the server thread for each text message; by default nothing is answered.
    void setScript(Script script);

    // Sends a text message on connection `index` (in the order connections came), or closes
    // it with a normal closure, from the server thread; false when there is no such
    // connection open.
    bool sendText(std::size_t index, const QByteArray& text);
    bool closeConnection(std::size_t index);
    // Drops the TCP connection without a closing handshake.
    bool abortConnection(std::size_t index);

    std::vector<Connection> connections() const;
    // Blocks until `condition` holds for the recorded connections, or the time is up.
    bool waitFor(const std::function<bool(const std::vector<Connection>&)>& condition,
                 std::chrono::milliseconds timeout) const;
    // Blocks until a connection has ended (the client closed or went away), or the time is up.
    bool waitForDisconnect(std::chrono::milliseconds timeout);

private:
    class Worker;
    friend class Worker;

    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;
    quint16 port_ = 0;

    mutable std::mutex mutex_;
    Script script_;
    std::vector<Connection> connections_;
};

// A websocket peer on 127.0.0.1 that completes the upgrade (after `upgradeDelay`) and then
// never reads again, with a small receive buffer: what a client sends soon backs up.
class StalledWebSocketServer {
public:
    explicit StalledWebSocketServer(std::chrono::milliseconds upgradeDelay = {});
    ~StalledWebSocketServer();

    bool listen();
    QUrl url(const QString& pathAndQuery) const;
    // Whether a client has completed the upgrade.
    bool waitForUpgrade(std::chrono::milliseconds timeout);

private:
    void run();

    const std::chrono::milliseconds upgradeDelay_;
    int listenSocket_ = -1;
    quint16 port_ = 0;
    std::mutex mutex_;
    bool upgraded_ = false;
    bool stopping_ = false;
    std::vector<int> clients_;
    std::thread thread_;
};

} // namespace rezuror::test
