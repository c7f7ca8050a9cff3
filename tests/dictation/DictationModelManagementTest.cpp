// Model download, deletion, health and the registry mirror, through the controller, against
// a local server standing in for the model repository and the real SQLite database.
#include "ControllerHarness.h"

#include "models/URLSessionModelDownloader.h"
#include "transcription/ProcSelfMemoryFootprintProvider.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/TestWhisperModel.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QThread>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>

namespace rezuror {
namespace {

using test::HttpRequest;
using test::HttpResponse;

// Returns an empty array when the file can't be opened, so a missing file and an empty one look
// the same. Comparing the result with the served model still fails for both, since that model is
// never empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One row of the database's model table, read with SQLite itself.
struct RegistryRow {
    QString modelID;
    QString displayName;
    QString filePath;
    qint64 sizeBytes = 0;
    // Only tells whether the column holds a value; the time itself is not kept.
    bool hasLastUsedAt = false;
};

// Reads over a connection of its own instead of through the controller's store, so a test sees
// what has really reached the database. A database that can't be opened or a query that can't be
// prepared gives an empty list.
std::vector<RegistryRow> registryRows(const QString& databasePath)
{
    std::vector<RegistryRow> rows;
    sqlite3* database = nullptr;
    // Read-only mode also means that a missing database is not created by looking at it.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &database, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle has to be
        // closed too. Closing a null handle does nothing.
        sqlite3_close(database);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    // Sorting by model ID lets the tests address rows by index: "whisper-base-en" comes before
    // "whisper-small-en" whatever the order of insertion.
    if (sqlite3_prepare_v2(database,
                           "SELECT model_id, display_name, file_path, size_bytes, last_used_at "
                           "FROM model_registry ORDER BY model_id;",
                           -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto text = [&](int column) {
                // The pointer SQLite returns is only good until the next step, so the text is
                // copied into a QString at once.
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
            };
            rows.push_back({text(0), text(1), text(2), sqlite3_column_int64(statement, 3),
                            sqlite3_column_type(statement, 4) != SQLITE_NULL});
        }
    }
    // The statement has to be finalized before the connection is closed, because sqlite3_close
    // refuses to close while one is open. If preparing failed the pointer is still null, and
    // finalizing that is harmless.
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return rows;
}

// Connects a complete download path: the local server offers the model bytes, the catalogue points
// at the server, the downloader uses the catalogue, and the controller gets both. Tests add routes
// and prepare stores first, then call makeController, and afterwards compare the controller's
// state with the files and database rows on disk.
class DictationModelManagementTest : public testing::Test {
protected:
    // Written once, before any temporary home exists: each home (and its temporary folder)
    // goes with its test.
    static QByteArray servedModel()
    {
        // The lambda runs on the first call only. It reads the file into memory before the folder
        // is deleted at its end, and gives an empty array if writing failed, which the size check
        // in SetUp then catches.
        static const QByteArray bytes = [] {
            QTemporaryDir folder;
            const QString path = folder.filePath(QStringLiteral("model.bin"));
            return test::writeTestWhisperModel(path) ? fileBytes(path) : QByteArray();
        }();
        return bytes;
    }
    // GoogleTest runs this before it constructs the first fixture object, and therefore before the
    // home member exists.
    static void SetUpTestSuite() { servedModel(); }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        model = servedModel();
        // The lower bound also guarantees that the transfers come in several pieces: more than
        // 1,000,000 bytes make at least two pieces of 512 KiB, four of 256 KiB or sixteen of 64
        // KiB.
        ASSERT_GT(model.size(), 1'000'000);
        // The base address has to agree with the "/models/" prefix under which serveModel
        // registers its routes. The server is already listening when its address is taken.
        catalog = std::make_unique<WhisperModelCatalogProvider>(server.url("/models/").toString());
        // The downloader as the program builds it: no folder given, so it writes beside the
        // models in the user's data folder.
        downloader = std::make_unique<URLSessionModelDownloader>(*catalog);
    }

    // Ends the controller while the server, the downloader and the stores it works with are all
    // still there.
    void TearDown() override { controller.reset(); }

    // Catalogue and downloader are passed as plain pointers and stay owned by the fixture, so they
    // must outlive the controller. After a reset this can be called again to play the next launch
    // over the same stores.
    void makeController()
    {
        auto dependencies = stores->dependencies(registrar);
        dependencies.modelCatalog = catalog.get();
        dependencies.modelDownloader = downloader.get();
        controller = std::make_unique<DictationMenuController>(dependencies);
    }

    void serveModel(const QString& fileName, HttpResponse response)
    {
        // The handler keeps its own copy of the response, so the caller's object may go out of
        // scope. Registering a file name again changes the answer, which the broken-transfer test
        // relies on for its second attempt.
        server.route("GET", QStringLiteral("/models/") + fileName,
                     [response](const HttpRequest&) { return response; });
    }
    void serveModel(const QString& fileName)
    {
        serveModel(fileName, HttpResponse::withBody(model, "application/octet-stream"));
    }

    // Reports only that no download is active, which holds after a success, after a failure and
    // also when none was started. Callers have to check the outcome themselves.
    bool waitForDownloadToEnd()
    {
        return test::waitUntil(
            [&] { return !controller->modelDownloadState().activeDownload.has_value(); },
            std::chrono::seconds(30));
    }

