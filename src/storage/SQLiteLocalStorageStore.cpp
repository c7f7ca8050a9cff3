/*
 * Stores transcription history rows and model registry rows in one SQLite file, over a single
 * connection that is opened on first use and then kept. Each database operation passes a lambda to
 * withConnection, which takes the mutex, checks that the kept connection still belongs to the file
 * at the path, opens one if needed and runs the lambda. Opening goes through openConnection, which
 * prepares folder and file, brings the schema up to date step by step and notes whether the
 * delivery columns exist. That flag shapes both the history insert and the history query, so they
 * read it inside the lambda. Errors travel back as values; the overrides at the end reduce them to
 * a bool or drop them.
 */
#include "storage/SQLiteLocalStorageStore.h"

#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>

namespace rezuror {

namespace {

// Dates are stored as REAL seconds with the milliseconds as fraction: 1500 ms since the epoch
// becomes 1.5. dateFromSecondsSince1970 is the inverse, and both must keep the same unit or stored
// rows shift in time.
double secondsSince1970(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

// Rounds to the nearest millisecond instead of truncating, because a fraction such as 1.001 has no
// exact binary form and its product may land just below 1001. The result is in UTC, whatever time
// zone the stored date had.
QDateTime dateFromSecondsSince1970(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

// The version lives in the database header and takes part in the surrounding transaction, so a
// rolled back migration also takes back its version number. The migrations call this last, inside
// their transaction.
std::expected<void, SQLiteStoreError> setSchemaVersion(SQLiteConnection& connection, int version)
{
    return connection.execute(QStringLiteral("PRAGMA user_version = %1;").arg(version));
}

// Runs `steps` inside an immediate transaction; a failure after the begin rolls back and
// passes the first error on.
template <typename Steps>
std::expected<void, SQLiteStoreError> inImmediateTransaction(SQLiteConnection& connection,
                                                             Steps steps)
{
    // IMMEDIATE takes the write lock at once, so a competing writer shows up here, before any step
    // has run. When this fails no transaction is open and there is nothing to roll back.
    if (auto begun = connection.execute(QStringLiteral("BEGIN IMMEDIATE TRANSACTION;")); !begun) {
        return begun;
    }
    std::expected<void, SQLiteStoreError> result = steps();
    if (result) {
        result = connection.execute(QStringLiteral("COMMIT;"));
    }
    // This also covers a failed COMMIT, which can leave the transaction open; without the rollback
    // the connection would stay inside it and the next BEGIN would fail. The rollback's own result
    // is ignored so that the first error survives.
    if (!result) {
        (void)connection.execute(QStringLiteral("ROLLBACK;"));
    }
    return result;
}

// Creates the tables in their first form, without the columns that the later steps add, so a new
// file runs through the whole ladder. IF NOT EXISTS leaves a table that is already there
// untouched, including its columns.
std::expected<void, SQLiteStoreError> migrateSchemaFromV0ToV1(SQLiteConnection& connection)
{
    return inImmediateTransaction(connection, [&]() -> std::expected<void, SQLiteStoreError> {
        auto created =
            connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS transcription_history ("
                                              " id TEXT PRIMARY KEY NOT NULL,"
                                              " timestamp REAL NOT NULL,"
                                              " input_duration REAL NOT NULL,"
                                              " raw_transcript TEXT NOT NULL,"
                                              " cleaned_transcript TEXT NOT NULL,"
                                              " mode TEXT NOT NULL,"
                                              " latency_ms INTEGER NOT NULL,"
                                              " app_context TEXT"
                                              ");"
                                              "CREATE TABLE IF NOT EXISTS model_registry ("
                                              " model_id TEXT PRIMARY KEY NOT NULL,"
                                              " display_name TEXT NOT NULL,"
                                              " file_path TEXT NOT NULL,"
                                              " size_bytes INTEGER NOT NULL,"
                                              " downloaded_at REAL NOT NULL,"
                                              " last_used_at REAL"
                                              ");"));
        if (!created) {
            return created;
        }
        return setSchemaVersion(connection, 1);
    });
}

// Lists the columns in table order. A table that doesn't exist gives an empty list and no error,
// which is why the migrations ask tableExists first.
std::expected<QStringList, SQLiteStoreError> columnNames(const QString& table,
                                                         SQLiteConnection& connection)
{
    // The table name comes from this file, never from input; pragmas take no parameters.
    auto statement = connection.prepare(QStringLiteral("PRAGMA table_info(%1);").arg(table));
    if (!statement) {
        return std::unexpected(statement.error());
    }
    QStringList names;
    int result = SQLITE_ROW;
    // The loop ends on any code other than a row, so the code is kept and tested afterwards to
    // tell the end of the list from a failure. Column 1 of table_info holds the name; column 0 is
    // the position.
    while ((result = statement->step()) == SQLITE_ROW) {
        if (!statement->columnIsNull(1)) {
            names.append(statement->columnText(1));
        }
    }
    if (result != SQLITE_DONE) {
        return std::unexpected(SQLiteStoreError::stepStatement(connection.lastMessage(), result));
    }
    return names;
}

// Adds cleanup_applied where the history table lacks it. The version moves to 2 even when the
// table is absent or already has the column.
std::expected<void, SQLiteStoreError> migrateSchemaFromV1ToV2(SQLiteConnection& connection)
{
    return inImmediateTransaction(connection, [&]() -> std::expected<void, SQLiteStoreError> {
        if (connection.tableExists(QStringLiteral("transcription_history"))) {
            auto columns = columnNames(QStringLiteral("transcription_history"), connection);
            if (!columns) {
                return std::unexpected(columns.error());
            }
            // SQLite has no IF NOT EXISTS for ADD COLUMN and reports a duplicate as an error, so
            // the list is consulted first. The default is needed twice: SQLite demands a non-null
            // one for a NOT NULL column added this way, and the insert below leaves this column
            // out, so its rows get 0.
            if (!columns->contains(QStringLiteral("cleanup_applied"))) {
                auto altered = connection.execute(
                    QStringLiteral("ALTER TABLE transcription_history ADD COLUMN cleanup_applied "
                                   "INTEGER NOT NULL DEFAULT 0;"));
                if (!altered) {
                    return altered;
                }
            }
        }
        return setSchemaVersion(connection, 2);
    });
}

// The way each dictation's text took is kept beside it. Rows written before stay as they
// are, with no way: nothing is rewritten or dropped.
std::expected<void, SQLiteStoreError> migrateSchemaFromV2ToV3(SQLiteConnection& connection)
{
    return inImmediateTransaction(connection, [&]() -> std::expected<void, SQLiteStoreError> {
        if (connection.tableExists(QStringLiteral("transcription_history"))) {
            auto columns = columnNames(QStringLiteral("transcription_history"), connection);
            if (!columns) {
                return std::unexpected(columns.error());
            }
            // Each column is checked on its own, so a table that has just one of the two gains the
            // other. They are nullable without a default, hence NULL in existing rows, which the
            // history query reads as no value.
            for (const QString& column :
                 {QStringLiteral("delivery_way"), QStringLiteral("delivery_way_description")}) {
                if (columns->contains(column)) {
                    continue;
                }
                // The column names come from this file, never from input.
                auto altered = connection.execute(
                    QStringLiteral("ALTER TABLE transcription_history ADD COLUMN %1 TEXT;")
                        .arg(column));
                if (!altered) {
                    return altered;
                }
            }
        }
        return setSchemaVersion(connection, 3);
    });
}

// Device and inode together name a file, since inode numbers are unique only within one device.
// stat follows symbolic links, so the identity is that of the target. On failure both outputs keep
// their former values.
bool fileIdentity(const QString& path, quint64& device, quint64& inode)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    device = static_cast<quint64>(info.st_dev);
    inode = static_cast<quint64>(info.st_ino);
    return true;
}

} // namespace

namespace SQLiteLocalStorageSchema {

// SQLite reports 0 for a database whose version was never set, so a file just created starts at
// the bottom of the ladder.
std::expected<int, SQLiteStoreError> loadSchemaVersion(SQLiteConnection& connection)
{
    auto version = connection.queryInteger(QStringLiteral("PRAGMA user_version;"));
    if (!version) {
        return std::unexpected(version.error());
    }
    return static_cast<int>(*version);
}

// Each step commits by itself, so a failure keeps the steps before it. A file at 0 runs all three;
// if the second fails it stays at 1, and the next open resumes there. A file at 2 runs just the
// last step.
std::expected<void, SQLiteStoreError> migrateSchemaIfNeeded(SQLiteConnection& connection)
{
    auto version = loadSchemaVersion(connection);
    if (!version) {
        return std::unexpected(version.error());
    }
    // Version 3, the current one, also leaves here, so an up-to-date file costs one read and no
    // write transaction.
    if (*version > 2) {
        return {}; // newer files are used as they are
    }
    if (*version < 0) {
        return std::unexpected(SQLiteStoreError::unsupportedSchemaVersion(*version));
    }
    if (*version == 0) {
        if (auto migrated = migrateSchemaFromV0ToV1(connection); !migrated) {
            return migrated;
        }
    }
    // The version read at the start isn't refreshed after a step, so this test must hold for 0 as
    // well as for 1.
    if (*version <= 1) {
        if (auto migrated = migrateSchemaFromV1ToV2(connection); !migrated) {
            return migrated;
        }
    }
    return migrateSchemaFromV2ToV3(connection);
}

} // namespace SQLiteLocalStorageSchema

SQLiteLocalStorageStore::SQLiteLocalStorageStore(std::optional<QString> appSupportDirectory,
                                                 QString databaseFileName)
    : appSupportDirectory_(std::move(appSupportDirectory)),
      databaseFileName_(std::move(databaseFileName))
{
}

SQLiteLocalStorageStore::~SQLiteLocalStorageStore() = default;

// Reads just the two members set by the constructor, so it needs no lock; withConnection calls it
// before taking the mutex.
std::optional<QString> SQLiteLocalStorageStore::databasePath() const
{
    const auto root = LocalStorageLocations::rootDirectory(appSupportDirectory_);
    if (!root) {
        return std::nullopt;
    }
    return QDir(*root).filePath(databaseFileName_);
}

// Waits for a running operation to finish, because withConnection holds the same mutex while its
// body uses the connection.
void SQLiteLocalStorageStore::closeConnection()
{
    std::lock_guard lock(mutex_);
    connection_.reset();
}

// Expects the caller to hold mutex_, as it writes connection_, the file identity and the column
// flag without locking. The new connection stays in a local until everything has succeeded, so an
// error leaves connection_ empty.
std::expected<void, SQLiteStoreError> SQLiteLocalStorageStore::openConnection(const QString& path)
{
    const QString folder = QFileInfo(path).path();
    if (auto made = platform::ensurePrivateDirectory(folder); !made) {
        return std::unexpected(SQLiteStoreError::openDatabase(made.error()));
    }
    // SQLite would create the file with the process umask; creating it first keeps it 0600,
    // and SQLite gives its journal files the database file's mode.
    if (!QFileInfo::exists(path)) {
        (void)platform::createExclusiveFile(path);
    }
    // Opens the file made above, or creates it if that attempt failed, as its result is ignored.
    auto opened = SQLiteConnection::open(path, SQLiteConnection::Mode::readWriteCreate);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    // Set before the migrations so that their BEGIN IMMEDIATE waits up to 1000 ms for another
    // connection's write lock instead of failing at once.
    opened->setBusyTimeout(busyTimeoutMilliseconds);
    if (auto migrated = SQLiteLocalStorageSchema::migrateSchemaIfNeeded(*opened); !migrated) {
        return migrated; // the connection closes; the next operation tries again
    }
    // Write-ahead logging makes a commit one append to the log instead of a rewrite of the
    // journal; a database that refuses it keeps working in its own mode.
    (void)opened->execute(QStringLiteral("PRAGMA journal_mode = WAL;"));
    // In WAL mode NORMAL syncs at checkpoints rather than at every commit: a crash of the
    // program loses nothing, a power cut at worst the last appends, and the file stays
    // consistent either way.
    (void)opened->execute(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    // Taken after opening, when the file must exist. withConnection compares later lookups of the
    // path with this pair.
    if (!fileIdentity(path, openDevice_, openInode_)) {
        return std::unexpected(
            SQLiteStoreError::openDatabase(QStringLiteral("The database file vanished.")));
    }
    // Read after the migrations, so columns they have just added count. Both columns are required,
    // since the insert and the query name them as a pair; a failed lookup counts as missing and
    // doesn't fail the open.
    auto columns = columnNames(QStringLiteral("transcription_history"), *opened);
    historyKeepsDeliveryWay_ = columns && columns->contains(QStringLiteral("delivery_way")) &&
                               columns->contains(QStringLiteral("delivery_way_description"));
    connection_ = std::move(*opened);
    return {};
}

// The one way to the connection for the operations of this class. The mutex is held until `body`
// returns, so operations run one at a time, and `body` must not call another operation or
// closeConnection: the mutex isn't recursive. The body's own result is passed back unchanged, and
// an error from it doesn't drop the connection.
std::expected<void, SQLiteStoreError> SQLiteLocalStorageStore::withConnection(const Body& body)
{
    const auto path = databasePath();
    if (!path) {
        return std::unexpected(
            SQLiteStoreError::openDatabase(QStringLiteral("No Application Support folder.")));
    }
    std::lock_guard lock(mutex_);
    if (connection_) {
        quint64 device = 0;
        quint64 inode = 0;
        // On Unix an open file stays usable after it is renamed or deleted, so without this check
        // writes would go on into a file that is no longer at the path. A path with no file also
        // drops the connection, and the open below then creates a new database.
        if (!fileIdentity(*path, device, inode) || device != openDevice_ || inode != openInode_) {
            connection_.reset();
        }
    }
    if (!connection_) {
        if (auto opened = openConnection(*path); !opened) {
            return opened;
        }
    }
    return body(*connection_);
}

// A plain INSERT: a record whose id is already stored violates the primary key and comes back as
// an error, leaving the stored row as it was.
std::expected<void, SQLiteStoreError> SQLiteLocalStorageStore::insertTranscriptionHistoryRecord(
    const LocalTranscriptionHistoryRecord& record)
{
    return withConnection([&](SQLiteConnection& connection)
                              -> std::expected<void, SQLiteStoreError> {
        // Read here and not before withConnection, which may have just reopened the file and
        // changed the flag; here the mutex is held too.
        const bool keepsWay = historyKeepsDeliveryWay_;
        auto statement = connection.prepare(
            keepsWay ? QStringLiteral("INSERT INTO transcription_history (id, timestamp, "
                                      "input_duration, raw_transcript, cleaned_transcript, mode, "
                                      "latency_ms, app_context, delivery_way, "
                                      "delivery_way_description) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                                      "?, ?);")
                     : QStringLiteral("INSERT INTO transcription_history (id, timestamp, "
                                      "input_duration, raw_transcript, cleaned_transcript, mode, "
                                      "latency_ms, app_context) VALUES (?, ?, ?, ?, ?, ?, ?, ?);"));
        if (!statement) {
            return std::unexpected(statement.error());
        }
        // The numbers follow the order of the columns in the statement. The chain stops at the
        // first failed bind, so lastMessage still belongs to it. Negative durations and latencies
        // are stored as 0, and so is a NaN duration, because the comparison is false for it.
        // Placeholders 9 and 10 exist in the longer statement alone, so they are bound just when
        // that one was chosen.
        const bool bound =
            statement->bindText(1, platform::upperUuidString(record.id)) &&
            statement->bindDouble(2, secondsSince1970(record.timestamp)) &&
            statement->bindDouble(3, record.inputDuration >= 0 ? record.inputDuration : 0) &&
            statement->bindText(4, record.rawTranscript) &&
            statement->bindText(5, record.cleanedTranscript) &&
            statement->bindText(6, toRawValue(record.mode)) &&
            statement->bindInteger(7, std::max<qint64>(record.latencyMilliseconds, 0)) &&
            statement->bindOptionalText(8, record.appContext) &&
            (!keepsWay || (statement->bindOptionalText(9, record.deliveryWay) &&
                           statement->bindOptionalText(10, record.deliveryWayDescription)));
        if (!bound) {
            return std::unexpected(SQLiteStoreError::stepStatement(connection.lastMessage()));
        }
        return statement->stepToCompletion();
    });
}

// Empties the table but keeps it, so the schema version stays true and the next insert needs no
// migration.
std::expected<void, SQLiteStoreError> SQLiteLocalStorageStore::deleteTranscriptionHistoryRecords()
{
    return withConnection([](SQLiteConnection& connection) {
        return connection.execute(QStringLiteral("DELETE FROM transcription_history;"));
    });
}

// Inserts the model or, when model_id is already present, overwrites its other columns. COALESCE
// makes last_used_at the exception: with 100.0 stored, a record without a date keeps 100.0, while
// one with 250.0 replaces it. A fresh registration therefore doesn't erase when the model was last
// used.
std::expected<void, SQLiteStoreError>
SQLiteLocalStorageStore::writeModelRegistryRecord(const LocalModelRegistryRecord& record)
{
    return withConnection(
        [&](SQLiteConnection& connection) -> std::expected<void, SQLiteStoreError> {
            auto statement = connection.prepare(QStringLiteral(
                "INSERT INTO model_registry (model_id, display_name, file_path, size_bytes, "
                "downloaded_at, "
                "last_used_at) VALUES (?, ?, ?, ?, ?, ?) "
                "ON CONFLICT(model_id) DO UPDATE SET "
                "display_name = excluded.display_name, "
                "file_path = excluded.file_path, "
                "size_bytes = excluded.size_bytes, "
                "downloaded_at = excluded.downloaded_at, "
                "last_used_at = COALESCE(excluded.last_used_at, model_registry.last_used_at);"));
            if (!statement) {
                return std::unexpected(statement.error());
            }
            // Stays empty when the record has no date, so that NULL is bound and COALESCE falls
            // back to the stored value; a 0 here would overwrite it.
            std::optional<double> lastUsed;
            if (record.lastUsedAt) {
                lastUsed = secondsSince1970(*record.lastUsedAt);
            }
            const bool bound = statement->bindText(1, record.modelID) &&
                               statement->bindText(2, record.displayName) &&
                               statement->bindText(3, record.filePath) &&
                               statement->bindInteger(4, record.sizeBytes) &&
                               statement->bindDouble(5, secondsSince1970(record.downloadedAt)) &&
                               statement->bindOptionalDouble(6, lastUsed);
            if (!bound) {
                return std::unexpected(SQLiteStoreError::stepStatement(connection.lastMessage()));
            }
            return statement->stepToCompletion();
        });
}

// An id that isn't in the table matches no row and still counts as success.
std::expected<void, SQLiteStoreError>
SQLiteLocalStorageStore::deleteModelRegistryRecord(const QString& modelID)
{
    return withConnection(
        [&](SQLiteConnection& connection) -> std::expected<void, SQLiteStoreError> {
            auto statement = connection.prepare(
                QStringLiteral("DELETE FROM model_registry WHERE model_id = ?;"));
            if (!statement) {
                return std::unexpected(statement.error());
            }
            if (!statement->bindText(1, modelID)) {
                return std::unexpected(SQLiteStoreError::stepStatement(connection.lastMessage()));
            }
            return statement->stepToCompletion();
        });
}

// Changes an existing row only: for an unknown model the UPDATE matches nothing, adds no row and
// reports success. Unlike the upsert, it replaces the stored time even with an earlier one.
std::expected<void, SQLiteStoreError>
SQLiteLocalStorageStore::setModelRegistryRecordUsed(const QString& modelID, const QDateTime& usedAt)
{
    return withConnection(
        [&](SQLiteConnection& connection) -> std::expected<void, SQLiteStoreError> {
            auto statement = connection.prepare(
                QStringLiteral("UPDATE model_registry SET last_used_at = ? WHERE model_id = ?;"));
            if (!statement) {
                return std::unexpected(statement.error());
            }
            if (!statement->bindDouble(1, secondsSince1970(usedAt)) ||
                !statement->bindText(2, modelID)) {
                return std::unexpected(SQLiteStoreError::stepStatement(connection.lastMessage()));
            }
            return statement->stepToCompletion();
        });
}

// Rows come back in descending rowid, which follows insertion and not the timestamp, so a changed
// system clock doesn't reorder them. The table's primary key is TEXT, so SQLite keeps the rowid as
// a separate hidden number.
std::expected<std::vector<LocalTranscriptionHistoryRecord>, SQLiteStoreError>
SQLiteLocalStorageStore::recentTranscriptionHistoryRecords(int limit)
{
    std::vector<LocalTranscriptionHistoryRecord> records;
    auto read =
        withConnection([&](SQLiteConnection& connection) -> std::expected<void, SQLiteStoreError> {
            const bool keepsWay = historyKeepsDeliveryWay_;
            // The optional columns go at the end of the list, so indexes 0 to 7 mean the same with
            // or without them. Result columns count from 0, unlike placeholders.
            auto statement = connection.prepare(
                QStringLiteral("SELECT id, timestamp, input_duration, raw_transcript, "
                               "cleaned_transcript, mode, latency_ms, app_context%1 FROM "
                               "transcription_history ORDER BY rowid DESC LIMIT ?;")
                    .arg(keepsWay ? QStringLiteral(", delivery_way, delivery_way_description")
                                  : QString()));
            if (!statement) {
                return std::unexpected(statement.error());
            }
            // SQLite takes a negative LIMIT as no limit at all, so -1 is turned into 0 and yields
            // no rows.
            statement->bindInteger(1, std::max(limit, 0));
            int result = SQLITE_ROW;
            while ((result = statement->step()) == SQLITE_ROW) {
                LocalTranscriptionHistoryRecord record;
                // A row with unreadable values is kept: an id that doesn't parse becomes the null
                // QUuid, and an unknown mode below becomes offline. One odd row thus can't hide
                // the rest of the history.
                record.id = platform::parseUuid(statement->columnText(0)).value_or(QUuid());
                record.timestamp = dateFromSecondsSince1970(statement->columnDouble(1));
                record.inputDuration = statement->columnDouble(2);
                record.rawTranscript = statement->columnText(3);
                record.cleanedTranscript = statement->columnText(4);
                record.mode = dictationProcessingModeFromRawValue(statement->columnText(5))
                                  .value_or(DictationProcessingMode::offline);
                record.latencyMilliseconds = statement->columnInteger(6);
                // NULL is tested before reading so that a missing context stays distinct from one
                // stored as empty text.
                if (!statement->columnIsNull(7)) {
                    record.appContext = statement->columnText(7);
                }
                // The flag is tested first because columns 8 and 9 aren't in the result without
                // it.
                if (keepsWay && !statement->columnIsNull(8)) {
                    record.deliveryWay = statement->columnText(8);
                }
                if (keepsWay && !statement->columnIsNull(9)) {
                    record.deliveryWayDescription = statement->columnText(9);
                }
                records.push_back(std::move(record));
            }
            if (result != SQLITE_DONE) {
                return std::unexpected(
                    SQLiteStoreError::stepStatement(connection.lastMessage(), result));
            }
            return {};
        });
    // A failure partway discards the rows already collected, so the caller gets either the
    // complete result or an error.
    if (!read) {
        return std::unexpected(read.error());
    }
    return records;
}

// These overrides serve callers that don't need the reason of a failure;
// insertTranscriptionHistoryRecord returns it.
bool SQLiteLocalStorageStore::appendTranscriptionHistoryRecord(
    const LocalTranscriptionHistoryRecord& record)
{
    return insertTranscriptionHistoryRecord(record).has_value();
}

bool SQLiteLocalStorageStore::clearTranscriptionHistoryRecords()
{
    return deleteTranscriptionHistoryRecords().has_value();
}

// A failure is dropped without a sign to the caller; writeModelRegistryRecord does the same work
// and reports it.
void SQLiteLocalStorageStore::upsertModelRegistryRecord(const LocalModelRegistryRecord& record)
{
    (void)writeModelRegistryRecord(record);
}

void SQLiteLocalStorageStore::removeModelRegistryRecord(const QString& modelID)
{
    (void)deleteModelRegistryRecord(modelID);
}

void SQLiteLocalStorageStore::markModelRegistryRecordUsed(const QString& modelID,
                                                          const QDateTime& usedAt)
{
    (void)setModelRegistryRecordUsed(modelID, usedAt);
}

} // namespace rezuror
