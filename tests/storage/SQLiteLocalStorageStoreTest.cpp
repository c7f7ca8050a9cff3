/*
 * Exercises the SQLite store for transcription history and the model registry against real files
 * in a temporary folder. Tests either let the store create its database or build one by hand with
 * SQL, then call the store, which opens the file on demand and brings older schemas up to version
 * 3. Results are mostly checked from outside the store, by separate queries on the same file whose
 * rows come back as text with columns joined by "|". A database made by hand must be in place
 * before the first store call of the test. Closing the connection is not final, since a later call
 * opens it again.
 */
#include "StorageTestTools.h"

#include "platform/foundation/Uuid.h"
#include "storage/SQLiteLocalStorageStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rezuror;
using rezuror::test::sqlite3Output;
using rezuror::test::sqlite3Rows;

namespace {

class SQLiteLocalStorageStoreTest : public ::testing::Test {
protected:
    // This and databasePath() repeat the layout the store uses below the base folder it is given.
    // If the store's folder or file name changes, hand-made databases would end up where it does
    // not look.
    QString rootPath() const { return QDir(base_.path()).filePath(QStringLiteral("rezuror")); }
    QString databasePath() const
    {
        return QDir(rootPath()).filePath(QStringLiteral("local_storage.sqlite3"));
    }

    // Builds a database by hand, as an older build of the program left it.
    void makeDatabase(const QString& sql)
    {
        // A fatal assertion in a helper only returns from the helper, so the calling test goes on
        // even if the folder could not be made.
        ASSERT_TRUE(QDir().mkpath(rootPath()));
        sqlite3Output(databasePath(), sql);
    }

    // Reads the file independently of the store, so a fault in the store's own reading code cannot
    // hide one in its writing. NULL needs quote() in the SQL to be told apart from an empty
    // string.
    QStringList query(const QString& sql) const { return sqlite3Rows(databasePath(), sql); }
    QStringList historyColumns() const
    {
        return query(
            QStringLiteral("SELECT name FROM pragma_table_info('transcription_history');"));
    }

    // Each call makes a new identifier but the same timestamp, 1700000000.25, so records can be
    // appended side by side while time alone cannot order them. The quarter second is exact in a
    // double, which lets a record compare equal after a round trip through a REAL column. No
    // delivery way is set.
    static LocalTranscriptionHistoryRecord record(const QString& text)
    {
        LocalTranscriptionHistoryRecord record;
        record.id = QUuid::createUuid();
        record.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC).addMSecs(250);
        record.inputDuration = 2.5;
        record.rawTranscript = text + QStringLiteral(" raw");
        record.cleanedTranscript = text;
        record.mode = DictationProcessingMode::cloud;
        record.latencyMilliseconds = 812;
        record.appContext = QStringLiteral("{\"version\":1}");
        return record;
    }

    // Declared before the store so that it is destroyed after it: the store is gone by the time
    // the folder is deleted.
    QTemporaryDir base_;
    SQLiteLocalStorageStore store_{base_.path()};
};

const QString version1Schema = QStringLiteral(
    "CREATE TABLE transcription_history (id TEXT PRIMARY KEY NOT NULL, timestamp REAL NOT NULL,"
    " input_duration REAL NOT NULL, raw_transcript TEXT NOT NULL, cleaned_transcript TEXT NOT NULL,"
    " mode TEXT NOT NULL, latency_ms INTEGER NOT NULL, app_context TEXT);"
    "CREATE TABLE model_registry (model_id TEXT PRIMARY KEY NOT NULL, display_name TEXT NOT NULL,"
    " file_path TEXT NOT NULL, size_bytes INTEGER NOT NULL, downloaded_at REAL NOT NULL, "
    "last_used_at REAL);"
    "INSERT INTO transcription_history VALUES ('0F3A43C4-2B1E-4A55-9A2B-7B4C1D2E3F40', "
    "1600000000.5, 1.25,"
    " 'old raw', 'old text', 'offline', 300, NULL);"
    "INSERT INTO model_registry VALUES ('whisper-tiny', 'Tiny', '/m/tiny.bin', 77, 1600000000, "
    "1600000100);");

