/*
 * Fetches catalogue models over the network into a local file. downloadModel looks the id up,
 * checks the address and hands over to a task, which streams the body into a temporary file while
 * hashing it, then renames, measures and verifies the file before giving it out. Failure,
 * cancellation and success all pass through finish(), where the finished_ flag lets the first
 * outcome win. The shared fields have no lock, so a task belongs on the application's thread,
 * where its completion is delivered.
 */
#include "models/URLSessionModelDownloader.h"

#include "models/AppSupportDownloadedModelStore.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"
#include "platform/network/NetworkSession.h"
#include "platform/network/URLLoadingErrorMapping.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace rezuror {

namespace {

// Plain http is accepted just for hosts that NetworkSession counts as loopback. This covers the
// first address; onRedirected checks the targets of redirects.
bool isAcceptedDownloadAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") &&
            platform::NetworkSession::isLoopbackHost(url.host()));
}

void removeFile(const QString& path)
{
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
}

// One download: its own network session, its reply and its temporary file. It keeps itself
// alive until the completion has been delivered, whatever the caller does with its handle.
class DownloadTaskDelegate final : public QObject,
                                   public ModelDownloadTask,
                                   public std::enable_shared_from_this<DownloadTaskDelegate> {
public:
    DownloadTaskDelegate(QString modelID, ModelDownloadProgressHandler onProgress,
                         ModelDownloadCompletionHandler onCompletion)
        : modelID_(std::move(modelID)), onProgress_(std::move(onProgress)),
          onCompletion_(std::move(onCompletion))
    {
    }

    // The file is refused unless its SHA-1 is this (lower-case hex).
    void expectSHA1(std::optional<QByteArray> sha1) { expectedSHA1_ = std::move(sha1); }

    // Clears away a partial file when the object goes before finish() or the rename has emptied
    // temporaryPath_.
    ~DownloadTaskDelegate() override { removeFile(temporaryPath_); }

    // Prepares the folder and the file before the request, so that no transfer begins without
    // somewhere to write. Failures on the way go to finish(), which copes with a missing reply and
    // manager.
    void start(const QUrl& url, const ModelDownloadSessionConfiguration& session)
    {
        QString folder = session.temporaryDirectory;
        if (folder.isEmpty()) {
            auto partialFolder = AppSupportDownloadedModelStore().partialDownloadsDirectoryURL();
            if (!partialFolder) {
                finish(
                    std::unexpected(ModelDownloadFileError{partialFolder.error().description()}));
                return;
            }
            folder = *partialFolder;
        }
        folder_ = folder;
        const QString temporaryPath =
            folder + QStringLiteral("/rezuror-download-%1.tmp").arg(platform::newUpperUuidString());
        if (auto created = platform::createExclusiveFile(temporaryPath); !created) {
            finish(std::unexpected(ModelDownloadFileError{created.error()}));
            return;
        }
        // Stored after the exclusive creation has succeeded: if the name were taken, finish()
        // would otherwise delete a file that is not this task's.
        temporaryPath_ = temporaryPath;
        file_.setFileName(temporaryPath_);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            finish(std::unexpected(ModelDownloadFileError{file_.errorString()}));
            return;
        }

        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Under this policy Qt waits for redirectAllowed() before it follows a redirect, which
        // gives onRedirected its say.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        // Sizes and progress are those of the model file itself, not of a compressed body.
        request.setRawHeader("Accept-Encoding", "identity");
        // setTransferTimeout takes an int of milliseconds, so a longer timeout is capped at
        // INT_MAX, nearly 25 days, instead of being cut to a wrong value.
        request.setTransferTimeout(
            static_cast<int>(std::min<qint64>(session.idleTimeout.count(), INT_MAX)));
        if (session.sslConfiguration) {
            request.setSslConfiguration(*session.sslConfiguration);
        }

        network_ = new QNetworkAccessManager(this);
        network_->setCache(nullptr);
        reply_ = network_->get(request);
        // Qt holds at most 1 MiB (1,048,576 bytes) unread, so a slow disk slows the transfer
        // instead of letting the body pile up in memory.
        reply_->setReadBufferSize(1 << 20);
        connect(reply_, &QNetworkReply::redirected, this, &DownloadTaskDelegate::onRedirected);
        connect(reply_, &QNetworkReply::readyRead, this, &DownloadTaskDelegate::onReadyRead);
        connect(reply_, &QNetworkReply::finished, this, &DownloadTaskDelegate::onFinished);
    }

    // The task counts as finished on return, but the completion comes later from the event loop. A
    // success that is already queued is still delivered as a success.
    void cancel() override
    {
        if (finished_) {
            return;
        }
        cancelledByCaller_ = true;
        finish(std::unexpected(ModelDownloadCancelled{}));
    }

    bool isFinished() const override { return finished_; }

    // Delivers the outcome once, from the event loop, never from inside a network callback.
    void finish(ModelDownloadResult result)
    {
        if (finished_) {
            return;
        }
        // Set first, so that a nested call to finish() returns at once. Disconnecting before
        // abort() matters as well, because abort() emits finished() straight away and would call
        // onFinished.
        finished_ = true;
        if (reply_) {
            reply_->disconnect(this);
            if (reply_->isRunning()) {
                reply_->abort();
            }
        }
        releaseNetwork();
        file_.close();
        removeFile(temporaryPath_);
        temporaryPath_.clear();
        // The queued call holds the task until the completion has run. shared_from_this() needs a
        // shared_ptr that already owns the task, as downloadModel provides.
        auto self = shared_from_this();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result = std::move(result)]() mutable {
                // Moving the completion out and dropping the progress handler frees their captures
                // afterwards, which breaks a cycle when a handler holds the task handle.
                auto completion = std::move(self->onCompletion_);
                self->onProgress_ = nullptr;
                if (completion) {
                    completion(std::move(result));
                }
            },
            Qt::QueuedConnection);
    }

    void reportProgress(const ModelDownloadProgress& progress)
    {
        if (onProgress_) {
            onProgress_(progress);
        }
    }

