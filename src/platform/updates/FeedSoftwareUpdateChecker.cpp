/*
 * Fetches the update feed, picks the newest version and, where this copy has a writable install
 * folder and a public key, downloads the archive, verifies its signature and saves it there.
 * Control runs from checkForUpdates() through handleFeed() to handleArchive(), with fetchBounded()
 * carrying each download and finishWith() ending every check. The state shared between these steps
 * is status_, which goes out with statusChanged, and checking_, which keeps a second check from
 * starting while one is under way.
 */
#include "platform/updates/FeedSoftwareUpdateChecker.h"

#include "platform/foundation/PrivateFiles.h"
#include "platform/network/BoundedReplyBody.h"
#include "platform/updates/UpdateSignatureVerifier.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <memory>

namespace rezuror::platform {

namespace {

// A feed is a small document; an archive is bounded so that a hostile server cannot fill
// memory.
constexpr qint64 largestFeedBytes = 1 << 20;
// 512 shifted left by 20 is 536870912 bytes. The qint64 keeps the shift from being done in int.
constexpr qint64 largestArchiveBytes = qint64(512) << 20;
constexpr std::chrono::milliseconds longestFeedFetch = std::chrono::minutes(1);
constexpr std::chrono::milliseconds longestArchiveFetch = std::chrono::minutes(30);

// Builds the saved file's name from the version and the last part of the URL's path. For version
// 1.2.0 and "/files/app 2.tar.gz" the space becomes an underscore, which gives
// "rezuror-1.2.0-app_2.tar.gz".
QString archiveFileName(const UpdateFeedItem& item)
{
    QString name = QFileInfo(item.archiveURL.path()).fileName();
    // Only a plain file name from the feed reaches the file system.
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // A path that ends in a slash has no file name, and a leading dot would stand for a hidden
    // file or a folder such as "..", so both get a fixed name.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) {
        name = QStringLiteral("rezuror-update");
    }
    return QStringLiteral("rezuror-%1-%2").arg(item.version, name);
}

} // namespace

SoftwareUpdateChecking::~SoftwareUpdateChecking() = default;

const QString FeedSoftwareUpdateChecker::feedOverrideVariable =
    QStringLiteral("REZUROR_UPDATE_FEED_URL");

QString FeedSoftwareUpdateChecker::feedURLString(const QHash<QString, QString>& environment,
                                                 bool isDevelopmentBuild,
                                                 const QString& builtInFeed)
{
    // The override counts as soon as the variable exists. Setting it to nothing in a development
    // build therefore turns the feed off instead of falling back to the built-in one.
    if (isDevelopmentBuild && environment.contains(feedOverrideVariable)) {
        return environment.value(feedOverrideVariable);
    }
    return builtInFeed;
}

FeedSoftwareUpdateChecker::FeedSoftwareUpdateChecker(Configuration configuration,
                                                     QNetworkAccessManager& network,
                                                     QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)), network_(network)
{
    // "Unknown" is for display only; handleFeed() compares versions with the configured value.
    status_.appVersion =
        configuration_.appVersion.isEmpty() ? QStringLiteral("Unknown") : configuration_.appVersion;
    const QUrl feed(configuration_.feedURLString, QUrl::StrictMode);
    if (feed.isValid() && !feed.scheme().isEmpty() && !feed.host().isEmpty()) {
        status_.feedURL = feed;
    }
    status_.isCustomFeed = configuration_.isCustomFeed;
    status_.isAppManagementPermissionGranted = installDirectoryIsWritable();
    // The order of the cases matters: a copy owned by a system package never updates itself, even
    // when it has a feed and an install folder. The updaterUnavailable result set here is lasting,
    // since start() and checkForUpdates() both return at once on it.
    if (configuration_.managingPackage) {
        status_.lastResult = {
            SoftwareUpdateLastResult::Kind::updaterUnavailable,
            QStringLiteral("rezuror was installed from the system's package \"%1\", so the "
                           "package manager updates it with the rest of the system's software "
                           "(your software updater, or sudo apt upgrade).")
                .arg(*configuration_.managingPackage)};
        status_.canCheckForUpdates = false;
    } else if (!status_.feedURL) {
        status_.lastResult = {SoftwareUpdateLastResult::Kind::updaterUnavailable,
                              QStringLiteral("This build has no update feed, so rezuror cannot "
                                             "check for updates. Install new versions the way "
                                             "you installed this one.")};
        status_.canCheckForUpdates = false;
    } else if (!configuration_.installDirectory) {
        status_.lastResult = {SoftwareUpdateLastResult::Kind::updaterUnavailable, {}};
        status_.canCheckForUpdates = false;
    } else {
        status_.lastResult = {SoftwareUpdateLastResult::Kind::neverChecked, {}};
        status_.canCheckForUpdates = true;
    }
    // The interval is only set here; the timer runs once start() is called.
    timer_.setInterval(configuration_.checkInterval);
    connect(&timer_, &QTimer::timeout, this, &FeedSoftwareUpdateChecker::checkForUpdates);
}

