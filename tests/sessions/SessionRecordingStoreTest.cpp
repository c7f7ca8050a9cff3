/*
 * Saves, loads, edits and deletes sessions through the SQLite store, then checks the results
 * mostly against the database file itself. The fixture gives the store a temporary home, and raw
 * rows are read through the sqlite3 helpers, so a mistake the store made both in writing and in
 * reading would still show. Some tests also use those helpers to plant rows or an older table that
 * a save would not produce. Failure is brought about in three ways: a duplicate segment index, a
 * write lock held by a second process, and a folder in place of the database. In those cases the
 * session must end up in a recovery file, and a later successful save takes it in.
 */
#include "SessionTestData.h"
#include "storage/StorageTestTools.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"

#include "platform/foundation/Uuid.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace rezuror {
namespace {

using test::record;
using test::segment;
using test::speaker;
using test::sqlite3Output;
using test::sqlite3Rows;
using test::transcript;

// Ids are stored as text in this form, so expected ids have to pass through here before they are
// compared with raw rows.
QString upper(const QUuid& id)
{
    return platform::upperUuidString(id);
}

// GoogleTest builds a new fixture for each test, so no test sees rows left by another. The home is
// declared before the store because the store's initialiser asks it for the data folder; it is
// also destroyed after the store for the same reason of order.
class SessionRecordingStoreTest : public ::testing::Test {
protected:
    QString base() const { return home.dataHome(); }
    // The store is given just the base folder and picks the rest of the path itself, so this must
    // name the same file. If the two drift apart, the queries look at a different database from
    // the one the store writes.
    QString databasePath() const
    {
        return QDir(base()).filePath(QStringLiteral("rezuror/local_storage.sqlite3"));
    }
    // Goes round the store's own decoding. Columns of one row come back joined by a bar, which is
    // why expected rows look like "4|3".
    QStringList query(const QString& sql) const { return sqlite3Rows(databasePath(), sql); }

