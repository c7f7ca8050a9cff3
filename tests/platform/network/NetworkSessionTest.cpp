// The network layer against HTTP servers on 127.0.0.1: streamed uploads, time-outs, refused
// connections, certificate checks and the addresses it refuses to reach.
#include "platform/network/NetworkSession.h"

#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace rezuror::platform {
namespace {

using namespace std::chrono_literals;
using test::HttpRequest;
using test::HttpResponse;
using test::LocalHttpServer;

// A port on 127.0.0.1 that nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class NetworkSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(home.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    test::TemporaryHome home;
    LocalHttpServer server;
    NetworkSession session;
};

TEST_F(NetworkSessionTest, StreamsTheFileAsTheBodyWithItsLengthAndTheGivenHeaders)
{
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    const QString path = writeFile(QStringLiteral("upload.bin"), bytes);
    server.route("POST", "/upload",
                 [](const HttpRequest&) { return HttpResponse::json("{}", 201); });

    HTTPRequest request;
    request.method = "POST";
    request.url = server.url(QStringLiteral("/upload"));
    request.headers = {{"Authorization", "Token abc"}, {"Content-Type", "audio/wav"}};
    request.bodyFilePath = path;
    const HTTPResult result = session.sendAndWait(request);

    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_EQ(result->statusCode, 201);
    EXPECT_EQ(result->body, QByteArray("{}"));
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest received = server.requests().front();
    EXPECT_EQ(received.method, QByteArray("POST"));
    EXPECT_EQ(received.header("Authorization"), QByteArray("Token abc"));
    EXPECT_EQ(received.header("Content-Type"), QByteArray("audio/wav"));
    EXPECT_EQ(received.header("Content-Length"), QByteArray::number(bytes.size()));
    EXPECT_FALSE(received.bodyWasChunked);
    EXPECT_EQ(QCryptographicHash::hash(received.body, QCryptographicHash::Sha256).toHex(),
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

TEST_F(NetworkSessionTest, ErrorStatusesAreAnswersWithTheirBodies)
{
    struct Case {
        const char* name;
        HttpResponse response;
        int status;
        QByteArray body;
    };
    const std::vector<Case> cases = {
        {"unauthorized, empty", HttpResponse::withStatus(401), 401, ""},
        {"bad request, JSON", HttpResponse::json(R"({"err":"bad"})", 400), 400, R"({"err":"bad"})"},
        {"rate limited", HttpResponse::withBody("slow down", "text/plain", 429), 429, "slow down"},
        {"server error", HttpResponse::withStatus(500), 500, ""},
        {"redirect, not followed",
         HttpResponse::withStatus(307).withHeader("Location", "http://127.0.0.1:1/elsewhere"), 307,
         ""},
    };
    for (const Case& c : cases) {
        server.route("GET", "/answer",
                     [response = c.response](const HttpRequest&) { return response; });
        HTTPRequest request;
        request.url = server.url(QStringLiteral("/answer"));
        const HTTPResult result = session.sendAndWait(request);
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->statusCode, c.status) << c.name;
        EXPECT_EQ(result->body, c.body) << c.name;
    }
    EXPECT_EQ(server.requestCount(), static_cast<qsizetype>(cases.size()));
}

TEST_F(NetworkSessionTest, AServerThatNeverAnswersTimesOutWithAFixedMessage)
{
    server.route("GET", "/silent", [](const HttpRequest&) {
        HttpResponse response;
        response.neverRespond = true;
        return response;
    });
    HTTPRequest request;
    request.url = server.url(QStringLiteral("/silent?key=secret"));
    request.headers = {{"Authorization", "Bearer secret"}};
    request.timeout = 800ms;
    QElapsedTimer clock;
    clock.start();
    const HTTPResult result = session.sendAndWait(request);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, URLLoadingError::Code::timedOut);
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(result.error().message, QStringLiteral("The request timed out."));
    EXPECT_FALSE(result.error().message.contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(result.error().message.contains(QStringLiteral("secret")));
}

// Peers that would take the program's memory or hold a request forever: every reply is
// bounded in size and the whole exchange in time, and each ends with a fixed failure.
TEST_F(NetworkSessionTest, HostileRepliesEndAtTheirBoundsWithAFixedFailure)
{
    using Code = URLLoadingError::Code;
    constexpr qint64 smallLimit = 64 * 1024;
    struct Case {
        const char* name;
        HttpResponse response;
        qint64 maximumResponseBytes; // 0: the default
        std::chrono::milliseconds totalTimeout;
        std::optional<Code> failure; // none: the reply is taken whole
        bool upload = false;         // a POST of a file, as the providers are sent recordings
    };
    const auto endless = [](HttpResponse::Framing framing) {
        HttpResponse response = HttpResponse::withBody(QByteArray(64 * 1024, 'x'));
        response.framing = framing;
        response.endless = true;
        return response;
    };
    const auto announcing = [](qint64 length) {
        HttpResponse response = HttpResponse::withBody(QByteArray(64 * 1024, 'x'));
        response.announcedLength = length;
        response.endless = true;
        return response;
    };
    const auto trickling = [] {
        HttpResponse response = HttpResponse::withBody(QByteArray(100000, 'x'));
        response.pieceBytes = 1;
        response.pieceDelay = 100ms;
        return response;
    };
    HttpResponse silent;
    silent.neverRespond = true;
    const Case cases[] = {
        {"an endless chunked body", endless(HttpResponse::Framing::chunked), 0, 60s,
         Code::dataLengthExceedsMaximum},
        {"an endless body without a length", endless(HttpResponse::Framing::closeDelimited), 0, 60s,
         Code::dataLengthExceedsMaximum},
        // Sent at most 64 MB a second, as fast as a gigabit link; a peer that sends as fast as
        // the loopback takes it has a test of its own.
        {"an endless chunked reply to an upload",
         [&] {
             HttpResponse response = endless(HttpResponse::Framing::chunked);
             response.pieceDelay = 1ms;
             return response;
         }(),
         0, 60s, Code::dataLengthExceedsMaximum, true},
        {"a length of 10 GB", announcing(10'000'000'000), 0, 60s, Code::dataLengthExceedsMaximum},
        {"a length one byte past the bound", announcing(smallLimit + 1), smallLimit, 60s,
         Code::dataLengthExceedsMaximum},
        {"a chunked body one byte past the bound",
         [] {
             HttpResponse response = HttpResponse::withBody(QByteArray(smallLimit + 1, 'x'));
             response.framing = HttpResponse::Framing::chunked;
             response.pieceBytes = 1000;
             return response;
         }(),
         smallLimit, 60s, Code::dataLengthExceedsMaximum},
        {"a body of just the bound", HttpResponse::withBody(QByteArray(smallLimit, 'x')),
         smallLimit, 60s, std::nullopt},
        {"a reply that trickles a byte at a time", trickling(), 0, 1500ms, Code::timedOut},
        {"a server that stays silent", silent, 0, 1500ms, Code::timedOut},
    };
    for (const Case& row : cases) {
        server.route("*", "/hostile",
                     [response = row.response](const HttpRequest&) { return response; });
        // The previous case's connection is gone once the server has stopped sending.
        qint64 sentBefore = server.endlessBytesSent();
        auto quietSince = std::chrono::steady_clock::now();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                if (const qint64 sent = server.endlessBytesSent(); sent != sentBefore) {
                    sentBefore = sent;
                    quietSince = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - quietSince > 200ms;
            },
            10s));
        HTTPRequest request;
        request.url = server.url(QStringLiteral("/hostile"));
        if (row.upload) {
            request.method = "POST";
            request.bodyFilePath =
                writeFile(QStringLiteral("recording.wav"), QByteArray(200 * 1024, 'r'));
        }
        request.timeout = 60s; // the idle time-out alone would wait for a minute
        request.totalTimeout = row.totalTimeout;
        if (row.maximumResponseBytes > 0) {
            request.maximumResponseBytes = row.maximumResponseBytes;
        }
        const qint64 bound = row.maximumResponseBytes > 0
                                 ? row.maximumResponseBytes
                                 : HTTPRequest::defaultMaximumResponseBytes;
        QElapsedTimer clock;
        clock.start();
        const HTTPResult result = session.sendAndWait(request);
        if (!row.failure) {
            ASSERT_TRUE(result.has_value()) << row.name;
            EXPECT_EQ(result->body.size(), bound) << row.name;
            continue;
        }
        ASSERT_FALSE(result.has_value()) << row.name;
        EXPECT_EQ(result.error().code, *row.failure) << row.name;
        EXPECT_EQ(result.error().message, URLLoadingError::fixedMessage(*row.failure)) << row.name;
        if (*row.failure == Code::timedOut) {
            EXPECT_GE(clock.elapsed(), row.totalTimeout.count() - 100) << row.name;
        }
        // Bounds, not timings: a loaded machine is slow, but nothing waits for the idle
        // time-out or reads the whole of what the peer offers. Past the bound the peer also
        // fills the toolkit's read buffer and both sockets' kernel buffers before the abort
        // lands, which took 38 MB on a busy machine; a reply read without a bound would run
        // to gigabytes at loopback speed in the time allowed.
        EXPECT_LT(clock.elapsed(), 30000) << row.name;
        EXPECT_LT(server.endlessBytesSent() - sentBefore, bound + 128 * 1024 * 1024) << row.name;
    }
}

// A peer that answers every request with a body that never ends, written with blocking
// sends as fast as the loopback takes them: no pacing, no waiting for the other side to read.
// It reads the whole request first, as a server that has taken an upload does.
class UnpacedEndlessPeer {
public:
    UnpacedEndlessPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~UnpacedEndlessPeer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    qint64 bytesSent() const { return sent_; }
    int connectionsEnded() const { return ended_; }

private:
    void serve()
    {
        while (!stopping_) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            // A blocked send looks at `stopping_` again now and then.
            const timeval wait{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            answer(connection);
            ::close(connection);
            ++ended_;
        }
    }
    void answer(int connection)
    {
        std::string request;
        char buffer[64 * 1024];
        std::size_t headerEnd = std::string::npos;
        while (headerEnd == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(got));
            headerEnd = request.find("\r\n\r\n");
        }
        std::size_t bodyLength = 0;
        for (const char* name : {"Content-Length: ", "content-length: "})
            if (const auto at = request.find(name); at != std::string::npos && at < headerEnd)
                bodyLength = std::stoul(request.substr(at + std::strlen(name)));
        std::size_t bodyHad = request.size() - headerEnd - 4;
        while (bodyHad < bodyLength) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            bodyHad += static_cast<std::size_t>(got);
        }
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
        if (::send(connection, head.data(), head.size(), MSG_NOSIGNAL) < 0)
            return;
        std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        while (!stopping_) {
            const ssize_t put = ::send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (put <= 0)
                return; // the client closed the connection
            sent_ += put;
            chunk.append(chunk, 0, static_cast<std::size_t>(put))
                .erase(0, static_cast<std::size_t>(put));
        }
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> sent_{0};
    std::atomic<int> ended_{0};
};

