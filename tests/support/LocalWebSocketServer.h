#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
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

    std::vector<Connection> connections() const;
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

} // namespace rezuror::test