    QString modelsFolder() const { return home.dataHome() + "/rezuror/models"; }
    QString partialFolder() const { return modelsFolder() + "/.partial"; }
    // Dereferences the store's path without a check, so the store must have a database path when
    // this is called.
    QString databasePath() const { return *stores->localStore.databasePath(); }
    QStringList modelFiles() const
    {
        return QDir(modelsFolder()).entryList({QStringLiteral("*.bin")}, QDir::Files);
    }
    QStringList partialFiles() const
    {
        // Hidden and special files are listed as well, since QDir would otherwise leave them out
        // and a leftover could go unnoticed. A folder that doesn't exist gives an empty list.
        return QDir(partialFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // The order of these members is part of the setup: the stores are built from the home, the
    // registrar from the hot keys, and the controller comes last because it uses what stands above
    // it.
    test::TemporaryHome home;
    test::LocalHttpServer server;
    QByteArray model;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    std::unique_ptr<WhisperModelCatalogProvider> catalog;
    std::unique_ptr<URLSessionModelDownloader> downloader;
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(DictationModelManagementTest, DownloadRegistersMirrorsActivatesAndWarmsTheModel)
{
    HttpResponse response = HttpResponse::withBody(model, "application/octet-stream");
    response.pieceBytes = 512 * 1024;
    serveModel(QStringLiteral("ggml-tiny.en.bin"), response);
    makeController();
    ASSERT_TRUE(controller->currentRecordingIsBlockedByMissingLocalModel());

    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    // The download is entered in the state within the call itself, while the transfer goes on
    // afterwards, so this can be checked without waiting.
    ASSERT_TRUE(controller->modelDownloadState().activeDownload.has_value());
    EXPECT_EQ(controller->modelDownloadState().activeDownload->modelID, "whisper-tiny-en");
    ASSERT_TRUE(waitForDownloadToEnd());

    const ModelDownloadState& state = controller->modelDownloadState();
    EXPECT_EQ(state.lastErrorMessage, std::nullopt);
    EXPECT_EQ(state.downloadedModelIDs, std::set<QString>{"whisper-tiny-en"});
    EXPECT_EQ(state.activeModelID, QStringLiteral("whisper-tiny-en"));
    // Nobody chose a model here: with none active before, the first finished download becomes the
    // active one, and that is saved for the next run.
    EXPECT_EQ(stores->activeModelStore.loadActiveModelID(), QStringLiteral("whisper-tiny-en"));
    const auto record = state.downloadedModelRecord(QStringLiteral("whisper-tiny-en"));
    ASSERT_TRUE(record.has_value());
    // The file is named after the model ID plus a version suffix, not after the "ggml-tiny.en.bin"
    // requested from the server.
    EXPECT_EQ(record->filePath, modelsFolder() + "/whisper-tiny-en-v1.bin");
    EXPECT_EQ(fileBytes(record->filePath), model);
    EXPECT_EQ(record->size, model.size());

    // Nothing is left where the download was written, nor in the runtime folder.
    EXPECT_TRUE(partialFiles().isEmpty());
    EXPECT_TRUE(QDir(home.runtimeDir() + "/rezuror").entryList(QDir::Files).isEmpty());

    const auto rows = registryRows(databasePath());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].modelID, "whisper-tiny-en");
    EXPECT_EQ(rows[0].displayName, "Whisper Tiny (English)");
    EXPECT_EQ(rows[0].filePath, record->filePath);
    EXPECT_EQ(rows[0].sizeBytes, model.size());
    // Registering a model is not using it, so the last-used column stays NULL.
    EXPECT_FALSE(rows[0].hasLastUsedAt);

    ASSERT_FALSE(stores->warmUp.preloads.empty());
    // Warming up must be given the final file path and not the partial one, which no longer exists
    // by now.
    EXPECT_EQ(stores->warmUp.preloads.back(),
              (std::pair<QString, QString>{"whisper-tiny-en", record->filePath}));
    EXPECT_TRUE(controller->isActiveModelPreloaded());
    EXPECT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());
}

struct BrokenTransfer {
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    // A function and not a finished response, because GoogleTest creates the parameters before any
    // fixture has the model bytes. The test passes the model in once it runs.
    std::function<HttpResponse(const QByteArray& model)> response;
};

// Adds the parameter to the ordinary fixture, so each kind of broken transfer gets a fresh home,
// server and set of stores.
class DictationModelBrokenDownloadTest : public DictationModelManagementTest,
                                         public testing::WithParamInterface<BrokenTransfer> {};

TEST_P(DictationModelBrokenDownloadTest, FailsWithTheFixedSentenceAndLeavesNothingHalfWritten)
{
    // Must be in place before the request below; the parameter turns the real model into the
    // faulty answer.
    serveModel(QStringLiteral("ggml-tiny.en.bin"), GetParam().response(model));
    makeController();
    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    ASSERT_TRUE(waitForDownloadToEnd());

    const ModelDownloadState& state = controller->modelDownloadState();
    EXPECT_EQ(state.lastErrorModelID, QStringLiteral("whisper-tiny-en"));
    // The same sentence is expected for a missing file, a dropped connection and an empty body, so
    // the user never sees the technical cause.
    EXPECT_EQ(state.lastErrorMessage,
              QStringLiteral("Model download failed. Check your connection and try again."));
    // The failure is also published as the start-up error, together with a recovery that leads
    // back to the model choice.
    EXPECT_EQ(controller->lastStartupErrorMessage(), state.lastErrorMessage);
    EXPECT_EQ(controller->lastStartupRecoveryActionTitle(), QStringLiteral("Choose Model"));
    EXPECT_EQ(controller->lastStartupRecoveryAction(), ReadyCheckAction::openModelDownload);
    EXPECT_TRUE(state.downloadedModelRecords.empty());
    EXPECT_TRUE(modelFiles().isEmpty());
    EXPECT_TRUE(partialFiles().isEmpty());
    // A failed transfer must leave no trace in any of the places that would make the model look
    // installed: no record, no model file, no database row and no warm-up.
    EXPECT_TRUE(registryRows(databasePath()).empty());
    EXPECT_TRUE(stores->warmUp.preloads.empty());

    // The next attempt starts clean and succeeds.
    serveModel(QStringLiteral("ggml-tiny.en.bin"));
    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    // Checked before waiting: it is the start of a new attempt that clears the old error, not its
    // success.
    EXPECT_EQ(controller->modelDownloadState().lastErrorMessage, std::nullopt);
    EXPECT_EQ(controller->modelDownloadState().lastErrorModelID, std::nullopt);
    ASSERT_TRUE(waitForDownloadToEnd());
    EXPECT_EQ(controller->modelDownloadState().downloadedModelIDs,
              std::set<QString>{"whisper-tiny-en"});
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, DictationModelBrokenDownloadTest,
    testing::Values(
        BrokenTransfer{"notFound", [](const QByteArray&) { return HttpResponse::withStatus(404); }},
        BrokenTransfer{"connectionDroppedHalfWay",
                       [](const QByteArray& model) {
                           HttpResponse response =
                               HttpResponse::withBody(model, "application/octet-stream");
                           // Closes the connection after half of the model's bytes, so the client
                           // has received plenty of data but not all of it.
                           response.dropAfterBodyBytes = model.size() / 2;
                           return response;
                       }},
        BrokenTransfer{"emptyBody",
                       [](const QByteArray&) {
                           // A response without a single byte must count as a failure, not as a
                           // finished model of size zero.
                           return HttpResponse::withBody({}, "application/octet-stream");
                       }}),
    [](const testing::TestParamInfo<BrokenTransfer>& info) { return info.param.name; });

// The ready checks over the same road: a first launch says no model is downloaded, and a
// start refused for it leaves the start-up model message with its recovery; once the
// downloaded model is usable both rows are ready.
TEST_F(DictationModelManagementTest, ReadyChecksFollowAFirstDownload)
{
    makeController();
    // Asks the controller for a new list on every call, so the same ID can be checked before and
    // after the download. The item is returned by value because the list lasts no longer than the
    // call.
    const auto row = [&](const char* id) {
        for (const ReadyCheckItem& item : controller->readyCheckItems())
            if (item.id == QLatin1String(id))
                return item;
        // ADD_FAILURE is used since the ASSERT macros return without a value and can't stand in a
        // lambda that has to return an item.
        ADD_FAILURE() << "no row " << id;
        return ReadyCheckItem{};
    };
    EXPECT_EQ(row("model").detail, QStringLiteral("No model downloaded."));
    EXPECT_EQ(row("model").level, ReadyCheckLevel::blocked);
    // The refused start is what creates the start-up error row checked next; the missing model
    // alone is shown in the "model" row.
    controller->startDictation();
    EXPECT_EQ(row("startup-error").detail, DictationMenuController::modelUnavailableText);
    EXPECT_EQ(row("startup-error").actionTitle, QStringLiteral("Choose Model"));
    EXPECT_EQ(row("startup-error").action, ReadyCheckAction::openModelDownload);

    serveModel(QStringLiteral("ggml-tiny.en.bin"));
    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    ASSERT_TRUE(waitForDownloadToEnd());
    ASSERT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());
    EXPECT_EQ(row("model").level, ReadyCheckLevel::ready);
    // Nothing dismissed the message: it goes away once the downloaded model has removed its cause.
    EXPECT_EQ(row("startup-error").detail, QStringLiteral("No recent startup issues."));
    EXPECT_EQ(row("startup-error").level, ReadyCheckLevel::ready);
    EXPECT_EQ(row("startup-error").action, std::nullopt);
}