// The most this process has held in memory since the last reset, in bytes.
qint64 peakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The most a TCP socket's kernel buffer may grow to on this machine for `setting`
// ("tcp_rmem" or "tcp_wmem": its third figure), in bytes; 8 MB when it cannot be read.
qint64 largestSocketBuffer(const char* setting)
{
    std::ifstream sizes(std::string("/proc/sys/net/ipv4/") + setting);
    qint64 least = 0, initial = 0, most = 0;
    if (sizes >> least >> initial >> most && most > 0)
        return most;
    return 8 * 1024 * 1024;
}

// However fast the peer sends, a reply past its bound is ended there and its connection
// closed: the program neither reads on after the request failed nor holds what was sent.
TEST_F(NetworkSessionTest, AnEndlessReplyFromAnUnpacedPeerClosesAtTheBound)
{
    UnpacedEndlessPeer peer;
    ASSERT_NE(peer.port(), 0);
    struct Case {
        const char* name;
        QByteArray method;
        bool fileBody;
        QByteArray body;
    };
    const Case cases[] = {
        {"a recording uploaded from its file", "POST", true, {}},
        {"a body in memory", "POST", false, QByteArray(200 * 1024, 'b')},
        {"a request without a body", "GET", false, {}},
    };
    const QString recording =
        writeFile(QStringLiteral("recording.wav"), QByteArray(200 * 1024, 'r'));
    // Whether the toolkit's connection thread gets past the bound is a race between it and the
    // peer (it reads on for as long as the socket never runs dry), so each case runs a number
    // of times.
    constexpr int tries = 16;
    for (const Case& row : cases) {
        for (int attempt = 1; attempt <= tries; ++attempt) {
            const int endedBefore = peer.connectionsEnded();
            const qint64 sentBefore = peer.bytesSent();
            resetPeakResident();
            const qint64 residentBefore = peakResidentBytes();
            HTTPRequest request;
            request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/listen").arg(peer.port()));
            request.method = row.method;
            if (row.fileBody)
                request.bodyFilePath = recording;
            request.body = row.body;
            request.timeout = 60s;
            request.totalTimeout = 60s;
            QElapsedTimer clock;
            clock.start();
            const HTTPResult result = session.sendAndWait(request);
            ASSERT_FALSE(result.has_value()) << row.name;
            EXPECT_EQ(result.error().code, URLLoadingError::Code::dataLengthExceedsMaximum)
                << row.name;
            // The connection closes: the peer's next send fails.
            EXPECT_TRUE(test::waitUntil([&] { return peer.connectionsEnded() > endedBefore; }, 30s))
                << row.name << ": still reading after " << (peer.bytesSent() - sentBefore)
                << " bytes";
            const qint64 sent = peer.bytesSent() - sentBefore;
            const qint64 grown = peakResidentBytes() - residentBefore;
            // Past the bound, what the toolkit may hold at once (its read buffer, what its
            // connection thread read ahead of it: each at most the bound), both sockets'
            // kernel buffers as large as this machine lets them grow (32 MB for a receiver
            // here), and what the connection thread reads in the moment before the size
            // reaches it fill before the close lands. A connection thread that reads on
            // regardless takes hundreds of megabytes, and gigabytes on a busy machine.
            const qint64 bound = HTTPRequest::defaultMaximumResponseBytes;
            const qint64 allowance = 2 * bound + largestSocketBuffer("tcp_rmem") +
                                     largestSocketBuffer("tcp_wmem") + 32 * 1024 * 1024;
            EXPECT_LT(sent, bound + allowance)
                << row.name << ", try " << attempt << ": read " << sent << " bytes";
            EXPECT_LT(grown, 192 * 1024 * 1024)
                << row.name << ", try " << attempt << ": resident memory grew by " << grown;
            EXPECT_LT(clock.elapsed(), 30000) << row.name;
        }
    }
}

