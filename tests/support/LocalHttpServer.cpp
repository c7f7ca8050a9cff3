/*
 * Answers HTTP/1.x requests on the loopback address from a thread of its own, with responses
 * chosen by a test's handlers, broken ones included. A Worker accepts sockets on that thread and
 * gives each a Connection, which gathers bytes, cuts requests off the front of its buffer, asks
 * LocalHttpServer::respond for an answer and sends it piece by piece. Routes, fallback and
 * recorded requests are shared with the test's thread and guarded by mutex_ once the server is
 * built. Work on the listening socket is handed over by blocking calls, so listen() and close()
 * have to be called from outside the server thread, and the port is known only after listen().
 */
#include "support/LocalHttpServer.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace rezuror::test {

namespace {

// Applies only while the blank line that ends the headers is missing: 65536 bytes without it still
// count as incomplete, 65537 as malformed. Body size is not limited by it.
constexpr qsizetype maximumHeaderBytes = 64 * 1024;

// Gives the phrase for the status line when a response brings none of its own; a status that is
// not listed, say 418, goes out as "418 Status".
QByteArray standardReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// `certificate` is filled in last, after the key has parsed as well, so its presence means that
// the whole set can be used; otherwise `error` holds the reason. The folder lives as long as this
// object, which keeps `certificatePath` readable for clients that want a file.
struct TestTls {
    QTemporaryDir directory;
    QString certificatePath;
    std::optional<QSslCertificate> certificate;
    QSslKey key;
    QString error;
};

// Made once per process: key generation is the slow part of an HTTPS test.
const TestTls& testTls()
{
    // Initialisation of a local static runs once even when several threads get here together. A
    // failed attempt is kept too: later calls see the same error and do not run openssl again.
    static const std::unique_ptr<TestTls> tls = [] {
        auto made = std::make_unique<TestTls>();
        if (!made->directory.isValid()) {
            made->error = QStringLiteral("cannot create a temporary folder for the certificate");
            return made;
        }
        const QString keyPath = made->directory.filePath(QStringLiteral("key.pem"));
        made->certificatePath = made->directory.filePath(QStringLiteral("certificate.pem"));
        QProcess openssl;
        // With an empty standard input openssl cannot sit waiting for an answer to a prompt.
        openssl.setStandardInputFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"),
                       made->certificatePath, QStringLiteral("-days"), QStringLiteral("30"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                       QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        // A missing openssl program also ends here, as waitForFinished() returns false for a
        // process that did not start.
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0) {
            made->error = QStringLiteral("openssl could not make a test certificate: %1")
                              .arg(QString::fromLocal8Bit(openssl.readAllStandardError()));
            return made;
        }
        QFile keyFile(keyPath);
        QFile certificateFile(made->certificatePath);
        if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
            made->error = QStringLiteral("cannot read the test certificate files");
            return made;
        }
        made->key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        const QSslCertificate certificate(certificateFile.readAll(), QSsl::Pem);
        if (made->key.isNull() || certificate.isNull()) {
            made->error = QStringLiteral("the test certificate files do not parse");
            return made;
        }
        made->certificate = certificate;
        return made;
    }();
    return *tls;
}

enum class ParseOutcome { incomplete, complete, malformed };

