/*
 * Damages each kind of local state in turn, then runs the recovery and checks that the damaged
 * item was moved aside under a .corrupt name, byte for byte, while everything else stayed as it
 * was. The state is spread over JSON documents in the defaults store, the model registry file and
 * the SQLite database with its write-ahead log. Each test puts its state in place first and then
 * calls the recovery, whose result says whether anything was reset. Healthy, absent or merely
 * locked state must give false and stay in place.
 */
#include "StorageTestTools.h"

#include "platform/defaults/InMemoryUserDefaults.h"
#include "storage/DefaultLocalStateRecoveryManager.h"
#include "storage/SQLiteLocalStorageStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rezuror;
using rezuror::test::sqlite3Output;
using rezuror::test::sqlite3Rows;

namespace {

const QString clipboardKey = QStringLiteral("dictation.output.clipboard.history.entries");
const QString recoveryEventsKey = QStringLiteral("dictation.observability.events");
const QString glossaryKey = QStringLiteral("dictation.glossary.terms");

// The bytes differ from run to run, so a test keeps the array it wrote and compares the moved copy
// with that.
QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

// The assertions return from this helper only, not from the calling test, which goes on with the
// file missing. The file is closed, and so flushed, when the function ends.
void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so checks that a file is gone use QFileInfo::exists
// instead.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LocalStateRecoveryTest : public ::testing::Test {
protected:
    // The manager is given the parent directory and looks in this subdirectory of it, so test
    // files have to be written below root().
    QString root() const { return QDir(base_.path()).filePath(QStringLiteral("rezuror")); }
    QString path(const QString& relative) const { return QDir(root()).filePath(relative); }
    QString databasePath() const { return path(QStringLiteral("local_storage.sqlite3")); }
    QString registryPath() const { return path(QStringLiteral("models/registry.json")); }

    void makeHealthyDatabase()
    {
        // SQLite creates a missing database file but not the directory that should hold it.
        ASSERT_TRUE(QDir().mkpath(root()));
        sqlite3Output(databasePath(),
                      QStringLiteral("CREATE TABLE sessions (id TEXT, title TEXT);"
                                     "INSERT INTO sessions VALUES ('s1', 'Weekly sync');"));
    }

    QTemporaryDir base_;
    platform::InMemoryUserDefaults defaults_;
    // A short lock wait keeps the locked-database test quick; the product waits a second.
    DefaultLocalStateRecoveryManager recovery_{defaults_, base_.path(), 200};
};

TEST_F(LocalStateRecoveryTest, nothingStoredResetsNothing)
{
    EXPECT_FALSE(recovery_.recoverCorruptedLocalStateIfNeeded());
    EXPECT_TRUE(defaults_.keys().isEmpty());
    // Looking for damage must not create the directory either.
    EXPECT_FALSE(QFileInfo::exists(root()));
}

// Two launches, each finding the clipboard history damaged in another way: the second copy
// does not replace the first one, and finding the same damage twice keeps it once.
TEST_F(LocalStateRecoveryTest, aSecondDamagedDocumentKeepsTheFirstCopy)
{
    // Valid JSON and an array, but its entry is not a usable one. The second sample is cut off
    // inside a string and does not parse at all.
    const QByteArray firstDamage = R"([{"id":"not a uuid"}])";
    const QByteArray secondDamage = R"({"entries":"truncated)";
    const QString kept = clipboardKey + QStringLiteral(".corrupt");

    defaults_.setData(clipboardKey, firstDamage);
    EXPECT_TRUE(recovery_.recoverCorruptedLocalStateIfNeeded());
    defaults_.setData(clipboardKey, secondDamage);
    EXPECT_TRUE(recovery_.recoverCorruptedLocalStateIfNeeded());
    // The same bytes as the launch before, so the copy under "-2" already covers them and no "-3"
    // may appear.
    defaults_.setData(clipboardKey, secondDamage);
    EXPECT_TRUE(recovery_.recoverCorruptedLocalStateIfNeeded());

    EXPECT_EQ(defaults_.dataValue(kept), firstDamage);
    EXPECT_EQ(defaults_.dataValue(kept + QStringLiteral("-2")), secondDamage);
    EXPECT_FALSE(defaults_.contains(kept + QStringLiteral("-3")));
    EXPECT_FALSE(defaults_.contains(clipboardKey));
}

// One stored value and whether the recovery must remove it. The value is a QVariant because one
// case stores a string where the others store bytes.
struct DocumentCase {
    const char* name;
    QString key;
    QVariant stored;
    bool reset;
};

