/*
 * Checks the storage footprint service against real files and a real SQLite database in temporary
 * folders, with folder sizes worked out a second time by Python. Before a fixture test runs, SetUp
 * lays out history rows, model, workspace and audio files, and links that lead outside the tree.
 * The test then asks the service for a summary or an action and compares the answer with what is
 * on disk. History is cleared through a writer that wraps the store, the clipboard through a
 * callback that a test can make fail. Parameterised tables at the end cover the byte count texts
 * and the shortened paths.
 */
#include "StorageTestTools.h"

#include "storage/ByteCountFormatting.h"
#include "storage/DefaultLocalStorageFootprintService.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "storage/StorageFileMeasurements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rezuror;
using ID = LocalStorageFootprintCategoryID;
using rezuror::test::sqlite3Rows;

namespace {

// Creates missing parent folders first, so callers can name a deep path directly. A failed ASSERT
// here returns from this helper alone; the calling test records the failure but goes on. The file
// is closed, and so flushed, when it leaves scope.
void writeSizedFile(const QString& path, qsizetype size)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, 'a'));
}

// Disk use of the regular files below a folder as Python's os module sees it: without
// following links and without hidden entries.
qint64 allocatedBytesByPython(const QString& folder)
{
    // The folder travels as sys.argv[1], so its path needs no quoting inside the script. Changing
    // dirs in place keeps os.walk out of hidden subfolders, and lstat describes a link itself,
    // which then fails the regular file check. st_blocks counts units of 512 bytes, so the sum is
    // space allocated on disk rather than file length. A folder that does not exist gives 0,
    // because os.walk yields nothing for it.
    QProcess python;
    python.start(
        rezuror::test::python3Program(),
        {QStringLiteral("-c"),
         QStringLiteral("import os, stat, sys\n"
                        "total = 0\n"
                        "for top, dirs, files in os.walk(sys.argv[1]):\n"
                        "    dirs[:] = [d for d in dirs if not d.startswith('.')]\n"
                        "    for name in files:\n"
                        "        info = os.lstat(os.path.join(top, name))\n"
                        "        if not name.startswith('.') and stat.S_ISREG(info.st_mode):\n"
                        "            total += info.st_blocks * 512\n"
                        "print(total)\n"),
         folder});
    // An EXPECT does not stop the helper: if Python fails to start or prints no number, toLongLong
    // gives 0 and the caller compares against that.
    EXPECT_TRUE(python.waitForFinished(30000));
    return python.readAllStandardOutput().trimmed().toLongLong();
}

// Passes history calls on to a real store, so that clearing changes the database file the tests
// inspect, and ignores the model registry calls. It keeps a reference, so the store must outlive
// it.
struct RecordingWriter final : LocalStorageWriting {
    explicit RecordingWriter(SQLiteLocalStorageStore& store) : store(store) {}
    bool appendTranscriptionHistoryRecord(const LocalTranscriptionHistoryRecord& record) override
    {
        return store.appendTranscriptionHistoryRecord(record);
    }
    bool clearTranscriptionHistoryRecords() override
    {
        const bool cleared = store.clearTranscriptionHistoryRecords();
        // Letting go of the connection matters to tests that replace the database file afterwards.
        // An open connection could go on using the deleted file, and a later clear would not meet
        // the new content.
        store.closeConnection();
        return cleared;
    }
    void upsertModelRegistryRecord(const LocalModelRegistryRecord&) override {}
    void removeModelRegistryRecord(const QString&) override {}
    void markModelRegistryRecordUsed(const QString&, const QDateTime&) override {}
    SQLiteLocalStorageStore& store;
};

class FootprintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(outside_.isValid());
        // A big file outside the tree, reached through links that must not be followed.
        writeSizedFile(QDir(outside_.path()).filePath(QStringLiteral("elsewhere.bin")), 5'000'000);
        // These three rows are the count of 3 that the summary test expects for the history
        // category.
        for (int index = 0; index < 3; ++index) {
            LocalTranscriptionHistoryRecord row;
            row.id = QUuid::createUuid();
            row.timestamp = QDateTime::currentDateTimeUtc();
            row.cleanedTranscript = QStringLiteral("secret words %1").arg(index);
            ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(row));
        }
        // The store opens its connection again when it is next needed, as the clearing test shows.
        // Closing it here leaves the database files at rest while a test adds up their sizes.
        store_.closeConnection();
        // This is the one model file that should count. Writing it also creates the models folder,
        // which the link below needs.
        writeSizedFile(product(QStringLiteral("models/whisper-tiny-v1.bin")), 70'000);
        // The leading dot makes this a hidden file, which the expected size leaves out.
        writeSizedFile(product(QStringLiteral("models/.partial-download")), 900'000);
        ASSERT_TRUE(QFile::link(QDir(outside_.path()).filePath(QStringLiteral("elsewhere.bin")),
                                product(QStringLiteral("models/linked.bin"))));
        writeSizedFile(product(QStringLiteral("agent-workspaces/meeting-1/transcript.md")), 12'345);
        writeSizedFile(channel(QStringLiteral("dictation-audio/a.wav")), 32'000);
        writeSizedFile(channel(QStringLiteral("meeting-audio/2026/b.m4a")), 64'000);
        // The same trap in the audio tree, used both for measuring and for clearing. The folder
        // already exists because b.m4a was written below it.
        ASSERT_TRUE(QFile::link(QDir(outside_.path()).filePath(QStringLiteral("elsewhere.bin")),
                                channel(QStringLiteral("meeting-audio/link.m4a"))));
    }

    // Path below the folder that holds the database, models and workspaces. Without an argument it
    // gives the folder itself.
    QString product(const QString& relative = {}) const
    {
        return QDir(QDir(base_.path()).filePath(QStringLiteral("rezuror"))).filePath(relative);
    }
    // Path below the separate folder that holds the audio. Its name has to match the one handed to
    // the service below.
    QString channel(const QString& relative = {}) const
    {
        return QDir(QDir(base_.path()).filePath(QStringLiteral("rezuror-dev"))).filePath(relative);
    }
    // Adds the lengths of the database file and its two companions. QFileInfo reports size 0 for a
    // file that does not exist, so a missing -wal or -shm adds nothing.
    qint64 databaseBytes() const
    {
        qint64 total = 0;
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            total += QFileInfo(product(QStringLiteral("local_storage.sqlite3")) + suffix).size();
        }
        return total;
    }

    // Figures the caller supplies instead of the disk, picked to tell the sources apart. The 1000
    // recorded model bytes are fewer than the 70'000 in the folder, so the folder's size must win,
    // and 0 agent sessions go with a workspace that does hold a file.
    LocalStorageFootprintContext context() const
    {
        LocalStorageFootprintContext context;
        context.clipboardEntryCount = 1;
        context.clipboardRetentionPolicyDescription = QStringLiteral("7 days");
        context.isClipboardHistoryEnabled = true;
        context.sessionRecordingCount = 2;
        context.agentSessionCount = 0;
        context.downloadedModelCount = 1;
        context.downloadedModelBytes = 1000;
        context.saveDictationAudioEnabled = true;
        context.saveMeetingAudioEnabled = false;
        context.debugAudioRetentionEnabled = true;
        return context;
    }

    // Declaration order matters from here on. The store needs the folder path, the writer needs
    // the store and the service needs the writer; destruction runs the other way, so the store is
    // gone before its folder is deleted.
    QTemporaryDir base_;
    QTemporaryDir outside_;
    SQLiteLocalStorageStore store_{base_.path()};
    RecordingWriter writer_{store_};
    // Counts the callback's runs, so a test can tell that the action reached it exactly once.
    int clipboardClears_ = 0;
    bool clipboardClearSucceeds_ = true;
    // The callback captures this and reads the flag when it is called, which lets a test switch to
    // failure halfway through. The same base folder serves as data root and as home, which is why
    // displayed paths begin with a tilde.
    DefaultLocalStorageFootprintService service_{
        writer_,
        [this] {
            ++clipboardClears_;
            return clipboardClearSucceeds_;
        },
        {base_.path(), QStringLiteral("rezuror-dev"), base_.path()}};
};

TEST_F(FootprintTest, categoriesMeasureWhereTheStoresKeepTheirFiles)
{
    // Measured first: the read-only row count may leave the log files of a WAL database.
    const qint64 database = databaseBytes();
    const LocalStorageFootprintSummary summary = service_.loadSummary(context());
    std::vector<ID> ids;
    for (const auto& category : summary.categories) {
        ids.push_back(category.id);
    }
    // Comparing the whole list fixes the order of the categories as well as their presence.
    EXPECT_EQ(ids, (std::vector<ID>{ID::sqliteDatabase, ID::transcriptionHistory, ID::models,
                                    ID::clipboardHistory, ID::sessionRecordings,
                                    ID::agentWorkspaces, ID::retainedAudio, ID::recovery}));

    const qint64 models = allocatedBytesByPython(product(QStringLiteral("models")));
    const qint64 workspaces = allocatedBytesByPython(product(QStringLiteral("agent-workspaces")));
    // The service reports one figure for retained audio, so the two folders are added up here.
    const qint64 audio = allocatedBytesByPython(channel(QStringLiteral("dictation-audio"))) +
                         allocatedBytesByPython(channel(QStringLiteral("meeting-audio")));
    ASSERT_GT(database, 0);
    // The linked file alone holds 5'000'000 bytes, so following the link would break this bound.
    EXPECT_LT(models, 1'000'000); // neither the hidden file nor the linked file counted

    const auto* sqlite = summary.category(ID::sqliteDatabase);
    EXPECT_EQ(sqlite->byteCount, database);
    EXPECT_EQ(sqlite->detail, QStringLiteral("DB + WAL + SHM artifacts"));
    EXPECT_EQ(sqlite->displayPath, QStringLiteral("~/rezuror/local_storage.sqlite3"));
    // The count is absent rather than 0: the database category has no items to count.
    EXPECT_FALSE(sqlite->count);

    const auto* history = summary.category(ID::transcriptionHistory);
    EXPECT_EQ(history->count, 3);
    EXPECT_EQ(history->countDescription(), QStringLiteral("3 items"));
    // History has no files of its own, so it shows the size of the whole database and is marked
    // approximate.
    EXPECT_EQ(history->byteCount, database);
    EXPECT_TRUE(history->isApproximate);
    EXPECT_TRUE(history->canClear);

    const auto* model = summary.category(ID::models);
    EXPECT_EQ(model->byteCount, models);
    EXPECT_EQ(model->countDescription(), QStringLiteral("1 item"));
    EXPECT_EQ(model->detail, QStringLiteral("Downloaded model files"));

    const auto* clipboard = summary.category(ID::clipboardHistory);
    EXPECT_EQ(clipboard->detail, QStringLiteral("Enabled · retention: 7 days"));
    // Clipboard history gives a count from the context but no size, so the field must stay empty
    // rather than show 0.
    EXPECT_FALSE(clipboard->byteCount);
    EXPECT_TRUE(clipboard->canClear);

    // Session recordings also report the size of the whole database, but cannot be cleared from
    // here.
    EXPECT_EQ(summary.category(ID::sessionRecordings)->byteCount, database);
    EXPECT_FALSE(summary.category(ID::sessionRecordings)->canClear);
    EXPECT_EQ(summary.category(ID::agentWorkspaces)->byteCount, workspaces);
    // The item count comes from the context and the bytes from the folder, so 0 items beside a
    // size above zero is a valid result.
    EXPECT_EQ(summary.category(ID::agentWorkspaces)->countDescription(), QStringLiteral("0 items"));
    EXPECT_EQ(summary.category(ID::agentWorkspaces)->detail,
              QStringLiteral("Owned workspace root only"));

    const auto* retained = summary.category(ID::retainedAudio);
    EXPECT_EQ(retained->byteCount, audio);
    EXPECT_EQ(retained->detail, QStringLiteral("Retention: dictation on, meeting off, debug on"));
    EXPECT_TRUE(retained->canClear);
    EXPECT_EQ(summary.category(ID::recovery)->detail, QStringLiteral("No local recovery warning"));

    // Three categories report the database's bytes, yet the total takes them once. Adding up the
    // byteCount of all categories would count the database three times.
    EXPECT_EQ(summary.totalByteCount, database + models + audio + workspaces);
    EXPECT_EQ(summary.appSupportURL, QDir::cleanPath(product()));
    EXPECT_EQ(summary.appSupportDisplayPath, QStringLiteral("~/rezuror"));
    // No debug audio folder was set up, and measuring must not create one.
    EXPECT_FALSE(QFileInfo::exists(channel(QStringLiteral("debug-audio"))));
}

// The model size is the larger of the recorded figure and the folder. Here 3'000'000'000 recorded
// bytes beat the roughly 70'000 on disk; with the 1000 from context() the folder wins.
TEST_F(FootprintTest, recordedModelBytesWinOverASmallerFolder)
{
    LocalStorageFootprintContext bigger = context();
    bigger.downloadedModelBytes = 3'000'000'000;
    // The category shows a fixed sentence whenever a warning is present, while the summary hands
    // the original text on unchanged.
    bigger.recoveryWarningMessage =
        QStringLiteral("Local data was reset after corruption was detected. Review settings.");
    const auto summary = service_.loadSummary(bigger);
    EXPECT_EQ(summary.category(ID::models)->byteCount, 3'000'000'000);
    EXPECT_EQ(summary.category(ID::recovery)->detail,
              QStringLiteral("Automatic recovery already ran; review affected settings."));
    EXPECT_EQ(summary.recoveryWarningMessage, bigger.recoveryWarningMessage);
}

TEST_F(FootprintTest, clearingRetainedAudioRemovesLinksButNeverWhatTheyPointAt)
{
    // Has to be measured before the action, because the message names the amount that was removed.
    // With 4096-byte blocks the two files take 32'768 + 65'536 = 98'304 bytes, which reads as 98
    // KB.
    const qint64 audio = allocatedBytesByPython(channel(QStringLiteral("dictation-audio"))) +
                         allocatedBytesByPython(channel(QStringLiteral("meeting-audio")));
    const auto result =
        service_.perform(LocalStorageFootprintAction::clearRetainedAudio, context());
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.message,
              QStringLiteral("Cleared ") + formattedFileByteCount(audio) +
                  QStringLiteral(" of retained audio. Retention settings were preserved."));
    EXPECT_FALSE(QFileInfo::exists(channel(QStringLiteral("dictation-audio/a.wav"))));
    EXPECT_FALSE(QFileInfo::exists(channel(QStringLiteral("meeting-audio/2026"))));
    // The planted link goes as a link; the file outside it pointed at stays whole.
    EXPECT_FALSE(QFileInfo(channel(QStringLiteral("meeting-audio/link.m4a"))).isSymLink());
    // exists() looks through a link to its target, and that target is still there, so a link left
    // behind would show up here too.
    EXPECT_FALSE(QFileInfo(channel(QStringLiteral("meeting-audio/link.m4a"))).exists());
    EXPECT_EQ(QFileInfo(QDir(outside_.path()).filePath(QStringLiteral("elsewhere.bin"))).size(),
              5'000'000);
    // Clearing empties the audio folder but keeps the folder itself, and it must not create the
    // debug folder that was never there.
    EXPECT_TRUE(QFileInfo(channel(QStringLiteral("dictation-audio"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(channel(QStringLiteral("debug-audio"))));
    ASSERT_TRUE(result.summary);
    // The result carries a fresh summary taken after the deletion, and with nothing left to remove
    // the category can no longer be cleared.
    EXPECT_EQ(result.summary->category(ID::retainedAudio)->byteCount, 0);
    EXPECT_FALSE(result.summary->category(ID::retainedAudio)->canClear);
}

TEST_F(FootprintTest, clearingHistoryDeletesTheRowsOrSaysItFailed)
{
    auto result =
        service_.perform(LocalStorageFootprintAction::clearTranscriptionHistory, context());
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(
        result.message,
        QStringLiteral("Transcription history records were cleared. Database file size may not "
                       "shrink until SQLite maintenance runs."));
    // Reads the row count from the database file itself, so the test does not rest on the
    // service's own summary.
    EXPECT_EQ(sqlite3Rows(product(QStringLiteral("local_storage.sqlite3")),
                          QStringLiteral("SELECT count(*) FROM transcription_history;")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(result.summary->category(ID::transcriptionHistory)->count, 0);
    EXPECT_FALSE(result.summary->category(ID::transcriptionHistory)->canClear);

    // A file that is not a database cannot be cleared, and the message says so.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        // All three files go, since a leftover log would belong to the old database and not to the
        // bytes written next.
        QFile::remove(product(QStringLiteral("local_storage.sqlite3")) + suffix);
    }
    QFile file(product(QStringLiteral("local_storage.sqlite3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes lack the header SQLite expects at the start of a database, so it refuses the
    // file.
    file.write(QByteArray(8192, 'x'));
    // Closing flushes QFile's buffer, so the service finds the full content on disk.
    file.close();
    result = service_.perform(LocalStorageFootprintAction::clearTranscriptionHistory, context());
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.message,
              QStringLiteral("Transcription history could not be cleared. Try again."));
}

TEST_F(FootprintTest, clearingClipboardHistoryReportsWhatHappened)
{
    auto result = service_.perform(LocalStorageFootprintAction::clearClipboardHistory, context());
    EXPECT_EQ(clipboardClears_, 1);
    EXPECT_EQ(result.message,
              QStringLiteral("Clipboard history entries were cleared. Clipboard settings and "
                             "sequential paste shortcut were preserved."));
    // context() still says 1 entry, so the 0 shows that the service corrects the figure after a
    // successful clear. After the failed clear below, the 1 stands.
    EXPECT_EQ(result.summary->category(ID::clipboardHistory)->count, 0);

    clipboardClearSucceeds_ = false;
    result = service_.perform(LocalStorageFootprintAction::clearClipboardHistory, context());
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.message, QStringLiteral("Clipboard history could not be cleared. Try again."));
    EXPECT_EQ(result.summary->category(ID::clipboardHistory)->count, 1);

    // Opening the folder is not carried out by perform; it answers with a hint to the controls
    // that do it.
    result = service_.perform(LocalStorageFootprintAction::openAppSupportFolder, context());
    EXPECT_EQ(result.message,
              QStringLiteral("Open Data Folder from the Storage settings controls."));
}

TEST_F(FootprintTest, databaseStatesGiveTheirCounts)
{
    const QString database = product(QStringLiteral("local_storage.sqlite3"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(database + suffix);
    }
    // A valid database without the history table counts as zero rows, not as an error, and leaves
    // nothing to clear.
    rezuror::test::sqlite3Output(database, QStringLiteral("CREATE TABLE sessions (id TEXT);"));
    auto summary = service_.loadSummary(context());
    EXPECT_EQ(summary.category(ID::transcriptionHistory)->count, 0);
    EXPECT_FALSE(summary.category(ID::transcriptionHistory)->canClear);

    QFile::remove(database);
    ASSERT_TRUE(QDir().mkpath(database)); // something that no connection can open
    summary = service_.loadSummary(context());
    // Here the number of rows is unknown, which is kept apart from 0: both the count and its text
    // are absent.
    EXPECT_FALSE(summary.category(ID::transcriptionHistory)->count);
    EXPECT_FALSE(summary.category(ID::transcriptionHistory)->countDescription());
}

// With an empty data root nothing on disk can be measured. The recorded 4242 model bytes are then
// the whole total, file sizes fall to 0, and paths are absent rather than empty.
TEST(FootprintWithoutApplicationSupportTest, onlyTheRecordedModelBytesRemain)
{
    // The braces matter: QString() in their place would make this line declare a function instead
    // of a store.
    SQLiteLocalStorageStore store(QString{});
    RecordingWriter writer(store);
    DefaultLocalStorageFootprintService service(writer, [] { return true; },
                                                {QString{}, QStringLiteral("rezuror"), {}});
    LocalStorageFootprintContext context;
    context.downloadedModelBytes = 4242;
    const auto summary = service.loadSummary(context);
    EXPECT_EQ(summary.totalByteCount, 4242);
    EXPECT_EQ(summary.category(ID::models)->byteCount, 4242);
    EXPECT_EQ(summary.category(ID::sqliteDatabase)->byteCount, 0);
    EXPECT_EQ(summary.category(ID::sqliteDatabase)->detail,
              QStringLiteral("Database artifacts not present"));
    EXPECT_FALSE(summary.category(ID::sqliteDatabase)->displayPath);
    EXPECT_EQ(summary.category(ID::transcriptionHistory)->count, 0);
    EXPECT_FALSE(summary.category(ID::transcriptionHistory)->byteCount);
    EXPECT_EQ(summary.category(ID::retainedAudio)->byteCount, 0);
    EXPECT_FALSE(summary.appSupportURL);
    EXPECT_FALSE(summary.appSupportDisplayPath);
}

// A size in bytes and the exact text a user should see for it.
struct ByteCase {
    qint64 bytes;
    const char* text;
};

// GoogleTest finds this overload through the type's namespace and uses it to describe a failing
// case; without it the report would show the raw bytes of the struct.
void PrintTo(const ByteCase& testCase, std::ostream* out)
{
    *out << testCase.bytes;
}

class ByteCountFormattingTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(ByteCountFormattingTest, formatsAsFileSizes)
{
    EXPECT_EQ(formattedFileByteCount(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

// Units step by 1000, and KB values are rounded to whole numbers, so 1499 gives 1 KB and 1500
// gives 2 KB. Rounding can lift a value into the next unit: 999'999 would be 1000 KB and is shown
// as 1 MB. 2'345'678'901 keeps two decimals as 2.35 GB, while 3'000'000'000 drops its zeros.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ByteCountFormattingTest,
    ::testing::Values(ByteCase{0, "Zero KB"}, ByteCase{1, "1 byte"}, ByteCase{999, "999 bytes"},
                      ByteCase{1000, "1 KB"}, ByteCase{1499, "1 KB"}, ByteCase{1500, "2 KB"},
                      ByteCase{999'499, "999 KB"}, ByteCase{999'999, "1 MB"},
                      ByteCase{1'500'000, "1.5 MB"}, ByteCase{2'000'000, "2 MB"},
                      ByteCase{2'345'678'901, "2.35 GB"}, ByteCase{3'000'000'000, "3 GB"},
                      ByteCase{1'250'000'000'000, "1.25 TB"}));

struct PathCase {
    // Becomes part of the generated test's name, so it has to be plain letters and digits and
    // unique in the table.
    const char* name;
    QString path;
    std::optional<QString> shown;
};

void PrintTo(const PathCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class AbbreviatedPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(AbbreviatedPathTest, shortensOnlyTheUsersOwnHome)
{
    EXPECT_EQ(
        StorageFileMeasurements::abbreviatedPath(GetParam().path, QStringLiteral("/home/ana")),
        GetParam().shown);
}

// The otherUser case guards against a bare prefix comparison: /home/anabel/x starts with /home/ana
// but lies in another home, so it must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Paths, AbbreviatedPathTest,
    ::testing::Values(
        PathCase{"home", QStringLiteral("/home/ana"), QStringLiteral("~")},
        PathCase{"inside", QStringLiteral("/home/ana/.local/share/rezuror"),
                 QStringLiteral("~/.local/share/rezuror")},
        PathCase{"otherUser", QStringLiteral("/home/anabel/x"), QStringLiteral("/home/anabel/x")},
        PathCase{"elsewhere", QStringLiteral("/srv/data"), QStringLiteral("/srv/data")}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

} // namespace