// Parses one request from the front of `buffer`; on success removes it from the buffer.
ParseOutcome parseRequest(QByteArray& buffer, HttpRequest& request)
{
    // Nothing is remembered between calls: an incomplete request leaves `buffer` untouched, and
    // the next call parses it again from its first byte once more data has come.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return buffer.size() > maximumHeaderBytes ? ParseOutcome::malformed
                                                  : ParseOutcome::incomplete;
    }
    // Splitting at '\n' leaves a '\r' at the end of the lines, which trimmed() takes off below.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    // Exactly three parts parted by single spaces are accepted; a doubled space gives an empty
    // fourth part and so a malformed request.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        return ParseOutcome::malformed;
    }
    request.method = requestLine[0];
    request.target = requestLine[1];
    request.version = requestLine[2];
    request.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // -1 means there is no colon and 0 means an empty name; both are refused.
        if (colon <= 0) {
            return ParseOutcome::malformed;
        }
        request.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // The query is cut off before percent-decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?x=1" gives the path "/a?b" and the query "x=1".
    const qsizetype queryStart = request.target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(queryStart < 0 ? request.target
                                                            : request.target.first(queryStart));
    request.query = QUrlQuery(
        queryStart < 0 ? QString() : QString::fromUtf8(request.target.mid(queryStart + 1)));

    // `position` is the offset of the first byte not yet consumed; the 4 skips the "\r\n\r\n"
    // found above. It moves on through the body and finally says how much to remove.
    qsizetype position = headerEnd + 4;
    request.body.clear();
    // Chunked coding is looked at first, so a Content-Length sent beside it is ignored.
    request.bodyWasChunked = request.header("Transfer-Encoding").toLower().contains("chunked");
    if (request.bodyWasChunked) {
        // Each round reads one size line and its data. For "5\r\nhello\r\n0\r\n\r\n" starting at
        // p, the size line ends at p+1, the data starts at p+3, the next size line at p+10, and
        // the last empty line at p+13 leaves `position` at p+15.
        while (true) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", position);
            if (lineEnd < 0) {
                return ParseOutcome::incomplete;
            }
            QByteArray sizeText = buffer.mid(position, lineEnd - position);
            if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0) {
                sizeText.truncate(extension); // chunk extensions carry nothing we need
            }
            sizeText = sizeText.trimmed();
            bool ok = false;
            // Chunk sizes are hexadecimal: "1a" stands for 26 bytes.
            const qsizetype size = sizeText.toLongLong(&ok, 16);
            if (!ok || size < 0) {
                return ParseOutcome::malformed;
            }
            position = lineEnd + 2;
            if (size == 0) {
                // Trailer fields, then an empty line.
                const qsizetype trailerEnd = buffer.indexOf("\r\n", position);
                if (trailerEnd < 0) {
                    return ParseOutcome::incomplete;
                }
                // If the line after the zero chunk is not empty, trailer fields follow, and the
                // request ends only after their blank line. Their content is skipped and does not
                // reach `headers`.
                if (trailerEnd != position) {
                    const qsizetype end = buffer.indexOf("\r\n\r\n", position);
                    if (end < 0) {
                        return ParseOutcome::incomplete;
                    }
                    position = end + 4;
                } else {
                    position += 2;
                }
                break;
            }
            // The 2 is the line end after the data; waiting for it as well lets the check below
            // tell a wrong ending from one that has not arrived.
            if (buffer.size() < position + size + 2) {
                return ParseOutcome::incomplete;
            }
            request.body.append(buffer.mid(position, size));
            if (buffer.mid(position + size, 2) != "\r\n") {
                return ParseOutcome::malformed;
            }
            position += size + 2;
        }
    } else if (request.hasHeader("Content-Length")) {
        bool ok = false;
        const qsizetype length = request.header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0) {
            return ParseOutcome::malformed;
        }
        if (buffer.size() < position + length) {
            return ParseOutcome::incomplete;
        }
        request.body = buffer.mid(position, length);
        position += length;
    }
    // Without chunked coding or a Content-Length, `position` still stands right behind the
    // headers, so the body is empty. Whatever remains in the buffer is the start of the next
    // pipelined request.
    buffer.remove(0, position);
    return ParseOutcome::complete;
}