TEST_F(DictationModelManagementTest, CancelEndsTheTransferSilentlyAndKeepsNoPartialFile)
{
    HttpResponse slow = HttpResponse::withBody(model, "application/octet-stream");
    slow.pieceBytes = 64 * 1024;
    // At least sixteen pieces with 50 ms between them keep the transfer running for roughly three
    // quarters of a second, which leaves time to cancel it midway.
    slow.pieceDelay = std::chrono::milliseconds(50);
    serveModel(QStringLiteral("ggml-tiny.en.bin"), slow);
    makeController();
    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    // Waits for the first bytes, so that the cancel hits a transfer that has really begun and a
    // partial file is there to be removed.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto& active = controller->modelDownloadState().activeDownload;
        return active && active->progress.bytesDownloaded > 0;
    }));
    EXPECT_FALSE(partialFiles().isEmpty()) << "the transfer writes beside the models";

    controller->cancelActiveModelDownload();
    EXPECT_FALSE(controller->modelDownloadState().activeDownload.has_value());
    // The state is cleared within the cancel call, but the file may disappear a little later,
    // hence the wait here and not above.
    ASSERT_TRUE(test::waitUntil([&] { return partialFiles().isEmpty(); }));
    // Let any late report or completion arrive; none may change the state.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(controller->modelDownloadState().activeDownload.has_value());
    // Cancelling is the user's own decision, so it must not be reported as a failed download,
    // neither in the model state nor as a start-up error.
    EXPECT_EQ(controller->modelDownloadState().lastErrorMessage, std::nullopt);
    EXPECT_EQ(controller->lastStartupErrorMessage(), std::nullopt);
    EXPECT_TRUE(modelFiles().isEmpty());
}

