#pragma once

#include "platform/network/URLLoadingError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

namespace rezuror {

// One message received from the realtime service.
struct DictationV2SocketMessage {
    enum class Kind { text, binary };
    Kind kind = Kind::text;
    QByteArray data; // a text message's UTF-8 bytes, or the binary message unchanged
};

// One open connection to the service. The calls block the calling thread (never the GUI
// thread) and may come from several threads at once: a receive waits while a send or a ping
// is under way. Errors of the network layer pass through unchanged.
class DictationV2Socket {
public:
    virtual ~DictationV2Socket();

    // One binary message when `isBinary`, else one text message (ill-formed UTF-8 becomes
    // the replacement character).
    virtual std::expected<void, URLLoadingError> send(const QByteArray& data, bool isBinary) = 0;
    // The next message; `cancelled` once `stop` is requested.
    virtual std::expected<DictationV2SocketMessage, URLLoadingError>
    receive(std::stop_token stop) = 0;
    // A ping; returns when its pong came, fails when none came within `pongTimeout`.
    virtual std::expected<void, URLLoadingError> ping(std::chrono::milliseconds pongTimeout) = 0;
    // Closes with 1001 (going away) and no reason; neither waits nor reports.
    virtual void close() = 0;
};

// Opens an authenticated connection to the service. Does not wait for the opening
// handshake: a refused token or an unreachable host shows as the failure of the first send,
// receive or ping on the socket.
class DictationV2SocketConnecting {
public:
    virtual ~DictationV2SocketConnecting();
    virtual std::expected<std::shared_ptr<DictationV2Socket>, URLLoadingError>
    connect(const QUrl& endpoint, const QString& bearerToken) = 0;
};

// The signed-in account's bearer token, asked for before every new connection.
class DictationV2AccessTokenProviding {
public:
    virtual ~DictationV2AccessTokenProviding();
    // Blocks the calling thread (never the GUI thread); none when signed out.
    virtual std::optional<QString> currentAccessToken() = 0;
};

} // namespace rezuror
