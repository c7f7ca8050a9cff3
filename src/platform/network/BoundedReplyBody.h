#pragma once

#include "platform/network/URLLoadingError.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <optional>

class QNetworkReply;

namespace rezuror::platform {

// Takes an HTTP reply's body as it arrives, at most `limit` bytes, so that nothing but this
// buffer ever holds it: a reply that announces or sends more is ended at once
// (`dataLengthExceedsMaximum`), and one still running after `totalTimeout` is ended too
// (`timedOut`), however steadily it trickles. It lives as a child of the reply.
class BoundedReplyBody : public QObject {
    Q_OBJECT
public:
    BoundedReplyBody(QNetworkReply* reply, qint64 limit, std::chrono::milliseconds totalTimeout);

    // Why this side ended the reply before its end, if it did.
    std::optional<URLLoadingError::Code> endedBy() const { return endedBy_; }
    // Ends the reply early for this reason, unless it was ended already.
    void end(URLLoadingError::Code why);
    // Once the reply has finished: the whole body. Empty when the reply was ended early; a
    // body that turns out too large ends it as `dataLengthExceedsMaximum`.
    QByteArray takeBody();

private:
    void take();

    QNetworkReply* reply_;
    const qint64 limit_;
    QByteArray body_;
    std::optional<URLLoadingError::Code> endedBy_;
};

} // namespace rezuror::platform