// GoogleTest picks this up by its name and prints the case name in failure messages instead of the
// raw members.
void PrintTo(const DocumentCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RecoveryDocumentTest : public LocalStateRecoveryTest,
                             public ::testing::WithParamInterface<DocumentCase> {};

// Puts good documents under all three keys, then overwrites one with the case's value. The other
// two must come through unchanged, whatever happens to the damaged one.
TEST_P(RecoveryDocumentTest, removesOnlyDocumentsOfTheWrongShapeKeepingACopy)
{
    const DocumentCase& testCase = GetParam();
    // A readable value under each of the other keys, which must survive.
    const QByteArray goodClipboard =
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"hi","mode":"notes","timestamp":"2026-01-02T03:04:05Z"}])";
    const QByteArray goodEvents =
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","status":"success","mode":"offline","latencyMilliseconds":3}])";
    const QByteArray goodGlossary = R"(["Rezuror","Kubernetes"])";
    defaults_.setData(clipboardKey, goodClipboard);
    defaults_.setData(recoveryEventsKey, goodEvents);
    defaults_.setData(glossaryKey, goodGlossary);
    // Has to come after the three good values, or the good one would replace the case under test.
    defaults_.set(testCase.key, testCase.stored);

    EXPECT_EQ(recovery_.recoverCorruptedLocalStateIfNeeded(), testCase.reset);
    if (testCase.reset) {
        EXPECT_FALSE(defaults_.contains(testCase.key));
        // Compares whole variants, so the copy must keep the type as well as the content.
        EXPECT_EQ(defaults_.object(testCase.key + QStringLiteral(".corrupt")), testCase.stored);
    } else {
        EXPECT_EQ(defaults_.object(testCase.key), testCase.stored);
        EXPECT_FALSE(defaults_.contains(testCase.key + QStringLiteral(".corrupt")));
    }
    for (const auto& [key, good] :
         {std::pair{clipboardKey, goodClipboard}, std::pair{recoveryEventsKey, goodEvents},
          std::pair{glossaryKey, goodGlossary}}) {
        // The case's own key no longer holds its good value and was checked above.
        if (key != testCase.key) {
            EXPECT_EQ(defaults_.dataValue(key), good) << key.toStdString();
        }
    }
}

// Most cases break just one thing. "clipboardPinnedAsText", for instance, has a valid id, mode and
// date, and only isPinned has the wrong type. A single bad entry condemns the whole document. The
// last two must be left alone: a string under the glossary key is not a stored document to judge,
// and an empty array is a valid history.
INSTANTIATE_TEST_SUITE_P(
    Documents, RecoveryDocumentTest,
    ::testing::Values(
        DocumentCase{"clipboardObjectInsteadOfArray", clipboardKey,
                     QVariant(QByteArray(R"({"entries":[]})")), true},
        DocumentCase{
            "clipboardEntryWithUnknownMode", clipboardKey,
            QVariant(QByteArray(
                R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"hi","mode":"fast","timestamp":"2026-01-02T03:04:05Z"}])")),
            true},
        DocumentCase{
            "clipboardPinnedAsText", clipboardKey,
            QVariant(QByteArray(
                R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"hi","mode":"cloud","timestamp":"2026-01-02T03:04:05Z","isPinned":"yes"}])")),
            true},
        DocumentCase{
            "eventWithDateNotIso8601", recoveryEventsKey,
            QVariant(QByteArray(
                R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"yesterday","status":"success","mode":"offline","latencyMilliseconds":3}])")),
            true},
        DocumentCase{"glossaryWithNumbers", glossaryKey, QVariant(QByteArray("[1,2]")), true},
        DocumentCase{"glossaryAsPlainString", glossaryKey, QVariant(QStringLiteral("not data")),
                     false},
        DocumentCase{"emptyClipboardArray", clipboardKey, QVariant(QByteArray("[]")), false}),
    [](const ::testing::TestParamInfo<DocumentCase>& info) {
        // Used as part of the test name, where GoogleTest accepts only letters, digits and
        // underscores and wants each name once.
        return std::string(info.param.name);
    });

// Shared by "schemaVersion2" and "valid", which differ only in the version number, so the reset of
// the first can come from nothing else.
const QByteArray validRecord =
    R"({"download_date":"2026-01-02T03:04:05Z","file_path":"/m/whisper-tiny-v1.bin","model_id":"whisper-tiny","model_version":1,"size":4})";

// The registry is kept as raw bytes, so that it can also hold text that is not JSON.
struct RegistryCase {
    const char* name;
    QByteArray registry;
    bool reset;
};