    test::TemporaryHome home;
    SQLiteSessionRecordingSummaryStore store{home.dataHome()};
};

TEST_F(SessionRecordingStoreTest, CreatesTheThreeTablesAndIndexesAsSpecifiedInTheSharedFile)
{
    // This load is the one store call made before the schema is read, so a plain read on a fresh
    // home has to be enough to create the file and its tables.
    EXPECT_TRUE(store.loadSessionRecordings().empty());
    // SQLite keeps the text of a CREATE statement as it was given, so this comparison covers
    // spaces and line breaks too. Reformatting the SQL in the store makes it fail even when the
    // columns stay the same.
    EXPECT_EQ(sqlite3Output(databasePath(), QStringLiteral(".schema session_recordings\n")),
              QStringLiteral(
                  "CREATE TABLE session_recordings (\n    id TEXT PRIMARY KEY NOT NULL,\n"
                  "    started_at REAL NOT NULL,\n    ended_at REAL NOT NULL,\n"
                  "    duration_seconds REAL NOT NULL,\n"
                  "    segment_count INTEGER NOT NULL DEFAULT 0,\n"
                  "    speaker_count INTEGER NOT NULL DEFAULT 0,\n    title TEXT,\n"
                  "    full_transcript TEXT NOT NULL,\n    summary TEXT,\n"
                  "    translated_transcript TEXT,\n    translation_source_language_code TEXT,\n"
                  "    translation_target_language_code TEXT,\n"
                  "    source TEXT NOT NULL DEFAULT 'manual',\n    created_at REAL NOT NULL\n);\n"
                  "CREATE INDEX idx_session_recordings_started_at\n"
                  "ON session_recordings(started_at DESC);\n"));
    // A row reads name, type, not-null flag, primary-key position: "id:TEXT:1:1" is a required key
    // column. The word notnull is quoted because it is also an SQL operator. Here display_name is
    // the one column that may be null.
    EXPECT_EQ(
        query(QStringLiteral("SELECT name || ':' || type || ':' || \"notnull\" || ':' || "
                             "pk FROM pragma_table_info('session_speakers');")),
        (QStringList{"id:TEXT:1:1", "session_id:TEXT:1:0", "speaker_id:TEXT:1:0",
                     "display_name:TEXT:0:0", "is_current_user:INTEGER:1:0",
                     "first_seen_offset_seconds:REAL:1:0", "last_seen_offset_seconds:REAL:1:0",
                     "segment_count:INTEGER:1:0", "created_at:REAL:1:0"}));
    // speaker_id and speaker_confidence may be null, since a segment can be stored without a known
    // speaker.
    EXPECT_EQ(query(QStringLiteral("SELECT name || ':' || type || ':' || \"notnull\" FROM "
                                   "pragma_table_info('session_segments');")),
              (QStringList{"id:TEXT:1", "session_id:TEXT:1", "segment_index:INTEGER:1",
                           "offset_seconds:REAL:1", "source:TEXT:1", "speaker_id:TEXT:0",
                           "speaker_confidence:REAL:0", "text:TEXT:1", "created_at:REAL:1"}));
    // Origin 'c' keeps the indexes made by CREATE INDEX and leaves out the automatic one behind
    // the primary key. The trailing 1 means unique; the tests that need a failing save depend on
    // that uniqueness.
    EXPECT_EQ(query(QStringLiteral("SELECT name || ':' || \"unique\" FROM "
                                   "pragma_index_list('session_segments') WHERE origin = 'c';")),
              QStringList{"idx_session_segments_session_id_segment_index:1"});
    // Qt's permission flags use one hex digit per class of user, so 0x0077 covers group and
    // others. The owner's own bits are masked out and not checked here.
    EXPECT_EQ(QFileInfo(databasePath()).permissions() & 0x0077, 0) << "database must be 0600";
}

TEST_F(SessionRecordingStoreTest, NormalisesSpeakersAndMergesEntriesOfOneKey)
{
    const QUuid id = QUuid::createUuid();
    // The two spellings of one key carry the spans 5 to 6 and 1 to 2, which must join to 1 to 6.
    // Their own segment counts, 2 and 7, are neither added nor kept: the transcript has one
    // segment for this key, so 1 is stored.
    auto you = speaker(QStringLiteral("you"), QStringLiteral("  "), 5, 6, 2);
    auto spacedYou = speaker(QStringLiteral(" you"), QStringLiteral(" Me "), 1, 2, 7);
    auto capitalYou = speaker(QStringLiteral("You"));
    // The segment keys are untidy as well: "you " has to be trimmed to find its speaker, and a key
    // of spaces has to become no speaker at all.
    const auto saved = store.saveSessionRecording(
        record(id), transcript(id,
                               {segment(0, 3, QStringLiteral("you "), QStringLiteral("hi"),
                                        TranscriptAudioSource::microphone),
                                segment(1, 4, QStringLiteral("speaker_3"), QStringLiteral("a")),
                                segment(2, 9, QStringLiteral("speaker_3"), QStringLiteral("b")),
                                segment(3, 10, QStringLiteral("   "), QStringLiteral("c"))},
                               {you, spacedYou, capitalYou}));
    ASSERT_TRUE(saved.saved) << saved.failureMessage.toStdString();

    // "you" and " you" are one speaker (the smaller id, the first non-blank name, the widest
    // span, the statistics' count); "You" stays its own speaker; speaker_3 comes from its
    // segments alone.
    const QString smallerID = std::min(upper(you.id), upper(spacedYou.id));
    // Rows are ordered by first offset: 0.0, 1.0, 4.0. "You" has no segments, so it keeps a count
    // of 0, while speaker_3 was not in the speaker list and gets its span 4.0 to 9.0 and count 2
    // from the segments at 4 and 9.
    EXPECT_EQ(
        query(QStringLiteral("SELECT speaker_id, ifnull(display_name, 'NULL'), "
                             "is_current_user, first_seen_offset_seconds, "
                             "last_seen_offset_seconds, segment_count FROM session_speakers "
                             "ORDER BY first_seen_offset_seconds, speaker_id;")),
        (QStringList{"You|NULL|1|0.0|0.0|0", "you|Me|1|1.0|6.0|1", "speaker_3|NULL|0|4.0|9.0|2"}));
    // SQLite compares text case by case with its default collation, so this query and the next one
    // pick different rows. The ids are random, which is why the expected one is worked out on each
    // run.
    EXPECT_EQ(query(QStringLiteral("SELECT id FROM session_speakers WHERE speaker_id = 'you';")),
              QStringList{smallerID});
    EXPECT_EQ(query(QStringLiteral("SELECT id FROM session_speakers WHERE speaker_id = 'You';")),
              QStringList{upper(capitalYou.id)});
    EXPECT_EQ(query(QStringLiteral("SELECT segment_index, ifnull(speaker_id, 'NULL'), source FROM "
                                   "session_segments ORDER BY segment_index;")),
              (QStringList{"0|you|microphone", "1|speaker_3|system", "2|speaker_3|system",
                           "3|NULL|system"}));
    // The three speakers are "You", "you" and speaker_3. A listed speaker without segments is
    // counted; the segment with a blank key adds to the 4 segments but not to the speakers.
    EXPECT_EQ(query(QStringLiteral("SELECT segment_count, speaker_count FROM session_recordings;")),
              QStringList{"4|3"});
}

TEST_F(SessionRecordingStoreTest, NormalisesTheRecordItStores)
{
    const QUuid id = QUuid::createUuid();
    // The fields changed below are all values the store must not write as given. A blank title
    // becomes null, a missing source becomes "manual", " EN " is trimmed and lower-cased, and a
    // duration of -3 is raised to 0.
    auto given = record(id);
    given.title = QStringLiteral("   ");
    given.source = QString();
    given.translationSourceLanguageCode = QStringLiteral(" EN ");
    given.durationSeconds = -3;
    // The transcript saved with this record has no segments, so the stored count must be 0: it is
    // taken from the transcript, not from the record.
    given.segmentCount = 99;
    ASSERT_TRUE(store.saveSessionRecording(given, transcript(id, {})).saved);
    EXPECT_EQ(query(QStringLiteral("SELECT ifnull(title,'NULL'), source, "
                                   "translation_source_language_code, duration_seconds, "
                                   "segment_count, speaker_count FROM session_recordings;")),
              QStringList{"NULL|manual|en|0.0|0|0"});
    // Reads the same row through the store, to show that the null title comes back as an absent
    // value and that the start time survives being stored as a REAL.
    const auto loaded = store.loadSessionRecording(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->source, QStringLiteral("manual"));
    EXPECT_FALSE(loaded->title);
    EXPECT_EQ(loaded->startedAt, test::sessionStart());
}

// The first save leaves two segments and two speakers, the second has one of each. Overwriting
// children by index alone would leave segment 1 behind, so the old children have to be removed
// before the new ones count as the whole session.
TEST_F(SessionRecordingStoreTest, ASecondSaveReplacesTheRowAndItsChildrenInPlace)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(
        store
            .saveSessionRecording(
                record(id, QStringLiteral("first")),
                transcript(id, {segment(0, 1, QStringLiteral("you"), QStringLiteral("one")),
                                segment(1, 2, QStringLiteral("speaker_1"), QStringLiteral("two"))}))
            .saved);
    ASSERT_TRUE(store
                    .saveSessionRecording(record(id, QStringLiteral("second")),
                                          transcript(id, {segment(0, 1, QStringLiteral("speaker_2"),
                                                                  QStringLiteral("only"))}))
                    .saved);
    // The count guards the second column: with exactly one row, the transcript shown beside it can
    // only be that row's.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*), full_transcript FROM session_recordings;")),
              QStringList{"1|second"});
    EXPECT_EQ(query(QStringLiteral("SELECT text FROM session_segments;")), QStringList{"only"});
    EXPECT_EQ(query(QStringLiteral("SELECT speaker_id FROM session_speakers;")),
              QStringList{"speaker_2"});
}