// The history as the second version of the schema left it, made by that version's own
// statements: two rows, one of them cleaned up.
const QString version2Schema =
    version1Schema +
    QStringLiteral("ALTER TABLE transcription_history ADD COLUMN cleanup_applied INTEGER NOT NULL"
                   " DEFAULT 0;"
                   "INSERT INTO transcription_history VALUES ("
                   "'5B1C0D7E-3A2F-4C6B-8D9E-0A1B2C3D4E5F', 1600000100.25, 3.5, 'second raw',"
                   " 'second text', 'cloud', 410, '{\"version\":1}', 1);"
                   "PRAGMA user_version = 2;");

// Listed in table order, and also the expected result for a newer file whose history table must
// not be altered.
const QStringList version1HistoryColumns = {QStringLiteral("id"),
                                            QStringLiteral("timestamp"),
                                            QStringLiteral("input_duration"),
                                            QStringLiteral("raw_transcript"),
                                            QStringLiteral("cleaned_transcript"),
                                            QStringLiteral("mode"),
                                            QStringLiteral("latency_ms"),
                                            QStringLiteral("app_context")};

// Added columns come last, as ALTER TABLE ADD COLUMN places them. A newly created database has to
// show the same order as a migrated one, since both are compared with this list.
const QStringList currentHistoryColumns =
    version1HistoryColumns + QStringList{QStringLiteral("cleanup_applied"),
                                         QStringLiteral("delivery_way"),
                                         QStringLiteral("delivery_way_description")};

