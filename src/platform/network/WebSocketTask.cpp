/*
 * Offers blocking calls on a websocket whose socket lives on the session's network thread. Each
 * call posts its socket work to that thread and, where it needs an outcome, waits on a condition
 * variable; the socket's signal handlers record what happened in a shared state under its mutex
 * and wake the waiters. The waiting calls must therefore not be made on the network thread, which
 * has to stay free to run the handlers. A task opens at most once, and the first failure recorded
 * is normally the one later calls report.
 */
#include "platform/network/WebSocketTask.h"

#include "platform/network/NetworkSession.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>

namespace rezuror::platform {

// Shared by the task, the work it posts and the socket's handlers, so it stays valid for them
// after the task is gone. The phase only moves forward, and nothing leaves `closed`.
struct WebSocketTask::State {
    enum class Phase { idle, opening, open, closed };

    // Fixed before the task is handed out.
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds openTimeout{0};

    // Touched on the network thread only.
    QPointer<QWebSocket> socket;

    // Guards the fields below; `changed` is notified after they change so that waiters look again.
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::idle;
    std::optional<URLLoadingError> failure;
    std::deque<Message> messages;
    // Sum of the data sizes in `messages`: raised as a message is queued, lowered as `receive`
    // takes one.
    qint64 queuedBytes = 0;
    // Bytes handed to the socket and not yet written out (frame headers estimated).
    qint64 unwrittenBytes = 0;
    // Set by `close` or `abort` on the caller's side, before the network thread acts.
    bool closeRequested = false;
    // Pongs that came back; a ping waits for this to grow.
    quint64 pongsReceived = 0;