TEST_F(SessionRecordingStoreTest, AFailingSaveKeepsThePreviousStateAndTheTranscript)
{
    const QUuid id = QUuid::createUuid();
    // A good save comes first so that the failing one has something to damage. With an empty
    // database a missing rollback could not be told from a save that replaced the old children.
    ASSERT_TRUE(store
                    .saveSessionRecording(record(id, QStringLiteral("kept")),
                                          transcript(id, {segment(0, 1, QStringLiteral("you"),
                                                                  QStringLiteral("kept text"))}))
                    .saved);
    // Two segments with one index break the unique index inside the transaction.
    const auto failed = store.saveSessionRecording(
        record(id, QStringLiteral("lost?")),
        transcript(id, {segment(4, 1, QStringLiteral("you"), QStringLiteral("a")),
                        segment(4, 2, QStringLiteral("you"), QStringLiteral("b"))}));
    EXPECT_FALSE(failed.saved);
    // The word comes from SQLite's own constraint message, so the store has to pass the database's
    // error on and not replace it with a general one.
    EXPECT_TRUE(failed.failureMessage.contains(QStringLiteral("UNIQUE")))
        << failed.failureMessage.toStdString();
    // The record row itself was valid in the failed save; what broke was a child row. Finding
    // "kept" here shows that the record and its segments change together or not at all.
    EXPECT_EQ(query(QStringLiteral("SELECT full_transcript FROM session_recordings;")),
              QStringList{"kept"});
    EXPECT_EQ(query(QStringLiteral("SELECT text FROM session_segments;")),
              QStringList{"kept text"});
    // Stops the test when there is no path, because the next line dereferences it.
    ASSERT_TRUE(failed.recoveryFilePath);
    EXPECT_EQ(store.pendingRecoveryFiles(), QStringList{*failed.recoveryFilePath});
}

