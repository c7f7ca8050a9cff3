/*
 * Turns events into JSON objects and posts them in batches over HTTP. capture and identify build
 * an event and hand it to enqueue, which bounds the queue and calls flush once enough events wait;
 * the timer calls flush as well. sendBatch moves events from queue_ to inFlight_, and batchReplied
 * either drops them or puts them back. A non-null reply_ marks the running request and holds back
 * a second one. setup has to come first, because configuration_ is read without a check further
 * down the path.
 */
#include "storage/AnalyticsClient.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"
#include "platform/network/BoundedReplyBody.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace rezuror {

namespace {

const QString libraryName = QStringLiteral("rezuror");

// Matches anywhere in the key and ignores case, so "rawTranscript" and "TextLength" match, and so
// does "context", because it contains "text".
bool namesText(const QString& key)
{
    const QString lowered = key.toLower();
    return lowered.contains(QStringLiteral("transcript")) ||
           lowered.contains(QStringLiteral("text"));
}

QUrl batchUrl(const QString& host)
{
    QUrl url(host.trimmed());
    QString path = url.path();
    // Removes all trailing slashes, so a host with the path "/", "//" or none gives "/batch/", and
    // "/ingest/" gives "/ingest/batch/".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/batch/"));
    return url;
}

} // namespace

AnalyticsClient::AnalyticsClient(platform::UserDefaults& storage, QObject* parent)
    : QObject(parent), storage_(storage)
{
    timer_.setSingleShot(false);
    // The timer repeats, so a batch put back after a failure gets another try even when no new
    // event arrives.
    connect(&timer_, &QTimer::timeout, this, &AnalyticsClient::flush);
}

AnalyticsClient::~AnalyticsClient()
{
    // abort emits finished, which runs batchReplied. It has to happen in the destructor body,
    // while queue_, inFlight_ and the other members that batchReplied uses still exist.
    if (reply_) {
        reply_->abort();
    }
}

QVariantMap AnalyticsClient::sanitisedProperties(const QVariantMap& properties)
{
    QVariantMap kept;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const int type = it.value().metaType().id();
        const bool isText = type == QMetaType::QString;
        const bool isNumberOrBool = type == QMetaType::Bool || type == QMetaType::Int ||
                                    type == QMetaType::UInt || type == QMetaType::LongLong ||
                                    type == QMetaType::ULongLong || type == QMetaType::Double ||
                                    type == QMetaType::Float;
        // The key is tested for strings alone: a number under "textLength" stays, a string there
        // goes. Lists, maps, dates and null values match neither type test and are dropped.
        if ((isText && !namesText(it.key())) || isNumberOrBool) {
            kept.insert(it.key(), it.value());
        }
    }
    return kept;
}

void AnalyticsClient::setup(const AnalyticsClientConfiguration& configuration)
{
    if (configuration_) {
        return;
    }
    configuration_ = configuration;
    // Has to be set before the capture below, since optedOut_ starts as true and capture would
    // discard the event.
    optedOut_ = configuration.optOut;
    timer_.start(configuration.flushInterval);
    if (configuration.captureApplicationLifecycleEvents) {
        capture(QStringLiteral("Application Opened"), std::nullopt);
    }
}

void AnalyticsClient::optIn()
{
    optedOut_ = false;
}

void AnalyticsClient::optOut()
{
    // The flag stops capture and identify but not flush, so events queued earlier still go out,
    // here or with a later timer tick if a request is already running.
    optedOut_ = true;
    flush();
}

QString AnalyticsClient::anonymousId()
{
    std::optional<QString> stored = storage_.stringValue(anonymousIdKey);
    // An empty stored id counts as absent. The new one is stored at once, so later calls return
    // the same id until reset replaces it.
    if (!stored || stored->isEmpty()) {
        stored = platform::newUpperUuidString();
        storage_.setString(anonymousIdKey, *stored);
    }
    return *stored;
}

bool AnalyticsClient::isIdentified() const
{
    return !storage_.stringValue(distinctIdKey).value_or(QString()).isEmpty();
}

