// Websockets of the network layer against a websocket server on 127.0.0.1.
#include "platform/network/NetworkSession.h"

#include "support/LocalWebSocketServer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <atomic>

namespace rezuror::platform {
namespace {

using namespace std::chrono_literals;
using Message = WebSocketTask::Message;
using test::LocalWebSocketServer;

TEST(WebSocketTaskTest, UpgradesWithTheHeadersExchangesMessagesAndClosesWithTheCode)
{
    LocalWebSocketServer server;
    ASSERT_TRUE(server.listen());
    server.setScript([](const QByteArray& text) {
        return LocalWebSocketServer::Reaction{{"echo:" + text}, false};
    });
    NetworkSession session;
    auto socket = session.webSocketTask(server.url(QStringLiteral("/v1/listen?model=nova-3")),
                                        {{"Authorization", "Token k"}}, 10s);
    ASSERT_TRUE(socket->open().has_value());
    ASSERT_TRUE(socket->send({Message::Kind::binary, QByteArray(1000, 'a')}).has_value());
    ASSERT_TRUE(socket->send({Message::Kind::text, "hello"}).has_value());
    const auto reply = socket->receive(10s);
    ASSERT_TRUE(reply.has_value()) << reply.error().message.toStdString();
    EXPECT_EQ(reply->kind, Message::Kind::text);
    EXPECT_EQ(reply->data, QByteArray("echo:hello"));

    socket->close(WebSocketTask::normalClosure);
    EXPECT_TRUE(socket->waitUntilClosed(10s));
    ASSERT_TRUE(server.waitForDisconnect(10s));
    const auto connections = server.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].path, QStringLiteral("/v1/listen"));
    EXPECT_EQ(connections[0].query, QStringLiteral("model=nova-3"));
    EXPECT_EQ(connections[0].header("Authorization"), QByteArray("Token k"));
    ASSERT_EQ(connections[0].received.size(), 2u);
    EXPECT_TRUE(connections[0].received[0].binary);
    EXPECT_EQ(connections[0].received[0].data.size(), 1000);
    EXPECT_EQ(connections[0].received[1].data, QByteArray("hello"));
    EXPECT_EQ(connections[0].closeCodeFromClient, 1000);

    // Once closed and drained, receiving reports the closed connection at once.
    const auto after = socket->receive(10s);
    ASSERT_FALSE(after.has_value());
    EXPECT_NE(after.error().code, URLLoadingError::Code::timedOut);
}

TEST(WebSocketTaskTest, AClosedPortAndAServerThatNeverUpgradesFail)
{
    NetworkSession session;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    auto refused =
        session.webSocketTask(QUrl(QStringLiteral("ws://127.0.0.1:%1/x").arg(closed)), {}, 10s);
    const auto refusedOpen = refused->open();
    ASSERT_FALSE(refusedOpen.has_value());
    EXPECT_EQ(refusedOpen.error().code, URLLoadingError::Code::cannotConnectToHost);

    // Accepts the connection and reads, but never answers the upgrade.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto stuck = session.webSocketTask(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/x").arg(silent.serverPort())), {}, 800ms);
    QElapsedTimer clock;
    clock.start();
    const auto stuckOpen = stuck->open();
    ASSERT_FALSE(stuckOpen.has_value());
    EXPECT_EQ(stuckOpen.error().code, URLLoadingError::Code::timedOut);
    EXPECT_GE(clock.elapsed(), 700);

    auto remote = session.webSocketTask(QUrl(QStringLiteral("ws://192.0.2.1/x")), {}, 10s);
    const auto remoteOpen = remote->open();
    ASSERT_FALSE(remoteOpen.has_value());
    EXPECT_EQ(remoteOpen.error().code, URLLoadingError::Code::badURL);
}

// A websocket peer on its own thread that completes the upgrade by hand and then sends what
// no well-behaved server would, as fast as the client takes it, until the client goes away.
class HostileWebSocketPeer {
public:
    enum class Sends {
        oneHugeFrame,             // a single frame announcing 1.5 GiB
        oneHugeFragmentedMessage, // 1 MiB fragments of one message that never ends
        endlessSmallMessages,     // whole 1 MiB messages, which the client does not take
    };

