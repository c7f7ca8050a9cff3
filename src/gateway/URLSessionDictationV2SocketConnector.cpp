/*
 * Opens websocket connections that carry a bearer token and adapts the platform's websocket task
 * to the gateway's socket interface. The connector checks the endpoint, builds a task with the
 * authorization header and wraps it without waiting for the network. The first send, receive or
 * ping then runs the opening handshake, and its outcome, good or bad, is shared by those calls for
 * the life of the socket.
 */
#include "gateway/URLSessionDictationV2SocketConnector.h"

#include "platform/network/NetworkSession.h"

#include <mutex>

namespace rezuror {

DictationV2Socket::~DictationV2Socket() = default;
DictationV2SocketConnecting::~DictationV2SocketConnecting() = default;
DictationV2AccessTokenProviding::~DictationV2AccessTokenProviding() = default;

namespace {

// A websocket task that opens on first use: `connect` returns at once, and whichever call
// comes first (usually the receive loop or the first send) waits for the handshake, the
// others for its outcome.
class URLSessionDictationV2Socket final : public DictationV2Socket {
public:
    // Takes sole ownership of a task that has not been opened yet; ensureOpen() does that later.
    explicit URLSessionDictationV2Socket(std::unique_ptr<platform::WebSocketTask> task)
        : task_(std::move(task))
    {
    }

    std::expected<void, URLLoadingError> send(const QByteArray& data, bool isBinary) override
    {
        if (auto opened = ensureOpen(); !opened) {
            return opened;
        }
        using Kind = platform::WebSocketTask::Message::Kind;
        // Decoding and encoding again puts U+FFFD in place of ill-formed bytes, since a websocket
        // text message has to be valid UTF-8. Binary data skips this and goes out byte for byte.
        return task_->send({isBinary ? Kind::binary : Kind::text,
                            isBinary ? data : QString::fromUtf8(data).toUtf8()});
    }

    std::expected<DictationV2SocketMessage, URLLoadingError> receive(std::stop_token stop) override
    {
        if (auto opened = ensureOpen(); !opened) {
            return std::unexpected(opened.error());
        }
        // In slices, so a stopped receive loop ends promptly even while a closing handshake
        // with a peer that no longer answers is still under way.
        constexpr std::chrono::milliseconds slice{100};
        // The stop is looked at between slices, so a request made during one takes effect when
        // that slice ends, after about 100 ms at most.
        while (!stop.stop_requested()) {
            auto message = task_->receive(slice);
            if (message) {
                using Kind = platform::WebSocketTask::Message::Kind;
                return DictationV2SocketMessage{message->kind == Kind::binary
                                                    ? DictationV2SocketMessage::Kind::binary
                                                    : DictationV2SocketMessage::Kind::text,
                                                std::move(message->data)};
            }
            // A time-out only means that this slice brought no message, so the loop goes on. Any
            // other error ends the receive and reaches the caller as it is.
            if (message.error().code != URLLoadingError::Code::timedOut) {
                return std::unexpected(message.error());
            }
        }
        return std::unexpected(URLLoadingError::withFixedMessage(URLLoadingError::Code::cancelled));
    }

    std::expected<void, URLLoadingError> ping(std::chrono::milliseconds pongTimeout) override
    {
        if (auto opened = ensureOpen(); !opened) {
            return opened;
        }
        return task_->ping(pongTimeout);
    }

    // Does not take openMutex_, so a close from another thread does not queue behind a handshake
    // that holds it.
    void close() override { task_->close(platform::WebSocketTask::goingAway); }

private:
    std::expected<void, URLLoadingError> ensureOpen()
    {
        // The lock is held through the whole handshake: threads arriving meanwhile block here and
        // then read the stored outcome, so open() runs only once.
        const std::lock_guard lock(openMutex_);
        if (!openOutcome_) {
            openOutcome_ = task_->open();
        }
        // A failure is kept too. A socket whose handshake failed never tries again; another
        // attempt needs a new socket from connect().
        return *openOutcome_;
    }

    std::unique_ptr<platform::WebSocketTask> task_;
    std::mutex openMutex_;
    std::optional<std::expected<void, URLLoadingError>> openOutcome_;
};

} // namespace

URLSessionDictationV2SocketConnector::URLSessionDictationV2SocketConnector(
    platform::NetworkSession& session, bool isDevelopmentBuild)
    : session_(session), isDevelopmentBuild_(isDevelopmentBuild)
{
}

// A wss endpoint needs only a host, whatever the build; ws needs both a development build and a
// loopback host. Other schemes, https among them, give false.
bool URLSessionDictationV2SocketConnector::mayCarryToken(const QUrl& endpoint,
                                                         bool isDevelopmentBuild)
{
    const QString scheme = endpoint.scheme().toLower();
    if (scheme == u"wss") {
        return !endpoint.host().isEmpty();
    }
    return scheme == u"ws" && isDevelopmentBuild &&
           platform::NetworkSession::isLoopbackHost(endpoint.host());
}

std::expected<std::shared_ptr<DictationV2Socket>, URLLoadingError>
URLSessionDictationV2SocketConnector::connect(const QUrl& endpoint, const QString& bearerToken)
{
    // Checked before the task exists, so the token is never put into a request for a refused
    // endpoint.
    if (!mayCarryToken(endpoint, isDevelopmentBuild_)) {
        return std::unexpected(URLLoadingError::withFixedMessage(URLLoadingError::Code::badURL));
    }
    auto task = session_.webSocketTask(
        endpoint, {{QByteArrayLiteral("Authorization"), "Bearer " + bearerToken.toUtf8()}},
        openingTimeout);
    return std::make_shared<URLSessionDictationV2Socket>(std::move(task));
}

} // namespace rezuror
