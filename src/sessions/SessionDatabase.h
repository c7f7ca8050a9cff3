#pragma once

#include "storage/SQLiteConnection.h"
#include "storage/SQLiteStoreError.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace rezuror::SessionDatabase {

inline constexpr int busyTimeoutMilliseconds = 1000;

// The shared database file: the base folder (else the user's Application Support folder),
// "rezuror", then the file name. No value when no base folder can be found.
std::optional<QString> databasePath(const std::optional<QString>& appSupportDirectory,
                                    const QString& databaseFileName);

using Body = std::function<std::expected<void, SQLiteStoreError>(SQLiteConnection&)>;

// One connection for one operation: the 0700 folder, the file made 0600 before SQLite opens
// it, read-write-create in serialized mode, the busy time-out, foreign keys on. The
// connection closes when the body returns. When the body fails because another connection
// held the lock past the busy time-out, the whole operation runs once more on a fresh
// connection.
std::expected<void, SQLiteStoreError> withConnection(const std::optional<QString>& databasePath,
                                                     const Body& body);

// Runs a write script inside "BEGIN IMMEDIATE TRANSACTION;" … "COMMIT;"; any failure after
// the begin is rolled back (a failing rollback is ignored) and the first error returned.
std::expected<void, SQLiteStoreError> inImmediateTransaction(SQLiteConnection& connection,
                                                             const Body& body);

// Steps once; true when a row came back.
bool stepToRow(SQLiteStatement& statement);

// Decodes every row the statement yields and keeps those that decode to a value.
template <typename Record, typename Decode>
void appendDecodedRows(SQLiteStatement& statement, Decode decode, std::vector<Record>& out)
{
    while (stepToRow(statement)) {
        if (auto record = decode(statement)) {
            out.push_back(std::move(*record));
        }
    }
}

// The column names of a table, read afresh.
std::expected<QStringList, SQLiteStoreError> columnNames(SQLiteConnection& connection,
                                                         const QString& table);

bool isBusy(const SQLiteStoreError& error);

// Stored forms: dates as seconds since 1970 (double), absent values as NULL.
double secondsSince1970(const QDateTime& date);
QDateTime dateFromSeconds(double seconds);
std::optional<QString> optionalText(const SQLiteStatement& row, int column);
// NULL or text that is not a UUID gives nothing.
std::optional<QUuid> uuidColumn(const SQLiteStatement& row, int column);
// The failure of a bind, worded by the connection.
SQLiteStoreError bindFailure(SQLiteConnection& connection);

} // namespace rezuror::SessionDatabase