private:
    // The manager, its reply and its network thread go when the download ends, not with this
    // object: the completion that keeps this object alive may never be delivered (the program
    // quits after cancelling), and then it dies inside the toolkit's own teardown, where a
    // manager still stopping its thread can hang the exit. Inside one of the reply's signals
    // the reply cannot be deleted yet, so it goes on the next turn of the event loop.
    void releaseNetwork()
    {
        if (!network_) {
            return;
        }
        // The exchange makes a second call do nothing. Deleting the manager also deletes the
        // reply, its child, and reply_ then turns null.
        QNetworkAccessManager* network = std::exchange(network_, nullptr);
        network->setParent(nullptr);
        if (inReplySignal_ > 0) {
            network->deleteLater();
        } else {
            delete network;
        }
    }

    // Counts the reply's signals being handled, so that the network is not deleted under them.
    struct ReplySignalScope {
        // A count instead of a flag, because onFinished calls onReadyRead and the scopes nest: the
        // depth goes 1, 2, 1, 0, and the inner exit must not mark the outer signal as over.
        explicit ReplySignalScope(int& depth) : depth_(depth) { ++depth_; }
        ~ReplySignalScope() { --depth_; }
        ReplySignalScope(const ReplySignalScope&) = delete;
        ReplySignalScope& operator=(const ReplySignalScope&) = delete;
        int& depth_;
    };

    std::optional<int> httpStatus() const
    {
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() ? std::optional(status.toInt()) : std::nullopt;
    }

    void onRedirected(const QUrl& target)
    {
        const ReplySignalScope scope(inReplySignal_);
        // Stricter than the check on the first address: a download that began at a loopback http
        // address may be redirected to https, but not to another http address.
        if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            finish(std::unexpected(ModelDownloadError::insecureAddress(target.toString())));
            return;
        }
        emit reply_->redirectAllowed();
    }

    // Runs for arriving data and once more from onFinished for the remainder. Redirect bodies are
    // discarded, so they reach neither the file nor the checksum.
    void onReadyRead()
    {
        const ReplySignalScope scope(inReplySignal_);
        const auto status = httpStatus();
        if (status && *status >= 300 && *status < 400) {
            reply_->readAll(); // the body of a redirect being followed
            return;
        }
        if (status && (*status < 200 || *status > 299)) {
            // The body of an error page is not worth storing.
            finish(std::unexpected(ModelDownloadError::invalidHTTPStatus(*status)));
            return;
        }
        const QByteArray chunk = reply_->readAll();
        if (chunk.isEmpty()) {
            return;
        }
        if (file_.write(chunk) != chunk.size()) {
            finish(std::unexpected(ModelDownloadFileError{file_.errorString()}));
            return;
        }
        // Count and hash take exactly the bytes that were written, so the file need not be read
        // again for the SHA-1 check.
        written_ += chunk.size();
        checksum_.addData(chunk);
        ModelDownloadProgress progress{written_, std::nullopt, std::nullopt};
        bool lengthKnown = false;
        const qint64 expected =
            reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
        // Without a usable Content-Length the total and the fraction stay empty. With 31,457,280
        // of 125,829,120 bytes the fraction is 0.25; the clamp holds it at 1.0 if more arrives
        // than was announced.
        if (lengthKnown && expected > 0) {
            progress.totalBytesExpected = expected;
            progress.fractionCompleted =
                std::clamp(static_cast<double>(written_) / expected, 0.0, 1.0);
        }
        reportProgress(progress);
    }

    void onFinished()
    {
        const ReplySignalScope scope(inReplySignal_);
        if (finished_) {
            return;
        }
        if (reply_->error() != QNetworkReply::NoError) {
            const auto status = httpStatus();
            // Qt's content and server error classes are HTTP answers: report their status.
            // Anything else (a TLS failure after a redirect, say) is the network's error,
            // whatever status an earlier hop had.
            const int code = reply_->error();
            const bool answeredWithError = (code >= QNetworkReply::ContentAccessDenied &&
                                            code <= QNetworkReply::UnknownContentError) ||
                                           (code >= QNetworkReply::InternalServerError &&
                                            code <= QNetworkReply::UnknownServerError);
            if (answeredWithError && status && (*status < 200 || *status > 299)) {
                finish(std::unexpected(ModelDownloadError::invalidHTTPStatus(*status)));
                return;
            }
            // Qt also uses its cancelled error for a transfer timeout, so the flag tells the
            // mapping whether the caller asked for the end.
            URLLoadingError error =
                urlLoadingError(reply_->error(), reply_->errorString(), cancelledByCaller_);
            if (error.code == URLLoadingError::Code::cancelled) {
                finish(std::unexpected(ModelDownloadCancelled{}));
            } else {
                finish(std::unexpected(std::move(error)));
            }
            return;
        }
        // Data may still be buffered when finished() arrives. Draining it can itself end the task,
        // through a bad status, a failed write or a progress handler that cancels, hence the
        // second look at finished_.
        onReadyRead();
        if (finished_) {
            return;
        }
        const auto status = httpStatus();
        if (!status) {
            finish(std::unexpected(ModelDownloadError::nonHTTPResponse()));
            return;
        }
        // QFile buffers writes, so a full disk may show up here and not in write().
        if (!file_.flush()) {
            finish(std::unexpected(ModelDownloadFileError{file_.errorString()}));
            return;
        }
        file_.close();

        const QString destination =
            folder_ +
            QStringLiteral("/rezuror-%1-%2.bin").arg(platform::newUpperUuidString(), modelID_);
        QFile::remove(destination);
        if (!QFile::rename(temporaryPath_, destination)) {
            finish(std::unexpected(ModelDownloadFileError{
                QStringLiteral("Cannot move the download to %1").arg(destination)}));
            return;
        }
        // From here finish() no longer knows of the file, so the failures below have to remove the
        // destination themselves.
        temporaryPath_.clear();
        const QFileInfo info(destination);
        const qint64 size = info.exists() ? info.size() : 0;
        if (size <= 0) {
            // An empty artifact is useless to anyone: it goes with the failure.
            removeFile(destination);
            finish(std::unexpected(ModelDownloadError::emptyArtifact(modelID_)));
            return;
        }
        // Without a published digest the check is skipped. Lower-casing the expected text lets
        // upper-case hex match toHex(), which writes lower case.
        if (expectedSHA1_ && checksum_.result().toHex() != expectedSHA1_->toLower()) {
            // A damaged or substituted file is never handed over, so never registered.
            removeFile(destination);
            finish(std::unexpected(ModelDownloadError::checksumMismatch(modelID_)));
            return;
        }
        // Reports the size on disk, so that progress ends at 1.0 even when no Content-Length was
        // sent.
        reportProgress({size, size, 1.0});
        finish(DownloadedModelArtifact{QUrl::fromLocalFile(destination), reply_->request().url(),
                                       size});
    }

    QString modelID_;
    ModelDownloadProgressHandler onProgress_;
    ModelDownloadCompletionHandler onCompletion_;
    QString folder_;
    QString temporaryPath_;
    QFile file_;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    qint64 written_ = 0;
    std::optional<QByteArray> expectedSHA1_;
    QCryptographicHash checksum_{QCryptographicHash::Sha1};
    bool finished_ = false;
    bool cancelledByCaller_ = false;
    int inReplySignal_ = 0;
};

} // namespace