QString AnalyticsClient::distinctId() const
{
    const QString identified = storage_.stringValue(distinctIdKey).value_or(QString());
    // Creates nothing, unlike anonymousId: the result is empty while neither id has been stored.
    return identified.isEmpty() ? storage_.stringValue(anonymousIdKey).value_or(QString())
                                : identified;
}

void AnalyticsClient::capture(const QString& event, const std::optional<QVariantMap>& properties)
{
    if (!configuration_ || optedOut_ || event.isEmpty()) {
        return;
    }
    QJsonObject eventProperties =
        QJsonObject::fromVariantMap(sanitisedProperties(properties.value_or(QVariantMap())));
    // Called for its side effect: it makes sure an anonymous id is stored, which distinctId then
    // finds if no user is identified.
    anonymousId();
    const QString id = distinctId();
    // With identifiedOnly this is false for events before identify and true after it, until reset
    // removes the stored id.
    const bool processPerson =
        configuration_->personProfiles == AnalyticsClientConfiguration::PersonProfiles::always ||
        (configuration_->personProfiles ==
             AnalyticsClientConfiguration::PersonProfiles::identifiedOnly &&
         isIdentified());
    // Inserted after the caller's properties, so these three replace any of the same name.
    eventProperties.insert(QStringLiteral("distinct_id"), id);
    eventProperties.insert(QStringLiteral("$lib"), libraryName);
    eventProperties.insert(QStringLiteral("$process_person_profile"), processPerson);
    // The uuid and timestamp are fixed here, so an event sent again after a failure carries the
    // same ones, while sent_at is renewed for each request.
    enqueue(QJsonObject{
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), id},
        {QStringLiteral("uuid"), platform::newUpperUuidString().toLower()},
        {QStringLiteral("timestamp"), platform::formatIso8601(QDateTime::currentDateTimeUtc())},
        {QStringLiteral("properties"), eventProperties},
    });
}

void AnalyticsClient::identify(const QString& distinctId,
                               const std::optional<QVariantMap>& userProperties)
{
    if (!configuration_ || optedOut_ || distinctId.isEmpty()) {
        return;
    }
    const QString anonymous = anonymousId();
    storage_.setString(distinctIdKey, distinctId);
    // The id is already stored at this point, so later captures use it even though no $identify
    // event is sent.
    if (configuration_->personProfiles == AnalyticsClientConfiguration::PersonProfiles::never) {
        return;
    }
    // Carries both ids, so that events captured earlier under the anonymous id can be tied to this
    // user.
    QJsonObject properties{
        {QStringLiteral("distinct_id"), distinctId},
        {QStringLiteral("$anon_distinct_id"), anonymous},
        {QStringLiteral("$lib"), libraryName},
        {QStringLiteral("$set"),
         QJsonObject::fromVariantMap(sanitisedProperties(userProperties.value_or(QVariantMap())))},
    };
    enqueue(QJsonObject{
        {QStringLiteral("event"), QStringLiteral("$identify")},
        {QStringLiteral("distinct_id"), distinctId},
        {QStringLiteral("uuid"), platform::newUpperUuidString().toLower()},
        {QStringLiteral("timestamp"), platform::formatIso8601(QDateTime::currentDateTimeUtc())},
        {QStringLiteral("properties"), properties},
    });
}

void AnalyticsClient::reset()
{
    storage_.removeObject(distinctIdKey);
    // A fresh anonymous id keeps the next user's events apart from those of the last one. Events
    // already queued keep the id they were built with.
    storage_.setString(anonymousIdKey, platform::newUpperUuidString());
}

void AnalyticsClient::enqueue(QJsonObject event)
{
    queue_.push_back(std::move(event));
    // The oldest events give way when the queue is full.
    while (static_cast<int>(queue_.size()) > std::max(configuration_->maxQueueSize, 1)) {
        queue_.pop_front();
    }
    // With flushAt at 20, the 20th waiting event starts a send. The lower bound of 1 makes a zero
    // or negative setting send at each event.
    if (static_cast<int>(queue_.size()) >= std::max(configuration_->flushAt, 1)) {
        flush();
    }
}

