#include "platform/network/BoundedReplyBody.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace rezuror::platform {

namespace {

constexpr qint64 largestHandOver = 16 * 1024 * 1024 + 1;

} // namespace

BoundedReplyBody::BoundedReplyBody(QNetworkReply* reply, qint64 limit,
                                   std::chrono::milliseconds totalTimeout)
    : QObject(reply), reply_(reply), limit_(std::max<qint64>(0, limit))
{
    // Qt's own buffer in front of this one is bounded too: without a size its connection
    // thread reads on as fast as the peer sends, whatever this side has taken. It may hand
    // over the whole bound at once, so that a reply past it is seen and ended at the first
    // hand-over rather than after many small ones while the connection reads on.
    const qint64 readBufferSize = std::min<qint64>(limit_ + 1, largestHandOver);
    reply->setReadBufferSize(readBufferSize);
    // The toolkit hands the size on to its connection thread only once the request has
    // started there, and a request with a body starts at the next turn of this thread's event
    // loop: a size set before then is lost. Without it the connection thread passes on all it
    // reads and reads on for as long as its socket has data, which with a peer that sends at
    // loopback speed can be for ever, so the abort never reaches it. Given again after that
    // start, the size reaches the connection thread behind it.
    QMetaObject::invokeMethod(
        this, [this, readBufferSize] { reply_->setReadBufferSize(readBufferSize); },
        Qt::QueuedConnection);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant announced = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > limit_) {
            end(URLLoadingError::Code::dataLengthExceedsMaximum);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] { take(); });
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] { end(URLLoadingError::Code::timedOut); });
    deadline->start(std::max<qint64>(0, totalTimeout.count()));
}

void BoundedReplyBody::end(URLLoadingError::Code why)
{
    if (endedBy_ || reply_->isFinished()) {
        return;
    }
    endedBy_ = why;
    body_.clear();
    reply_->abort();
}

void BoundedReplyBody::take()
{
    if (endedBy_) {
        return;
    }
    body_ += reply_->read(limit_ + 1 - body_.size());
    if (body_.size() > limit_) {
        endedBy_ = URLLoadingError::Code::dataLengthExceedsMaximum;
        body_.clear();
        if (!reply_->isFinished()) {
            reply_->abort();
        }
    }
}

QByteArray BoundedReplyBody::takeBody()
{
    take();
    return std::exchange(body_, {});
}

} // namespace rezuror::platform