    // Runs `change` with the mutex held, so `change` must not call `update` again or do anything
    // that emits a socket signal handled here: the mutex is not recursive. All waiters are woken
    // because they wait for different conditions.
    void update(const std::function<void()>& change)
    {
        {
            const std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }

    // The caller must hold the mutex. Without a recorded failure, as after an orderly close, the
    // answer is `networkConnectionLost`.
    URLLoadingError failureOrLost() const
    {
        return failure.value_or(
            URLLoadingError::withFixedMessage(URLLoadingError::Code::networkConnectionLost));
    }
};

namespace {

URLLoadingError::Code socketErrorCode(QAbstractSocket::SocketError error)
{
    using Code = URLLoadingError::Code;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return Code::cannotConnectToHost;
    case QAbstractSocket::RemoteHostClosedError:
        return Code::networkConnectionLost;
    case QAbstractSocket::HostNotFoundError:
        return Code::cannotFindHost;
    case QAbstractSocket::SocketTimeoutError:
        return Code::timedOut;
    case QAbstractSocket::SslHandshakeFailedError:
        return Code::secureConnectionFailed;
    case QAbstractSocket::NetworkError:
        return Code::networkConnectionLost;
    // Everything not listed, proxy errors included, counts as a bad server response.
    default:
        return Code::badServerResponse;
    }
}

using State = WebSocketTask::State;

// Runs on the network thread, which then owns the socket through `parent`. All handlers are
// connected before the socket is opened, so none of its signals is missed.
void startOpening(const std::shared_ptr<State>& state, QObject* parent)
{
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    state->socket = socket;
    const auto markClosed = [state] {
        state->update([&] {
            // A connection that goes while still opening needs a reason for `open` to return; one
            // recorded earlier, such as a time-out, is kept.
            if (state->phase == State::Phase::opening && !state->failure) {
                state->failure =
                    URLLoadingError::withFixedMessage(URLLoadingError::Code::cannotConnectToHost);
            }
            state->phase = State::Phase::closed;
        });
    };
    QObject::connect(socket, &QWebSocket::connected, socket, [state] {
        state->update([&] {
            if (state->phase == State::Phase::opening) {
                state->phase = State::Phase::open;
            }
        });
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, markClosed);
    QObject::connect(socket, &QWebSocket::bytesWritten, socket, [state](qint64 written) {
        // The socket can write bytes that were never counted here, so the count is held at zero or
        // above.
        state->update(
            [&] { state->unwrittenBytes = std::max<qint64>(0, state->unwrittenBytes - written); });
    });
    // A socket deleted together with its parent also ends in `closed`, so a caller still waiting
    // wakes up.
    QObject::connect(socket, &QObject::destroyed, markClosed);
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                     socket, [state](QAbstractSocket::SocketError error) {
                         state->update([&] {
                             if (!state->failure) {
                                 state->failure =
                                     URLLoadingError::withFixedMessage(socketErrorCode(error));
                             }
                         });
                     });
    QObject::connect(socket, &QWebSocket::pong, socket, [state](quint64, const QByteArray&) {
        state->update([&] { ++state->pongsReceived; });
    });
    // Qt refuses a frame or message past these bounds as soon as its header tells the
    // length, before any of its body is buffered, and closes with 1009 (too big).
    socket->setMaxAllowedIncomingFrameSize(quint64(WebSocketTask::maxIncomingMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(WebSocketTask::maxIncomingMessageBytes));
    // Gives up on the connection: messages already queued are dropped too, so the next `receive`
    // reports the failure instead of returning them. The phase closes at once, which makes
    // `enqueue` ignore whatever arrives before the abort.
    const auto tooMuch = [state, socket] {
        state->update([&] {
            if (!state->failure) {
                state->failure = URLLoadingError::withFixedMessage(
                    URLLoadingError::Code::dataLengthExceedsMaximum);
            }
            state->messages.clear();
            state->queuedBytes = 0;
            state->phase = State::Phase::closed;
        });
        // Not from inside the socket's own signal: it drops the connection a turn later.
        QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
    };
    const auto enqueue = [state, tooMuch](WebSocketTask::Message message) {
        bool overflow = false;
        state->update([&] {
            if (state->phase == State::Phase::closed) {
                return; // a connection given up on takes nothing more
            }
            state->queuedBytes += message.data.size();
            // A message that brings the total exactly to the bound is kept; one byte more ends the
            // connection.
            overflow = state->queuedBytes > WebSocketTask::maxQueuedIncomingBytes;
            if (!overflow) {
                state->messages.push_back(std::move(message));
            }
        });
        // Called after `update` has released the mutex, because `tooMuch` takes it again.
        if (overflow) {
            tooMuch();
        }
    };
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [enqueue](const QString& text) {
                         enqueue({WebSocketTask::Message::Kind::text, text.toUtf8()});
                     });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                     [enqueue](const QByteArray& data) {
                         enqueue({WebSocketTask::Message::Kind::binary, data});
                     });
    // Qt ends a connection whose peer sent too much with the close code 1009; it is told to
    // the caller as that, not as a lost connection.
    QObject::connect(socket, &QWebSocket::aboutToClose, socket, [state, socket, tooMuch] {
        bool closingByUs = false;
        {
            const std::lock_guard lock(state->mutex);
            closingByUs = state->closeRequested;
        }
        // Skipped when the caller asked for the close, so that a requested close is not turned
        // into a failure.
        if (!closingByUs && socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
            tooMuch();
        }
    });
    // The certificate checks are Qt's own: nothing here ignores an SSL error.
    QTimer::singleShot(state->openTimeout, socket, [state, socket] {
        bool expired = false;
        state->update([&] {
            if (state->phase == State::Phase::opening) {
                expired = true;
                state->failure = URLLoadingError::withFixedMessage(URLLoadingError::Code::timedOut);
            }
        });
        // The failure is recorded before the abort, so that `markClosed`, if the abort triggers
        // it, keeps `timedOut`. The abort stays outside `update` because its signals can run
        // handlers that lock the mutex. The phase is then closed explicitly, whether or not a
        // signal came.
        if (expired) {
            socket->abort();
            state->update([&] { state->phase = State::Phase::closed; });
        }
    });

    QNetworkRequest request(state->url);
    for (const auto& [name, value] : state->headers) {
        request.setRawHeader(name, value);
    }
    socket->open(request);
}

} // namespace