TEST_F(DictationModelManagementTest, RequestsOutsideTheRulesAreDropped)
{
    HttpResponse slow = HttpResponse::withBody(model, "application/octet-stream");
    slow.pieceBytes = 256 * 1024;
    slow.pieceDelay = std::chrono::milliseconds(20);
    serveModel(QStringLiteral("ggml-tiny.en.bin"), slow);
    serveModel(QStringLiteral("ggml-base.en.bin"));
    makeController();

    // An ID the catalogue doesn't know starts nothing.
    controller->downloadModel(QStringLiteral("whisper-unknown"));
    EXPECT_FALSE(controller->modelDownloadState().activeDownload.has_value());

    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    // Asked for while the first transfer is running, the second request is dropped and not queued:
    // the server has seen a single request when the first one ends.
    controller->downloadModel(QStringLiteral("whisper-base-en"));
    EXPECT_EQ(controller->modelDownloadState().activeDownload->modelID, "whisper-tiny-en");
    ASSERT_TRUE(waitForDownloadToEnd());
    EXPECT_EQ(server.requestCount(), 1);

    // A healthy model is not fetched again.
    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    EXPECT_FALSE(controller->modelDownloadState().activeDownload.has_value());
    // The unchanged count shows that the request was refused before anything was sent.
    EXPECT_EQ(server.requestCount(), 1);

    // After the first download ends a new one works.
    controller->downloadModel(QStringLiteral("whisper-base-en"));
    ASSERT_TRUE(waitForDownloadToEnd());
    EXPECT_EQ(controller->modelDownloadState().downloadedModelIDs,
              (std::set<QString>{"whisper-base-en", "whisper-tiny-en"}));
    // The model that was active stays active.
    EXPECT_EQ(controller->modelDownloadState().activeModelID, QStringLiteral("whisper-tiny-en"));
}

TEST_F(DictationModelManagementTest, SpeedIsAMovingAverageOfTheReportsOnTheInjectedClock)
{
    HttpResponse response = HttpResponse::withBody(model, "application/octet-stream");
    response.pieceBytes = 256 * 1024;
    response.pieceDelay = std::chrono::milliseconds(10);
    serveModel(QStringLiteral("ggml-tiny.en.bin"), response);
    // Every accepted report is one second after the previous one.
    const auto origin = std::chrono::steady_clock::time_point{};
    // The clock advances by one second each time it is read: the first reading is the origin, the
    // second is one second later. The bytes between two reports are therefore also the bytes per
    // second.
    int ticks = 0;
    auto dependencies = stores->dependencies(registrar);
    dependencies.modelCatalog = catalog.get();
    dependencies.modelDownloader = downloader.get();
    dependencies.modelDownloadClock = [&] { return origin + std::chrono::seconds(ticks++); };
    controller = std::make_unique<DictationMenuController>(dependencies);

    // One entry per accepted report: each reads the clock once and then publishes.
    std::vector<ModelDownloadState::ActiveDownload> published;
    // Starts at zero, so a state published before the clock was first read is not taken for a
    // report.
    int recordedTicks = 0;
    QObject::connect(controller.get(), &DictationMenuController::modelStateChanged, [&] {
        const auto& active = controller->modelDownloadState().activeDownload;
        // The signal also announces other changes of the model state. Only when the clock has
        // moved since the last entry does the signal belong to a new progress report.
        if (active && ticks != recordedTicks) {
            recordedTicks = ticks;
            published.push_back(*active);
        }
    });
    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    ASSERT_TRUE(waitForDownloadToEnd());
    // More than 1,000,000 bytes in pieces of 256 KiB make at least four pieces, which gives the
    // average enough steps to be worth checking.
    ASSERT_GE(published.size(), 4u);

    std::optional<double> smoothed;
    std::optional<qint64> previousBytes;
    for (const auto& report : published) {
        // Only a report with more bytes than the one before enters the average; the first has
        // nothing to be compared with.
        if (previousBytes && report.progress.bytesDownloaded > *previousBytes) {
            const double instantaneous =
                static_cast<double>(report.progress.bytesDownloaded - *previousBytes);
            // The first speed is taken as it is, and each later one counts for a fifth. With
            // 262,144 bytes and then 131,072 the result is 0.2 * 131,072 + 0.8 * 262,144 =
            // 235,929.6 bytes per second.
            smoothed = smoothed ? 0.2 * instantaneous + 0.8 * *smoothed : instantaneous;
        }
        if (smoothed) {
            ASSERT_TRUE(report.bytesPerSecond.has_value());
            EXPECT_NEAR(*report.bytesPerSecond, *smoothed, 1e-6);
            // A remaining time is only required while the total is known and not yet reached. It
            // is the missing bytes divided by the smoothed speed: 524,288 bytes at 262,144 per
            // second take 2 seconds.
            if (report.progress.totalBytesExpected &&
                report.progress.bytesDownloaded < *report.progress.totalBytesExpected) {
                ASSERT_TRUE(report.estimatedTimeRemainingSeconds.has_value());
                EXPECT_NEAR(*report.estimatedTimeRemainingSeconds,
                            (*report.progress.totalBytesExpected - report.progress.bytesDownloaded) /
                                *smoothed,
                            1e-6);
            }
        } else {
            EXPECT_EQ(report.bytesPerSecond, std::nullopt) << "no speed before two reports";
        }
        previousBytes = report.progress.bytesDownloaded;
    }
    // Without this the loop could pass without ever having compared a speed.
    EXPECT_TRUE(smoothed.has_value());
}

