#pragma once

#include "platform/network/URLLoadingError.h"

#include <QByteArray>

#include <chrono>
#include <expected>
#include <memory>

namespace rezuror::platform {

class NetworkSession;

// One websocket connection made by a `NetworkSession`. The socket itself lives on the
// session's network thread; these calls may be made from any other thread and block only
// the caller. Messages that arrive are kept in order until `receive` takes them, so a caller
// may send everything first and read the replies afterwards.
class WebSocketTask {
public:
    struct Message {
        enum class Kind { text, binary };
        Kind kind = Kind::text;
        QByteArray data; // the UTF-8 bytes of a text message
    };

    // Close codes the program sends.
    static constexpr quint16 normalClosure = 1000;
    static constexpr quint16 goingAway = 1001;

    static constexpr qint64 maxUnwrittenBytes = 256 * 1024;
    // The longest message taken from a peer: every protocol spoken here sends small JSON
    // events. A frame or message that says it is longer ends the connection before its body
    // is read (`dataLengthExceedsMaximum`).
    static constexpr qint64 maxIncomingMessageBytes = 4 * 1024 * 1024;
    // What may wait for `receive` at once; a peer that sends faster than the caller takes
    // ends the connection the same way instead of growing the queue without limit.
    static constexpr qint64 maxQueuedIncomingBytes = 64 * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultSendTimeout{60000};

    ~WebSocketTask(); // closes the connection (going away) if it is still open
    WebSocketTask(const WebSocketTask&) = delete;
    WebSocketTask& operator=(const WebSocketTask&) = delete;

    // Connects and completes the upgrade; fails when that is refused, fails or takes longer
    // than the open time-out the task was made with.
    std::expected<void, URLLoadingError> open();
    // Hands one message to the connection and waits until the connection has written out all
    // but at most `maxUnwrittenBytes` of what it was given, so a peer that stops reading slows
    // the sender down instead of growing a buffer without limit. Fails when the connection
    // closes, is closed or aborted by us meanwhile, or `timeout` passes first (`timedOut`).
    std::expected<void, URLLoadingError>
    send(const Message& message, std::chrono::milliseconds timeout = defaultSendTimeout);
    // The next message that arrived, waiting at most `timeout`: `timedOut` when none came,
    // the connection's failure once it has closed and every message was taken.
    std::expected<Message, URLLoadingError> receive(std::chrono::milliseconds timeout);
    // Sends a ping and waits for its pong, at most `timeout` (`timedOut` then). Fails when
    // the connection closes or is closed meanwhile.
    std::expected<void, URLLoadingError> ping(std::chrono::milliseconds timeout);
    // Starts the closing handshake with the code; a closed connection stays closed. A send
    // still waiting for its bytes to go out gives up.
    void close(quint16 closeCode);
    // Drops the connection at once, also while it is still opening: every waiting call
    // returns (`cancelled` unless it had already failed otherwise).
    void abort();
    // Waits until the connection is closed (by either side); returns whether it is.
    bool waitUntilClosed(std::chrono::milliseconds timeout);

    struct State;

private:
    friend class NetworkSession;
    WebSocketTask(NetworkSession& session, std::shared_ptr<State> state);

    NetworkSession& session_;
    std::shared_ptr<State> state_;
};

} // namespace rezuror::platform