FeedSoftwareUpdateChecker::~FeedSoftwareUpdateChecker() = default;

void FeedSoftwareUpdateChecker::start()
{
    if (status_.lastResult.kind == SoftwareUpdateLastResult::Kind::updaterUnavailable) {
        return;
    }
    status_.automaticallyChecksForUpdates = true;
    status_.updateCheckInterval = static_cast<double>(configuration_.checkInterval.count());
    // The first automatic check comes one full interval from now, not at once.
    timer_.start();
    emit statusChanged(status_);
}

bool FeedSoftwareUpdateChecker::installDirectoryIsWritable() const
{
    // Without this test the optional would be read while empty. A true result here also tells
    // handleFeed() that the folder is set.
    if (!configuration_.installDirectory) {
        return false;
    }
    const QFileInfo info(*configuration_.installDirectory);
    return info.isDir() && info.isWritable();
}

void FeedSoftwareUpdateChecker::publish(SoftwareUpdateLastResult result, bool canCheck)
{
    status_.lastResult = std::move(result);
    status_.canCheckForUpdates = canCheck;
    // Looked up again for each status, as the folder's permissions may change while the program
    // runs.
    status_.isAppManagementPermissionGranted = installDirectoryIsWritable();
    emit statusChanged(status_);
}

void FeedSoftwareUpdateChecker::finishWith(SoftwareUpdateLastResult result)
{
    // Cleared before the signals go out, so a slot that answers them can start the next check
    // straight away. A failed check allows another one as well.
    checking_ = false;
    publish(std::move(result), true);
    emit checkFinished();
}

QNetworkReply* FeedSoftwareUpdateChecker::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // This limit, in milliseconds, applies to a transfer on which no data moves. One that keeps
    // trickling is ended by the total time given to fetchBounded().
    request.setTransferTimeout(30000);
    if (configuration_.sslConfiguration) {
        request.setSslConfiguration(*configuration_.sslConfiguration);
    }
    return network_.get(request);
}

void FeedSoftwareUpdateChecker::checkForUpdates()
{
    // The timer and a caller may both ask for a check; a request during a running one is dropped,
    // not queued.
    if (checking_ ||
        status_.lastResult.kind == SoftwareUpdateLastResult::Kind::updaterUnavailable) {
        return;
    }
    checking_ = true;
    status_.lastCheckedAt = QDateTime::currentDateTimeUtc();
    // The last find is cleared first, so a check that fails or finds nothing does not go on
    // showing an older result.
    status_.availableVersion.reset();
    status_.availableDownloadURL.reset();
    publish({SoftwareUpdateLastResult::Kind::checking, {}}, false);
    fetchBounded(
        *status_.feedURL, largestFeedBytes, longestFeedFetch,
        [this](std::expected<QByteArray, QString> document) { handleFeed(std::move(document)); });
}