// The notes typed beside a session are stored with it, read back with it (alone, in the list
// and in the detail), replaced or removed by the next save, kept in a recovery file, and go
// when the session is deleted.
TEST_F(SessionRecordingStoreTest, NotesAreStoredReadAndDeletedWithTheirSession)
{
    const QUuid id = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QString typed = QStringLiteral("\n  - indented item\n\n**Decision**: ship it\n\n");
    // Reused unchanged by the later saves of this session, so that the notes are the one thing
    // that differs between them.
    const auto one = transcript(id, {segment(0, 1, QStringLiteral("you"), QStringLiteral("hi"))});
    ASSERT_TRUE(store.saveSessionRecording(record(id).withNotes(typed), one).saved);
    ASSERT_TRUE(store.saveSessionRecording(record(other), transcript(other, {})).saved);

    // Only the empty lines around the notes go; the user's spacing inside stays.
    const QString kept = QStringLiteral("  - indented item\n\n**Decision**: ship it");
    EXPECT_EQ(store.loadSessionRecording(id)->notes, kept);
    EXPECT_EQ(store.loadSessionRecordingDetail(id)->record.notes, kept);
    EXPECT_FALSE(store.loadSessionRecording(other)->notes);
    // The list is checked in a loop keyed on the id, which keeps the test independent of the order
    // in which the two sessions are returned.
    const auto listed = store.loadSessionRecordings();
    ASSERT_EQ(listed.size(), 2u);
    for (const auto& stored : listed)
        EXPECT_EQ(stored.notes, stored.id == id ? std::optional(kept) : std::nullopt);
    // Two sessions are stored but one notes row exists: a session without notes gets no row, not
    // an empty one.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM session_notes;")), QStringList{"1"});

    // A save with other notes replaces them; one with blank notes removes them.
    ASSERT_TRUE(store.saveSessionRecording(record(id).withNotes(QStringLiteral("second")), one).saved);
    EXPECT_EQ(store.loadSessionRecording(id)->notes, QStringLiteral("second"));
    ASSERT_TRUE(store.saveSessionRecording(record(id).withNotes(QStringLiteral(" \n ")), one).saved);
    EXPECT_FALSE(store.loadSessionRecording(id)->notes);

    // A recovery file keeps them for the later save.
    ASSERT_TRUE(store.saveSessionRecording(record(id).withNotes(QStringLiteral("third")), one).saved);
    // The repeated index 4 makes this save fail. From here the database must still hold "third",
    // while the file must hold the notes that came with the failed call.
    const auto failed = store.saveSessionRecording(
        record(id).withNotes(QStringLiteral("after the failure")),
        transcript(id, {segment(4, 1, QStringLiteral("you"), QStringLiteral("a")),
                        segment(4, 2, QStringLiteral("you"), QStringLiteral("b"))}));
    ASSERT_FALSE(failed.saved);
    ASSERT_TRUE(failed.recoveryFilePath);
    EXPECT_EQ(store.loadSessionRecording(id)->notes, QStringLiteral("third")) << "the failed save changed nothing";
    QFile recovery(*failed.recoveryFilePath);
    ASSERT_TRUE(recovery.open(QIODevice::ReadOnly));
    // The recovery file is a JSON object with the record under its own key. Decoding it with the
    // record's own reader shows that the notes can be restored, not just that their text occurs in
    // the file.
    const auto inFile = SessionRecordingSummaryRecord::fromJson(
        QJsonDocument::fromJson(recovery.readAll()).object().value(QStringLiteral("record")));
    ASSERT_TRUE(inFile);
    EXPECT_EQ(inFile->notes, QStringLiteral("after the failure"));

    store.deleteSessionRecording(id);
    // The other session never had notes, so a total of 0 means that this session's row went with
    // it.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM session_notes;")), QStringList{"0"});
}