void PrintTo(const RegistryCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class RecoveryRegistryTest : public LocalStateRecoveryTest,
                             public ::testing::WithParamInterface<RegistryCase> {};

// Places a model file beside the registry and checks that it survives both outcomes, since losing
// the list of models must not cost the user the downloads.
TEST_P(RecoveryRegistryTest, resetsOnlyTheRegistryAndKeepsModelFiles)
{
    const QByteArray model = randomBytes(4096);
    writeFile(path(QStringLiteral("models/whisper-tiny-v1.bin")), model);
    writeFile(registryPath(), GetParam().registry);

    EXPECT_EQ(recovery_.recoverCorruptedLocalStateIfNeeded(), GetParam().reset);
    EXPECT_EQ(readFile(path(QStringLiteral("models/whisper-tiny-v1.bin"))), model);
    if (GetParam().reset) {
        EXPECT_FALSE(QFileInfo::exists(registryPath()));
        EXPECT_EQ(readFile(registryPath() + QStringLiteral(".corrupt")), GetParam().registry);
    } else {
        EXPECT_EQ(readFile(registryPath()), GetParam().registry);
    }
}

// Dates with fractions of a second are refused, as are records that lack a field. The valid record
// gives a path the test never creates and a size unlike the 4096 bytes of the model written, so
// neither is held against the registry.
INSTANTIATE_TEST_SUITE_P(
    Registries, RecoveryRegistryTest,
    ::testing::Values(
        RegistryCase{"schemaVersion2", R"({"schema_version":2,"records":[)" + validRecord + "]}",
                     true},
        RegistryCase{"missingRecords", R"({"schema_version":1})", true},
        RegistryCase{
            "recordWithoutSize",
            R"({"schema_version":1,"records":[{"download_date":"2026-01-02T03:04:05Z","file_path":"/m","model_id":"x","model_version":1}]})",
            true},
        RegistryCase{
            "dateWithFraction",
            R"({"schema_version":1,"records":[{"download_date":"2026-01-02T03:04:05.5Z","file_path":"/m","model_id":"x","model_version":1,"size":1}]})",
            true},
        RegistryCase{"notJson", "registry", true},
        RegistryCase{"valid", R"({"schema_version":1,"records":[)" + validRecord + "]}", false}),
    [](const ::testing::TestParamInfo<RegistryCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(LocalStateRecoveryTest, modelFilesWithoutRegistryAreLeftAlone)
{
    // A missing registry is not damage, even with model files present.
    writeFile(path(QStringLiteral("models/whisper-base-v1.bin")), "weights");
    EXPECT_FALSE(recovery_.recoverCorruptedLocalStateIfNeeded());
    EXPECT_EQ(readFile(path(QStringLiteral("models/whisper-base-v1.bin"))), QByteArray("weights"));
}

TEST_F(LocalStateRecoveryTest, randomBytesOverTheDatabaseAreMovedAsideWithTheirLog)
{
    makeHealthyDatabase();
    // Keeps the size of the healthy file, so that only the content gives the damage away.
    const QByteArray garbage = randomBytes(QFileInfo(databasePath()).size());
    const QByteArray log = randomBytes(3000);
    writeFile(databasePath(), garbage);
    writeFile(databasePath() + QStringLiteral("-wal"), log);

    EXPECT_TRUE(recovery_.recoverCorruptedLocalStateIfNeeded());
    EXPECT_FALSE(QFileInfo::exists(databasePath()));
    EXPECT_FALSE(QFileInfo::exists(databasePath() + QStringLiteral("-wal")));
    EXPECT_EQ(readFile(databasePath() + QStringLiteral(".corrupt")), garbage);
    // The suffix goes before "-wal", so the moved log still bears the name SQLite expects beside
    // the moved database. The pair can then be opened together.
    EXPECT_EQ(readFile(databasePath() + QStringLiteral(".corrupt-wal")), log);

    // The store starts a fresh database; a second damaged file does not replace the first copy.
    SQLiteLocalStorageStore store(base_.path());
    // The first operation on the store creates the database again at the old path. The schema
    // version read below shows that it was set up in full.
    ASSERT_TRUE(store.deleteTranscriptionHistoryRecords());
    // The file is overwritten below, so no connection may still have it open.
    store.closeConnection();
    EXPECT_EQ(sqlite3Rows(databasePath(), QStringLiteral("PRAGMA user_version;")),
              QStringList{QStringLiteral("3")});
    writeFile(databasePath(), "plain text, not a database");
    EXPECT_TRUE(recovery_.recoverCorruptedSQLiteStoreIfNeeded());
    // The first copy must still hold the random bytes; the new damage goes to the next free name.
    EXPECT_EQ(readFile(databasePath() + QStringLiteral(".corrupt")), garbage);
    EXPECT_EQ(readFile(databasePath() + QStringLiteral(".corrupt-2")),
              QByteArray("plain text, not a database"));
}

TEST_F(LocalStateRecoveryTest, damagedPagesFoundByTheQuickCheckCountAsCorruption)
{
    ASSERT_TRUE(QDir().mkpath(root()));
    // The 3000 rows make the table span many pages, and the fixed page size makes it possible to
    // aim the damage at one of them.
    sqlite3Output(
        databasePath(),
        QStringLiteral(
            "PRAGMA page_size = 4096; CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
            " INSERT INTO t SELECT i, printf('row %d with some text', i) FROM n;"));
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Pages are 4096 bytes, so this offset is the start of page 2. Page 1 with the file header and
    // the schema stays intact: the file still looks like a database, and only a check that reads
    // the pages finds the damage.
    file.seek(4096); // the table's root page
    file.write(randomBytes(4096));
    file.close();

    EXPECT_EQ(DefaultLocalStateRecoveryManager::sqliteDatabaseHealth(databasePath(), 200),
              DefaultLocalStateRecoveryManager::DatabaseHealth::corrupted);
    EXPECT_TRUE(recovery_.recoverCorruptedSQLiteStoreIfNeeded());
    EXPECT_TRUE(QFileInfo::exists(databasePath() + QStringLiteral(".corrupt")));
}

TEST_F(LocalStateRecoveryTest, healthyDatabasesAreLeftUntouched)
{
    makeHealthyDatabase();
    // Compares the bytes before and after, so a check that writes to the file is noticed even if
    // the data survives.
    const QByteArray before = readFile(databasePath());
    EXPECT_FALSE(recovery_.recoverCorruptedLocalStateIfNeeded());
    EXPECT_EQ(readFile(databasePath()), before);

    // A database in write-ahead-log mode with its log still beside it.
    SQLiteLocalStorageStore store(base_.path());
    LocalTranscriptionHistoryRecord row;
    row.id = QUuid::createUuid();
    row.timestamp = QDateTime::currentDateTimeUtc();
    row.cleanedTranscript = QStringLiteral("kept");
    ASSERT_TRUE(store.insertTranscriptionHistoryRecord(row));
    // The log exists while the store's connection is open; closing the last connection normally
    // folds it into the database and deletes it. The recovery therefore has to run before
    // closeConnection.
    ASSERT_TRUE(QFileInfo::exists(databasePath() + QStringLiteral("-wal")));
    EXPECT_FALSE(recovery_.recoverCorruptedSQLiteStoreIfNeeded());
    store.closeConnection();
    // Reads the row back after the log was merged, which would fail if the recovery had moved the
    // database or its log.
    EXPECT_EQ(sqlite3Rows(databasePath(),
                          QStringLiteral("SELECT cleaned_transcript FROM transcription_history;")),
              QStringList{QStringLiteral("kept")});
}

TEST_F(LocalStateRecoveryTest, databaseLockedByAnotherProcessSurvives)
{
    makeHealthyDatabase();
    QProcess holder;
    // The script holds an exclusive lock with an uncommitted insert. isolation_level=None stops
    // Python from opening transactions by itself, and flush=True is needed because output to a
    // pipe is buffered. It then blocks on stdin, so the test decides when the lock ends.
    holder.start(rezuror::test::python3Program(),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('BEGIN EXCLUSIVE')\n"
                                 "c.execute(\"INSERT INTO sessions VALUES ('s2', 'Planning')\")\n"
                                 "print('held', flush=True)\n"
                                 "sys.stdin.readline()\n"
                                 "c.execute('COMMIT')\n"),
                  databasePath()});
    ASSERT_TRUE(holder.waitForStarted());
    // Loops until a full line is there. The wait returns false on a timeout or when the process
    // ends, so a script that fails leads to the assertion below and not to an endless loop.
    while (!holder.canReadLine() && holder.waitForReadyRead(10000)) {
    }
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));

    // A lock must be told apart from damage: the check gives up after 200 ms and reports busy, and
    // the recovery then leaves the file alone.
    EXPECT_EQ(DefaultLocalStateRecoveryManager::sqliteDatabaseHealth(databasePath(), 200),
              DefaultLocalStateRecoveryManager::DatabaseHealth::busy);
    EXPECT_FALSE(recovery_.recoverCorruptedLocalStateIfNeeded());
    EXPECT_TRUE(QFileInfo::exists(databasePath()));
    EXPECT_FALSE(QFileInfo::exists(databasePath() + QStringLiteral(".corrupt")));

    // The line ends the script's readline, after which it commits and exits.
    holder.write("\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0);
    // Both rows must be there. The second was still uncommitted while the recovery ran, so moving
    // the file then would have lost it.
    EXPECT_EQ(
        sqlite3Rows(databasePath(), QStringLiteral("SELECT id, title FROM sessions ORDER BY id;")),
        (QStringList{QStringLiteral("s1|Weekly sync"), QStringLiteral("s2|Planning")}));
}

} // namespace
