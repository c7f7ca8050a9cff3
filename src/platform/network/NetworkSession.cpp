/*
 * Runs HTTP requests on one network thread and brings their outcomes back to callers on other
 * threads. Both ways of sending post work to the worker, which checks the address, starts the Qt
 * request and, once the reply has finished, turns it into a response or a fixed-text error. One
 * way posts that result to a context object's thread, the other blocks the caller on a future. The
 * worker's connection manager and its set of running replies are used on the network thread only,
 * so they need no lock. Destruction cancels what still runs before the thread is stopped.
 */
#include "platform/network/NetworkSession.h"

#include "platform/network/BoundedReplyBody.h"
#include "platform/network/URLLoadingErrorMapping.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <future>
#include <set>

namespace rezuror::platform {

namespace {

// Qt reports HTTP error statuses as reply errors too (a 400 even as a protocol error); those
// are answers. Connection, time-out and proxy errors, and a reply Qt could not parse, are not:
// the transfer itself failed, also when a status line had arrived.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers connection errors from 1 and proxy errors from 101, while errors standing for an
    // HTTP status begin at 201. So TimeoutError (4) is a transport failure, and
    // ContentNotFoundError (203, a 404) is an answer.
    const int code = static_cast<int>(error);
    return (code > 0 && code < 200) || error == QNetworkReply::ProtocolFailure;
}

} // namespace

// Carries one reply from the network thread to the caller's context.
class NetworkReplyRelay : public QObject {
    Q_OBJECT
signals:
    // Carries no argument: the result waits in an optional shared by sender and receiver, filled
    // before this is emitted.
    void delivered();
};

class NetworkSession::Worker : public QObject {
public:
    explicit Worker(std::optional<QSslConfiguration> sslConfiguration)
        : sslConfiguration_(std::move(sslConfiguration))
    {
    }

    // Calls `deliver` on the network thread: before returning when the address is refused or the
    // upload file cannot be opened, otherwise from the reply's `finished` signal.
    void start(HTTPRequest request, std::function<void(HTTPResult)> deliver)
    {
        if (!isAllowedAddress(request.url)) {
            deliver(
                std::unexpected(URLLoadingError::withFixedMessage(URLLoadingError::Code::badURL)));
            return;
        }
        // Made at the first request rather than in the constructor, which runs on the creating
        // thread; the manager must belong to the thread that uses it.
        if (!manager_) {
            manager_ = new QNetworkAccessManager(this);
        }
        QNetworkRequest networkRequest(request.url);
        if (sslConfiguration_) {
            networkRequest.setSslConfiguration(*sslConfiguration_);
        }
        networkRequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        for (const auto& [name, value] : request.headers) {
            networkRequest.setRawHeader(name, value);
        }

        QNetworkReply* reply = nullptr;
        if (request.bodyFilePath) {
            auto* file = new QFile(*request.bodyFilePath);
            if (!file->open(QIODevice::ReadOnly)) {
                const bool exists = file->exists();
                delete file;
                deliver(std::unexpected(URLLoadingError::withFixedMessage(
                    exists ? URLLoadingError::Code::noPermissionsToReadFile
                           : URLLoadingError::Code::fileDoesNotExist)));
                return;
            }
            networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
            reply = manager_->sendCustomRequest(networkRequest, request.method, file);
            // Qt reads the file while the upload runs, so it has to live as long as the reply; as
            // its child it is deleted with it.
            file->setParent(reply);
        } else if (request.method == "GET" && request.body.isEmpty()) {
            reply = manager_->get(networkRequest);
        } else {
            reply = manager_->sendCustomRequest(networkRequest, request.method, request.body);
        }
        replies_.insert(reply);
        auto* body =
            new BoundedReplyBody(reply, request.maximumResponseBytes, request.totalTimeout);
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, body, deliver = std::move(deliver)] {
                    // Erased before `deliver` runs, so `shutdown` never meets a reply that is
                    // about to be deleted. Deletion is deferred because this runs inside the
                    // reply's own signal, and `outcome` still needs the reply and its child
                    // `body`.
                    replies_.erase(reply);
                    reply->deleteLater();
                    deliver(outcome(*reply, *body));
                });
    }

    // Ends every running request as cancelled; their completions still run.
    void shutdown()
    {
        // Works on a copy: ending a reply aborts it, which emits `finished` at once, and that
        // handler erases from `replies_` while this loop runs.
        const std::set<QNetworkReply*> running = replies_;
        for (QNetworkReply* reply : running) {
            if (auto* body = reply->findChild<BoundedReplyBody*>()) {
                body->end(URLLoadingError::Code::cancelled);
            }
        }
        delete manager_;
        manager_ = nullptr;
    }