TEST_F(SessionRecordingStoreTest, AddsMissingColumnsToATableMadeByAnOlderRelease)
{
    // The sqlite3 tool creates a missing database file but not its folder. The store object
    // already exists at this point, so the setup relies on its constructor not having made
    // session_recordings; otherwise the CREATE TABLE below would clash.
    QDir().mkpath(QFileInfo(databasePath()).path());
    const QUuid id = QUuid::createUuid();
    // The id is written in lower case on purpose, unlike the form the store writes, and the
    // columns for counts, source, title and translation are left out of the table.
    sqlite3Output(databasePath(),
                  QStringLiteral("CREATE TABLE session_recordings (id TEXT PRIMARY KEY NOT NULL, "
                                 "started_at REAL NOT NULL, ended_at REAL NOT NULL, "
                                 "duration_seconds REAL NOT NULL, full_transcript TEXT NOT NULL, "
                                 "summary TEXT, created_at REAL NOT NULL);\n"
                                 "INSERT INTO session_recordings VALUES ('%1', 100, 160, 60, "
                                 "'old words', 'old summary', 161);\n")
                      .arg(upper(id).toLower()));

    const auto records = store.loadSessionRecordings();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, id) << "ids are read in either case";
    // The old row had no such columns. It must read as if saved with the defaults: no segments or
    // speakers counted, source "manual", and no title or translation.
    EXPECT_EQ(records[0].segmentCount, 0);
    EXPECT_EQ(records[0].speakerCount, 0);
    EXPECT_EQ(records[0].source, QStringLiteral("manual"));
    EXPECT_FALSE(records[0].title);
    EXPECT_FALSE(records[0].translatedTranscript);
    EXPECT_EQ(records[0].summary, QStringLiteral("old summary"));
    // Added columns go to the end of the table, so their order here differs from that of a freshly
    // made one, where title comes before full_transcript. SQL that relied on column positions
    // would behave differently in the two files.
    EXPECT_EQ(query(QStringLiteral("SELECT group_concat(name, ',') FROM "
                                   "pragma_table_info('session_recordings');")),
              QStringList{"id,started_at,ended_at,duration_seconds,full_transcript,summary,"
                          "created_at,segment_count,speaker_count,source,title,"
                          "translated_transcript,translation_source_language_code,"
                          "translation_target_language_code"});
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'session_notes';")),
              QStringList{"session_notes"})
        << "the notes table joins an older database";
}

// Another process holds the write lock the whole time.
class HeldWriteLock {
public:
    // BEGIN IMMEDIATE takes the write lock at once instead of at the first write. The tool runs
    // its input in order, so the word it prints afterwards tells that the BEGIN has been
    // processed. Output is gathered over several short waits because the word may arrive late or
    // in pieces.
    explicit HeldWriteLock(const QString& databasePath)
    {
        process_.setProgram(QStringLiteral("sqlite3"));
        process_.setArguments({QStringLiteral("-batch"), databasePath});
        process_.start();
        process_.write("BEGIN IMMEDIATE;\nSELECT 'holding';\n");
        held_ = test::waitUntil([this] {
            process_.waitForReadyRead(50);
            output_ += process_.readAllStandardOutput();
            return output_.contains("holding");
        });
    }
    // Covers a test that leaves its scope early through a failed assertion. After an explicit
    // release the process is no longer running and nothing more is done.
    ~HeldWriteLock()
    {
        if (process_.state() != QProcess::NotRunning) {
            release();
        }
    }
    bool held() const { return held_; }
    // Ends the transaction, then closes the input and waits for the process to exit, so that a
    // caller can write to the database as soon as this returns. The wait gives up after 30
    // seconds.
    void release()
    {
        process_.write("COMMIT;\n.quit\n");
        process_.closeWriteChannel();
        process_.waitForFinished(30000);
    }

private:
    QProcess process_;
    QByteArray output_;
    bool held_ = false;
};