TEST_F(NetworkSessionTest, RefusedConnectionsMissingFilesAndRemoteHttpAreFailuresWithoutTraffic)
{
    HTTPRequest closed;
    closed.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()));
    const HTTPResult refused = session.sendAndWait(closed);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, URLLoadingError::Code::cannotConnectToHost);

    HTTPRequest missing;
    missing.method = "POST";
    missing.url = server.url(QStringLiteral("/upload"));
    missing.bodyFilePath = QDir(home.path()).filePath(QStringLiteral("absent.wav"));
    const HTTPResult noFile = session.sendAndWait(missing);
    ASSERT_FALSE(noFile.has_value());
    EXPECT_EQ(noFile.error().code, URLLoadingError::Code::fileDoesNotExist);

    // Plain HTTP would carry a key in the clear: only loopback may be reached that way.
    HTTPRequest remote;
    remote.url = QUrl(QStringLiteral("http://192.0.2.1/v1/models"));
    const HTTPResult refusedAddress = session.sendAndWait(remote);
    ASSERT_FALSE(refusedAddress.has_value());
    EXPECT_EQ(refusedAddress.error().code, URLLoadingError::Code::badURL);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(NetworkSessionTest, CertificatesAreCheckedUnlessTheCallerTrustsTheAuthority)
{
    LocalHttpServer secure(LocalHttpServer::Scheme::https);
    if (!secure.listen()) {
        GTEST_SKIP() << "no HTTPS test server: " << secure.errorString().toStdString();
    }
    secure.route("GET", "/ok", [](const HttpRequest&) { return HttpResponse::json("{}"); });
    HTTPRequest request;
    request.url = secure.url(QStringLiteral("/ok"));

    const HTTPResult untrusted = session.sendAndWait(request);
    ASSERT_FALSE(untrusted.has_value());
    EXPECT_EQ(untrusted.error().code, URLLoadingError::Code::secureConnectionFailed);

    NetworkSession trusting(secure.clientSslConfiguration());
    const HTTPResult trusted = trusting.sendAndWait(request);
    ASSERT_TRUE(trusted.has_value()) << trusted.error().message.toStdString();
    EXPECT_EQ(trusted->statusCode, 200);
}

