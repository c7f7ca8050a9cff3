// The stand-in HTTP peer must speak HTTP/1.1 the way real clients expect, including the
// misbehaviours tests ask of it, or tests built on it prove nothing.

#include "support/LocalHttpServer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <thread>

namespace rezuror::test {
namespace {

// What remains of a reply once it is finished. Header names are stored in lower case, so header()
// must be asked in lower case; it gives an empty value for a header that did not come. The status
// stays 0 when no HTTP status arrived, as after a failed handshake.
struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray header(const char* name) const { return headers.value(name); }
    QMap<QByteArray, QByteArray> headers;
};

// Runs a local event loop until the reply finishes, which makes the asynchronous request look
// synchronous. It sets no time limit of its own, so a request that may go unanswered needs a
// transfer timeout. Everything is copied out of the reply before it is handed to deleteLater().
Fetched fetch(QNetworkAccessManager& manager, QNetworkRequest request,
              const QByteArray& verb = "GET", const QByteArray& body = {})
{
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched fetched;
    fetched.error = reply->error();
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.body = reply->readAll();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        fetched.headers.insert(name.toLower(), value);
    }
    reply->deleteLater();
    return fetched;
}

// Sends raw bytes on one connection and reads until `responses` complete answers arrived
// (each a Content-Length response) or the peer closed.
QByteArray exchangeRaw(quint16 port, const QByteArray& bytes, int responses)
{
    // The blocking waitFor calls need no event loop, so this also works on a plain std::thread.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) {
        return {};
    }
    socket.write(bytes);
    QByteArray received;
    while (true) {
        // False after 5 s without data as well as on a close, so the caller may get an incomplete
        // answer, or an empty one, and has to check the content.
        if (!socket.waitForReadyRead(5000)) {
            break;
        }
        received += socket.readAll();
        // Complete once the last response's body (Content-Length) is in.
        const qsizetype lastHead = received.lastIndexOf("HTTP/1.1 ");
        const qsizetype headEnd = received.indexOf("\r\n\r\n", lastHead);
        const qsizetype lengthAt = received.indexOf("Content-Length: ", lastHead);
        // For a last response of "HTTP/1.1 200 OK", "Content-Length: 3" and the body "abc",
        // lengthAt is 17 and headEnd 34, counted from its start. The 16 characters of
        // "Content-Length: " are skipped to read the 3, and the response is complete at 34 + 4 + 3
        // = 41 bytes. Responses arrive in order, so the earlier ones are complete by then too.
        if (received.count("HTTP/1.1 ") >= responses && headEnd > 0 && lengthAt > 0) {
            const qsizetype length =
                received.mid(lengthAt + 16, received.indexOf("\r\n", lengthAt) - lengthAt - 16)
                    .toLongLong();
            if (received.size() >= headEnd + 4 + length) {
                break;
            }
        }
    }
    return received;
}

class LocalHttpServerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a server that does not listen.
    void SetUp() override { ASSERT_TRUE(server.listen()) << server.errorString().toStdString(); }

    LocalHttpServer server;
    QNetworkAccessManager manager;
};

TEST_F(LocalHttpServerTest, RoutesByMethodAndPathAndRecordsTheRequest)
{
    // Echoing the limit back shows that the handler receives the query already parsed, apart from
    // the path.
    server.route("GET", "/v1/models", [](const HttpRequest& request) {
        return HttpResponse::json("{\"limit\":\"" + request.query.queryItemValue("limit").toUtf8() +
                                  "\"}")
            .withHeader("X-Served-By", "models");
    });
    server.route("POST", "/v1/models",
                 [](const HttpRequest&) { return HttpResponse::withStatus(201); });

    QNetworkRequest request(server.url("/v1/models?limit=2"));
    request.setRawHeader("Authorization", "Bearer secret-token");
    const Fetched got = fetch(manager, request);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "{\"limit\":\"2\"}");
    EXPECT_EQ(got.header("x-served-by"), "models");
    EXPECT_EQ(got.header("content-type"), "application/json");

    // The same path with another verb has to reach the other handler, and a path without a route
    // gets a 404 but is still recorded, as the third entry below shows.
    EXPECT_EQ(fetch(manager, QNetworkRequest(server.url("/v1/models")), "POST", "x").status, 201);
    EXPECT_EQ(fetch(manager, QNetworkRequest(server.url("/elsewhere"))).status, 404);

    const std::vector<HttpRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/v1/models");
    EXPECT_EQ(seen[0].target, "/v1/models?limit=2");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer secret-token");
    EXPECT_EQ(seen[1].body, "x");
    EXPECT_EQ(seen[2].path, "/elsewhere");
}

TEST_F(LocalHttpServerTest, DecodesAChunkedRequestBodyAndKeepsTheConnectionAlive)
{
    server.setFallback(
        [](const HttpRequest& request) { return HttpResponse::withBody("got " + request.body); });

    // Both requests go out in one write, so the server must find the second exactly where the
    // chunked body ends. The chunks of 5 and 7 bytes join to the 12 bytes "hello, world"; the
    // ";ext=1" after the second size is a chunk extension and must not end up in the body.
    const QByteArray reply =
        exchangeRaw(server.port(),
                    "POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\n\r\n"
                    "PUT /second HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
                    2);
    EXPECT_TRUE(reply.contains("got hello, world"));
    EXPECT_TRUE(reply.contains("got abc"));

    const std::vector<HttpRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].bodyWasChunked);
    EXPECT_EQ(seen[0].body, "hello, world");
    EXPECT_EQ(seen[1].method, "PUT");
    EXPECT_EQ(seen[0].connection, seen[1].connection);
}

