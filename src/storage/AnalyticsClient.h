#pragma once

#include "platform/defaults/UserDefaults.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <optional>

class QNetworkReply;

namespace rezuror {

struct AnalyticsClientConfiguration {
    enum class PersonProfiles { always, identifiedOnly, never };

    QString apiKey;
    QString host; // the ingestion host, e.g. "https://eu.i.example.com"
    bool captureScreenViews = false;
    bool captureApplicationLifecycleEvents = true;
    PersonProfiles personProfiles = PersonProfiles::identifiedOnly;
    bool optOut = false;
    int flushAt = 20;
    std::chrono::milliseconds flushInterval = std::chrono::seconds(30);
    int maxQueueSize = 1000;
};

// A small client of the analytics service's public capture API: events are queued in
// memory and sent in batches to "<host>/batch/" with the project key, each with the
// distinct id of the user (an anonymous id until `identify`). Nothing is queued or sent
// before `setup`, or while opted out. A batch the service did not take (no connection, a
// server error) goes back to the front of the queue for the next send; a batch it refused
// as bad (4xx) is dropped. Lives on the thread that made it (the main thread).
class AnalyticsClient : public QObject {
    Q_OBJECT
public:
    // `storage` keeps the anonymous and the identified distinct id across launches.
    explicit AnalyticsClient(platform::UserDefaults& storage, QObject* parent = nullptr);
    ~AnalyticsClient() override;

    // Once per launch; later calls are ignored.
    void setup(const AnalyticsClientConfiguration& configuration);
    bool isSetUp() const { return configuration_.has_value(); }

    void optIn();
    // Stops capturing; what was captured before still leaves.
    void optOut();
    bool isOptOut() const { return optedOut_; }

    void capture(const QString& event, const std::optional<QVariantMap>& properties);
    void identify(const QString& distinctId, const std::optional<QVariantMap>& userProperties);
    void reset();

    // Starts sending what is queued (one request at a time).
    void flush();
    // For quit: sends what is queued and waits until the service answered or `timeout`
    // passed. True when the queue is empty afterwards.
    bool flushAndWait(std::chrono::milliseconds timeout);
    // The program quits: an opted-in user's last events leave first, and the quit waits for
    // the service at most `bound` (an unreachable service costs the quit no more). An
    // opted-out user's quit waits for nothing; what was queued before the opt-out is sent
    // as the program goes.
    void flushBeforeQuit(std::chrono::milliseconds bound = std::chrono::seconds(2));

    int queuedEventCount() const { return static_cast<int>(queue_.size()); }
    QString distinctId() const;

    static inline const QString anonymousIdKey = QStringLiteral("analytics.client.anonymous.id");
    static inline const QString distinctIdKey = QStringLiteral("analytics.client.distinct.id");

    // Keeps only strings, numbers and booleans, and drops any text under a key that names a
    // transcript or text: analytics never carry what the user said.
    static QVariantMap sanitisedProperties(const QVariantMap& properties);

signals:
    // After each answer of the service (or failure to reach it).
    void batchFinished(bool delivered);

private:
    void enqueue(QJsonObject event);
    void sendBatch();
    void batchReplied(QNetworkReply* reply, int count);
    QString anonymousId();
    bool isIdentified() const;

    platform::UserDefaults& storage_;
    std::optional<AnalyticsClientConfiguration> configuration_;
    bool optedOut_ = true;
    std::deque<QJsonObject> queue_;
    std::deque<QJsonObject> inFlight_;
    QPointer<QNetworkReply> reply_;
    QNetworkAccessManager network_;
    QTimer timer_;
};

} // namespace rezuror