TEST_F(DictationModelManagementTest, DeletingTheActiveModelFallsBackInCatalogueOrderAndDropsItsRow)
{
    // Marked in the reverse of the expected fallback order, so falling back to the model recorded
    // first would give "whisper-small-en" and fail the test. Passing no second value leaves a
    // small placeholder file in the models folder.
    for (const char* id : {"whisper-small-en", "whisper-base-en", "whisper-tiny-en"})
        ASSERT_TRUE(stores->modelStore.markModelDownloaded(id, std::nullopt).has_value());
    stores->activeModelStore.saveActiveModelID(QStringLiteral("whisper-tiny-en"));
    makeController();
    EXPECT_EQ(controller->modelDownloadState().activeModelID, QStringLiteral("whisper-tiny-en"));
    // Start-up mirrors the registry into the database.
    EXPECT_EQ(registryRows(databasePath()).size(), 3u);

    controller->deleteModel(QStringLiteral("whisper-tiny-en"));
    const ModelDownloadState& state = controller->modelDownloadState();
    // Two models are left, and "whisper-base-en" takes over although "whisper-small-en" was marked
    // before it.
    EXPECT_EQ(state.activeModelID, QStringLiteral("whisper-base-en"));
    EXPECT_EQ(stores->activeModelStore.loadActiveModelID(), QStringLiteral("whisper-base-en"));
    EXPECT_EQ(state.downloadedModelIDs, (std::set<QString>{"whisper-base-en", "whisper-small-en"}));
    EXPECT_FALSE(QFileInfo::exists(modelsFolder() + "/whisper-tiny-en-v1.bin"));
    // Looks through all unloads, because the deleted model's need not be the last one.
    EXPECT_NE(std::ranges::find(stores->warmUp.unloads, QStringLiteral("whisper-tiny-en")),
              stores->warmUp.unloads.end());
    const auto rows = registryRows(databasePath());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].modelID, "whisper-base-en");
    EXPECT_EQ(rows[1].modelID, "whisper-small-en");
    // The selection still names the deleted model, so dictation waits for a new choice.
    EXPECT_EQ(controller->dictationModelSelection(),
              TranscriptionModelSelection::offline("whisper-tiny-en"));
    EXPECT_TRUE(controller->currentRecordingIsBlockedByMissingLocalModel());
    // The active model already is "whisper-base-en"; what lifts the block is changing the
    // selection, which is kept separately.
    controller->setDictationModelSelection(TranscriptionModelSelection::offline("whisper-base-en"));
    EXPECT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());

    controller->deleteModel(QStringLiteral("whisper-base-en"));
    controller->deleteModel(QStringLiteral("whisper-small-en"));
    // With the last model gone there is nothing to fall back to, so the active model is cleared in
    // the state and in the store.
    EXPECT_EQ(controller->modelDownloadState().activeModelID, std::nullopt);
    EXPECT_FALSE(stores->activeModelStore.loadActiveModelID().has_value());
    EXPECT_FALSE(controller->isActiveModelPreloaded());
    EXPECT_TRUE(registryRows(databasePath()).empty());
    EXPECT_TRUE(controller->currentRecordingIsBlockedByMissingLocalModel());

    // A model without a record is not deleted twice.
    controller->deleteModel(QStringLiteral("whisper-small-en"));
    EXPECT_EQ(controller->modelDownloadState().lastErrorMessage, std::nullopt);
}

// Choosing the remaining model used to do nothing, because it already was the active one,
// and the forced "Choose Model" prompt opened nothing while any model was downloaded: the
// deleted selection blocked dictation for good.
TEST_F(DictationModelManagementTest, ADeletedSelectedModelIsRecoveredByChoosingTheRemainingOne)
{
    for (const char* id : {"whisper-base-en", "whisper-tiny-en"})
        ASSERT_TRUE(stores->modelStore.markModelDownloaded(id, std::nullopt).has_value());
    stores->activeModelStore.saveActiveModelID(QStringLiteral("whisper-tiny-en"));
    makeController();
    controller->deleteModel(QStringLiteral("whisper-tiny-en"));
    ASSERT_EQ(controller->modelDownloadState().activeModelID, QStringLiteral("whisper-base-en"));
    ASSERT_TRUE(controller->currentRecordingIsBlockedByMissingLocalModel());
    // The dictation state is worked out on request, so it is brought up to date before its
    // recovery action is read.
    controller->refreshDictationUXStateForAvailability();
    EXPECT_EQ(controller->dictationUXState().recoveryAction, ReadyCheckAction::openModelDownload);

    // The recovery opens the model choice.
    const int opens = stores->settingsOpener.openCount;
    controller->promptForModelDownloadIfNeeded(true);
    EXPECT_EQ(stores->settingsOpener.openCount, opens + 1);

    // There the user picks the one model left.
    controller->setActiveModel(QStringLiteral("whisper-base-en"));
    EXPECT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());
    EXPECT_EQ(controller->dictationModelSelection(),
              TranscriptionModelSelection::offline("whisper-base-en"));
    // The meeting selection is repaired by the same choice, not just the one for dictation.
    EXPECT_EQ(controller->meetingModelSelection(),
              TranscriptionModelSelection::offline("whisper-base-en"));
    EXPECT_EQ(controller->dictationUXState(), DictationUXState{});
    // Without a block the forced prompt has nothing to ask.
    controller->promptForModelDownloadIfNeeded(true);
    EXPECT_EQ(stores->settingsOpener.openCount, opens + 1);

    // The repaired choice is what the next run starts with.
    controller.reset();
    makeController();
    EXPECT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());
}