TEST_F(SessionRecordingStoreTest, ASaveBlockedByAnotherWriterFailsIsReportedAndIsSavedLater)
{
    const QUuid oldID = QUuid::createUuid();
    // This save also creates the file and its tables, so the later one meets a lock on a working
    // database and not a missing schema. Its rows are the state that must survive.
    ASSERT_TRUE(store
                    .saveSessionRecording(record(oldID, QStringLiteral("old meeting")),
                                          transcript(oldID, {segment(0, 1, QStringLiteral("you"),
                                                                     QStringLiteral("old"))}))
                    .saved);

    const QUuid newID = QUuid::createUuid();
    const auto newTranscript = transcript(
        newID, {segment(0, 1, QStringLiteral("speaker_1"), QStringLiteral("new words"))});
    // Declared outside the block because the outcome is examined after the lock has gone.
    SessionRecordingSaveOutcome blocked;
    {
        HeldWriteLock lock(databasePath());
        ASSERT_TRUE(lock.held());
        // Only a lower bound on the time is checked, so a slow machine cannot fail the test, while
        // a save that gave up without waiting for the lock would.
        QElapsedTimer timer;
        timer.start();
        blocked =
            store.saveSessionRecording(record(newID, QStringLiteral("new meeting")), newTranscript);
        // The busy time-out, once more for the retry.
        EXPECT_GE(timer.elapsed(), 1900);
        EXPECT_FALSE(blocked.saved);
        // "locked" is part of SQLite's own text for this error, so the cause has to reach the
        // outcome. The message for the user must in addition name the file where the session was
        // put.
        EXPECT_TRUE(blocked.failureMessage.contains(QStringLiteral("locked")))
            << blocked.failureMessage.toStdString();
        ASSERT_TRUE(blocked.recoveryFilePath);
        EXPECT_TRUE(blocked.userMessage().contains(*blocked.recoveryFilePath));
        lock.release();
    }
    EXPECT_EQ(query(QStringLiteral("SELECT full_transcript FROM session_recordings;")),
              QStringList{"old meeting"});
    EXPECT_EQ(query(QStringLiteral("SELECT text FROM session_segments;")), QStringList{"old"});

    // QFileInfo remembers what it has read from disk. Until exists() is called near the end, this
    // object is asked just for parts of its path, so that call looks at the disk afresh; an
    // earlier call to exists() could leave an outdated answer.
    const QFileInfo kept(*blocked.recoveryFilePath);
    EXPECT_TRUE(kept.path().startsWith(QDir(base()).filePath(QStringLiteral("rezuror"))));
    // The word struct is needed because stat is also the name of the function called next. The
    // system call gives the plain mode bits, so the file can be tested for exactly 0600, owner
    // bits included.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(kept.filePath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    QFile file(kept.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("new words"));

    // The next save that succeeds stores the kept session too and removes its file.
    const QUuid laterID = QUuid::createUuid();
    // This session is empty: what matters is that a save succeeds. Nothing asks for the recovery
    // directly.
    ASSERT_TRUE(
        store
            .saveSessionRecording(record(laterID, QStringLiteral("later")), transcript(laterID, {}))
            .saved);
    EXPECT_FALSE(kept.exists());
    EXPECT_TRUE(store.pendingRecoveryFiles().isEmpty());
    // The recovered session is found under its own id, with its transcript and segment, as if its
    // first save had worked.
    const auto recovered = store.loadSessionRecordingDetail(newID);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->record.fullTranscript, QStringLiteral("new meeting"));
    ASSERT_EQ(recovered->segments.size(), 1u);
    EXPECT_EQ(recovered->segments[0].text, QStringLiteral("new words"));
}

