/*
 * Opens the database for one operation at a time and converts values between Qt types and stored
 * columns. withConnection hands the caller's body to runOnce, which prepares the folder, the file
 * and the connection settings before calling it; a body that writes can wrap its statements in
 * inImmediateTransaction. Failures travel back as SQLiteStoreError values. A body may run twice,
 * so whatever it collects outside the connection has to be reset at its start.
 */
#include "sessions/SessionDatabase.h"

#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"
#include "storage/LocalStorageLocations.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <sqlite3.h>

#include <cmath>

namespace rezuror::SessionDatabase {

std::optional<QString> databasePath(const std::optional<QString>& appSupportDirectory,
                                    const QString& databaseFileName)
{
    const auto root = LocalStorageLocations::rootDirectory(appSupportDirectory);
    if (!root) {
        return std::nullopt;
    }
    return QDir(*root).filePath(databaseFileName);
}

bool isBusy(const SQLiteStoreError& error)
{
    // SQLITE_LOCKED and other codes don't count, so withConnection doesn't retry them.
    return error.resultCode == SQLITE_BUSY;
}

bool stepToRow(SQLiteStatement& statement)
{
    // The end of the rows and an error both give false.
    return statement.step() == SQLITE_ROW;
}

double secondsSince1970(const QDateTime& date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    // Rounding restores the exact millisecond: 1005 ms is stored as 1.005, which times 1000 gives
    // slightly less than 1005, and truncation would yield 1004.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)),
                                          QTimeZone::utc());
}

std::optional<QString> optionalText(const SQLiteStatement& row, int column)
{
    // Checked first so that NULL stays distinct from an empty string.
    if (row.columnIsNull(column)) {
        return std::nullopt;
    }
    return row.columnText(column);
}

std::optional<QUuid> uuidColumn(const SQLiteStatement& row, int column)
{
    if (row.columnIsNull(column)) {
        return std::nullopt;
    }
    return platform::parseUuid(row.columnText(column));
}

SQLiteStoreError bindFailure(SQLiteConnection& connection)
{
    // The code is fixed, so isBusy doesn't take a failed bind for a held lock.
    return SQLiteStoreError::stepStatement(connection.lastMessage(), SQLITE_MISUSE);
}

namespace {

std::expected<void, SQLiteStoreError> runOnce(const QString& path, const Body& body)
{
    // SQLite creates a missing file but not a missing folder.
    if (auto made = platform::ensurePrivateDirectory(QFileInfo(path).path()); !made) {
        return std::unexpected(SQLiteStoreError::openDatabase(made.error()));
    }
    // SQLite would create the file with the process umask; made first it stays 0600.
    if (!QFileInfo::exists(path)) {
        (void)platform::createExclusiveFile(path);
    }
    auto connection = SQLiteConnection::open(path, SQLiteConnection::Mode::readWriteCreate);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    connection->setBusyTimeout(busyTimeoutMilliseconds);
    // SQLite keeps this setting per connection and ignores it inside a transaction, so it has to
    // come before the body.
    if (auto pragma = connection->execute(QStringLiteral("PRAGMA foreign_keys = ON;")); !pragma) {
        return pragma;
    }
    return body(*connection);
}

} // namespace

std::expected<void, SQLiteStoreError> withConnection(const std::optional<QString>& databasePath,
                                                     const Body& body)
{
    if (!databasePath) {
        return std::unexpected(
            SQLiteStoreError::openDatabase(QStringLiteral("No Application Support folder.")));
    }
    auto result = runOnce(*databasePath, body);
    if (!result && isBusy(result.error())) {
        result = runOnce(*databasePath, body);
    }
    return result;
}

std::expected<void, SQLiteStoreError> inImmediateTransaction(SQLiteConnection& connection,
                                                             const Body& body)
{
    // IMMEDIATE takes the write lock here, so a lock held elsewhere shows up before the body has
    // done any work. SQLite doesn't nest BEGIN, so the body must not start its own transaction.
    if (auto begun = connection.execute(QStringLiteral("BEGIN IMMEDIATE TRANSACTION;")); !begun) {
        return begun;
    }
    auto result = body(connection);
    if (result) {
        result = connection.execute(QStringLiteral("COMMIT;"));
    }
    // Also covers a COMMIT that failed as busy, which leaves the transaction open.
    if (!result) {
        (void)connection.execute(QStringLiteral("ROLLBACK;"));
    }
    return result;
}

std::expected<QStringList, SQLiteStoreError> columnNames(SQLiteConnection& connection,
                                                         const QString& table)
{
    // The table name is one of this program's constants, never outside input.
    auto statement =
        connection.prepare(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(");"));
    if (!statement) {
        return std::unexpected(statement.error());
    }
    QStringList names;
    while (statement->step() == SQLITE_ROW) {
        // Column 1 of table_info holds the name. An unknown table yields no rows, hence an empty
        // list and no error.
        if (!statement->columnIsNull(1)) {
            names.append(statement->columnText(1));
        }
    }
    return names;
}

} // namespace rezuror::SessionDatabase