void AnalyticsClient::flush()
{
    if (!configuration_ || reply_ || queue_.empty()) {
        return;
    }
    sendBatch();
}

void AnalyticsClient::sendBatch()
{
    QJsonArray batch;
    inFlight_.clear();
    // Takes at most 100 events per request. With the default flushAt, 250 queued events leave as
    // 100, 100 and 50, each batch started by the delivery of the one before.
    const std::size_t count = std::min<std::size_t>(queue_.size(), 100);
    for (std::size_t index = 0; index < count; ++index) {
        inFlight_.push_back(queue_.front());
        batch.append(queue_.front());
        queue_.pop_front();
    }
    const QJsonObject body{
        {QStringLiteral("api_key"), configuration_->apiKey},
        {QStringLiteral("batch"), batch},
        {QStringLiteral("sent_at"), platform::formatIso8601(QDateTime::currentDateTimeUtc())},
    };
    QNetworkRequest request(batchUrl(configuration_->host));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, libraryName);
    request.setTransferTimeout(30000);
    QNetworkReply* reply =
        network_.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Only the status is read: a body past a few kilobytes, or a reply that trickles past
    // the half minute, ends the reply instead of filling memory or holding the batch.
    new platform::BoundedReplyBody(reply, 64 * 1024, std::chrono::seconds(30));
    reply_ = reply;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, sent = static_cast<int>(count)] { batchReplied(reply, sent); });
}

void AnalyticsClient::batchReplied(QNetworkReply* reply, int)
{
    // The reply is the sender of the signal being handled, so it is deleted later and can still be
    // read below.
    reply->deleteLater();
    // Cleared before batchFinished is emitted, because a slot may call flush, which does nothing
    // while reply_ is set.
    reply_ = nullptr;
    // Without an HTTP answer the attribute is empty and the status becomes 0, which is neither
    // delivered nor refused, so the batch goes back.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto* bounded = reply->findChild<platform::BoundedReplyBody*>();
    const bool endedEarly = bounded && bounded->endedBy().has_value();
    const bool delivered =
        !endedEarly && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    const bool refused = status >= 400 && status < 500;
    if (!delivered && !refused) {
        // Not taken: try again with the next send, oldest first.
        while (!inFlight_.empty()) {
            // Taking from the back and pushing to the front keeps the order: 1, 2 in flight and 3
            // queued become 1, 2, 3.
            queue_.push_front(inFlight_.back());
            inFlight_.pop_back();
        }
        // Events captured during the request can bring the total over the limit; the oldest, those
        // just put back, go first.
        while (static_cast<int>(queue_.size()) > std::max(configuration_->maxQueueSize, 1)) {
            queue_.pop_front();
        }
    }
    inFlight_.clear();
    emit batchFinished(delivered);
    // Goes on at once after a success only; after a failure the timer or a new event starts the
    // next try. If a slot of batchFinished has already flushed, this call finds reply_ set and
    // does nothing.
    if (delivered && static_cast<int>(queue_.size()) >= std::max(configuration_->flushAt, 1)) {
        flush();
    }
}

bool AnalyticsClient::flushAndWait(std::chrono::milliseconds timeout)
{
    if (!configuration_) {
        return queue_.empty();
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection =
        connect(this, &AnalyticsClient::batchFinished, &loop, [&](bool delivered) {
            // A failed or refused batch ends the wait, so an unreachable service is not tried over
            // and over until the deadline.
            if (!delivered || queue_.empty()) {
                loop.quit();
            } else {
                flush();
            }
        });
    // One deadline covers all batches together, not each one.
    deadline.start(timeout);
    flush();
    // Without a running request batchFinished would not come, and the loop would sit until the
    // deadline. A request started before this call is waited for as well.
    if (reply_) {
        loop.exec();
    }
    disconnect(connection);
    return queue_.empty() && !reply_;
}

void AnalyticsClient::flushBeforeQuit(std::chrono::milliseconds bound)
{
    // Also taken before setup, since optedOut_ starts as true; flush then returns at once.
    if (optedOut_) {
        flush();
        return;
    }
    (void)flushAndWait(bound);
}

} // namespace rezuror
