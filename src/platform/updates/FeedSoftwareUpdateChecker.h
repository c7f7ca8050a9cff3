#pragma once

#include "platform/updates/SoftwareUpdateStatus.h"
#include "platform/updates/UpdateFeed.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace rezuror::platform {

// What the interface needs from the updater.
class SoftwareUpdateChecking {
public:
    virtual ~SoftwareUpdateChecking();
    virtual SoftwareUpdateStatus status() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual void checkForUpdates() = 0;
};

// The updater: reads a feed over HTTPS, compares versions, and downloads a newer archive only
// into an install folder this process may write, keeping it only after its Ed25519
// signature (over the version and the archive) verifies against the key fixed at build
// time. It never replaces the running copy: the status then says that the update was
// downloaded and verified, where it is and how to install it. Otherwise the status names the
// newer version and where to download it. Feed and archive are read with a size limit that
// is enforced while they arrive. Checks run every `checkInterval` and when the user asks.
class FeedSoftwareUpdateChecker : public QObject, public SoftwareUpdateChecking {
    Q_OBJECT
public:
    struct Configuration {
        QString appVersion;
        QString feedURLString;
        bool isCustomFeed = false;
        QByteArray publicKey; // raw 32 bytes; empty: no update can be installed
        // Where the verified archive is placed; none when the program does not run from an
        // installed copy (then checks are unavailable).
        std::optional<QString> installDirectory;
        // The system package this copy was installed from: the package manager updates it,
        // and checks are unavailable here.
        std::optional<QString> managingPackage;
        std::chrono::seconds checkInterval{14400};
        std::optional<QSslConfiguration> sslConfiguration; // tests trust their own server
    };

    FeedSoftwareUpdateChecker(Configuration configuration, QNetworkAccessManager& network,
                              QObject* parent = nullptr);
    ~FeedSoftwareUpdateChecker() override;

    // The override variable wins only in development builds; otherwise the built-in feed.
    static QString feedURLString(const QHash<QString, QString>& environment,
                                 bool isDevelopmentBuild, const QString& builtInFeed);
    static const QString feedOverrideVariable; // "REZUROR_UPDATE_FEED_URL"

    // Starts the automatic checks (the first one after one interval).
    void start();

    SoftwareUpdateStatus status() const override { return status_; }
    bool canCheckForUpdates() const override { return status_.canCheckForUpdates; }
    void checkForUpdates() override;

signals:
    void statusChanged(const rezuror::platform::SoftwareUpdateStatus& status);
    // A check finished (with any result).
    void checkFinished();

private:
    void publish(SoftwareUpdateLastResult result, bool canCheck);
    void finishWith(SoftwareUpdateLastResult result);
    void fetchBounded(const QUrl& url, qint64 limit, std::chrono::milliseconds totalTimeout,
                      std::function<void(std::expected<QByteArray, QString>)> completion);
    void handleFeed(std::expected<QByteArray, QString> document);
    void handleArchive(std::expected<QByteArray, QString> archive, const UpdateFeedItem& item);
    QNetworkReply* get(const QUrl& url);
    bool installDirectoryIsWritable() const;

    Configuration configuration_;
    QNetworkAccessManager& network_;
    QTimer timer_;
    SoftwareUpdateStatus status_;
    bool checking_ = false;
};

} // namespace rezuror::platform