WebSocketTask::WebSocketTask(NetworkSession& session, std::shared_ptr<State> state)
    : session_(session), state_(std::move(state))
{
}

// Only posts the clean-up and does not wait for it. The session is held by reference and must
// outlive the task. A connected socket is sent a close first; one still connecting is simply
// deleted, and a task that was never opened has none.
WebSocketTask::~WebSocketTask()
{
    session_.post([state = state_] {
        if (QWebSocket* socket = state->socket) {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->close(QWebSocketProtocol::CloseCode(goingAway));
            }
            socket->deleteLater();
        }
    });
}

std::expected<void, URLLoadingError> WebSocketTask::open()
{
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->phase != State::Phase::idle) {
            return std::unexpected(
                URLLoadingError::withFixedMessage(URLLoadingError::Code::badURL));
        }
        // `close` or `abort` came before `open`: no connection is tried, and after an `abort` the
        // error is `cancelled`.
        if (state_->closeRequested) {
            state_->phase = State::Phase::closed;
            return std::unexpected(state_->failureOrLost());
        }
        if (!NetworkSession::isAllowedAddress(state_->url)) {
            state_->phase = State::Phase::closed;
            return std::unexpected(
                URLLoadingError::withFixedMessage(URLLoadingError::Code::badURL));
        }
        // Set before the work is posted; otherwise the wait below could still see `idle` and
        // return at once.
        state_->phase = State::Phase::opening;
    }
    QObject* parent = session_.networkThreadObject();
    session_.post([state = state_, parent] { startOpening(state, parent); });

    std::unique_lock lock(state_->mutex);
    // Has no limit of its own: the timer in `startOpening` moves a connection that is still
    // opening to `closed` after `openTimeout`.
    state_->changed.wait(lock, [&] { return state_->phase != State::Phase::opening; });
    if (state_->phase == State::Phase::open) {
        return {};
    }
    return std::unexpected(state_->failureOrLost());
}

// Waits twice: without a limit until the network thread has handed the message to the socket, then
// up to `timeout` until no more than `maxUnwrittenBytes` are waiting to go out. By the second wait
// the socket has the message, so `timedOut` does not mean that it was not sent.
std::expected<void, URLLoadingError> WebSocketTask::send(const Message& message,
                                                         std::chrono::milliseconds timeout)
{
    // A frame header is at most 14 bytes (with the client's mask).
    constexpr qint64 frameOverhead = 14;
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> written = promise->get_future();
    session_.post([state = state_, message, promise] {
        QWebSocket* socket = state->socket;
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            promise->set_value(false);
            return;
        }
        const qint64 sent = message.kind == Message::Kind::binary
                                ? socket->sendBinaryMessage(message.data)
                                : socket->sendTextMessage(QString::fromUtf8(message.data));
        // Counted before `flush`, which can report written bytes at once; subtracted first, they
        // would be lost to the floor at zero. A message of 100 bytes adds 114, and a negative
        // result adds only the overhead.
        state->update([&] { state->unwrittenBytes += std::max<qint64>(0, sent) + frameOverhead; });
        socket->flush();
        // Text is held to no exact length: decoding replaces invalid UTF-8, so the bytes sent can
        // differ in number from the data given.
        promise->set_value(sent == message.data.size() ||
                           (message.kind == Message::Kind::text && sent >= 0));
    });
    if (!written.get()) {
        const std::lock_guard lock(state_->mutex);
        return std::unexpected(state_->failureOrLost());
    }
    std::unique_lock lock(state_->mutex);
    const bool drained = state_->changed.wait_for(lock, timeout, [&] {
        return state_->unwrittenBytes <= maxUnwrittenBytes || state_->closeRequested ||
               state_->phase == State::Phase::closed;
    });
    if (!drained) {
        return std::unexpected(URLLoadingError::withFixedMessage(URLLoadingError::Code::timedOut));
    }
    if (state_->unwrittenBytes <= maxUnwrittenBytes) {
        return {};
    }
    return std::unexpected(state_->failureOrLost());
}