TEST_F(SessionRecordingStoreTest, LoadsDetailRetitlesRenamesAndDeletes)
{
    const QUuid id = QUuid::createUuid();
    auto late = segment(1, -2, QStringLiteral("speaker_1"), QStringLiteral("second"));
    ASSERT_TRUE(
        store
            .saveSessionRecording(record(id), transcript(id, {segment(0, 5, QStringLiteral("you"),
                                                                      QStringLiteral("first")),
                                                              late}))
            .saved);
    // Sets the negative offset directly in the table, so the load is sure to meet one whatever the
    // save did with the -2 passed above.
    sqlite3Output(databasePath(), QStringLiteral("UPDATE session_segments SET offset_seconds = -2 "
                                                 "WHERE segment_index = 1;"));

    store.updateSessionRecordingTitle(id, QStringLiteral("  Weekly  "));
    // Key and name are both trimmed, so this reaches speaker_1. The next two calls must change
    // nothing: "Speaker_1" differs in case, and a blank key names no one. If case were ignored,
    // "Wrong" would replace "Ana".
    store.updateSessionSpeakerDisplayName(id, QStringLiteral(" speaker_1 "),
                                          QStringLiteral(" Ana "));
    store.updateSessionSpeakerDisplayName(id, QStringLiteral("Speaker_1"), QStringLiteral("Wrong"));
    store.updateSessionSpeakerDisplayName(id, QStringLiteral("   "), QStringLiteral("Nobody"));

    const auto detail = store.loadSessionRecordingDetail(id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->record.title, QStringLiteral("Weekly"));
    ASSERT_EQ(detail->segments.size(), 2u);
    // The stored -2 is read as 0, and the time of the segment follows from the corrected offset,
    // so it equals the session's start and does not fall before it.
    EXPECT_EQ(detail->segments[1].offsetSeconds, 0);
    EXPECT_EQ(detail->segments[1].timestamp, test::sessionStart());
    EXPECT_EQ(detail->speakerLabel(QStringLiteral("speaker_1")), QStringLiteral("Ana"));
    EXPECT_EQ(detail->speakerLabel(QStringLiteral("you")), QStringLiteral("You"));

    // A blank title clears the old one to null, the same rule that a save follows.
    store.updateSessionRecordingTitle(id, QStringLiteral("   "));
    EXPECT_EQ(query(QStringLiteral("SELECT ifnull(title, 'NULL') FROM session_recordings;")),
              QStringList{"NULL"});
    EXPECT_FALSE(store.loadSessionRecordingDetail(QUuid::createUuid()));

    store.deleteSessionRecording(id);
    // One query counts all three tables, so segments or speakers left without their session would
    // show up.
    EXPECT_EQ(query(QStringLiteral("SELECT (SELECT count(*) FROM session_recordings) || ',' || "
                                   "(SELECT count(*) FROM session_segments) || ',' || "
                                   "(SELECT count(*) FROM session_speakers);")),
              QStringList{"0,0,0"});
}

TEST_F(SessionRecordingStoreTest, RowsThatCannotBeDecodedAreLeftOutOfLoads)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(
        store
            .saveSessionRecording(record(id), transcript(id, {segment(0, 1, QStringLiteral("you"),
                                                                      QStringLiteral("ok"))}))
            .saved);
    // The first row has an id that is no UUID. The second belongs to the good session but has such
    // an id too, and an unfamiliar source; its index 7 avoids the unique index, so the insert
    // itself goes through. Its values are given by position and must match the nine columns in
    // order.
    sqlite3Output(databasePath(),
                  QStringLiteral("INSERT INTO session_recordings (id, started_at, ended_at, "
                                 "duration_seconds, full_transcript, created_at) VALUES "
                                 "('not-a-uuid', 1, 2, 1, 'x', 3);\n"
                                 "INSERT INTO session_segments VALUES ('bad', '%1', 7, 1, "
                                 "'elsewhere', NULL, NULL, 'odd', 1);\n")
                      .arg(upper(id)));
    const auto records = store.loadSessionRecordings();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, id);
    const auto detail = store.loadSessionRecordingDetail(id);
    ASSERT_TRUE(detail);
    // The bad segment drops out alone. The session and its good segment still load.
    EXPECT_EQ(detail->segments.size(), 1u);
}

TEST_F(SessionRecordingStoreTest, AnUnopenableDatabaseLoadsNothingAndReportsTheSave)
{
    // SQLite cannot open a folder as a database, so every store call below runs without one.
    QDir().mkpath(databasePath()); // a folder where the file should be
    EXPECT_TRUE(store.loadSessionRecordings().empty());
    EXPECT_FALSE(store.loadSessionRecording(QUuid::createUuid()));
    const QUuid id = QUuid::createUuid();
    const auto outcome = store.saveSessionRecording(record(id), transcript(id, {}));
    EXPECT_FALSE(outcome.saved);
    // The recovery file does not need the database, so the session is still kept when that cannot
    // be opened at all.
    EXPECT_TRUE(outcome.recoveryFilePath);
}

} // namespace
} // namespace rezuror
