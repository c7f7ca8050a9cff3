#pragma once

#include "platform/network/HTTPRequest.h"
#include "platform/network/WebSocketTask.h"

#include <QSslConfiguration>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace rezuror::platform {

// The program's one way to talk HTTP and websockets. A network thread of its own owns every
// connection, so no request ever blocks the GUI thread.
//
// TLS peer and host verification stay on whatever the caller asks: the configuration only
// chooses which authorities are trusted (tests add their own). Plain http and ws are refused
// except to a loopback address. Redirects are not followed, so a key is never sent to a place
// it was not meant for; a redirect reaches the caller as its 3xx status. Failure messages
// are fixed texts: none carries an address, a header or a key.
class NetworkSession {
public:
    // Without a configuration, the toolkit's default one, taken when a request is made: the
    // TLS library and its trusted authorities are loaded only once the program talks HTTPS.
    explicit NetworkSession(std::optional<QSslConfiguration> sslConfiguration = std::nullopt);
    // Running requests end as `cancelled` and open websockets are closed.
    ~NetworkSession();
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    // Sends the request; the completion runs on `context`'s thread after this call has
    // returned, and not at all when `context` is gone by then.
    void send(HTTPRequest request, QObject* context, std::function<void(HTTPResult)> completion);
    // Sends the request and blocks the calling thread until the outcome is known. Not for the
    // GUI thread, nor the session's own.
    HTTPResult sendAndWait(HTTPRequest request);

    // A websocket to `url` whose upgrade request carries `headers`; nothing is sent before
    // `open()`. The open time-out bounds the connection and the upgrade together.
    std::unique_ptr<WebSocketTask>
    webSocketTask(const QUrl& url, std::vector<std::pair<QByteArray, QByteArray>> headers,
                  std::chrono::milliseconds openTimeout);

    // https and wss anywhere; http and ws only to a loopback address.
    static bool isAllowedAddress(const QUrl& url);
    // "localhost" or a loopback IP address.
    static bool isLoopbackHost(const QString& host);

private:
    friend class WebSocketTask;
    class Worker;

    // Runs `work` on the network thread.
    void post(std::function<void()> work);
    // The network thread's object that connections made there hang from.
    QObject* networkThreadObject() const;

    QThread thread_;
    Worker* worker_ = nullptr;
};

} // namespace rezuror::platform
