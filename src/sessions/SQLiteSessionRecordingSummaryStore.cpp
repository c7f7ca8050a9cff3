/*
 * Keeps recorded sessions in SQLite: one row per session, child rows for its segments and
 * speakers, and a separate row for its notes. Operations on the database share a pattern: open a
 * connection, run ensureSchema, then work through prepared statements whose errors travel back as
 * a Result. A save normalizes the transcript first, then replaces the session's rows inside one
 * transaction. If that save fails, the session goes to a JSON recovery file instead, and a later
 * successful save tries to write such files to the database. Loads turn failures into empty
 * results, while deletes and updates drop them.
 */
#include "sessions/SQLiteSessionRecordingSummaryStore.h"

#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"
#include "sessions/SessionDatabase.h"
#include "sessions/SessionText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace rezuror {
namespace {

using Result = std::expected<void, SQLiteStoreError>;
using SessionDatabase::bindFailure;
using SessionDatabase::dateFromSeconds;
using SessionDatabase::optionalText;
using SessionDatabase::secondsSince1970;

const QString recoveryFolderName = QStringLiteral("session-recovery");

// One definition per column, in the order that bindRecord binds values. The create statement and
// the upsert are both built from this list, so adding a column also means changing the placeholder
// count, bindRecord, recordSelect, decodeSummaryRecord and the migration list for existing
// databases.
const QStringList recordingColumns = {
    QStringLiteral("id TEXT PRIMARY KEY NOT NULL"),
    QStringLiteral("started_at REAL NOT NULL"),
    QStringLiteral("ended_at REAL NOT NULL"),
    QStringLiteral("duration_seconds REAL NOT NULL"),
    QStringLiteral("segment_count INTEGER NOT NULL DEFAULT 0"),
    QStringLiteral("speaker_count INTEGER NOT NULL DEFAULT 0"),
    QStringLiteral("title TEXT"),
    QStringLiteral("full_transcript TEXT NOT NULL"),
    QStringLiteral("summary TEXT"),
    QStringLiteral("translated_transcript TEXT"),
    QStringLiteral("translation_source_language_code TEXT"),
    QStringLiteral("translation_target_language_code TEXT"),
    QStringLiteral("source TEXT NOT NULL DEFAULT 'manual'"),
    QStringLiteral("created_at REAL NOT NULL"),
};

// The cascade clause lets deleteSessionRecording name only the parent table. SQLite applies it
// only on connections where foreign key enforcement is switched on.
const QStringList segmentColumns = {
    QStringLiteral("id TEXT PRIMARY KEY NOT NULL"),
    QStringLiteral("session_id TEXT NOT NULL REFERENCES session_recordings(id) ON DELETE CASCADE"),
    QStringLiteral("segment_index INTEGER NOT NULL"),
    QStringLiteral("offset_seconds REAL NOT NULL"),
    QStringLiteral("source TEXT NOT NULL"),
    QStringLiteral("speaker_id TEXT"),
    QStringLiteral("speaker_confidence REAL"),
    QStringLiteral("text TEXT NOT NULL"),
    QStringLiteral("created_at REAL NOT NULL"),
};

// Here `id` identifies the row, while `speaker_id` is the label that segments carry. The two
// tables are matched by that label within a session, not by a foreign key.
const QStringList speakerColumns = {
    QStringLiteral("id TEXT PRIMARY KEY NOT NULL"),
    QStringLiteral("session_id TEXT NOT NULL REFERENCES session_recordings(id) ON DELETE CASCADE"),
    QStringLiteral("speaker_id TEXT NOT NULL"),
    QStringLiteral("display_name TEXT"),
    QStringLiteral("is_current_user INTEGER NOT NULL"),
    QStringLiteral("first_seen_offset_seconds REAL NOT NULL"),
    QStringLiteral("last_seen_offset_seconds REAL NOT NULL"),
    QStringLiteral("segment_count INTEGER NOT NULL DEFAULT 0"),
    QStringLiteral("created_at REAL NOT NULL"),
};

// Joins the definitions with commas between them and none after the last, since SQLite rejects a
// trailing comma. An existing table is left exactly as it is, even when its columns differ, which
// is why a migration step has to follow.
QString createTableStatement(const QString& table, const QStringList& definitions)
{
    QStringList lines;
    for (const QString& definition : definitions) {
        lines.append(QStringLiteral("    ") + definition);
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (\n") +
           lines.join(QStringLiteral(",\n")) + QStringLiteral("\n);");
}

// Takes the text before the first space, so "segment_count INTEGER NOT NULL DEFAULT 0" gives
// "segment_count". A definition must therefore start with its name; a leading space would give an
// empty name.
QString columnName(const QString& definition)
{
    return definition.section(QLatin1Char(' '), 0, 0);
}

// Built during static initialization, which runs in order of definition within one source file.
// The column lists have to stay above this constant, or it would read them before they are
// constructed.
const QString summarySchemaScript =
    createTableStatement(QStringLiteral("session_recordings"), recordingColumns) +
    QStringLiteral("\n\n") +
    createTableStatement(QStringLiteral("session_segments"), segmentColumns) +
    QStringLiteral("\n\n") +
    createTableStatement(QStringLiteral("session_speakers"), speakerColumns);

// The two unique indexes are rules as well as speedups: a session cannot hold two segments with
// the same index or two speakers with the same label. A transcript with a repeated segment index
// makes the segment insert fail, and with it the save.
const QString indexScript = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_session_recordings_started_at\n"
    "ON session_recordings(started_at DESC);\n\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_session_segments_session_id_segment_index\n"
    "ON session_segments(session_id, segment_index);\n\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_session_speakers_session_id_speaker_id\n"
    "ON session_speakers(session_id, speaker_id);");

// The notes typed beside a session live in a table of their own, so that the three tables
// every release reads keep their exact shape; a session's notes go with it on delete.
const QString notesTableScript = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS session_notes (\n"
    "    session_id TEXT PRIMARY KEY NOT NULL REFERENCES session_recordings(id) ON DELETE CASCADE,\n"
    "    notes TEXT NOT NULL\n"
    ");");

// The column order fixes the zero-based positions that decodeSummaryRecord reads. Naming the
// columns matters because ALTER TABLE appends new ones at the end, so a migrated table may have a
// different physical order from a fresh one. Callers append their own WHERE or ORDER BY.
const QString recordSelect = QStringLiteral(
    "SELECT\n    id,\n    started_at,\n    ended_at,\n    duration_seconds,\n    segment_count,\n"
    "    speaker_count,\n    title,\n    full_transcript,\n    summary,\n"
    "    translated_transcript,\n    translation_source_language_code,\n"
    "    translation_target_language_code,\n    source,\n    created_at\nFROM "
    "session_recordings\n");

// Builds an insert that turns into an update when the id is already stored. Updating in place
// matters: INSERT OR REPLACE would delete the old parent row first, and with foreign keys enforced
// that would cascade to its child rows.
QString summaryUpsertStatement()
{
    QStringList names;
    QStringList updates;
    for (const QString& definition : recordingColumns) {
        const QString name = columnName(definition);
        names.append(QStringLiteral("    ") + name);
        // The id is the conflict key and already matches, so it needs no update. Every other
        // column gets a line such as "title = excluded.title", where `excluded` is the row that
        // the insert tried to add.
        if (name != QLatin1String("id")) {
            updates.append(QStringLiteral("    ") + name + QStringLiteral(" = excluded.") + name);
        }
    }
    // The 14 placeholders are written by hand and must equal the number of entries in
    // recordingColumns, otherwise SQLite refuses to prepare the statement.
    return QStringLiteral("INSERT INTO session_recordings (\n") +
           names.join(QStringLiteral(",\n")) +
           QStringLiteral("\n) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
                          "ON CONFLICT(id) DO UPDATE SET\n") +
           updates.join(QStringLiteral(",\n")) + QStringLiteral(";");
}

// Turns the current row of a recordSelect query into a record, or gives nullopt when the row
// cannot be used. Notes are not part of this query; the callers add them afterwards.
std::optional<SessionRecordingSummaryRecord> decodeSummaryRecord(const SQLiteStatement& row)
{
    // Column 0 is the id and column 7 the full transcript. A row lacking either is rejected as a
    // whole rather than filled with a default.
    if (row.columnIsNull(0) || row.columnIsNull(7)) {
        return std::nullopt;
    }
    const auto id = SessionDatabase::uuidColumn(row, 0);
    if (!id) {
        return std::nullopt;
    }
    const QString source = row.columnIsNull(12) ? QStringLiteral("manual") : row.columnText(12);
    return SessionRecordingSummaryRecord::make(
        *id, dateFromSeconds(row.columnDouble(1)), dateFromSeconds(row.columnDouble(2)),
        row.columnDouble(3), static_cast<int>(row.columnInteger(4)),
        static_cast<int>(row.columnInteger(5)), optionalText(row, 6), row.columnText(7),
        optionalText(row, 8), optionalText(row, 9), optionalText(row, 10), optionalText(row, 11),
        source, dateFromSeconds(row.columnDouble(13)));
}

// Bind positions count from 1 while column reads count from 0, so the title is bound at 7 here and
// read at 6 in decodeSummaryRecord. The && chain stops at the first failed bind, which leaves that
// error as the connection's latest when runWrite asks bindFailure for it.
bool bindRecord(SQLiteStatement& statement, const SessionRecordingSummaryRecord& record)
{
    return statement.bindText(1, platform::upperUuidString(record.id)) &&
           statement.bindDouble(2, secondsSince1970(record.startedAt)) &&
           statement.bindDouble(3, secondsSince1970(record.endedAt)) &&
           statement.bindDouble(4, record.durationSeconds) &&
           statement.bindInteger(5, record.segmentCount) &&
           statement.bindInteger(6, record.speakerCount) &&
           statement.bindOptionalText(7, record.title) &&
           statement.bindText(8, record.fullTranscript) &&
           statement.bindOptionalText(9, record.summary) &&
           statement.bindOptionalText(10, record.translatedTranscript) &&
           statement.bindOptionalText(11, record.translationSourceLanguageCode) &&
           statement.bindOptionalText(12, record.translationTargetLanguageCode) &&
           statement.bindText(13, record.source) &&
           statement.bindDouble(14, secondsSince1970(record.createdAt));
}

// Runs a write statement with its values bound by `bind`.
Result runWrite(SQLiteConnection& connection, const QString& sql,
                const std::function<bool(SQLiteStatement&)>& bind)
{
    // The statement is local, so it is prepared and released on each call. The loops that insert
    // many rows in writeSessionRecording prepare their own statement once instead.
    auto statement = connection.prepare(sql);
    if (!statement) {
        return std::unexpected(statement.error());
    }
    if (!bind(*statement)) {
        return std::unexpected(bindFailure(connection));
    }
    return statement->stepToCompletion();
}

// Uses two channels: the return value says whether a usable record was found, and `result` is
// assigned only on failure. Callers must pass in a successful `result`; an absent session then
// comes back as nullopt with `result` still successful.
std::optional<SessionRecordingSummaryRecord> loadRecord(SQLiteConnection& connection,
                                                        const QUuid& id, Result& result)
{
    // The id is compared as text, so it has to be bound in the same upper-case form that
    // bindRecord stores. A lower-case form would match nothing under SQLite's default comparison.
    auto statement = connection.prepare(recordSelect + QStringLiteral("WHERE id = ?\nLIMIT 1;"));
    if (!statement) {
        result = std::unexpected(statement.error());
        return std::nullopt;
    }
    if (!statement->bindText(1, platform::upperUuidString(id))) {
        result = std::unexpected(bindFailure(connection));
        return std::nullopt;
    }
    if (statement->step() != SQLITE_ROW) {
        return std::nullopt;
    }
    auto record = decodeSummaryRecord(*statement);
    if (!record) {
        return std::nullopt;
    }
    // Notes live in their own table and need a second query. A session without a notes row is
    // normal, and the record is then returned as decoded.
    auto notes = connection.prepare(
        QStringLiteral("SELECT notes\nFROM session_notes\nWHERE session_id = ?\nLIMIT 1;"));
    if (!notes) {
        result = std::unexpected(notes.error());
        return std::nullopt;
    }
    if (!notes->bindText(1, platform::upperUuidString(id))) {
        result = std::unexpected(bindFailure(connection));
        return std::nullopt;
    }
    if (notes->step() == SQLITE_ROW && !notes->columnIsNull(0)) {
        *record = record->withNotes(notes->columnText(0));
    }
    return record;
}

// The stored notes of every session, by id.
std::expected<std::map<QUuid, QString>, SQLiteStoreError> loadAllNotes(SQLiteConnection& connection)
{
    auto statement = connection.prepare(QStringLiteral("SELECT session_id, notes\nFROM session_notes;"));
    if (!statement) {
        return std::unexpected(statement.error());
    }
    // Reading all notes in one pass lets loadSessionRecordings attach them by lookup instead of
    // running one query for each session.
    std::map<QUuid, QString> notes;
    while (statement->step() == SQLITE_ROW) {
        if (statement->columnIsNull(1)) {
            continue;
        }
        if (const auto id = SessionDatabase::uuidColumn(*statement, 0)) {
            notes.insert_or_assign(*id, statement->columnText(1));
        }
    }
    return notes;
}

// Makes the notes table match the record. Since the notes column is NOT NULL, "no notes" is
// expressed by having no row, so saving a record without notes removes those stored earlier.
// Deleting when there is no row still counts as success.
Result writeNotes(SQLiteConnection& connection, const SessionRecordingSummaryRecord& record)
{
    const QString id = platform::upperUuidString(record.id);
    if (!record.notes) {
        return runWrite(connection, QStringLiteral("DELETE FROM session_notes\nWHERE session_id = ?;"),
                        [&](SQLiteStatement& s) { return s.bindText(1, id); });
    }
    return runWrite(connection,
                    QStringLiteral("INSERT INTO session_notes (session_id, notes) VALUES (?, ?)\n"
                                   "ON CONFLICT(session_id) DO UPDATE SET notes = excluded.notes;"),
                    [&](SQLiteStatement& s) { return s.bindText(1, id) && s.bindText(2, *record.notes); });
}

// Returns the segments in index order and assigns `result` only when preparing or binding fails.
// Rows with missing required values or an unreadable id are skipped one by one, so the list can be
// shorter than the segment count stored in the session row.
std::vector<TranscriptSegment> loadSegments(SQLiteConnection& connection, const QUuid& sessionID,
                                            const QDateTime& startedAt, Result& result)
{
    std::vector<TranscriptSegment> segments;
    auto statement = connection.prepare(QStringLiteral(
        "SELECT\n    id,\n    segment_index,\n    offset_seconds,\n    source,\n    speaker_id,\n"
        "    speaker_confidence,\n    text\nFROM session_segments\nWHERE session_id = ?\n"
        "ORDER BY segment_index ASC, offset_seconds ASC;"));
    if (!statement) {
        result = std::unexpected(statement.error());
        return segments;
    }
    if (!statement->bindText(1, platform::upperUuidString(sessionID))) {
        result = std::unexpected(bindFailure(connection));
        return segments;
    }
    while (statement->step() == SQLITE_ROW) {
        if (statement->columnIsNull(0) || statement->columnIsNull(3) ||
            statement->columnIsNull(6)) {
            continue;
        }
        const auto id = platform::parseUuid(statement->columnText(0));
        if (!id) {
            continue;
        }
        TranscriptSegment segment;
        segment.id = *id;
        segment.index = static_cast<int>(statement->columnInteger(1));
        // A negative stored offset becomes 0, which keeps the timestamp derived from it from
        // falling before the start of the session.
        segment.offsetSeconds = std::max(statement->columnDouble(2), 0.0);
        // The table holds only the offset, so the wall-clock time is rebuilt from the session
        // start. An offset of 1.25 seconds becomes 1250 ms added to startedAt; llround rounds to
        // the nearest millisecond where a plain cast would cut the fraction off.
        segment.timestamp =
            startedAt.addMSecs(static_cast<qint64>(std::llround(segment.offsetSeconds * 1000.0)));
        // Only the exact text "system" selects system audio; any other stored value is read as
        // microphone. The save writes just these two words.
        segment.source = statement->columnText(3) == QLatin1String("system")
                             ? TranscriptAudioSource::system
                             : TranscriptAudioSource::microphone;
        segment.speakerID = optionalText(*statement, 4);
        // A NULL column reads as 0.0 through SQLite, so the null check is what keeps "no
        // confidence known" apart from a confidence of zero.
        if (!statement->columnIsNull(5)) {
            segment.speakerConfidence = statement->columnDouble(5);
        }
        segment.text = statement->columnText(6).trimmed();
        segments.push_back(std::move(segment));
    }
    return segments;
}

// Follows the same contract as loadSegments: `result` changes only on failure and unusable rows
// are skipped. Speakers first heard at the same offset are ordered by label, which keeps the order
// stable between loads.
std::vector<SessionSpeaker> loadSpeakers(SQLiteConnection& connection, const QUuid& sessionID,
                                         Result& result)
{
    std::vector<SessionSpeaker> speakers;
    auto statement = connection.prepare(QStringLiteral(
        "SELECT\n    id,\n    speaker_id,\n    display_name,\n    is_current_user,\n"
        "    first_seen_offset_seconds,\n    last_seen_offset_seconds,\n    segment_count\n"
        "FROM session_speakers\nWHERE session_id = ?\n"
        "ORDER BY first_seen_offset_seconds ASC, speaker_id ASC;"));
    if (!statement) {
        result = std::unexpected(statement.error());
        return speakers;
    }
    if (!statement->bindText(1, platform::upperUuidString(sessionID))) {
        result = std::unexpected(bindFailure(connection));
        return speakers;
    }
    while (statement->step() == SQLITE_ROW) {
        if (statement->columnIsNull(0) || statement->columnIsNull(1)) {
            continue;
        }
        const auto id = platform::parseUuid(statement->columnText(0));
        if (!id) {
            continue;
        }
        SessionSpeaker speaker;
        speaker.id = *id;
        speaker.sessionID = sessionID;
        speaker.speakerID = statement->columnText(1);
        speaker.displayName = SessionText::normalizedOptional(optionalText(*statement, 2));
        speaker.isCurrentUser = statement->columnInteger(3) == 1;
        speaker.firstSeenOffsetSeconds = std::max(statement->columnDouble(4), 0.0);
        // Keeps the range from running backwards. A row with first 12 and last 9 is loaded as 12
        // to 12.
        speaker.lastSeenOffsetSeconds =
            std::max(statement->columnDouble(5), speaker.firstSeenOffsetSeconds);
        // The lower bound is applied to the 64-bit value before it is narrowed to int, so a
        // negative count is read as 0.
        speaker.segmentCount = static_cast<int>(std::max<qint64>(statement->columnInteger(6), 0));
        speakers.push_back(std::move(speaker));
    }
    return speakers;
}

// Matches "you", "You" or "YOU", but does not trim. The speaker normalization passes labels it has
// already trimmed.
bool isYou(const QString& key)
{
    return key.compare(QLatin1String("you"), Qt::CaseInsensitive) == 0;
}

} // namespace

SQLiteSessionRecordingSummaryStore::SQLiteSessionRecordingSummaryStore(
    std::optional<QString> appSupportDirectory, QString databaseFileName)
    : appSupportDirectory_(std::move(appSupportDirectory)),
      databaseFileName_(std::move(databaseFileName))
{
}

std::optional<QString> SQLiteSessionRecordingSummaryStore::databasePath() const
{
    return SessionDatabase::databasePath(appSupportDirectory_, databaseFileName_);
}

// Only computes the path and does not create the folder; keepInRecoveryFile does that when it has
// something to write. Gives nullopt when no storage root can be determined.
std::optional<QString> SQLiteSessionRecordingSummaryStore::recoveryDirectory() const
{
    const auto root = LocalStorageLocations::rootDirectory(appSupportDirectory_);
    if (!root) {
        return std::nullopt;
    }
    return QDir(*root).filePath(recoveryFolderName);
}

// Returns full paths sorted by file name. The names are session ids, so this order is repeatable
// but says nothing about when the sessions were recorded. A folder that does not exist yet gives
// an empty list.
QStringList SQLiteSessionRecordingSummaryStore::pendingRecoveryFiles() const
{
    const auto folder = recoveryDirectory();
    if (!folder) {
        return {};
    }
    const QDir directory(*folder);
    QStringList files;
    for (const QString& name :
         directory.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        files.append(directory.filePath(name));
    }
    return files;
}

std::expected<void, SQLiteStoreError>
SQLiteSessionRecordingSummaryStore::migrateSessionRecordingColumnsIfNeeded(
    SQLiteConnection& connection)
{
    // Nothing to migrate before the table exists. ensureSchema creates it first, so this case
    // concerns calls made directly.
    if (!connection.tableExists(QStringLiteral("session_recordings"))) {
        return {};
    }
    // Columns that an existing table may lack. SQLite accepts a NOT NULL column in ADD COLUMN only
    // with a non-null default, so the counts and the source carry one; existing rows then read as
    // 0, 0 and 'manual'. Keep these definitions equal to those in recordingColumns.
    static const QStringList added = {
        QStringLiteral("segment_count INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("speaker_count INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("source TEXT NOT NULL DEFAULT 'manual'"),
        QStringLiteral("title TEXT"),
        QStringLiteral("translated_transcript TEXT"),
        QStringLiteral("translation_source_language_code TEXT"),
        QStringLiteral("translation_target_language_code TEXT"),
    };
    for (const QString& definition : added) {
        const auto names =
            SessionDatabase::columnNames(connection, QStringLiteral("session_recordings"));
        if (!names) {
            return std::unexpected(names.error());
        }
        // SQLite has no "IF NOT EXISTS" for ADD COLUMN, and adding a column twice is an error.
        // This check makes the migration repeatable and also lets it resume after a run that added
        // only some of the columns.
        if (names->contains(columnName(definition))) {
            continue;
        }
        if (auto altered =
                connection.execute(QStringLiteral("ALTER TABLE session_recordings\nADD COLUMN ") +
                                   definition + QStringLiteral(";"));
            !altered) {
            return altered;
        }
    }
    return {};
}

// Each step may be repeated without effect on an up-to-date database, which lets the operations
// run this on every connection they open. Creation comes before migration because CREATE TABLE IF
// NOT EXISTS does not touch an older table. The first failing step ends the sequence and its error
// is returned.
std::expected<void, SQLiteStoreError>
SQLiteSessionRecordingSummaryStore::ensureSchema(SQLiteConnection& connection)
{
    if (auto created = connection.execute(summarySchemaScript); !created) {
        return created;
    }
    if (auto migrated = migrateSessionRecordingColumnsIfNeeded(connection); !migrated) {
        return migrated;
    }
    if (auto indexed = connection.execute(indexScript); !indexed) {
        return indexed;
    }
    return connection.execute(notesTableScript);
}

// Trims speaker labels so that segments and speakers can be matched by plain equality. " S1 "
// becomes "S1", and a label of only spaces becomes no label. The result has the same number of
// segments in the same order as the input.
std::vector<TranscriptSegment> SQLiteSessionRecordingSummaryStore::normalizedSegmentSpeakerIDs(
    const std::vector<TranscriptSegment>& segments)
{
    std::vector<TranscriptSegment> result;
    result.reserve(segments.size());
    for (const TranscriptSegment& segment : segments) {
        if (!segment.speakerID) {
            result.push_back(segment);
            continue;
        }
        const QString trimmed = segment.speakerID->trimmed();
        if (trimmed == *segment.speakerID) {
            result.push_back(segment);
            continue;
        }
        TranscriptSegment changed = segment;
        changed.speakerID = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
        changed.offsetSeconds = std::max(segment.offsetSeconds, 0.0);
        changed.text = segment.text.trimmed();
        result.push_back(std::move(changed));
    }
    return result;
}

// Combines two entries with the same label into one. The smaller id in text form wins, so the
// chosen id does not depend on which entry came first, while the display name does: the earlier
// entry's name is preferred and the later one only fills a gap.
SessionSpeaker SQLiteSessionRecordingSummaryStore::mergedSpeaker(const SessionSpeaker& earlier,
                                                                 const SessionSpeaker& later)
{
    SessionSpeaker merged = earlier;
    if (later.id != earlier.id &&
        platform::upperUuidString(later.id) < platform::upperUuidString(earlier.id)) {
        merged.id = later.id;
    }
    merged.displayName = SessionText::normalizedOptional(earlier.displayName);
    if (!merged.displayName) {
        merged.displayName = SessionText::normalizedOptional(later.displayName);
    }
    merged.isCurrentUser = earlier.isCurrentUser || later.isCurrentUser || isYou(earlier.speakerID);
    // The merged range covers both entries: 4 to 9 joined with 2 to 7 gives 2 to 9. The start is
    // held at 0 or above and the end at or after the start.
    merged.firstSeenOffsetSeconds =
        std::max(std::min(earlier.firstSeenOffsetSeconds, later.firstSeenOffsetSeconds), 0.0);
    merged.lastSeenOffsetSeconds =
        std::max(std::max(earlier.lastSeenOffsetSeconds, later.lastSeenOffsetSeconds),
                 merged.firstSeenOffsetSeconds);
    // Takes the larger count, not the sum. When normalizedSessionSpeakers merges duplicates, both
    // entries may already carry the full count taken from the segments, so two entries of 3
    // describe the same 3 segments and must not become 6.
    merged.segmentCount = std::max({earlier.segmentCount, later.segmentCount, 0});
    return merged;
}

// Produces exactly one speaker for each non-blank label found in the given speakers or in the
// segments. It first gathers statistics per label from the segments, then cleans and merges the
// given speakers against them, and finally creates speakers for labels that only segments mention.
// The unique index on session and label relies on this.
std::vector<SessionSpeaker> SQLiteSessionRecordingSummaryStore::normalizedSessionSpeakers(
    const std::vector<SessionSpeaker>& speakers, const QUuid& sessionID,
    const std::vector<TranscriptSegment>& segments)
{
    struct Statistics {
        double first = 0;
        double last = 0;
        int count = 0;
    };
    // Keys keep their first appearance so that speakers made for segments alone come out in
    // a fixed order before the final sort.
    std::vector<QString> statisticKeys;
    std::map<QString, Statistics> statistics;
    for (const TranscriptSegment& segment : segments) {
        if (!segment.speakerID) {
            continue;
        }
        const QString key = segment.speakerID->trimmed();
        if (key.isEmpty()) {
            continue;
        }
        auto found = statistics.find(key);
        if (found == statistics.end()) {
            // The first segment of a label sets both ends of its range. Segments at 5, 3 and 12
            // seconds then give first 3, last 12 and count 3; taking the minimum and maximum means
            // the segments need not be in time order.
            statistics.emplace(key, Statistics{segment.offsetSeconds, segment.offsetSeconds, 1});
            statisticKeys.push_back(key);
        } else {
            found->second.first = std::min(found->second.first, segment.offsetSeconds);
            found->second.last = std::max(found->second.last, segment.offsetSeconds);
            ++found->second.count;
        }
    }

    std::vector<QString> collectedKeys;
    std::map<QString, SessionSpeaker> collected;
    for (const SessionSpeaker& given : speakers) {
        const QString key = given.speakerID.trimmed();
        if (key.isEmpty()) {
            continue;
        }
        SessionSpeaker speaker;
        speaker.id = given.id;
        speaker.sessionID = sessionID;
        speaker.speakerID = key;
        speaker.displayName = SessionText::normalizedOptional(given.displayName);
        speaker.isCurrentUser = given.isCurrentUser || isYou(key);
        speaker.firstSeenOffsetSeconds = given.firstSeenOffsetSeconds;
        speaker.lastSeenOffsetSeconds = given.lastSeenOffsetSeconds;
        speaker.segmentCount = given.segmentCount;
        // Segments can only widen the given range but they replace the given count. A speaker
        // given as 5 to 10 with count 7, whose segments lie at 3 and 12, becomes 3 to 12 with
        // count 2. Without any segments the given values stay, subject to the limits below.
        if (const auto found = statistics.find(key); found != statistics.end()) {
            speaker.firstSeenOffsetSeconds =
                std::min(speaker.firstSeenOffsetSeconds, found->second.first);
            speaker.lastSeenOffsetSeconds =
                std::max(speaker.lastSeenOffsetSeconds, found->second.last);
            speaker.segmentCount = found->second.count;
        }
        speaker.firstSeenOffsetSeconds = std::max(speaker.firstSeenOffsetSeconds, 0.0);
        speaker.lastSeenOffsetSeconds =
            std::max(speaker.lastSeenOffsetSeconds, speaker.firstSeenOffsetSeconds);
        speaker.segmentCount = std::max(speaker.segmentCount, 0);
        // Labels are compared after trimming, so "S1" and "S1 " meet here and are merged instead
        // of breaking the unique index on insert.
        if (auto earlier = collected.find(key); earlier != collected.end()) {
            earlier->second = mergedSpeaker(earlier->second, speaker);
        } else {
            collected.emplace(key, speaker);
            collectedKeys.push_back(key);
        }
    }
    for (const QString& key : statisticKeys) {
        if (collected.contains(key)) {
            continue;
        }
        const Statistics& stats = statistics.at(key);
        SessionSpeaker speaker;
        // No given speaker supplies an id for this label, so a new one is made on each call.
        // Saving the same transcript again can therefore give such a speaker a different row id;
        // its label is what stays the same.
        speaker.id = QUuid::createUuid();
        speaker.sessionID = sessionID;
        speaker.speakerID = key;
        speaker.isCurrentUser = isYou(key);
        speaker.firstSeenOffsetSeconds = std::max(stats.first, 0.0);
        speaker.lastSeenOffsetSeconds = std::max(stats.last, speaker.firstSeenOffsetSeconds);
        speaker.segmentCount = stats.count;
        collected.emplace(key, speaker);
        collectedKeys.push_back(key);
    }

    std::vector<SessionSpeaker> result;
    result.reserve(collectedKeys.size());
    for (const QString& key : collectedKeys) {
        result.push_back(collected.at(key));
    }
    sortInSpeakerOrder(result);
    return result;
}

// Writes the complete session and replaces whatever was stored under its id. This is the step that
// reports errors and leaves recovery files alone; saveSessionRecording and saveRecoveredSessions
// build their handling around it.
std::expected<void, SQLiteStoreError> SQLiteSessionRecordingSummaryStore::writeSessionRecording(
    const SessionRecordingSummaryRecord& given, const SessionTranscript& transcript)
{
    // The order matters: speakers are derived from the trimmed segments, so the labels in both
    // tables agree.
    const auto segments = normalizedSegmentSpeakerIDs(transcript.segments);
    const auto speakers = normalizedSessionSpeakers(transcript.speakers, given.id, segments);
    SessionRecordingSummaryRecord record = given;
    // The counts come from the lists that are about to be written, and any counts in the given
    // record are ignored. Speakers merged or added during normalization are thus included.
    record.segmentCount = static_cast<int>(segments.size());
    record.speakerCount = static_cast<int>(speakers.size());
    record = record.normalized();
    const QString id = platform::upperUuidString(record.id);
    const double createdAt = secondsSince1970(record.createdAt);

    return SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            // An immediate transaction takes SQLite's write lock at its start, so the replacement
            // does not begin as a reader and then fail to upgrade halfway through. The schema is
            // brought up to date before it starts.
            return SessionDatabase::inImmediateTransaction(
                connection, [&](SQLiteConnection& c) -> Result {
                    // The session row goes first because the notes, segments and speakers
                    // reference it; with foreign keys enforced, a child inserted before its parent
                    // would be rejected.
                    if (auto upserted =
                            runWrite(c, summaryUpsertStatement(),
                                     [&](SQLiteStatement& s) { return bindRecord(s, record); });
                        !upserted) {
                        return upserted;
                    }
                    if (auto noted = writeNotes(c, record); !noted) {
                        return noted;
                    }
                    // Old child rows have to go before the new ones are inserted. On a repeated
                    // save the same ids and segment indexes would otherwise collide with the
                    // primary key and the unique index, and segments no longer in the transcript
                    // would remain. Table names are joined into the text because SQL parameters
                    // can stand only for values.
                    for (const QString& table :
                         {QStringLiteral("session_segments"), QStringLiteral("session_speakers")}) {
                        if (auto deleted =
                                runWrite(c,
                                         QStringLiteral("DELETE FROM ") + table +
                                             QStringLiteral("\nWHERE session_id = ?;"),
                                         [&](SQLiteStatement& s) { return s.bindText(1, id); });
                            !deleted) {
                            return deleted;
                        }
                    }
                    auto segmentInsert = c.prepare(QStringLiteral(
                        "INSERT INTO session_segments (\n    id,\n    session_id,\n    "
                        "segment_index,\n"
                        "    offset_seconds,\n    source,\n    speaker_id,\n    "
                        "speaker_confidence,\n"
                        "    text,\n    created_at\n) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);"));
                    if (!segmentInsert) {
                        return std::unexpected(segmentInsert.error());
                    }
                    for (const TranscriptSegment& segment : segments) {
                        // A statement that has been stepped must be reset before SQLite accepts
                        // new bindings. Resetting at the top of the loop allows one prepared
                        // statement to serve every segment.
                        segmentInsert->resetForNextRow();
                        const bool bound =
                            segmentInsert->bindText(1, platform::upperUuidString(segment.id)) &&
                            segmentInsert->bindText(2, id) &&
                            segmentInsert->bindInteger(3, segment.index) &&
                            segmentInsert->bindDouble(4, segment.offsetSeconds) &&
                            segmentInsert->bindText(5,
                                                    segment.source == TranscriptAudioSource::system
                                                        ? QStringLiteral("system")
                                                        : QStringLiteral("microphone")) &&
                            segmentInsert->bindOptionalText(6, segment.speakerID) &&
                            segmentInsert->bindOptionalDouble(7, segment.speakerConfidence) &&
                            segmentInsert->bindText(8, segment.text) &&
                            segmentInsert->bindDouble(9, createdAt);
                        if (!bound) {
                            return std::unexpected(bindFailure(c));
                        }
                        if (auto stepped = segmentInsert->stepToCompletion(); !stepped) {
                            return stepped;
                        }
                    }
                    auto speakerInsert = c.prepare(QStringLiteral(
                        "INSERT INTO session_speakers (\n    id,\n    session_id,\n    "
                        "speaker_id,\n"
                        "    display_name,\n    is_current_user,\n    first_seen_offset_seconds,\n"
                        "    last_seen_offset_seconds,\n    segment_count,\n    created_at\n"
                        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);"));
                    if (!speakerInsert) {
                        return std::unexpected(speakerInsert.error());
                    }
                    // The same reuse pattern as for segments: reset, bind all nine values, then
                    // step. Any failure returns at once from the transaction body with its error.
                    for (const SessionSpeaker& speaker : speakers) {
                        speakerInsert->resetForNextRow();
                        const bool bound =
                            speakerInsert->bindText(1, platform::upperUuidString(speaker.id)) &&
                            speakerInsert->bindText(2, id) &&
                            speakerInsert->bindText(3, speaker.speakerID) &&
                            speakerInsert->bindOptionalText(4, speaker.displayName) &&
                            speakerInsert->bindInteger(5, speaker.isCurrentUser ? 1 : 0) &&
                            speakerInsert->bindDouble(6, speaker.firstSeenOffsetSeconds) &&
                            speakerInsert->bindDouble(7, speaker.lastSeenOffsetSeconds) &&
                            speakerInsert->bindInteger(8, speaker.segmentCount) &&
                            speakerInsert->bindDouble(9, createdAt);
                        if (!bound) {
                            return std::unexpected(bindFailure(c));
                        }
                        if (auto stepped = speakerInsert->stepToCompletion(); !stepped) {
                            return stepped;
                        }
                    }
                    return {};
                });
        });
}

// Stores the record and transcript as they were given, before normalization; a later recovery
// passes them through writeSessionRecording, which normalizes them then. Returns the path, or
// nullopt when the folder or file could not be written.
std::optional<QString>
SQLiteSessionRecordingSummaryStore::keepInRecoveryFile(const SessionRecordingSummaryRecord& record,
                                                       const SessionTranscript& transcript) const
{
    const auto folder = recoveryDirectory();
    if (!folder || !platform::ensurePrivateDirectory(*folder)) {
        return std::nullopt;
    }
    QJsonObject document;
    document.insert(QStringLiteral("record"), record.toJson());
    document.insert(QStringLiteral("transcript"), transcript.toJson());
    // The file is named after the session id, so a second failed save of the same session replaces
    // the first file, and removeRecoveryFile can find it from the id alone.
    const QString path =
        QDir(*folder).filePath(platform::upperUuidString(record.id) + QStringLiteral(".json"));
    if (!platform::writeFileAtomically(path, QJsonDocument(document).toJson())) {
        return std::nullopt;
    }
    return path;
}

void SQLiteSessionRecordingSummaryStore::removeRecoveryFile(const QUuid& id) const
{
    if (const auto folder = recoveryDirectory()) {
        QFile::remove(
            QDir(*folder).filePath(platform::upperUuidString(id) + QStringLiteral(".json")));
    }
}

// Tries each waiting file once and removes it only after its session has been written. It calls
// writeSessionRecording and not saveSessionRecording, because the latter calls back into this
// method and would also rewrite the recovery file on failure. A file whose write fails stays for
// the next attempt.
void SQLiteSessionRecordingSummaryStore::saveRecoveredSessions()
{
    for (const QString& path : pendingRecoveryFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // Text that is not valid JSON gives an empty object here, so both lookups below yield
        // undefined values instead of stopping the loop.
        const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        const auto record =
            SessionRecordingSummaryRecord::fromJson(document.value(QStringLiteral("record")));
        const auto transcript =
            SessionTranscript::fromJson(document.value(QStringLiteral("transcript")));
        // A file that cannot be read back stays where it is for the user to recover by hand.
        if (!record || !transcript) {
            continue;
        }
        if (writeSessionRecording(*record, *transcript)) {
            QFile::remove(path);
        }
    }
}

// Tries the database first and falls back to a recovery file. On failure the outcome carries the
// error message, plus the file path if the fallback worked; an outcome with neither `saved` nor a
// path means the session was stored in neither place.
SessionRecordingSaveOutcome SQLiteSessionRecordingSummaryStore::saveSessionRecording(
    const SessionRecordingSummaryRecord& record, const SessionTranscript& transcript)
{
    SessionRecordingSaveOutcome outcome;
    if (const auto written = writeSessionRecording(record, transcript); !written) {
        outcome.failureMessage = written.error().message;
        outcome.recoveryFilePath = keepInRecoveryFile(record, transcript);
        return outcome;
    }
    outcome.saved = true;
    // Must run before saveRecoveredSessions. A file left by an earlier failed save of this same
    // session holds older data, and replaying it would overwrite what was just written.
    removeRecoveryFile(record.id);
    // A successful write shows that the database is usable again, which makes this a good moment
    // to retry the waiting files. Their results do not affect the outcome of this save.
    saveRecoveredSessions();
    return outcome;
}

std::optional<SessionRecordingSummaryRecord>
SQLiteSessionRecordingSummaryStore::loadSessionRecording(const QUuid& id)
{
    std::optional<SessionRecordingSummaryRecord> record;
    const auto result = SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            // A default-constructed Result means success, which is the starting state loadRecord
            // expects.
            Result loaded;
            record = loadRecord(connection, id, loaded);
            return loaded;
        });
    // The caller sees nullopt both for an unknown id and for a database failure.
    return result ? record : std::nullopt;
}

