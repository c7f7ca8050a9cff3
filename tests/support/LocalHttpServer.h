#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QThread;

namespace rezuror::test {

// One request as the server received it.
struct HttpRequest {
    QByteArray method;
    QByteArray target; // as sent, e.g. "/v1/models?limit=2"
    QString path;      // percent-decoded, without the query
    QUrlQuery query;
    QByteArray version;                                     // "HTTP/1.1"
    std::vector<std::pair<QByteArray, QByteArray>> headers; // in arrival order
    QByteArray body;                                        // de-chunked when it came chunked
    bool bodyWasChunked = false;
    int connection = 0; // serial number of the TCP connection, to tell keep-alive reuse

    // First value of a header, matched case-insensitively; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// What to answer, and how to misbehave while answering.
struct HttpResponse {
    enum class Framing {
        contentLength,  // Content-Length header
        chunked,        // Transfer-Encoding: chunked
        closeDelimited, // neither; the body ends when the server closes the connection
    };

    int status = 200;
    QByteArray reason; // empty: the standard phrase for `status`
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Framing framing = Framing::contentLength;

    // Close the connection after this many body bytes, leaving the declared length unmet.
    std::optional<qsizetype> dropAfterBodyBytes;
    // Send the body in pieces of this many bytes (0: all at once), waiting between pieces.
    qsizetype pieceBytes = 0;
    std::chrono::milliseconds pieceDelay{0};
    // Wait before sending anything at all.
    std::chrono::milliseconds delayBeforeResponse{0};
    // Read the request and then never answer (for client time-outs and cancellation).
    bool neverRespond = false;
    // Announce this Content-Length instead of the body's own (with contentLength framing).
    std::optional<qint64> announcedLength;
    // After the body, send it again and again until the client goes away (each piece as
    // the framing wants it), writing more only while little is waiting to go out, or one
    // piece per `pieceDelay` when that is set; the number of body bytes written so far is in
    // `endlessBytesSent()`.
    bool endless = false;
    bool closeConnection = false;

    static HttpResponse withBody(QByteArray body, QByteArray contentType = "text/plain",
                                 int status = 200);
    static HttpResponse json(QByteArray body, int status = 200);
    static HttpResponse withStatus(int status);
    HttpResponse& withHeader(QByteArray name, QByteArray value);
};

// Handlers run on the server's own thread: whatever they capture must be safe to use from
// there (atomics, or data fixed before the request is made).
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// A small HTTP/1.1 server on 127.0.0.1 with a random port, standing in for a remote peer.
// It runs on its own thread, so it answers while the test thread blocks; requests are
// recorded for assertions. Keep-alive is supported; HTTPS uses a self-signed certificate
// for "localhost" and 127.0.0.1 made for the test process with openssl.
class LocalHttpServer : public QObject {
    Q_OBJECT

public:
    enum class Scheme { http, https };

    explicit LocalHttpServer(Scheme scheme = Scheme::http, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Starts listening; false (with errorString()) when that failed.
    bool listen();
    void close();
    QString errorString() const;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port><path>" (or https); `path` may carry a query.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    // Exact path match (no query); method "*" matches any method. Later routes for the same
    // method and path replace earlier ones.
    void route(const QByteArray& method, const QString& path, HttpHandler handler);
    // Used when no route matches; by default 404.
    void setFallback(HttpHandler handler);

    std::vector<HttpRequest> requests() const;
    // The requests of one method ("POST"), in arrival order.
    std::vector<HttpRequest> requests(const QByteArray& method) const;
    qsizetype requestCount() const;
    // Body bytes written by endless responses so far, over all connections.
    qint64 endlessBytesSent() const { return endlessBytesSent_->load(); }
    void clearRequests();

    // Runs the calling thread's event loop until `count` requests have arrived in total or
    // the time-out passes; returns whether they arrived.
    bool waitForRequests(qsizetype count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // HTTPS only: the certificate the server presents, and a client configuration that
    // trusts exactly it.
    static std::optional<QSslCertificate> testCertificate();
    static QString testCertificatePath();
    QSslConfiguration clientSslConfiguration() const;

signals:
    // Emitted in this object's thread after a request was recorded.
    void requestReceived(qsizetype index);

private:
    class Worker;

    // Records the request and asks its handler; runs on the server thread.
    HttpResponse respond(const HttpRequest& request);

    const Scheme scheme_;
    quint16 port_ = 0;
    QString error_;
    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;

    mutable std::mutex mutex_;
    std::vector<std::pair<std::pair<QByteArray, QString>, HttpHandler>> routes_;
    HttpHandler fallback_;
    std::vector<HttpRequest> requests_;
    std::shared_ptr<std::atomic<qint64>> endlessBytesSent_ =
        std::make_shared<std::atomic<qint64>>(0);
};

} // namespace rezuror::test