TEST_F(NetworkSessionTest, AsynchronousCompletionComesLaterOnTheContextsThread)
{
    server.route("GET", "/async", [](const HttpRequest&) { return HttpResponse::json("[1]"); });
    QObject context;
    std::optional<HTTPResult> outcome;
    QThread* completionThread = nullptr;
    HTTPRequest request;
    request.url = server.url(QStringLiteral("/async"));
    session.send(request, &context, [&](HTTPResult result) {
        outcome = std::move(result);
        completionThread = QThread::currentThread();
    });
    EXPECT_FALSE(outcome.has_value()) << "completed inside the call";
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 10s));
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ((*outcome)->body, QByteArray("[1]"));
    EXPECT_EQ(completionThread, QThread::currentThread());

    // A context that is gone by then gets nothing.
    bool called = false;
    {
        QObject shortLived;
        session.send(request, &shortLived, [&](HTTPResult) { called = true; });
    }
    ASSERT_TRUE(server.waitForRequests(2, 10s));
    // A later request's completion on a living context: by then the dropped one would have
    // been delivered too.
    bool later = false;
    ASSERT_TRUE(session.sendAndWait(request).has_value());
    session.send(request, &context, [&](HTTPResult) { later = true; });
    ASSERT_TRUE(test::waitUntil([&] { return later; }, 10s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// A context deleted on its own thread at the moment its reply comes back: the completion
// never runs, and the network thread never touches the deleted object (the address
// sanitizer's run sees it if it does).
TEST_F(NetworkSessionTest, AContextDeletedAsItsReplyArrivesGetsNothing)
{
    server.route("GET", "/race", [](const HttpRequest&) { return HttpResponse::json("[2]"); });
    HTTPRequest request;
    request.url = server.url(QStringLiteral("/race"));
    // Counts completions that ran after their context was deleted; waiting for the request
    // runs the event loop, so a reply may well reach a context that still lives.
    int afterDeletion = 0;
    constexpr int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        auto* context = new QObject;
        auto alive = std::make_shared<bool>(true);
        session.send(request, context, [&afterDeletion, alive](HTTPResult) {
            if (!*alive)
                ++afterDeletion;
        });
        ASSERT_TRUE(server.waitForRequests(round + 1, 10s)) << "round " << round;
        // Spread the deletion over the moments around the reply's arrival.
        QElapsedTimer spin;
        spin.start();
        while (spin.nsecsElapsed() < (round % 20) * 25'000) {
        }
        *alive = false;
        delete context;
    }
    // A last request on a living context: every earlier reply has been handed on by then.
    QObject context;
    bool last = false;
    session.send(request, &context, [&](HTTPResult) { last = true; });
    ASSERT_TRUE(test::waitUntil([&] { return last; }, 10s));
    QCoreApplication::processEvents();
    EXPECT_EQ(afterDeletion, 0);
}

TEST(NetworkSessionAddressTest, OnlyEncryptedOrLoopbackAddressesAreAllowed)
{
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : std::vector<Case>{{"https://api.example.org/v1", true},
                                           {"wss://api.example.org/v1/listen", true},
                                           {"http://127.0.0.1:8080/v1", true},
                                           {"ws://127.0.0.1:8080/v1", true},
                                           {"http://[::1]:8080/v1", true},
                                           {"http://localhost:8080/v1", true},
                                           {"http://api.example.org/v1", false},
                                           {"ws://10.0.0.1/v1", false},
                                           {"ftp://127.0.0.1/x", false},
                                           {"file:///etc/passwd", false}}) {
        EXPECT_EQ(NetworkSession::isAllowedAddress(QUrl(QString::fromLatin1(c.url))), c.allowed)
            << c.url;
    }
}

} // namespace
} // namespace rezuror::platform