// Lists sessions with the latest start first, with notes but without segments and speakers; those
// are read by loadSessionRecordingDetail.
std::vector<SessionRecordingSummaryRecord>
SQLiteSessionRecordingSummaryStore::loadSessionRecordings()
{
    std::vector<SessionRecordingSummaryRecord> records;
    const auto result = SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            auto statement =
                connection.prepare(recordSelect + QStringLiteral("ORDER BY started_at DESC;"));
            if (!statement) {
                return std::unexpected(statement.error());
            }
            SessionDatabase::appendDecodedRows(*statement, decodeSummaryRecord, records);
            const auto notes = loadAllNotes(connection);
            if (!notes) {
                return std::unexpected(notes.error());
            }
            for (SessionRecordingSummaryRecord& record : records) {
                if (const auto found = notes->find(record.id); found != notes->end()) {
                    record = record.withNotes(found->second);
                }
            }
            return {};
        });
    // Records may already have been collected when reading the notes fails. They are dropped, so
    // the caller does not get sessions whose notes are silently missing.
    if (!result) {
        return {};
    }
    return records;
}

std::optional<SessionRecordingDetail>
SQLiteSessionRecordingSummaryStore::loadSessionRecordingDetail(const QUuid& id)
{
    std::optional<SessionRecordingDetail> detail;
    const auto result = SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            Result loaded;
            const auto record = loadRecord(connection, id, loaded);
            // Covers two cases with one return: a failed load passes its error on, while an
            // unknown id returns success with `detail` still empty.
            if (!loaded || !record) {
                return loaded;
            }
            // The start time comes from the session row, which is why the record has to be loaded
            // before its segments.
            auto segments = loadSegments(connection, id, record->startedAt, loaded);
            if (!loaded) {
                return loaded;
            }
            auto speakers = loadSpeakers(connection, id, loaded);
            if (!loaded) {
                return loaded;
            }
            detail.emplace(*record, std::move(segments), std::move(speakers));
            return {};
        });
    return result ? detail : std::nullopt;
}

