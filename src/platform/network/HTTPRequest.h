#pragma once

#include "platform/network/URLLoadingError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace rezuror::platform {

// One HTTP request as the program's network layer sends it.
struct HTTPRequest {
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers; // sent in this order
    // The body; ignored when `bodyFilePath` is set.
    QByteArray body;
    // A file whose bytes are the body, read piece by piece while the upload runs, so the
    // recording is never held in memory.
    std::optional<QString> bodyFilePath;
    // The request fails with `timedOut` when nothing was sent or received for this long.
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // ... and when the whole exchange, from the connection to the reply's last byte, takes
    // longer than this, however steadily bytes arrive: a peer that trickles its reply holds
    // nobody for longer.
    std::chrono::milliseconds totalTimeout{std::chrono::minutes(5)};
    // The longest reply body taken: a reply that announces or sends more fails with
    // `dataLengthExceedsMaximum` as soon as that is known, and what came is dropped.
    qint64 maximumResponseBytes = defaultMaximumResponseBytes;

    static constexpr qint64 defaultMaximumResponseBytes = 16 * 1024 * 1024;
};

// What the server answered: its status and the whole body.
struct HTTPResponse {
    int statusCode = 0;
    QByteArray body;
};

// A transport failure (no connection, time-out, an address that is not allowed, a missing
// upload file) is an error; every HTTP status, 4xx and 5xx included, is a response.
using HTTPResult = std::expected<HTTPResponse, URLLoadingError>;

} // namespace rezuror::platform