TEST_F(DictationModelManagementTest, DeletingDuringADownloadDoesNothing)
{
    ASSERT_TRUE(stores->modelStore.markModelDownloaded("whisper-base-en", std::nullopt));
    HttpResponse slow = HttpResponse::withBody(model, "application/octet-stream");
    // The server never answers, so the download is certain to be active when the deletion is asked
    // for, however slow or fast the machine is.
    slow.neverRespond = true;
    serveModel(QStringLiteral("ggml-tiny.en.bin"), slow);
    makeController();
    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    controller->deleteModel(QStringLiteral("whisper-base-en"));
    EXPECT_TRUE(QFileInfo::exists(modelsFolder() + "/whisper-base-en-v1.bin"));
    EXPECT_EQ(controller->modelDownloadState().downloadedModelIDs,
              std::set<QString>{"whisper-base-en"});
    // The transfer would not end by itself, so the test ends it before the controller goes.
    controller->cancelActiveModelDownload();
}

TEST_F(DictationModelManagementTest, HealthFollowsTheFileAndADamagedModelCanBeFetchedAgain)
{
    ASSERT_TRUE(stores->modelStore.markModelDownloaded("whisper-tiny-en", std::nullopt));
    ASSERT_TRUE(stores->modelStore.markModelDownloaded("whisper-base-en", std::nullopt));
    // One byte short, and gone.
    QFile tiny(modelsFolder() + "/whisper-tiny-en-v1.bin");
    // Shortens the file by one byte to show that the size is checked exactly: a file of the wrong
    // size is corrupt, while a missing one needs a new download.
    ASSERT_TRUE(tiny.resize(AppSupportDownloadedModelStore::placeholderByteCount - 1));
    ASSERT_TRUE(QFile::remove(modelsFolder() + "/whisper-base-en-v1.bin"));
    serveModel(QStringLiteral("ggml-tiny.en.bin"));
    makeController();

    const ModelDownloadState& state = controller->modelDownloadState();
    EXPECT_EQ(state.downloadedModelHealth("whisper-tiny-en"), DownloadedModelHealth::corrupt);
    EXPECT_EQ(state.downloadedModelHealth("whisper-base-en"),
              DownloadedModelHealth::needsRedownload);
    // Records exist for both models, yet neither counts as downloaded and neither can become
    // active, since only a healthy file qualifies.
    EXPECT_TRUE(state.downloadedModelIDs.empty());
    EXPECT_EQ(state.activeModelID, std::nullopt);
    // Unusable models are neither repaired nor deleted here.
    EXPECT_TRUE(tiny.exists());

    controller->downloadModel(QStringLiteral("whisper-tiny-en"));
    ASSERT_TRUE(waitForDownloadToEnd());
    EXPECT_EQ(controller->modelDownloadState().downloadedModelHealth("whisper-tiny-en"),
              DownloadedModelHealth::downloaded);
    // The new file replaces the damaged one under the same path, and its contents are compared in
    // full, not just its health.
    EXPECT_EQ(fileBytes(tiny.fileName()), model);
}