void SQLiteSessionRecordingSummaryStore::deleteSessionRecording(const QUuid& id)
{
    (void)SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            // Only the session row is named. Its segments, speakers and notes go through ON DELETE
            // CASCADE, so this depends on foreign keys being enforced on the connection. An id
            // that is not stored deletes nothing and is no error.
            return runWrite(
                connection, QStringLiteral("DELETE FROM session_recordings\nWHERE id = ?;"),
                [&](SQLiteStatement& s) { return s.bindText(1, platform::upperUuidString(id)); });
        });
}

// Changes the title alone, without rewriting the transcript rows. A later full save sets the title
// again from its own record, so a caller holding an older record would bring the old title back.
void SQLiteSessionRecordingSummaryStore::updateSessionRecordingTitle(
    const QUuid& sessionID, const std::optional<QString>& title)
{
    const auto normalized = SessionText::normalizedOptional(title);
    (void)SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            return runWrite(
                connection,
                QStringLiteral("UPDATE session_recordings\nSET title = ?\nWHERE id = ?;"),
                [&](SQLiteStatement& s) {
                    return s.bindOptionalText(1, normalized) &&
                           s.bindText(2, platform::upperUuidString(sessionID));
                });
        });
}

// Renames one speaker within one session; the same label in other sessions is unaffected. A later
// full save rebuilds the speaker rows from its transcript, so the new name lasts only if that
// transcript carries it.
void SQLiteSessionRecordingSummaryStore::updateSessionSpeakerDisplayName(
    const QUuid& sessionID, const QString& speakerID, const std::optional<QString>& displayName)
{
    // Labels are stored trimmed, so the lookup has to be trimmed too: " S1" would otherwise match
    // no row. A blank label is never stored, and the method returns before opening the database.
    const QString key = speakerID.trimmed();
    if (key.isEmpty()) {
        return;
    }
    const auto normalized = SessionText::normalizedOptional(displayName);
    (void)SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            return runWrite(connection,
                            QStringLiteral("UPDATE session_speakers\nSET display_name = ?\n"
                                           "WHERE session_id = ? AND speaker_id = ?;"),
                            [&](SQLiteStatement& s) {
                                return s.bindOptionalText(1, normalized) &&
                                       s.bindText(2, platform::upperUuidString(sessionID)) &&
                                       s.bindText(3, key);
                            });
        });
}

} // namespace rezuror