TEST_F(SQLiteLocalStorageStoreTest, firstAppendCreatesPrivateFolderAndCurrentSchema)
{
    const LocalTranscriptionHistoryRecord row = record(QStringLiteral("hello"));
    // Nothing exists on disk under rootPath() yet, so this single append has to create the folder,
    // the file and both tables.
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(row));
    store_.closeConnection();

    // The mask covers read, write and execute for owner, current user, group and others, so
    // equality also proves that group and others have no access. Qt reports the owner and user
    // bits separately, and both are set because the test runs as the owner. The folder amounts to
    // mode 0700 and the file to 0600.
    EXPECT_EQ(QFileInfo(rootPath()).permissions() & QFileDevice::Permissions(0x7777),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_EQ(QFileInfo(databasePath()).permissions() & QFileDevice::Permissions(0x7777),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
    EXPECT_EQ(query(QStringLiteral("PRAGMA user_version;")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(historyColumns(), currentHistoryColumns);
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM pragma_table_info('model_registry');")),
              (QStringList{QStringLiteral("model_id"), QStringLiteral("display_name"),
                           QStringLiteral("file_path"), QStringLiteral("size_bytes"),
                           QStringLiteral("downloaded_at"), QStringLiteral("last_used_at")}));
    // printf fixes the timestamp at three decimals, so the 250 milliseconds appear as .250. The
    // identifier is stored in upper case, and the cleanup flag, which the record does not set, is
    // stored as 0.
    EXPECT_EQ(
        query(QStringLiteral("SELECT id, printf('%.3f', timestamp), input_duration, raw_transcript,"
                             " cleaned_transcript, mode, latency_ms, app_context, cleanup_applied"
                             " FROM transcription_history;")),
        QStringList{
            platform::upperUuidString(row.id) +
            QStringLiteral("|1700000000.250|2.5|hello raw|hello|cloud|812|{\"version\":1}|0")});
}

// One starting database and the state expected after a single append. The version is kept as text
// because query() returns text.
struct MigrationCase {
    const char* name;
    // Has to set user_version itself where the case needs one other than 0.
    QString setupSql;
    QStringList expectedHistoryColumns;
    QString expectedVersion;
    QStringList expectedOldRows; // cleaned_transcript of the rows made by hand
};

void PrintTo(const MigrationCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class SQLiteMigrationTest : public SQLiteLocalStorageStoreTest,
                            public ::testing::WithParamInterface<MigrationCase> {};

TEST_P(SQLiteMigrationTest, reachesTheExpectedSchemaKeepingOldRows)
{
    const MigrationCase& testCase = GetParam();
    makeDatabase(testCase.setupSql);

    // The append is the only store call, so it both triggers the migration and proves that the
    // resulting table takes rows.
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(record(QStringLiteral("new"))));
    store_.closeConnection();

    EXPECT_EQ(query(QStringLiteral("PRAGMA user_version;")), QStringList{testCase.expectedVersion});
    EXPECT_EQ(historyColumns(), testCase.expectedHistoryColumns);
    // rowid follows the order of insertion here, so the hand-made rows must come first and the new
    // one last.
    QStringList rows = query(
        QStringLiteral("SELECT cleaned_transcript FROM transcription_history ORDER BY rowid;"));
    EXPECT_EQ(rows, testCase.expectedOldRows + QStringList{QStringLiteral("new")});
    // The registry row must come through unchanged even though only the history table gains
    // columns.
    EXPECT_EQ(query(QStringLiteral("SELECT model_id, last_used_at FROM model_registry;")),
              QStringList{QStringLiteral("whisper-tiny|1600000100.0")});
}

// The cases cover different starting points. A version 1 file may already have cleanup_applied,
// and adding it again would fail as a duplicate column, so the migration has to look at the table
// and not just at the number. Version 0 with both tables present must be upgraded, not treated as
// empty. Version 3 already has its columns. Version 7 is newer than the store's own: its number
// and columns stay as found, yet the append still succeeds.
INSTANTIATE_TEST_SUITE_P(
    OlderFiles, SQLiteMigrationTest,
    ::testing::Values(
        MigrationCase{"version1WithoutCleanupColumn",
                      version1Schema + QStringLiteral("PRAGMA user_version = 1;"),
                      currentHistoryColumns,
                      QStringLiteral("3"),
                      {QStringLiteral("old text")}},
        MigrationCase{"version1WithCleanupColumn",
                      version1Schema +
                          QStringLiteral(
                              "ALTER TABLE transcription_history ADD COLUMN cleanup_applied INTEGER"
                              " NOT NULL DEFAULT 0; PRAGMA user_version = 1;"),
                      currentHistoryColumns,
                      QStringLiteral("3"),
                      {QStringLiteral("old text")}},
        MigrationCase{"version0WithBothTables",
                      version1Schema,
                      currentHistoryColumns,
                      QStringLiteral("3"),
                      {QStringLiteral("old text")}},
        MigrationCase{"version2WithTwoRows",
                      version2Schema,
                      currentHistoryColumns,
                      QStringLiteral("3"),
                      {QStringLiteral("old text"), QStringLiteral("second text")}},
        MigrationCase{"version3WithTheWayColumnsUsedAsFound",
                      version2Schema +
                          QStringLiteral("ALTER TABLE transcription_history ADD COLUMN delivery_way"
                                         " TEXT; ALTER TABLE transcription_history ADD COLUMN"
                                         " delivery_way_description TEXT;"
                                         " PRAGMA user_version = 3;"),
                      currentHistoryColumns,
                      QStringLiteral("3"),
                      {QStringLiteral("old text"), QStringLiteral("second text")}},
        MigrationCase{"version7UsedAsFound",
                      version1Schema + QStringLiteral("PRAGMA user_version = 7;"),
                      version1HistoryColumns,
                      QStringLiteral("7"),
                      {QStringLiteral("old text")}}),
    [](const ::testing::TestParamInfo<MigrationCase>& info) {
        // Used as part of the test name, so case names are limited to letters, digits and
        // underscores.
        return std::string(info.param.name);
    });

TEST_F(SQLiteLocalStorageStoreTest, oldRowsGetTheCleanupDefault)
{
    makeDatabase(version1Schema + QStringLiteral("PRAGMA user_version = 1;"));
    // A write to the other table starts the migration here, which shows that the history is
    // upgraded whichever table is touched first.
    store_.upsertModelRegistryRecord(
        {QStringLiteral("whisper-base"), QStringLiteral("Base"), QStringLiteral("/m/base.bin"), 12,
         QDateTime::fromSecsSinceEpoch(1'600'000'500, Qt::UTC), std::nullopt});
    store_.closeConnection();
    // Apart from the added flag, which takes its default of 0, the values must equal those
    // inserted by version1Schema. quote() shows the missing context as NULL.
    EXPECT_EQ(
        query(QStringLiteral("SELECT id, timestamp, input_duration, raw_transcript, latency_ms,"
                             " quote(app_context), cleanup_applied FROM transcription_history;")),
        QStringList{QStringLiteral(
            "0F3A43C4-2B1E-4A55-9A2B-7B4C1D2E3F40|1600000000.5|1.25|old raw|300|NULL|0")});
}

// A history of the second version keeps every row as it was, each read back with no way;
// a row appended after the migration reads back whole, its way with it.
TEST_F(SQLiteLocalStorageStoreTest, olderRowsKeepTheirValuesAndNewRowsKeepTheWay)
{
    makeDatabase(version2Schema);
    // Must run before the first store call, because that call migrates the file. It names the
    // version 2 columns one by one, so the same query gives comparable text once the table has
    // grown.
    const QString before = query(QStringLiteral("SELECT id, timestamp, input_duration,"
                                                " raw_transcript, cleaned_transcript, mode,"
                                                " latency_ms, quote(app_context), cleanup_applied"
                                                " FROM transcription_history ORDER BY rowid;"))
                               .join(QLatin1Char('\n'));
    // Without this, two failed queries would both give empty text and the later comparison would
    // pass.
    ASSERT_FALSE(before.isEmpty());

    LocalTranscriptionHistoryRecord row = record(QStringLiteral("new"));
    row.deliveryWay = QStringLiteral("leftOnClipboard");
    row.deliveryWayDescription =
        QStringLiteral("Left on the clipboard: you went to another window before the text was ready.");
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(row));
    const auto read = store_.recentTranscriptionHistoryRecords(10);
    store_.closeConnection();

    // The two hand-made rows have rowid 1 and 2, so the condition leaves out the row appended
    // above.
    EXPECT_EQ(query(QStringLiteral("SELECT id, timestamp, input_duration, raw_transcript,"
                                   " cleaned_transcript, mode, latency_ms, quote(app_context),"
                                   " cleanup_applied FROM transcription_history WHERE rowid <= 2"
                                   " ORDER BY rowid;"))
                  .join(QLatin1Char('\n')),
              before);
    // quote() separates a real NULL from an empty string: older rows must hold no way at all, not
    // a blank one.
    EXPECT_EQ(query(QStringLiteral("SELECT quote(delivery_way), quote(delivery_way_description)"
                                   " FROM transcription_history ORDER BY rowid;")),
              (QStringList{QStringLiteral("NULL|NULL"), QStringLiteral("NULL|NULL"),
                           QStringLiteral("'leftOnClipboard'|'Left on the clipboard: you went to"
                                          " another window before the text was ready.'")}));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 3u);
    // Compares the whole record, so the timestamp, the context and both way fields have to survive
    // the round trip.
    EXPECT_EQ(read->at(0), row);
    // Starts at 1 because the newest record, the only one with a way, comes first.
    for (std::size_t index = 1; index < read->size(); ++index) {
        SCOPED_TRACE(read->at(index).cleanedTranscript.toStdString());
        EXPECT_FALSE(read->at(index).deliveryWay.has_value());
        EXPECT_FALSE(read->at(index).deliveryWayDescription.has_value());
    }
    EXPECT_EQ(read->at(1).cleanedTranscript, QStringLiteral("second text"));
    EXPECT_EQ(read->at(2).cleanedTranscript, QStringLiteral("old text"));
}

// A file of a newer version without the way's columns still takes and gives rows, without a
// way, rather than refusing every dictation.
TEST_F(SQLiteLocalStorageStoreTest, newerFileWithoutTheWayColumnsKeepsTakingRows)
{
    makeDatabase(version1Schema + QStringLiteral("PRAGMA user_version = 7;"));
    LocalTranscriptionHistoryRecord row = record(QStringLiteral("new"));
    row.deliveryWay = QStringLiteral("pasted");
    row.deliveryWayDescription = QStringLiteral("Pasted into the field that had the focus with the paste keys.");
    // The table has neither cleanup_applied nor the way columns, so the statement must be limited
    // to the columns present. The way is dropped without an error.
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(row));
    const auto read = store_.recentTranscriptionHistoryRecords(10);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ(read->front().cleanedTranscript, QStringLiteral("new"));
    // The way set on the row is lost by design of the file's layout, and reading reports it as
    // absent instead of failing.
    EXPECT_FALSE(read->front().deliveryWay.has_value());
}

// A negative version is refused outright, unlike a higher one such as 7, which is used as found.
// The error carries the number that was read, and the file must stay as it was.
TEST_F(SQLiteLocalStorageStoreTest, negativeSchemaVersionNeverAcceptsWrites)
{
    makeDatabase(version1Schema + QStringLiteral("PRAGMA user_version = -1;"));
    const auto inserted = store_.insertTranscriptionHistoryRecord(record(QStringLiteral("new")));
    ASSERT_FALSE(inserted);
    EXPECT_EQ(inserted.error().kind, SQLiteStoreError::Case::unsupportedSchemaVersion);
    EXPECT_EQ(inserted.error().version, -1);
    // No result is looked at here; the unchanged last_used_at below shows that the call wrote
    // nothing.
    store_.markModelRegistryRecordUsed(QStringLiteral("whisper-tiny"),
                                       QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(store_.clearTranscriptionHistoryRecords());

    EXPECT_EQ(query(QStringLiteral("PRAGMA user_version;")), QStringList{QStringLiteral("-1")});
    EXPECT_EQ(query(QStringLiteral("SELECT cleaned_transcript FROM transcription_history;")),
              QStringList{QStringLiteral("old text")});
    EXPECT_EQ(query(QStringLiteral("SELECT last_used_at FROM model_registry;")),
              QStringList{QStringLiteral("1600000100.0")});
}

TEST_F(SQLiteLocalStorageStoreTest, negativeValuesAreStoredAsZeroAndAbsentContextAsNull)
{
    LocalTranscriptionHistoryRecord row = record(QStringLiteral("x"));
    // Negative amounts are raised to zero when stored and do not cause a refusal: -3 seconds reads
    // 0.0 from the REAL column and -40 milliseconds reads 0 from the INTEGER one.
    row.inputDuration = -3;
    row.latencyMilliseconds = -40;
    row.appContext.reset();
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(row));
    store_.closeConnection();
    EXPECT_EQ(
        query(QStringLiteral(
            "SELECT input_duration, latency_ms, quote(app_context) FROM transcription_history;")),
        QStringList{QStringLiteral("0.0|0|NULL")});
}

TEST_F(SQLiteLocalStorageStoreTest, duplicateIdentifierKeepsOneRow)
{
    const LocalTranscriptionHistoryRecord row = record(QStringLiteral("first"));
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(row));
    LocalTranscriptionHistoryRecord again = row;
    again.cleanedTranscript = QStringLiteral("second");
    // The same identifier with different text is reported as a failure. It neither replaces the
    // first row nor adds another, so a caller has to check the result.
    const auto second = store_.insertTranscriptionHistoryRecord(again);
    EXPECT_FALSE(second);
    store_.closeConnection();
    EXPECT_EQ(query(QStringLiteral("SELECT cleaned_transcript FROM transcription_history;")),
              QStringList{QStringLiteral("first")});
}

TEST_F(SQLiteLocalStorageStoreTest, upsertKeepsStoredUseTimeUnlessGivenOne)
{
    const QDateTime downloaded = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    LocalModelRegistryRecord model{QStringLiteral("whisper-small"),
                                   QStringLiteral("Small"),
                                   QStringLiteral("/models/small.bin"),
                                   488'000'000,
                                   downloaded,
                                   std::nullopt};
    // Stored without a use time; the next call then sets it to 60 seconds after the download,
    // 1700000060.
    store_.upsertModelRegistryRecord(model);
    store_.markModelRegistryRecordUsed(QStringLiteral("whisper-small"), downloaded.addSecs(60));
    model.displayName = QStringLiteral("Small (English)");
    // The model still carries no use time, so this upsert must replace the name yet keep the
    // stored 1700000060. Writing NULL over it would lose the last use each time a model is
    // registered again.
    store_.upsertModelRegistryRecord(model);
    store_.closeConnection();
    EXPECT_EQ(
        query(QStringLiteral(
            "SELECT display_name, size_bytes, downloaded_at, last_used_at FROM model_registry;")),
        QStringList{QStringLiteral("Small (English)|488000000|1700000000.0|1700000060.0")});

    // A use time that is given does win over the stored one: 1700000000 + 120 is 1700000120.
    model.lastUsedAt = downloaded.addSecs(120);
    store_.upsertModelRegistryRecord(model);
    // Marking an unknown model must not create a row, and the single row returned below confirms
    // it.
    store_.markModelRegistryRecordUsed(QStringLiteral("absent-model"), downloaded);
    store_.closeConnection();
    EXPECT_EQ(query(QStringLiteral("SELECT last_used_at FROM model_registry;")),
              QStringList{QStringLiteral("1700000120.0")});

    store_.removeModelRegistryRecord(QStringLiteral("whisper-small"));
    store_.closeConnection();
    EXPECT_TRUE(query(QStringLiteral("SELECT model_id FROM model_registry;")).isEmpty());
}

TEST_F(SQLiteLocalStorageStoreTest, clearingHistoryLeavesTheRegistry)
{
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(record(QStringLiteral("a"))));
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(record(QStringLiteral("b"))));
    // Gives the registry a row, so that clearing too much would be noticed.
    store_.upsertModelRegistryRecord({QStringLiteral("m"), QStringLiteral("M"),
                                      QStringLiteral("/m"), 1, QDateTime::currentDateTimeUtc(),
                                      std::nullopt});
    EXPECT_TRUE(store_.clearTranscriptionHistoryRecords());
    store_.closeConnection();
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM transcription_history;")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(query(QStringLiteral("SELECT model_id FROM model_registry;")),
              QStringList{QStringLiteral("m")});
}