// The bytes of a response in the order and pieces they go on the wire.
std::vector<QByteArray> wirePieces(const HttpRequest& request, const HttpResponse& response,
                                   bool closeAfter)
{
    // These answers carry no body on the wire, but the Content-Length below is still taken from
    // the full `response.body`, so HEAD announces what GET would send.
    const bool headOnly =
        request.method == "HEAD" || response.status == 204 || response.status == 304;
    QByteArray body = headOnly ? QByteArray() : response.body;
    if (response.dropAfterBodyBytes) {
        // Only the local copy is shortened. With a 10-byte body and a drop after 4, the head says
        // Content-Length: 10 and 4 bytes follow. Clamping turns a negative count into 0 and one
        // beyond the end into the whole body.
        body.truncate(std::clamp<qsizetype>(*response.dropAfterBodyBytes, 0, body.size()));
    }

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
        (response.reason.isEmpty() ? standardReason(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    if (response.framing == HttpResponse::Framing::contentLength) {
        head += "Content-Length: " +
                QByteArray::number(response.announcedLength.value_or(response.body.size())) +
                "\r\n";
    } else if (response.framing == HttpResponse::Framing::chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    }
    if (closeAfter) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";

    // The head is piece 0 and body pieces start at 1; startSending() and sendNextPiece() rely on
    // this order.
    std::vector<QByteArray> pieces{head};
    // At least 1, so the offset advances. With `pieceBytes` 4 a 10-byte body goes out as 4, 4 and
    // 2 bytes.
    const qsizetype step =
        response.pieceBytes > 0 ? response.pieceBytes : std::max<qsizetype>(body.size(), 1);
    for (qsizetype offset = 0; offset < body.size(); offset += step) {
        const QByteArray piece = body.mid(offset, step);
        if (response.framing == HttpResponse::Framing::chunked) {
            pieces.push_back(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        } else {
            pieces.push_back(piece);
        }
    }
    // The closing zero chunk is left out for a dropped body, so the client sees it cut short, and
    // for an endless one, where it would end the stream before the repeats.
    if (response.framing == HttpResponse::Framing::chunked && !headOnly &&
        !response.dropAfterBodyBytes && !response.endless) {
        pieces.push_back("0\r\n\r\n");
    }
    return pieces;
}

// One client connection: reads requests one after another, answers each in turn.
class Connection : public QObject {
public:
    using Responder = std::function<HttpResponse(const HttpRequest&)>;

    Connection(QTcpSocket* socket, int serial, Responder respond,
               std::shared_ptr<std::atomic<qint64>> endlessBytesSent)
        : QObject(socket), socket_(socket), serial_(serial), respond_(std::move(respond)),
          endlessBytesSent_(std::move(endlessBytesSent))
    {
        connect(socket, &QIODevice::readyRead, this, [this] { readAvailable(); });
        // Drained output is the cue to top up an endless response; for other responses the call
        // returns at once.
        connect(socket, &QIODevice::bytesWritten, this, [this] { continueEndless(); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void readAvailable()
    {
        buffer_ += socket_->readAll();
        handleBuffered();
    }

    void handleBuffered()
    {
        while (!busy_ && !closing_) {
            HttpRequest request;
            const ParseOutcome outcome = parseRequest(buffer_, request);
            if (outcome == ParseOutcome::incomplete) {
                return;
            }
            busy_ = true;
            if (outcome == ParseOutcome::malformed) {
                // A malformed request is not passed to the handler and so not recorded. The
                // connection must close, because nobody can tell where the next request would
                // begin in the buffer.
                startSending(request, HttpResponse::withStatus(400), true);
                return;
            }
            request.connection = serial_;
            const bool clientCloses =
                request.header("Connection").toLower() == "close" || request.version == "HTTP/1.0";
            // The handler runs before any delay, so a test already finds the request recorded
            // while the client is still waiting for its answer.
            const HttpResponse response = respond_(request);
            if (response.neverRespond) {
                return; // stays busy: later requests on this connection wait forever too
            }
            // A dropped or close-delimited body has no other end than the closing of the
            // connection.
            const bool closeAfter = clientCloses || response.closeConnection ||
                                    response.dropAfterBodyBytes.has_value() ||
                                    response.framing == HttpResponse::Framing::closeDelimited;
            if (response.delayBeforeResponse.count() > 0) {
                // Request and response are captured by value because both are locals of this loop
                // round. `busy_` stays set during the wait, which ends the loop.
                QTimer::singleShot(response.delayBeforeResponse, this,
                                   [this, request, response, closeAfter] {
                                       startSending(request, response, closeAfter);
                                   });
            } else {
                startSending(request, response, closeAfter);
            }
        }
    }

    void startSending(const HttpRequest& request, const HttpResponse& response, bool closeAfter)
    {
        pieces_ = wirePieces(request, response, closeAfter);
        endlessPieces_.clear();
        if (response.endless) {
            // Leaves out the head, so only body pieces are repeated. With an empty body or a HEAD
            // request this is empty, and the response ends like an ordinary one.
            endlessPieces_.assign(pieces_.begin() + 1, pieces_.end());
        }
        nextPiece_ = 0;
        pieceDelay_ = response.pieceDelay;
        closeAfter_ = closeAfter;
        sendNextPiece();
    }

    void sendNextPiece()
    {
        // A timer may fire after the client has left; then there is nobody to send to.
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        socket_->write(pieces_[nextPiece_++]);
        // After the increment, 1 means the head was just written, which is not counted as body.
        if (nextPiece_ > 1) {
            countEndless(pieces_[nextPiece_ - 1]);
        }
        // An endless response does not get to the code below: `busy_` stays set and the connection
        // is not closed from here, even when `closeAfter_` is true.
        if (nextPiece_ == pieces_.size() && !endlessPieces_.empty()) {
            continueEndless();
            return;
        }
        if (nextPiece_ < pieces_.size()) {
            // Even a zero delay goes back to the event loop between pieces, so other connections
            // get their turn.
            QTimer::singleShot(pieceDelay_, this, [this] { sendNextPiece(); });
            return;
        }
        if (closeAfter_) {
            closing_ = true;
            socket_->disconnectFromHost(); // sends what is buffered first
            return;
        }
        busy_ = false;
        // Requests that arrived during the answer raised their readyRead already, so they must be
        // taken up here or they would wait for further bytes.
        handleBuffered();
    }

    void countEndless(const QByteArray& piece)
    {
        if (!endlessPieces_.empty()) {
            *endlessBytesSent_ += piece.size();
        }
    }

    // Keeps about a megabyte waiting to go out, for as long as the client stays; with a
    // piece delay, one piece each time it passes.
    void continueEndless()
    {
        // The first pass through `pieces_` must be finished, or repeats would slip in between its
        // pieces. `endlessPaused_` holds back the calls that bytesWritten makes while a piece
        // delay is still running.
        if (endlessPieces_.empty() || nextPiece_ < pieces_.size() ||
            socket_->state() != QAbstractSocket::ConnectedState || endlessPaused_) {
            return;
        }
        if (pieceDelay_.count() > 0) {
            // The index runs on and wraps by remainder: with 3 pieces it picks 0, 1, 2, 0 and so
            // on.
            const QByteArray& piece = endlessPieces_[endlessNext_++ % endlessPieces_.size()];
            socket_->write(piece);
            countEndless(piece);
            endlessPaused_ = true;
            QTimer::singleShot(pieceDelay_, this, [this] {
                endlessPaused_ = false;
                continueEndless();
            });
            return;
        }
        // The limit keeps a slow client from growing the socket's write buffer without end;
        // bytesWritten calls back here when there is room again.
        while (socket_->bytesToWrite() < 1024 * 1024) {
            const QByteArray& piece = endlessPieces_[endlessNext_++ % endlessPieces_.size()];
            socket_->write(piece);
            countEndless(piece);
        }
    }

    QTcpSocket* socket_;
    const int serial_;
    Responder respond_;
    std::shared_ptr<std::atomic<qint64>> endlessBytesSent_;
    std::vector<QByteArray> endlessPieces_;
    size_t endlessNext_ = 0;
    bool endlessPaused_ = false;
    QByteArray buffer_;
    bool busy_ = false;
    bool closing_ = false;
    std::vector<QByteArray> pieces_;
    size_t nextPiece_ = 0;
    std::chrono::milliseconds pieceDelay_{0};
    bool closeAfter_ = false;
};

} // namespace

// Lives on the server thread after listen() has moved it there, so incomingConnection(), the
// sockets it makes as children and the handlers run on that thread.
class LocalHttpServer::Worker : public QTcpServer {
public:
    Worker(LocalHttpServer* owner, Scheme scheme) : owner_(owner), scheme_(scheme) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (scheme_ == Scheme::https) {
            auto* secure = new QSslSocket(this);
            if (!secure->setSocketDescriptor(descriptor)) {
                delete secure;
                return;
            }
            const TestTls& tls = testTls();
            // The certificate is there to dereference because listen() refuses to start an HTTPS
            // server without one.
            secure->setLocalCertificate(*tls.certificate);
            secure->setPrivateKey(tls.key);
            secure->setPeerVerifyMode(QSslSocket::VerifyNone);
            secure->startServerEncryption();
            socket = secure;
        } else {
            socket = new QTcpSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
        }
        // The socket owns the new object. Serial numbers start at 1 and count only sockets that
        // took their descriptor.
        new Connection(
            socket, ++connections_,
            [owner = owner_](const HttpRequest& request) { return owner->respond(request); },
            owner_->endlessBytesSent_);
    }

private:
    LocalHttpServer* owner_;
    const Scheme scheme_;
    int connections_ = 0;
};

QByteArray HttpRequest::header(const QByteArray& name) const
{
    // The headers keep their arrival order, so the first match wins when a name is repeated.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Tells an absent header from one with an empty value, which header() cannot do.
bool HttpRequest::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const auto& entry) {
        return entry.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

HttpResponse HttpResponse::withBody(QByteArray body, QByteArray contentType, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", std::move(contentType));
    return response;
}

HttpResponse HttpResponse::json(QByteArray body, int status)
{
    return withBody(std::move(body), "application/json", status);
}

HttpResponse HttpResponse::withStatus(int status)
{
    HttpResponse response;
    response.status = status;
    return response;
}

// Appends without replacing: a name that is already there, such as the Content-Type from
// withBody(), is sent twice. Returns the response itself so that calls can be chained.
HttpResponse& HttpResponse::withHeader(QByteArray name, QByteArray value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

LocalHttpServer::LocalHttpServer(Scheme scheme, QObject* parent) : QObject(parent), scheme_(scheme)
{
    fallback_ = [](const HttpRequest&) {
        return HttpResponse::withBody("not found", "text/plain", 404);
    };
}

LocalHttpServer::~LocalHttpServer()
{
    close();
}

bool LocalHttpServer::listen()
{
    // A second call while the server runs changes nothing and keeps the port.
    if (worker_ != nullptr) {
        return true;
    }
    if (scheme_ == Scheme::https && !testTls().certificate) {
        error_ = testTls().error;
        return false;
    }
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("LocalHttpServer"));
    // It has no parent, since Qt does not move an object that has one to another thread.
    worker_ = new Worker(this, scheme_);
    worker_->moveToThread(thread_);
    thread_->start();
    bool listening = false;
    // The socket has to be opened on the thread that will use it. Blocking until that is done
    // makes the reference to the local `listening` valid and lets `port_` be read right after.
    // Port 0 asks the system for a free one.
    QMetaObject::invokeMethod(
        worker_,
        [this, &listening] {
            listening = worker_->listen(QHostAddress::LocalHost, 0);
            port_ = worker_->serverPort();
            error_ = worker_->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        // Takes the worker and thread down again, so a later listen() can start afresh; `error_`
        // is kept.
        close();
    }
    return listening;
}

void LocalHttpServer::close()
{
    if (worker_ == nullptr) {
        return;
    }
    // The worker and its sockets belong to the server thread and are deleted there.
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    worker_ = nullptr;
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

QString LocalHttpServer::errorString() const
{
    return error_;
}

QUrl LocalHttpServer::url(const QString& path) const
{
    // The path is filled in last, so an escape in it such as "%20" is not taken for a placeholder
    // by a later arg().
    return QUrl(
        QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(scheme_ == Scheme::https ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(port_)
            .arg(path));
}

void LocalHttpServer::route(const QByteArray& method, const QString& path, HttpHandler handler)
{
    std::lock_guard lock(mutex_);
    const std::pair<QByteArray, QString> key{method, path};
    const auto existing = std::find_if(routes_.begin(), routes_.end(),
                                       [&](const auto& entry) { return entry.first == key; });
    if (existing != routes_.end()) {
        // Replacing in place keeps the route's position, which matters as respond() takes the
        // first match.
        existing->second = std::move(handler);
    } else {
        routes_.emplace_back(key, std::move(handler));
    }
}

void LocalHttpServer::setFallback(HttpHandler handler)
{
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

std::vector<HttpRequest> LocalHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can go through it while new requests come
    // in.
    return requests_;
}

std::vector<HttpRequest> LocalHttpServer::requests(const QByteArray& method) const
{
    std::vector<HttpRequest> matching;
    for (const HttpRequest& request : requests()) {
        if (request.method == method) {
            matching.push_back(request);
        }
    }
    return matching;
}

qsizetype LocalHttpServer::requestCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<qsizetype>(requests_.size());
}

void LocalHttpServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

bool LocalHttpServer::waitForRequests(qsizetype count, std::chrono::milliseconds timeout)
{
    if (requestCount() >= count) {
        return true;
    }
    QEventLoop loop;
    // The signal is delivered by this object's event loop, so a request recorded just before the
    // loop starts still triggers the check inside it. The count is read anew each time because it
    // is the total, not the number since this call.
    const auto connection = connect(this, &LocalHttpServer::requestReceived, &loop, [&] {
        if (requestCount() >= count) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (requestCount() < count) {
        loop.exec();
    }
    disconnect(connection);
    // Counted once more, so that a request arriving together with the time-out is not missed.
    return requestCount() >= count;
}

std::optional<QSslCertificate> LocalHttpServer::testCertificate()
{
    return testTls().certificate;
}

QString LocalHttpServer::testCertificatePath()
{
    return testTls().certificate ? testTls().certificatePath : QString();
}

QSslConfiguration LocalHttpServer::clientSslConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (const auto certificate = testCertificate()) {
        // Replaces the system's authorities instead of adding to them, so this client accepts the
        // test certificate and refuses other servers.
        configuration.setCaCertificates({*certificate});
    }
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

HttpResponse LocalHttpServer::respond(const HttpRequest& request)
{
    HttpHandler handler;
    qsizetype index = 0;
    {
        std::lock_guard lock(mutex_);
        // The first route in order of registration wins, not the most specific: a "*" route for
        // "/a" added before a GET route for "/a" also answers GET.
        const auto match = std::find_if(routes_.begin(), routes_.end(), [&](const auto& entry) {
            return (entry.first.first == "*" || entry.first.first == request.method) &&
                   entry.first.second == request.path;
        });
        handler = match != routes_.end() ? match->second : fallback_;
        index = static_cast<qsizetype>(requests_.size());
        requests_.push_back(request);
    }
    // This runs on the server thread; queueing brings the signal to the thread of this object. The
    // request is stored before that, so a receiver finds it counted.
    QMetaObject::invokeMethod(
        this, [this, index] { emit requestReceived(index); }, Qt::QueuedConnection);
    // The handler was copied and is called with the lock released, so it may itself call
    // requests() or route(), and a slow one does not hold up the test's thread.
    return handler(request);
}

} // namespace rezuror::test