URLSessionModelDownloader::URLSessionModelDownloader(
    const DictationModelCatalogProviding& modelCatalog, ModelDownloadSessionConfiguration session)
    : session_(std::move(session))
{
    // The catalogue is read once here, so later changes to it are not seen.
    for (DictationModelOption& option : modelCatalog.availableModels()) {
        modelsByID_.emplace(option.id, std::move(option));
    }
}

std::shared_ptr<ModelDownloadTask>
URLSessionModelDownloader::downloadModel(const QString& id, ModelDownloadProgressHandler onProgress,
                                         ModelDownloadCompletionHandler onCompletion)
{
    auto delegate =
        std::make_shared<DownloadTaskDelegate>(id, std::move(onProgress), std::move(onCompletion));
    const auto found = modelsByID_.find(id);
    if (found == modelsByID_.end()) {
        // Refusals go through finish() too: the caller gets a task that is already finished, and
        // the completion follows from the event loop.
        delegate->finish(std::unexpected(ModelDownloadError::unknownModelID(id)));
        return delegate;
    }
    if (!found->second.downloadURL) {
        delegate->finish(std::unexpected(ModelDownloadError::missingDownloadURL(id)));
        return delegate;
    }
    const QUrl url = *found->second.downloadURL;
    if (!isAcceptedDownloadAddress(url)) {
        delegate->finish(std::unexpected(ModelDownloadError::insecureAddress(url.toString())));
        return delegate;
    }
    // The digest has to be in place before the transfer can end. The progress handler hears of 0
    // bytes during this call, before the caller has the task handle.
    delegate->expectSHA1(found->second.publishedSHA1);
    delegate->reportProgress({0, std::nullopt, 0.0});
    delegate->start(url, session_);
    return delegate;
}

} // namespace rezuror