private:
    static HTTPResult outcome(QNetworkReply& reply, BoundedReplyBody& bounded)
    {
        // Must come before `endedBy` is asked: taking the last bytes can itself find the body too
        // large and set that reason.
        QByteArray body = bounded.takeBody();
        if (const auto endedBy = bounded.endedBy()) {
            return std::unexpected(URLLoadingError::withFixedMessage(*endedBy));
        }
        const QNetworkReply::NetworkError error = reply.error();
        const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Reached only when this side did not end the reply, so an OperationCanceledError here is
        // Qt's transfer time-out and maps to `timedOut`. A reply with neither an error nor a
        // status becomes `badServerResponse`.
        if (isTransportError(error) || !status.isValid()) {
            const URLLoadingError mapped =
                error == QNetworkReply::NoError
                    ? URLLoadingError{URLLoadingError::Code::badServerResponse, {}}
                    : urlLoadingError(error, QString(), false);
            return std::unexpected(URLLoadingError::withFixedMessage(mapped.code));
        }
        return HTTPResponse{status.toInt(), std::move(body)};
    }

    std::optional<QSslConfiguration> sslConfiguration_;
    QNetworkAccessManager* manager_ = nullptr;
    std::set<QNetworkReply*> replies_;
};

NetworkSession::NetworkSession(std::optional<QSslConfiguration> sslConfiguration)
{
    thread_.setObjectName(QStringLiteral("rezuror.network"));
    // Has no parent, since an object with one cannot be moved to another thread. It is deleted
    // through `deleteLater` when the thread finishes.
    worker_ = new Worker(std::move(sslConfiguration));
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

NetworkSession::~NetworkSession()
{
    // Blocks until the worker has cancelled its requests, so their completions are called before
    // the thread's event loop is told to quit. Called on the network thread itself, this would
    // deadlock.
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void NetworkSession::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(worker_, std::move(work), Qt::QueuedConnection);
}

void NetworkSession::send(HTTPRequest request, QObject* context,
                          std::function<void(HTTPResult)> completion)
{
    // The completion runs on the context's thread and only while the context lives. A QPointer
    // checked here on the network thread and then posted to would race with the context's
    // deletion on its own thread; a queued connection is broken under Qt's own lock when its
    // receiver goes, so the reply travels through one. The relay lives on the network thread
    // and is deleted there once it has signalled.
    auto* relay = new NetworkReplyRelay;
    auto result = std::make_shared<std::optional<HTTPResult>>();
    // Without a context nothing is connected: the request still runs and its result is dropped.
    if (context) {
        QObject::connect(
            relay, &NetworkReplyRelay::delivered, context,
            [result, completion = std::move(completion)] { completion(std::move(**result)); },
            Qt::QueuedConnection);
    }
    relay->moveToThread(&thread_);
    post([worker = worker_, request = std::move(request), relay, result]() mutable {
        worker->start(std::move(request), [relay, result](HTTPResult reply) {
            *result = std::move(reply);
            // The queued call to the context is already posted when `emit` returns, so the relay
            // can be deleted right after it.
            emit relay->delivered();
            delete relay;
        });
    });
}

HTTPResult NetworkSession::sendAndWait(HTTPRequest request)
{
    Q_ASSERT(QThread::currentThread() != &thread_);
    // Shared because `std::function` needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<HTTPResult>>();
    std::future<HTTPResult> future = promise->get_future();
    post([worker = worker_, request = std::move(request), promise]() mutable {
        worker->start(std::move(request),
                      [promise](HTTPResult result) { promise->set_value(std::move(result)); });
    });
    return future.get();
}

QObject* NetworkSession::networkThreadObject() const
{
    return worker_;
}

bool NetworkSession::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Only a literal IP address parses here. A host name gives a null address and is refused
    // without a lookup, whatever it would resolve to.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool NetworkSession::isAllowedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) {
        return true;
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) &&
           isLoopbackHost(url.host());
}

} // namespace rezuror::platform

#include "NetworkSession.moc"