// The body is taken as it arrives and the transfer is cut as soon as it passes `limit`
// (declared or counted), so a hostile server never gets more than the limit into memory; nor
// does one that trickles hold the check past `totalTimeout`.
void FeedSoftwareUpdateChecker::fetchBounded(
    const QUrl& url, qint64 limit, std::chrono::milliseconds totalTimeout,
    std::function<void(std::expected<QByteArray, QString>)> completion)
{
    QNetworkReply* reply = get(url);
    auto* bounded = new BoundedReplyBody(reply, limit, totalTimeout);
    // With this object as the context, the completion is not called once the checker is gone.
    connect(reply, &QNetworkReply::finished, this, [reply, bounded, completion] {
        reply->deleteLater();
        QByteArray body = bounded->takeBody();
        // The bound's own reason is tested before the reply's error, so a transfer that was too
        // large or too slow is not reported as a plain network error. handleFeed() and
        // handleArchive() compare with the exact text "too large", so it has to change in all
        // three places together.
        if (bounded->endedBy() == URLLoadingError::Code::dataLengthExceedsMaximum) {
            completion(std::unexpected(QStringLiteral("too large")));
        } else if (const auto endedBy = bounded->endedBy()) {
            completion(std::unexpected(URLLoadingError::fixedMessage(*endedBy)));
        } else if (reply->error() != QNetworkReply::NoError) {
            completion(std::unexpected(reply->errorString()));
        } else {
            completion(std::move(body));
        }
    });
}

void FeedSoftwareUpdateChecker::handleFeed(std::expected<QByteArray, QString> document)
{
    if (!document) {
        finishWith(SoftwareUpdateLastResult::failed(
            document.error() == QLatin1String("too large")
                ? QStringLiteral("The update feed is too large.")
                : QStringLiteral("The update feed could not be reached: %1")
                      .arg(document.error())));
        return;
    }
    const auto items = parseUpdateFeed(*document);
    if (!items) {
        finishWith(SoftwareUpdateLastResult::failed(items.error()));
        return;
    }
    const auto newest = newestUpdate(*items, configuration_.appVersion);
    if (!newest) {
        finishWith({SoftwareUpdateLastResult::Kind::noUpdateFound, {}});
        return;
    }
    // Set before the download, so the version and its link stay in the status even when the
    // archive then fails. The link is the release notes where the feed gives them, else the
    // archive itself.
    status_.availableVersion = newest->version;
    status_.availableDownloadURL = newest->releaseNotesURL.value_or(newest->archiveURL);
    if (!installDirectoryIsWritable() || configuration_.publicKey.isEmpty()) {
        // Found, but this copy cannot replace itself: the status says where to get it.
        finishWith({SoftwareUpdateLastResult::Kind::updateAvailable, {}});
        return;
    }
    // A copy, because the download ends long after this method has returned and its local items
    // are gone.
    const UpdateFeedItem item = *newest;
    fetchBounded(item.archiveURL, largestArchiveBytes, longestArchiveFetch,
                 [this, item](std::expected<QByteArray, QString> archive) {
                     handleArchive(std::move(archive), item);
                 });
}

void FeedSoftwareUpdateChecker::handleArchive(std::expected<QByteArray, QString> archive,
                                              const UpdateFeedItem& item)
{
    if (!archive) {
        finishWith(SoftwareUpdateLastResult::failed(
            archive.error() == QLatin1String("too large")
                ? QStringLiteral("The update archive is too large.")
                : QStringLiteral("The update archive could not be downloaded: %1")
                      .arg(archive.error())));
        return;
    }
    // The signed message is built from the version as well as the archive. It is checked on the
    // bytes in memory, before the write below, so an archive that does not verify never reaches
    // the install folder.
    if (!verifyUpdateSignature(signedUpdateMessage(item.version, *archive), item.signature,
                               configuration_.publicKey)) {
        finishWith(SoftwareUpdateLastResult::failed(QStringLiteral(
            "The update archive's signature did not verify; nothing was installed.")));
        return;
    }
    // The folder is set whenever this point is reached, because handleFeed() starts no download
    // without a writable one. The name depends only on the feed item, so a later check that finds
    // the same item writes to the same path.
    const QString target = QDir(*configuration_.installDirectory).filePath(archiveFileName(item));
    const auto written = writeFileAtomically(target, *archive);
    if (!written) {
        finishWith(SoftwareUpdateLastResult::failed(
            QStringLiteral("The verified update could not be written to the install folder.")));
        return;
    }
    // Nothing replaces the running copy: the user installs the verified archive.
    finishWith({SoftwareUpdateLastResult::Kind::updateAvailable,
                QStringLiteral("Version %1 was downloaded and its signature verified. It is saved "
                               "as %2. To install it, quit rezuror, unpack the archive into %3 "
                               "and start rezuror again.")
                    .arg(item.version, target, *configuration_.installDirectory)});
}

} // namespace rezuror::platform
