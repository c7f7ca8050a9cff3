#pragma once

#include "storage/SQLiteStoreError.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace rezuror {

// One prepared statement; finalized when it goes out of scope, whatever happened.
class SQLiteStatement {
public:
    SQLiteStatement(sqlite3* connection, sqlite3_stmt* statement);
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&&) = delete;
    SQLiteStatement(const SQLiteStatement&) = delete;
    ~SQLiteStatement();

    // Placeholders count from 1. Text is copied by SQLite at bind time.
    bool bindText(int index, const QString& value);
    bool bindOptionalText(int index, const std::optional<QString>& value);
    bool bindDouble(int index, double value);
    bool bindOptionalDouble(int index, std::optional<double> value);
    bool bindInteger(int index, qint64 value);

    // SQLite's result code of one step (a row, done, or an error).
    int step();
    // Makes the statement ready to run again with new values: reset, bindings cleared.
    void resetForNextRow();
    // Steps once and expects completion; otherwise the connection's message.
    std::expected<void, SQLiteStoreError> stepToCompletion();

    bool columnIsNull(int column) const;
    QString columnText(int column) const;
    double columnDouble(int column) const;
    qint64 columnInteger(int column) const;

private:
    sqlite3* connection_;
    sqlite3_stmt* statement_;
};

// One open connection; closed when it goes out of scope.
class SQLiteConnection {
public:
    enum class Mode { readWriteCreate, readWrite, readOnly };

    static std::expected<SQLiteConnection, SQLiteStoreError> open(const QString& path, Mode mode);

    SQLiteConnection(SQLiteConnection&& other) noexcept;
    SQLiteConnection& operator=(SQLiteConnection&& other) noexcept;
    SQLiteConnection(const SQLiteConnection&) = delete;
    ~SQLiteConnection();

    void setBusyTimeout(int milliseconds);
    // Runs statements without parameters.
    std::expected<void, SQLiteStoreError> execute(const QString& sql);
    std::expected<SQLiteStatement, SQLiteStoreError> prepare(const QString& sql);
    // Runs a one-row, one-column query such as a pragma.
    std::expected<qint64, SQLiteStoreError> queryInteger(const QString& sql);
    bool tableExists(const QString& table);

    QString lastMessage() const;
    sqlite3* handle() const { return connection_; }

private:
    explicit SQLiteConnection(sqlite3* connection) : connection_(connection) {}
    void close();

    sqlite3* connection_ = nullptr;
};

} // namespace rezuror
