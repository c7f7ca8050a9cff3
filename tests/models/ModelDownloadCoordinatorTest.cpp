/*
 * Drives the coordinator through real downloads from a local HTTP server into a real store, with
 * the settings in memory. The catalogue's URLs point at the server, the downloader writes to a
 * temporary folder, the coordinator registers the result in the store, and the tests read the
 * outcome from its state, the disk and the saved active id. Downloads run asynchronously, so a
 * test starts one, waits until the state shows it idle or under way, and only then checks. The
 * cancel tests slow the server down so that the cancel lands in the middle of a transfer.
 */
#include "models/ModelDownloadCoordinator.h"
#include "ModelDownloadTestSupport.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/FileSystemModelAvailabilityChecker.h"
#include "models/URLSessionModelDownloader.h"
#include "models/UserDefaultsActiveModelStore.h"
#include "models/WhisperModelCatalogProvider.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "support/LocalHttpServer.h"
#include "support/TestWhisperModel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace rezuror {
namespace {

using test::HttpRequest;
using test::HttpResponse;

// The whole road of a model: download from a local server, registration in a real models
// folder, health, deletion and download again.
class ModelDownloadCoordinatorTest : public ::testing::Test {
protected:
    // The order matters: the server must listen before its URL is asked for, and catalogue,
    // downloader and coordinator each need the one before.
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid() && temporary.isValid());
        ASSERT_TRUE(server.listen());
        model = test::fileContents(test::cachedTestWhisperModelPath());
        ASSERT_FALSE(model.isEmpty());
        // Both names serve the same bytes, so the tests can tell the models apart by id but not by
        // contents.
        for (const char* file : {"/models/ggml-tiny.en.bin", "/models/ggml-base.en.bin"}) {
            server.route("GET", file, [this](const HttpRequest& request) {
                HttpResponse response = HttpResponse::withBody(model, "application/octet-stream");
                // The flag is read for each request, so a test can set it after SetUp. Only the
                // tiny model is slowed, to at most 32 KiB every 40 ms or about 800 KiB a second,
                // while the base model still arrives at full speed.
                if (slow.load() && request.path.endsWith("tiny.en.bin")) {
                    response.pieceBytes = 32 * 1024;
                    response.pieceDelay = std::chrono::milliseconds(40);
                }
                return response;
            });
        }
        catalog = std::make_unique<WhisperModelCatalogProvider>(server.url("/models/").toString());
        ModelDownloadSessionConfiguration session;
        // A folder of its own lets the tests see leftover download files by listing it.
        session.temporaryDirectory = temporary.path();
        downloader = std::make_unique<URLSessionModelDownloader>(*catalog, session);
        coordinator = std::make_unique<ModelDownloadCoordinator>(*catalog, *downloader, store,
                                                                 checker, activeStore);
    }

    // Idle says that no download is active, not that the last one succeeded, so callers check the
    // state afterwards. startDownload sets the active download before it returns, so waiting right
    // after it can't mistake a download not yet begun for a finished one.
    bool waitForIdle()
    {
        return test::waitUntil([this] { return !coordinator->state().activeDownload.has_value(); });
    }

    QTemporaryDir base;
    QTemporaryDir temporary;
    test::LocalHttpServer server;
    QByteArray model;
    std::atomic<bool> slow{false};
    std::unique_ptr<WhisperModelCatalogProvider> catalog;
    std::unique_ptr<URLSessionModelDownloader> downloader;
    AppSupportDownloadedModelStore store{base.path()};
    FileSystemModelAvailabilityChecker checker;
    platform::InMemoryUserDefaults defaults;
    UserDefaultsActiveModelStore activeStore{defaults};
    // Declared last and so destroyed first, while the downloader, the stores and the server it
    // works with still exist.
    std::unique_ptr<ModelDownloadCoordinator> coordinator;
};