TEST_F(DictationModelManagementTest, StartMirrorsTheRegistryAndKeepsRowsItNoLongerLists)
{
    ASSERT_TRUE(stores->modelStore.markModelDownloaded("whisper-tiny-en", std::nullopt));
    // Puts a row into the database that the model store has no record of. Mirroring adds and
    // updates rows, so this one has to survive it.
    stores->localStore.upsertModelRegistryRecord(
        {QStringLiteral("whisper-old"), QStringLiteral("Old"), QStringLiteral("/nowhere"), 5,
         QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
         QDateTime::fromSecsSinceEpoch(1'700'000'100, Qt::UTC)});
    stores->localStore.markModelRegistryRecordUsed(
        QStringLiteral("whisper-tiny-en"), QDateTime::fromSecsSinceEpoch(1'700'000'200, Qt::UTC));
    makeController();
    const auto rows = registryRows(databasePath());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].modelID, "whisper-old");
    EXPECT_EQ(rows[1].modelID, "whisper-tiny-en");
    EXPECT_EQ(rows[1].displayName, "Whisper Tiny (English)");
    // The mirrored row carries the size of the placeholder file, as the store created it.
    EXPECT_EQ(rows[1].sizeBytes, AppSupportDownloadedModelStore::placeholderByteCount);
}

TEST_F(DictationModelManagementTest, LeftoversOfAnEarlierRunAreDiscardedAtStart)
{
    // The downloader was already built in SetUp, before this leftover was written, so the cleaning
    // has to come from constructing the controller.
    ASSERT_TRUE(QDir().mkpath(partialFolder()));
    QFile leftover(partialFolder() + "/rezuror-download-1.tmp");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write(QByteArray(8192, 'x'));
    leftover.close();
    makeController();
    EXPECT_TRUE(partialFiles().isEmpty());
}

TEST_F(DictationModelManagementTest, TheReportedInferenceBackendIsTheProcessor)
{
    makeController();
    EXPECT_EQ(controller->activeInferenceBackend(), DictationInferenceBackend::cpuFallback);
    // Running on the processor is a normal state here and not one to warn about.
    EXPECT_EQ(controller->inferenceBackendWarningMessage(), std::nullopt);
}

} // namespace
} // namespace rezuror

namespace rezuror {
namespace {

// Creates the folders on the way, then replaces the contents. It returns nothing because
// ASSERT_TRUE needs a void function; a failed assertion marks the test as failed but does not stop
// the caller.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The real power-source and memory readers over folders laid out like the kernel's.
class DictationResourceStatusTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Set before any controller is made, so that the power source is read from the test's
        // folder and not from the machine running the test.
        stores->powerSupplyRoot = home.path() + "/power_supply";
        onBattery();
    }
    void onBattery()
    {
        // The starting point is a charger that exists but is offline next to a battery that is
        // present, which together mean running on battery.
        writeText(stores->powerSupplyRoot + "/AC/type", "Mains\n");
        writeText(stores->powerSupplyRoot + "/AC/online", "0\n");
        writeText(stores->powerSupplyRoot + "/BAT0/type", "Battery\n");
        writeText(stores->powerSupplyRoot + "/BAT0/present", "1\n");
    }
    // Changes a single file: the battery stays present, and only the charger's online mark turns
    // to 1.
    void pluggedIn() { writeText(stores->powerSupplyRoot + "/AC/online", "1\n"); }
    // The file counts in kB, so a figure that is not a multiple of 1024 is rounded down. 100 MiB
    // is written as 102400 kB, all of it as dirty pages.
    void privateMemoryIs(std::uint64_t bytes)
    {
        writeText(home.path() + "/proc/self/smaps_rollup",
                  QStringLiteral("Private_Clean:  0 kB\nPrivate_Dirty:  %1 kB\n")
                      .arg(bytes / 1024)
                      .toLatin1());
    }
    // Hands the controller to the test instead of keeping it in the fixture, since one test has
    // two of them side by side. Being local to the test, it is gone before the stores and the
    // memory reader it points to.
    std::unique_ptr<DictationMenuController> makeController()
    {
        auto dependencies = stores->dependencies(registrar);
        dependencies.memoryFootprintProvider = &memory;
        return std::make_unique<DictationMenuController>(dependencies);
    }

    test::TemporaryHome home;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    // Gets the folder that stands for /proc; the file written by privateMemoryIs lies in "self"
    // below it.
    ProcSelfMemoryFootprintProvider memory{home.path() + "/proc"};
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
};

TEST_F(DictationResourceStatusTest, BatteryWarningFollowsTheActiveModelNotThePowerSource)
{
    for (const char* id : {"whisper-medium", "whisper-large-v3-turbo"})
        ASSERT_TRUE(stores->modelStore.markModelDownloaded(id, std::nullopt).has_value());
    auto controller = makeController();
    // No active model was saved, so the controller picks one of the two itself. The test needs it
    // to be the smaller one, for which no warning is due.
    ASSERT_EQ(controller->modelDownloadState().activeModelID, QStringLiteral("whisper-medium"));
    EXPECT_EQ(controller->modelBatteryImpactWarningMessage(), std::nullopt);

    controller->setActiveModel(QStringLiteral("whisper-large-v3-turbo"));
    EXPECT_EQ(controller->modelBatteryImpactWarningMessage(),
              QStringLiteral(
                  "Largest model selected on battery power — higher battery usage expected."));
    // The charger alone changes nothing until the active model changes again.
    pluggedIn();
    // The message is kept from the last change of the active model, so plugging in is not noticed
    // by itself.
    EXPECT_TRUE(controller->modelBatteryImpactWarningMessage().has_value());
    // Switching away and back makes the controller look at the power source again, and this time
    // it finds the charger online.
    controller->setActiveModel(QStringLiteral("whisper-medium"));
    controller->setActiveModel(QStringLiteral("whisper-large-v3-turbo"));
    EXPECT_EQ(controller->modelBatteryImpactWarningMessage(), std::nullopt);
}

TEST_F(DictationResourceStatusTest, IdleMemoryWarningIsStrictAndExcludesThePreloadedModel)
{
    // The figure is read off the GUI thread and arrives a moment later.
    const std::uint64_t limit = 100ull * 1024 * 1024;
    // Exactly 104,857,600 bytes is still within the target, so no warning appears until the figure
    // goes beyond it.
    privateMemoryIs(limit);
    auto controller = makeController();
    ASSERT_TRUE(test::waitUntil([&] { return controller->idleMemoryFootprintBytes() == limit; }));
    EXPECT_EQ(controller->resourceGuardrailWarningMessage(), std::nullopt);

    // One kB more is the smallest step this file can express, which tests the limit as closely as
    // possible.
    privateMemoryIs(limit + 1024);
    controller->refreshIdleMemoryFootprint();
    ASSERT_TRUE(
        test::waitUntil([&] { return controller->idleMemoryFootprintBytes() == limit + 1024; }));
    EXPECT_EQ(controller->resourceGuardrailWarningMessage(),
              QStringLiteral("Idle memory exceeds 100 MB target (excluding model preload)."));

    // A warm model's bytes do not count: the placeholder model is 256 KiB.
    ASSERT_TRUE(stores->modelStore.markModelDownloaded("whisper-tiny-en", std::nullopt));
    // A second controller over the same stores finds the model marked above and warms it, while
    // the first one stays alive beside it.
    auto warm = makeController();
    ASSERT_TRUE(test::waitUntil([&] { return warm->isActiveModelPreloaded(); }));
    ASSERT_TRUE(test::waitUntil([&] {
        // The placeholder's 262,144 bytes are taken off: 104,858,624 becomes 104,596,480. That is
        // below the limit, so the figure that caused a warning before causes none now.
        return warm->idleMemoryFootprintBytes() ==
               limit + 1024 - AppSupportDownloadedModelStore::placeholderByteCount;
    }));
    EXPECT_EQ(warm->resourceGuardrailWarningMessage(), std::nullopt);
    // 1000 is less than the model's size, and with unsigned numbers the difference would wrap
    // around to a huge value, so the result stops at zero.
    EXPECT_EQ(warm->normalizedIdleMemoryFootprint(1000), 0u);

    // An unreadable figure gives none, and with it no warning.
    QFile::remove(home.path() + "/proc/self/smaps_rollup");
    warm->refreshIdleMemoryFootprint();
    EXPECT_TRUE(test::waitUntil([&] { return !warm->idleMemoryFootprintBytes().has_value(); }));
}

// Reading the figure costs the kernel a walk over every mapping: it never happens on the
// GUI thread, and requests made while a read runs share one more read.
TEST_F(DictationResourceStatusTest, TheMemoryFigureIsReadOffTheGUIThreadAndCoalesced)
{
    // A memory reader under the test's control: it notes the thread of each read and holds the
    // first one back, so that further requests are certain to arrive while a read is running.
    class GatedFootprint final : public MemoryFootprintProviding {
    public:
        // Runs on the controller's reading thread while the test uses the same object, hence the
        // mutex. The method is const, which is why the members it changes are mutable.
        std::optional<std::uint64_t> currentFootprintBytes() const override
        {
            std::unique_lock guard(mutex);
            threads.push_back(QThread::currentThread());
            // The first read waits until the test lets it go (at most a few seconds).
            if (threads.size() == 1)
                opened.wait_for(guard, std::chrono::seconds(5), [&] { return open; });
            return 42 * 1024 * 1024;
        }
        void release()
        {
            // The flag is set under the same mutex the waiting read uses, so the wake-up can't
            // slip in between its check and its wait.
            std::lock_guard guard(mutex);
            open = true;
            opened.notify_all();
        }
        std::size_t reads() const
        {
            std::lock_guard guard(mutex);
            return threads.size();
        }
        mutable std::mutex mutex;
        mutable std::condition_variable opened;
        // One entry per read, so its length is also the number of reads.
        mutable std::vector<QThread*> threads;
        bool open = false;
    } gated;

    auto dependencies = stores->dependencies(registrar);
    dependencies.memoryFootprintProvider = &gated;
    auto controller = std::make_unique<DictationMenuController>(dependencies);
    // With one read held back, these twenty requests must merge into very few reads instead of
    // queuing one each.
    for (int request = 0; request < 20; ++request)
        controller->refreshIdleMemoryFootprint();
    gated.release();
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->idleMemoryFootprintBytes() == 42ull * 1024 * 1024; }));
    // Let anything still queued run before counting.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // Allows for a read started by construction and a little slack in timing; twenty separate
    // reads would go far beyond it.
    EXPECT_LE(gated.reads(), 3u);
    // The lock covers the look at the thread list. Declared after the controller, the guard is
    // also released before the controller is destroyed.
    std::lock_guard guard(gated.mutex);
    for (QThread* thread : gated.threads)
        EXPECT_NE(thread, QThread::currentThread());
    // Nothing is left running when the controller goes.
}

TEST_F(DictationResourceStatusTest, UnloadWhenIdleFollowsTheSwitch)
{
    ASSERT_TRUE(stores->modelStore.markModelDownloaded("whisper-tiny-en", std::nullopt));
    auto controller = makeController();
    ASSERT_TRUE(test::waitUntil([&] { return controller->isActiveModelPreloaded(); }));
    controller->setUnloadModelWhenIdle(true);
    // Switching the setting on unloads an idle model at once, without waiting for a later idle
    // period, and the choice is saved in the defaults.
    EXPECT_FALSE(controller->isActiveModelPreloaded());
    EXPECT_EQ(stores->defaults.boolValue("dictation.model.warmup.unload.when.idle"), true);
    EXPECT_EQ(stores->warmUp.unloads.back(), "whisper-tiny-en");
    controller->setUnloadModelWhenIdle(false);
    // Switching it off loads the active model again within the same call, so no wait is needed
    // here.
    EXPECT_TRUE(controller->isActiveModelPreloaded());
}

} // namespace
} // namespace rezuror