TEST_F(SQLiteLocalStorageStoreTest, fileThatIsNotADatabaseIsLeftAsItIs)
{
    ASSERT_TRUE(QDir().mkpath(rootPath()));
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 200 copies of a 32-byte line make 6400 bytes, well beyond the 100-byte SQLite header. The
    // length matters because SQLite takes an empty file for a new database and would fill it.
    const QByteArray text = QByteArray("these are notes, not a database\n").repeated(200);
    file.write(text);
    file.close();

    // Both calls have to report failure, and neither may replace or recreate the file, since its
    // content could be something the user wants to keep.
    EXPECT_FALSE(store_.insertTranscriptionHistoryRecord(record(QStringLiteral("x"))));
    EXPECT_FALSE(store_.clearTranscriptionHistoryRecords());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
}

TEST_F(SQLiteLocalStorageStoreTest, recentHistoryReadsBackNewestFirst)
{
    std::vector<LocalTranscriptionHistoryRecord> written;
    // All five records share one timestamp, so the order read back has to follow insertion when
    // times are equal.
    for (int i = 0; i < 5; ++i) {
        written.push_back(record(QStringLiteral("row %1").arg(i)));
        ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(written.back()));
    }
    const auto recent = store_.recentTranscriptionHistoryRecords(3);
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->size(), 3u);
    // With a limit of 3 out of 5, the result holds rows 4, 3 and 2: the newest are kept and the
    // oldest are cut off.
    EXPECT_EQ((*recent)[0], written[4]);
    EXPECT_EQ((*recent)[2], written[2]);
}

// The connection is deliberately left open across the rename. On Unix an open handle follows the
// renamed file, so a store that did not notice the change would go on writing to the ".old" file
// and the new row would be missing at the expected path.
TEST_F(SQLiteLocalStorageStoreTest, reopensWhenTheFileIsReplaced)
{
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(record(QStringLiteral("before"))));
    // Moves the files SQLite may keep beside the database along with it, so no leftover is paired
    // with the new file. Renaming a path that does not exist just returns false, which is ignored.
    for (const QString& path : LocalStorageLocations::sqliteArtifactPaths(databasePath())) {
        QFile::rename(path, path + QStringLiteral(".old"));
    }
    ASSERT_TRUE(store_.insertTranscriptionHistoryRecord(record(QStringLiteral("after"))));
    store_.closeConnection();
    // Only the second row may appear, which shows that a new database was created at the original
    // path.
    EXPECT_EQ(query(QStringLiteral("SELECT cleaned_transcript FROM transcription_history;")),
              QStringList{QStringLiteral("after")});
}

} // namespace
