/*
 * Plays a download on timers in the application's event loop instead of fetching anything.
 * downloadModel starts a task that reports progress at once, then advances one step per interval
 * until the last step writes the placeholder file. Cancelling sets a flag that the next step
 * reads. Success, cancellation and file errors all leave through complete(), after which no timer
 * is pending.
 */
#include "models/SimulatedModelDownloader.h"

#include "models/AppSupportDownloadedModelStore.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/foundation/Uuid.h"

#include <QCoreApplication>
#include <QTimer>

namespace rezuror {

namespace {

class SimulatedDownloadTask final : public ModelDownloadTask,
                                    public std::enable_shared_from_this<SimulatedDownloadTask> {
public:
    SimulatedDownloadTask(QString id, QString folder, std::chrono::milliseconds interval,
                          ModelDownloadProgressHandler onProgress,
                          ModelDownloadCompletionHandler onCompletion)
        : id_(std::move(id)), folder_(std::move(folder)), interval_(interval),
          onProgress_(std::move(onProgress)), onCompletion_(std::move(onCompletion))
    {
    }

    // Runs after make_shared, because scheduleNextStep needs an owning shared_ptr. Step 0 is
    // reported synchronously, before the caller has the task handle.
    void start()
    {
        report(0);
        scheduleNextStep();
    }

    // The completion comes with ModelDownloadCancelled at the next step, up to one interval later.
    void cancel() override { cancelled_ = true; }
    bool isFinished() const override { return finished_; }

private:
    void report(int step)
    {
        // The cast keeps the division from truncating to 0: step 5 of 20 gives 0.25, or 31,457,280
        // of the 125,829,120 bytes.
        const double fraction = static_cast<double>(step) / SimulatedModelDownloader::stepCount;
        if (onProgress_) {
            onProgress_(
                {static_cast<qint64>(fraction * SimulatedModelDownloader::simulatedTotalBytes),
                 SimulatedModelDownloader::simulatedTotalBytes, fraction});
        }
    }

    void scheduleNextStep()
    {
        // The pending timer holds the task, so it runs on even when the caller drops its handle.
        auto self = shared_from_this();
        QTimer::singleShot(interval_, QCoreApplication::instance(), [self] { self->step(); });
    }

    void step()
    {
        if (cancelled_) {
            complete(std::unexpected(ModelDownloadCancelled{}));
            return;
        }
        ++step_;
        report(step_);
        if (step_ < SimulatedModelDownloader::stepCount) {
            scheduleNextStep();
            return;
        }
        QString folder = folder_;
        if (folder.isEmpty()) {
            auto privateFolder = platform::StandardLocations::privateTemporaryDirectory();
            if (!privateFolder) {
                complete(std::unexpected(ModelDownloadFileError{privateFolder.error()}));
                return;
            }
            folder = *privateFolder;
        }
        const QString path =
            folder + QStringLiteral("/rezuror-%1-%2.bin").arg(platform::newUpperUuidString(), id_);
        QByteArray contents = QStringLiteral("simulated_model_id=%1\n").arg(id_).toUtf8();
        // Zero bytes pad the file up to placeholderByteCount; text already that long is left as it
        // is.
        if (contents.size() < AppSupportDownloadedModelStore::placeholderByteCount) {
            contents.append(AppSupportDownloadedModelStore::placeholderByteCount - contents.size(),
                            '\0');
        }
        if (auto written = platform::writeFileAtomically(path, contents); !written) {
            complete(std::unexpected(ModelDownloadFileError{written.error()}));
            return;
        }
        complete(DownloadedModelArtifact{QUrl::fromLocalFile(path), std::nullopt, contents.size()});
    }

    void complete(ModelDownloadResult result)
    {
        // Set before the call, so the completion already sees isFinished() as true. Letting both
        // handlers go frees what they captured, even a handle to this task.
        finished_ = true;
        onProgress_ = nullptr;
        if (auto completion = std::move(onCompletion_)) {
            completion(std::move(result));
        }
    }

    QString id_;
    QString folder_;
    std::chrono::milliseconds interval_;
    ModelDownloadProgressHandler onProgress_;
    ModelDownloadCompletionHandler onCompletion_;
    int step_ = 0;
    bool cancelled_ = false;
    bool finished_ = false;
};

} // namespace

SimulatedModelDownloader::SimulatedModelDownloader(std::chrono::milliseconds stepInterval,
                                                   QString temporaryDirectory)
    : stepInterval_(stepInterval), temporaryDirectory_(std::move(temporaryDirectory))
{
}

std::shared_ptr<ModelDownloadTask>
SimulatedModelDownloader::downloadModel(const QString& id, ModelDownloadProgressHandler onProgress,
                                        ModelDownloadCompletionHandler onCompletion)
{
    auto task = std::make_shared<SimulatedDownloadTask>(
        id, temporaryDirectory_, stepInterval_, std::move(onProgress), std::move(onCompletion));
    task->start();
    return task;
}

} // namespace rezuror