// Messages queued before an orderly close are still handed out: with two waiting, two calls return
// them and the third returns the error. A `timedOut` leaves the connection as it was, so the call
// can be repeated.
std::expected<WebSocketTask::Message, URLLoadingError>
WebSocketTask::receive(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(state_->mutex);
    const bool ready = state_->changed.wait_for(lock, timeout, [&] {
        return !state_->messages.empty() || state_->phase == State::Phase::closed;
    });
    if (!state_->messages.empty()) {
        Message message = std::move(state_->messages.front());
        state_->messages.pop_front();
        state_->queuedBytes -= message.data.size();
        return message;
    }
    if (!ready) {
        return std::unexpected(URLLoadingError::withFixedMessage(URLLoadingError::Code::timedOut));
    }
    return std::unexpected(state_->failureOrLost());
}

std::expected<void, URLLoadingError> WebSocketTask::ping(std::chrono::milliseconds timeout)
{
    quint64 pongsBefore = 0;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->phase != State::Phase::open || state_->closeRequested) {
            return std::unexpected(state_->failureOrLost());
        }
        // Read before the ping is posted, so that a pong arriving before the wait begins still
        // counts as growth.
        pongsBefore = state_->pongsReceived;
    }
    session_.post([state = state_] {
        QWebSocket* socket = state->socket;
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->ping();
        }
    });
    std::unique_lock lock(state_->mutex);
    const bool answered = state_->changed.wait_for(lock, timeout, [&] {
        return state_->pongsReceived > pongsBefore || state_->closeRequested ||
               state_->phase == State::Phase::closed;
    });
    if (!answered) {
        return std::unexpected(URLLoadingError::withFixedMessage(URLLoadingError::Code::timedOut));
    }
    if (state_->pongsReceived > pongsBefore) {
        return {};
    }
    return std::unexpected(state_->failureOrLost());
}

// Returns without waiting for the closing handshake; `waitUntilClosed` does that. The flag is set
// first, so a waiting `send` or `ping` wakes at once, while `receive` goes on until the phase is
// `closed`.
void WebSocketTask::close(quint16 closeCode)
{
    state_->update([&] { state_->closeRequested = true; });
    session_.post([state = state_, closeCode] {
        QWebSocket* socket = state->socket;
        if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
            socket->close(QWebSocketProtocol::CloseCode(closeCode));
        }
    });
}

void WebSocketTask::abort()
{
    state_->update([&] {
        state_->closeRequested = true;
        // An earlier failure is kept, as it is the real reason the connection ended.
        if (!state_->failure) {
            state_->failure = URLLoadingError::withFixedMessage(URLLoadingError::Code::cancelled);
        }
        // Waiters wake now rather than when the network thread gets to the abort. An `idle` task
        // stays so, which lets a later `open` report `cancelled` instead of refusing it as a
        // repeated call.
        if (state_->phase != State::Phase::idle) {
            state_->phase = State::Phase::closed;
        }
    });
    session_.post([state = state_] {
        if (QWebSocket* socket = state->socket) {
            socket->abort();
        }
    });
}

// Returns false if the time runs out first. A task never opened counts as closed, since there is
// nothing to wait for.
bool WebSocketTask::waitUntilClosed(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] {
        return state_->phase == State::Phase::closed || state_->phase == State::Phase::idle;
    });
}

std::unique_ptr<WebSocketTask>
NetworkSession::webSocketTask(const QUrl& url,
                              std::vector<std::pair<QByteArray, QByteArray>> headers,
                              std::chrono::milliseconds openTimeout)
{
    // Filled in before any other thread can see it, so no lock is needed. The address is judged
    // only in `open`, so a refused one still gives a task here.
    auto state = std::make_shared<WebSocketTask::State>();
    state->url = url;
    state->headers = std::move(headers);
    state->openTimeout = openTimeout;
    return std::unique_ptr<WebSocketTask>(new WebSocketTask(*this, std::move(state)));
}

} // namespace rezuror::platform