TEST_F(ModelDownloadCoordinatorTest, DownloadRegistersHealthCatchesDamageAndRedownloadRepairs)
{
    EXPECT_EQ(coordinator->state().availableModels.size(), 6u);
    EXPECT_TRUE(coordinator->state().downloadedModelIDs.empty());
    EXPECT_EQ(coordinator->state().activeModelID, std::nullopt);

    // The spy is connected before the start, so a registration can't slip past it.
    QSignalSpy registered(coordinator.get(), &ModelDownloadCoordinator::modelRegistered);
    ASSERT_TRUE(coordinator->startDownload("whisper-tiny-en"));
    ASSERT_TRUE(coordinator->state().activeDownload.has_value());
    EXPECT_EQ(coordinator->state().activeDownload->modelID, "whisper-tiny-en");
    EXPECT_FALSE(coordinator->startDownload("whisper-base-en")) << "one download at a time";
    ASSERT_TRUE(waitForIdle());

    const ModelDownloadState& state = coordinator->state();
    EXPECT_EQ(state.lastErrorMessage, std::nullopt);
    EXPECT_EQ(state.downloadedModelIDs, (std::set<QString>{"whisper-tiny-en"}));
    EXPECT_EQ(state.downloadedModelHealth("whisper-tiny-en"), DownloadedModelHealth::downloaded);
    // No model was active before, so the first usable one is chosen, and the choice is saved as
    // well as shown in the state.
    EXPECT_EQ(state.activeModelID, "whisper-tiny-en");
    EXPECT_EQ(activeStore.loadActiveModelID(), "whisper-tiny-en");
    EXPECT_EQ(registered.count(), 1);
    const auto path = coordinator->activeModelFilePath();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, base.path() + "/rezuror/models/whisper-tiny-en-v1.bin");
    EXPECT_EQ(test::fileContents(*path), model);
    EXPECT_EQ(state.downloadedModelRecord("whisper-tiny-en")->size, model.size());
    EXPECT_TRUE(test::filesIn(temporary.path()).isEmpty())
        << "the artifact is deleted after registration";
    EXPECT_FALSE(coordinator->startDownload("whisper-tiny-en")) << "already healthy";

    // Truncated on disk: corrupt, not usable, and can be downloaded again.
    ASSERT_TRUE(test::writeTruncatedCopy(test::cachedTestWhisperModelPath(), *path));
    // The file changed behind the coordinator's back; reload() makes it judge the disk again. The
    // record still holds the full size, so the shorter file is corrupt.
    coordinator->reload();
    EXPECT_EQ(coordinator->state().downloadedModelHealth("whisper-tiny-en"),
              DownloadedModelHealth::corrupt);
    EXPECT_TRUE(coordinator->state().downloadedModelIDs.empty());
    EXPECT_EQ(coordinator->state().activeModelID, std::nullopt);
    // The saved choice is dropped too, not just the one in the state, so the next start doesn't
    // pick up a model that can't be used.
    EXPECT_EQ(activeStore.loadActiveModelID(), std::nullopt);
    EXPECT_EQ(coordinator->activeModelFilePath(), std::nullopt);
    ASSERT_TRUE(coordinator->startDownload("whisper-tiny-en"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(coordinator->state().downloadedModelHealth("whisper-tiny-en"),
              DownloadedModelHealth::downloaded);
    EXPECT_EQ(test::fileContents(*path), model);

    // Missing file: needs a new download.
    ASSERT_TRUE(QFile::remove(*path));
    coordinator->reload();
    EXPECT_EQ(coordinator->state().downloadedModelHealth("whisper-tiny-en"),
              DownloadedModelHealth::needsRedownload);

    // Deletion: record and file go.
    EXPECT_TRUE(coordinator->removeModel("whisper-tiny-en").has_value());
    // No health at all is different from needsRedownload, which belongs to a record whose file is
    // missing.
    EXPECT_EQ(coordinator->state().downloadedModelHealth("whisper-tiny-en"), std::nullopt);
    const auto records = store.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    EXPECT_TRUE(records->empty());
}

TEST_F(ModelDownloadCoordinatorTest, AFailedDownloadRecordsTheMessageAndACancelledOneDoesNot)
{
    // The catalogue knows this model, so the start is accepted and the failure comes from the
    // server's answer.
    server.route("GET", "/models/ggml-small.en.bin",
                 [](const HttpRequest&) { return HttpResponse::withStatus(500); });
    ASSERT_TRUE(coordinator->startDownload("whisper-small-en"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(coordinator->state().lastErrorModelID, "whisper-small-en");
    EXPECT_EQ(coordinator->state().lastErrorMessage,
              "Model download failed. Check your connection and try again.");
    EXPECT_TRUE(coordinator->state().downloadedModelIDs.empty());

    slow = true;
    ASSERT_TRUE(coordinator->startDownload("whisper-tiny-en"));
    EXPECT_EQ(coordinator->state().lastErrorMessage, std::nullopt)
        << "a new start clears the last error";
    // Waiting for the first bytes makes sure that a transfer is really under way when it is
    // cancelled.
    ASSERT_TRUE(test::waitUntil([&] {
        return coordinator->state().activeDownload &&
               coordinator->state().activeDownload->progress.bytesDownloaded > 0;
    }));
    coordinator->cancelDownload();
    // The active download is gone as soon as the cancel returns, but its temporary file may take
    // longer to disappear, hence the wait on the next line.
    EXPECT_EQ(coordinator->state().activeDownload, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return test::filesIn(temporary.path()).isEmpty(); }));
    EXPECT_EQ(coordinator->state().lastErrorMessage, std::nullopt);
    EXPECT_FALSE(coordinator->state().downloadedModelIDs.contains("whisper-tiny-en"));
}

// The completion of the first download arrives after the second has started. Unless the
// coordinator ties it to the download it belongs to, it would clear the base model's entry and
// leave that download running unseen.
TEST_F(ModelDownloadCoordinatorTest, ACancelledDownloadDoesNotClearTheOneStartedAfterIt)
{
    slow = true;
    ASSERT_TRUE(coordinator->startDownload("whisper-tiny-en"));
    ASSERT_TRUE(test::waitUntil([&] {
        return coordinator->state().activeDownload &&
               coordinator->state().activeDownload->progress.bytesDownloaded > 0;
    }));
    coordinator->cancelDownload();
    ASSERT_TRUE(coordinator->startDownload("whisper-base-en"));
    // The cancelled download posted its completion when it was cancelled; deliver it.
    QCoreApplication::processEvents();
    // A second turn, for events that were queued while the first one ran.
    QCoreApplication::processEvents();
    ASSERT_TRUE(coordinator->state().activeDownload.has_value());
    EXPECT_EQ(coordinator->state().activeDownload->modelID, "whisper-base-en");

    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(coordinator->state().downloadedModelIDs, (std::set<QString>{"whisper-base-en"}));
    EXPECT_EQ(coordinator->state().activeModelID, "whisper-base-en");
}

// The program quits right after its coordinator cancels whatever still downloads, so the
// cancelled download's completion may never be delivered. Its network (the manager and the
// manager's own thread) must be gone with the cancel itself, not with that completion, or it
// is torn down inside the toolkit's teardown, where stopping the thread can hang the exit.
TEST_F(ModelDownloadCoordinatorTest, ACancelledDownloadStopsItsNetworkThreadAtOnce)
{
    // Counts the threads of this process whose name marks them as a network manager's. Linux cuts
    // thread names to 15 characters, which is why the text ends in the middle of a word. A thread
    // that ends between the listing and the open is simply not counted.
    const auto networkThreads = [] {
        int count = 0;
        for (const QString& task :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("QNetworkAccessM")) {
                ++count;
            }
        }
        return count;
    };
    slow = true;
    ASSERT_TRUE(coordinator->startDownload("whisper-tiny-en"));
    ASSERT_TRUE(test::waitUntil([&] {
        return coordinator->state().activeDownload &&
               coordinator->state().activeDownload->progress.bytesDownloaded > 0;
    }));
    // Without this check the later count of 0 would prove nothing, since the name might not match
    // in the first place.
    ASSERT_EQ(networkThreads(), 1) << "the download runs on a network thread of its own";

    coordinator->cancelDownload();
    // No turn of the event loop: the cancel must have done it by itself. The thread may take
    // a moment to leave the process after it has stopped.
    QDeadlineTimer deadline(std::chrono::seconds(20));
    // A plain sleep runs no events. A wait that did would deliver the completion and hide a
    // network that stops only then.
    while (networkThreads() > 0 && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(networkThreads(), 0);

    ASSERT_TRUE(test::waitUntil([&] { return test::filesIn(temporary.path()).isEmpty(); }));
    EXPECT_EQ(coordinator->state().activeDownload, std::nullopt);
    EXPECT_EQ(coordinator->state().lastErrorMessage, std::nullopt);
}

TEST_F(ModelDownloadCoordinatorTest, TheSavedActiveModelWinsWhenItIsUsable)
{
    // Written straight into the store, past the coordinator, so its state knows nothing of them
    // until reload(). Placeholders are enough here, because the checker compares existence and
    // size.
    ASSERT_TRUE(store.markModelDownloaded("whisper-base-en", std::nullopt));
    ASSERT_TRUE(store.markModelDownloaded("whisper-medium", std::nullopt));
    ASSERT_TRUE(store.markModelDownloaded("not-in-catalogue", std::nullopt));
    activeStore.saveActiveModelID(QString("whisper-medium"));
    coordinator->reload();
    EXPECT_EQ(coordinator->state().activeModelID, "whisper-medium");
    EXPECT_FALSE(coordinator->state().isModelSelectable("not-in-catalogue"));
    // A model the catalogue doesn't know has no display name, so its id is shown. It has a healthy
    // record, yet it can't be selected and is missing from downloadedModels(), which lists two of
    // the three.
    EXPECT_EQ(coordinator->state().modelDisplayName("not-in-catalogue"), "not-in-catalogue");
    EXPECT_EQ(coordinator->state().modelDisplayName("whisper-medium"),
              "Whisper Medium (Multilingual)");
    ASSERT_EQ(coordinator->state().downloadedModels().size(), 2u);
    EXPECT_EQ(coordinator->state().downloadedModels().front().id, "whisper-base-en")
        << "catalogue order";

    // This model was never registered, so the saved choice can't be used. The fallback replaces it
    // in the settings too, as the last check shows.
    activeStore.saveActiveModelID(QString("whisper-large-v3-turbo"));
    coordinator->reload();
    EXPECT_EQ(coordinator->state().activeModelID, "whisper-base-en")
        << "first usable in catalogue order";
    EXPECT_EQ(activeStore.loadActiveModelID(), "whisper-base-en");
}

} // namespace
} // namespace rezuror