    explicit HostileWebSocketPeer(Sends sends) : sends_(sends)
    {
        server_.moveToThread(&thread_);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
        thread_.start();
        QMetaObject::invokeMethod(
            &server_, [this] { listening_ = server_.listen(QHostAddress::LocalHost); },
            Qt::BlockingQueuedConnection);
    }
    ~HostileWebSocketPeer()
    {
        QMetaObject::invokeMethod(
            &server_,
            [this] {
                server_.close();
                for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
                    delete socket;
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    bool isListening() const { return listening_; }
    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/listen").arg(server_.serverPort()));
    }
    qint64 bytesSent() const { return bytesSent_.load(); }

private:
    void accept()
    {
        QTcpSocket* socket = server_.nextPendingConnection();
        socket->setParent(&server_);
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            if (request->endsWith("\r\n\r\n"))
                return; // upgraded: what the client sends now is not read
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            QByteArray key;
            for (const QByteArray& line : request->split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(18).trimmed();
            }
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                         QCryptographicHash::Sha1)
                    .toBase64();
            socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                          accept + "\r\n\r\n");
            *request = "\r\n\r\n";
            start(socket);
        });
    }

    static QByteArray frameHeader(quint8 firstByte, quint64 length)
    {
        QByteArray header(10, Qt::Uninitialized);
        header[0] = char(firstByte);
        header[1] = char(127); // a 64-bit length follows; the server masks nothing
        qToBigEndian<quint64>(length, header.data() + 2);
        return header;
    }

    void start(QTcpSocket* socket)
    {
        constexpr quint64 mebibyte = 1024 * 1024;
        const QByteArray payload(qsizetype(mebibyte), 'z');
        auto sentFrames = std::make_shared<quint64>(0);
        const auto more = [this, socket, payload, sentFrames] {
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < qint64(2 * mebibyte)) {
                QByteArray bytes;
                switch (sends_) {
                case Sends::oneHugeFrame:
                    if (*sentFrames == 0)
                        bytes = frameHeader(0x82, 1536 * mebibyte); // FIN, binary
                    bytes += payload;
                    break;
                case Sends::oneHugeFragmentedMessage:
                    // The first fragment opens a binary message, the rest continue it; none
                    // is the final one.
                    bytes = frameHeader(*sentFrames == 0 ? 0x02 : 0x00, mebibyte) + payload;
                    break;
                case Sends::endlessSmallMessages:
                    bytes = frameHeader(0x82, mebibyte) + payload;
                    break;
                }
                ++*sentFrames;
                socket->write(bytes);
                bytesSent_ += bytes.size();
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    const Sends sends_;
    QThread thread_;
    QTcpServer server_;
    bool listening_ = false;
    std::atomic<qint64> bytesSent_{0};
};

// A peer that sends a message far beyond what any protocol here needs, in one frame or in
// fragments, or floods messages nobody takes: the connection ends at the bound with a fixed
// failure, and only about the bound is ever read.
TEST(WebSocketTaskTest, OversizedMessagesAndFloodsEndTheConnectionAtTheBound)
{
    using Sends = HostileWebSocketPeer::Sends;
    struct Case {
        const char* name;
        Sends sends;
        bool receiving; // whether the caller takes messages while they come
    };
    const Case cases[] = {
        {"one frame of 1.5 GiB", Sends::oneHugeFrame, true},
        {"one message in endless fragments", Sends::oneHugeFragmentedMessage, true},
        {"a flood of messages nobody takes", Sends::endlessSmallMessages, false},
    };
    for (const Case& row : cases) {
        HostileWebSocketPeer peer(row.sends);
        ASSERT_TRUE(peer.isListening()) << row.name;
        NetworkSession session;
        auto socket = session.webSocketTask(peer.url(), {}, 10s);
        // The peer's first bytes may come with its upgrade, so the opening itself can be what
        // fails; either way the failure says why.
        std::expected<void, URLLoadingError> ended = socket->open();
        if (ended) {
            if (!row.receiving) {
                ASSERT_TRUE(socket->waitUntilClosed(60s)) << row.name;
            }
            std::expected<Message, URLLoadingError> received;
            do {
                received = socket->receive(60s);
            } while (received.has_value());
            ended = std::unexpected(received.error());
        }
        ASSERT_FALSE(ended.has_value()) << row.name;
        EXPECT_EQ(ended.error().code, URLLoadingError::Code::dataLengthExceedsMaximum)
            << row.name << ": " << ended.error().message.toStdString();
        EXPECT_LT(peer.bytesSent(), WebSocketTask::maxQueuedIncomingBytes + 32 * 1024 * 1024)
            << row.name;
    }
}

} // namespace
} // namespace rezuror::platform
