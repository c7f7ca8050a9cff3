/*
 * Wraps a SQLite connection and its prepared statements in owners that close and finalize the
 * handles, and turns result codes into typed errors. Work runs from open to prepare, then through
 * binding and stepping to reading columns; execute serves SQL that needs no bound values. A
 * statement keeps a plain pointer to its connection for error messages, so it must be gone before
 * the connection closes.
 */
#include "storage/SQLiteConnection.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>

namespace rezuror {

SQLiteStatement::SQLiteStatement(sqlite3* connection, sqlite3_stmt* statement)
    : connection_(connection), statement_(statement)
{
}

// The source is left with a null statement, so only one destructor finalizes the handle.
SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : connection_(other.connection_), statement_(std::exchange(other.statement_, nullptr))
{
}

SQLiteStatement::~SQLiteStatement()
{
    if (statement_ != nullptr) {
        sqlite3_finalize(statement_);
    }
}

bool SQLiteStatement::bindText(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the buffer dies on
    // return. The size is in bytes, not characters, and parameter indexes start at 1.
    return sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SQLiteStatement::bindOptionalText(int index, const std::optional<QString>& value)
{
    // No value binds NULL, while an empty string is bound as text.
    return value ? bindText(index, *value) : sqlite3_bind_null(statement_, index) == SQLITE_OK;
}

bool SQLiteStatement::bindDouble(int index, double value)
{
    return sqlite3_bind_double(statement_, index, value) == SQLITE_OK;
}

bool SQLiteStatement::bindOptionalDouble(int index, std::optional<double> value)
{
    return value ? bindDouble(index, *value) : sqlite3_bind_null(statement_, index) == SQLITE_OK;
}

bool SQLiteStatement::bindInteger(int index, qint64 value)
{
    return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

int SQLiteStatement::step()
{
    return sqlite3_step(statement_);
}

void SQLiteStatement::resetForNextRow()
{
    // The reset allows new bindings but keeps the old ones. Clearing them turns a parameter left
    // unbound for the next row into NULL instead of the previous row's value.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::expected<void, SQLiteStoreError> SQLiteStatement::stepToCompletion()
{
    const int result = step();
    // Meant for statements that return no rows: a result row also counts as failure here.
    if (result != SQLITE_DONE) {
        // The low byte is the primary result code: an extended 2067 becomes 19, the general
        // constraint error.
        return std::unexpected(SQLiteStoreError::stepStatement(
            QString::fromUtf8(sqlite3_errmsg(connection_)), result & 0xff));
    }
    return {};
}

bool SQLiteStatement::columnIsNull(int column) const
{
    // Ask this before reading the value, since a type conversion by a column read leaves the
    // reported type undefined.
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

QString SQLiteStatement::columnText(int column) const
{
    // The text is fetched before its length, because this call may convert the value to UTF-8 and
    // the byte count must match the result.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) {
        return {};
    }
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
}

double SQLiteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(statement_, column);
}

qint64 SQLiteStatement::columnInteger(int column) const
{
    // NULL reads as 0, as it does in columnDouble; columnIsNull tells the two apart.
    return sqlite3_column_int64(statement_, column);
}

std::expected<SQLiteConnection, SQLiteStoreError> SQLiteConnection::open(const QString& path,
                                                                         Mode mode)
{
    // Full mutex mode makes SQLite serialize calls on this connection when several threads use it.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::readWrite:
        // Without the create flag, opening a missing file fails instead of making an empty
        // database.
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::readOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    sqlite3* connection = nullptr;
    const int result =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, flags, nullptr);
    if (result != SQLITE_OK || connection == nullptr) {
        QString message = QStringLiteral("Unable to open SQLite database.");
        // SQLite usually returns a handle even when opening fails. It carries the message, which
        // is copied before the handle is closed.
        if (connection != nullptr) {
            message = QString::fromUtf8(sqlite3_errmsg(connection));
            sqlite3_close(connection);
        }
        return std::unexpected(SQLiteStoreError::openDatabase(message, result & 0xff));
    }
    sqlite3_extended_result_codes(connection, 0);
    return SQLiteConnection(connection);
}

SQLiteConnection::SQLiteConnection(SQLiteConnection&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr))
{
}

SQLiteConnection& SQLiteConnection::operator=(SQLiteConnection&& other) noexcept
{
    // Without this test, a self-move would close the very handle it should keep.
    if (this != &other) {
        close();
        connection_ = std::exchange(other.connection_, nullptr);
    }
    return *this;
}

SQLiteConnection::~SQLiteConnection()
{
    close();
}

void SQLiteConnection::close()
{
    if (connection_ != nullptr) {
        // Every statement is finalized by its owner, so a plain close succeeds.
        sqlite3_close(connection_);
        // Makes a second close, such as the one in the destructor, do nothing.
        connection_ = nullptr;
    }
}

void SQLiteConnection::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(connection_, milliseconds);
}

std::expected<void, SQLiteStoreError> SQLiteConnection::execute(const QString& sql)
{
    char* error = nullptr;
    // Runs all statements in the text in order and stops at the first error; earlier ones stay in
    // effect unless a transaction is rolled back.
    const int result =
        sqlite3_exec(connection_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        // The message is copied before its buffer is freed; sqlite3_free accepts null.
        QString message = error != nullptr ? QString::fromUtf8(error) : lastMessage();
        sqlite3_free(error);
        return std::unexpected(SQLiteStoreError::executeSQL(message, result & 0xff));
    }
    return {};
}

std::expected<SQLiteStatement, SQLiteStoreError> SQLiteConnection::prepare(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int result = sqlite3_prepare_v2(connection_, utf8.constData(),
                                          static_cast<int>(utf8.size()), &statement, nullptr);
    // SQLITE_OK with a null statement means the SQL was empty or only a comment, which is treated
    // as failure too.
    if (result != SQLITE_OK || statement == nullptr) {
        if (statement != nullptr) {
            sqlite3_finalize(statement);
        }
        return std::unexpected(SQLiteStoreError::prepareStatement(lastMessage(), result & 0xff));
    }
    return SQLiteStatement(connection_, statement);
}

std::expected<qint64, SQLiteStoreError> SQLiteConnection::queryInteger(const QString& sql)
{
    auto statement = prepare(sql);
    if (!statement) {
        return std::unexpected(statement.error());
    }
    const int result = statement->step();
    // No row is an error as well, so the query has to yield at least one; later rows are ignored.
    if (result != SQLITE_ROW) {
        return std::unexpected(SQLiteStoreError::stepStatement(lastMessage(), result & 0xff));
    }
    return statement->columnInteger(0);
}

bool SQLiteConnection::tableExists(const QString& table)
{
    auto statement = prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? LIMIT 1;"));
    // False also covers a failed query, so it does not prove that the table is missing.
    if (!statement || !statement->bindText(1, table)) {
        return false;
    }
    return statement->step() == SQLITE_ROW;
}

QString SQLiteConnection::lastMessage() const
{
    // Describes the latest failed call, so read it before using the connection again.
    return QString::fromUtf8(sqlite3_errmsg(connection_));
}

} // namespace rezuror