TEST_F(LocalHttpServerTest, AnswersMalformedRequestsWith400)
{
    const QByteArray reply = exchangeRaw(server.port(), "NONSENSE\r\n\r\n", 1);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 400 Bad Request"));
    // A request that cannot be parsed is answered but not recorded.
    EXPECT_EQ(server.requestCount(), 0);
}

struct FramingCase {
    const char* name;
    HttpResponse::Framing framing;
    qsizetype pieceBytes;
};

class LocalHttpServerFraming : public LocalHttpServerTest,
                               public ::testing::WithParamInterface<FramingCase> {};

TEST_P(LocalHttpServerFraming, DeliversTheWholeBody)
{
    // The numbers 0 to 4999 with their commas make 20 + 270 + 3600 + 20000 = 23890 bytes. As the
    // numbers differ, a lost, repeated or swapped piece changes the body, and none of the piece
    // sizes 1000, 777 and 4096 divides the total evenly.
    QByteArray body;
    for (int i = 0; i < 5000; ++i) {
        body += QByteArray::number(i) + ',';
    }
    // The init-capture copies the whole FramingCase, hence framing.framing below, so the handler
    // does not depend on GetParam() when it runs.
    server.route("GET", "/file", [body, framing = GetParam()](const HttpRequest&) {
        HttpResponse response = HttpResponse::withBody(body, "application/octet-stream");
        response.framing = framing.framing;
        response.pieceBytes = framing.pieceBytes;
        response.pieceDelay = std::chrono::milliseconds(1);
        return response;
    });
    const Fetched got = fetch(manager, QNetworkRequest(server.url("/file")));
    EXPECT_EQ(got.error, QNetworkReply::NoError);
    EXPECT_EQ(got.body, body);
    // Together these two checks require that a close-delimited response carries neither header:
    // there, only the end of the connection marks the end of the body.
    EXPECT_EQ(got.headers.contains("content-length"),
              GetParam().framing == HttpResponse::Framing::contentLength);
    EXPECT_EQ(got.header("transfer-encoding") == "chunked",
              GetParam().framing == HttpResponse::Framing::chunked);
}

// The last argument turns each case's name into the test's name, so the names must be unique and
// valid in a GoogleTest name.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalHttpServerFraming,
    ::testing::Values(
        FramingCase{"ContentLength", HttpResponse::Framing::contentLength, 0},
        FramingCase{"ContentLengthInPieces", HttpResponse::Framing::contentLength, 1000},
        FramingCase{"Chunked", HttpResponse::Framing::chunked, 0},
        FramingCase{"ChunkedInPieces", HttpResponse::Framing::chunked, 777},
        FramingCase{"CloseDelimited", HttpResponse::Framing::closeDelimited, 0},
        FramingCase{"CloseDelimitedInPieces", HttpResponse::Framing::closeDelimited, 4096}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalHttpServerTest, DropsTheConnectionMidBody)
{
    server.route("GET", "/model.bin", [](const HttpRequest&) {
        HttpResponse response =
            HttpResponse::withBody(QByteArray(10000, 'm'), "application/octet-stream");
        response.dropAfterBodyBytes = 2500;
        return response;
    });
    const Fetched got = fetch(manager, QNetworkRequest(server.url("/model.bin")));
    EXPECT_NE(got.error, QNetworkReply::NoError);
    // An upper bound only, since the client may have kept fewer bytes than were sent when the drop
    // reached it.
    EXPECT_LE(got.body.size(), 2500);
}

TEST_F(LocalHttpServerTest, NeverRespondingLetsTheClientTimeOut)
{
    server.route("GET", "/hang", [](const HttpRequest&) {
        HttpResponse response;
        response.neverRespond = true;
        return response;
    });
    QNetworkRequest request(server.url("/hang"));
    // Long enough for the request to reach the server on a loaded machine.
    request.setTransferTimeout(1000);
    // The transfer timeout is what ends this fetch: it aborts the request, which Qt reports as
    // OperationCanceledError. The request still counts as received.
    const Fetched got = fetch(manager, request);
    EXPECT_EQ(got.error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(LocalHttpServerTest, WaitForRequestsSeesRequestsFromAnotherThreadsClient)
{
    std::thread client(
        [port = server.port()] { exchangeRaw(port, "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n", 1); });
    // EXPECT rather than ASSERT, so that join() is reached even on failure; destroying a joinable
    // std::thread would terminate the program. The port is read before the thread starts, so the
    // client never touches the server object.
    EXPECT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    client.join();
    // Only one request was sent, so waiting for a total of two must run out and answer false.
    EXPECT_FALSE(server.waitForRequests(2, std::chrono::milliseconds(20)));
}

TEST(LocalHttpsServer, ServesTrustedClientsAndFailsUntrustedOnes)
{
    LocalHttpServer server(LocalHttpServer::Scheme::https);
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    server.route("GET", "/feed.xml", [](const HttpRequest&) {
        return HttpResponse::withBody("<feed/>", "application/xml");
    });
    // Separate managers: a manager reuses a connection it has already verified.
    QNetworkAccessManager untrustingManager;
    // Without the server's client configuration the TLS handshake fails before any HTTP is sent,
    // so the server has no request to count.
    const Fetched refused = fetch(untrustingManager, QNetworkRequest(server.url("/feed.xml")));
    EXPECT_EQ(refused.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(refused.body.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);

    QNetworkAccessManager manager;
    QNetworkRequest trusted(server.url("/feed.xml"));
    trusted.setSslConfiguration(server.clientSslConfiguration());
    const Fetched got = fetch(manager, trusted);
    EXPECT_EQ(got.error, QNetworkReply::NoError);
    EXPECT_EQ(got.body, "<feed/>");
    // Still one in total: only the fetch with the server's own client configuration got through.
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
} // namespace rezuror::test
