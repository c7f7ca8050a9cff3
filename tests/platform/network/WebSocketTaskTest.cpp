// Websockets of the network layer against a websocket server on 127.0.0.1.
#include "platform/network/NetworkSession.h"

#include "support/LocalWebSocketServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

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

} // namespace
} // namespace rezuror::platform
