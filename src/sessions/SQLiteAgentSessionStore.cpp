/*
 * Stores agent sessions and their messages in two SQLite tables and reads them back as records.
 * Each load or save goes through SessionDatabase::withConnection and applies the schema before its
 * own statement. A save writes the session row and replaces its whole message list in one
 * transaction. The loads turn rows into records by column position, so the SELECT lists and the
 * decoders have to change together. Errors are kept by writeAgentSession, while saveAgentSession
 * reduces them to false and the loads to an empty result.
 */
#include "sessions/SQLiteAgentSessionStore.h"

#include "platform/foundation/Uuid.h"
#include "sessions/SessionDatabase.h"

#include <QTimeZone>

#include <sqlite3.h>

#include <cmath>

namespace rezuror {
namespace {

using Result = std::expected<void, SQLiteStoreError>;
using SessionDatabase::bindFailure;
using SessionDatabase::dateFromSeconds;
using SessionDatabase::optionalText;
using SessionDatabase::secondsSince1970;
using SessionDatabase::uuidColumn;

// These names have to stay above the statements built from them, since globals of one file are
// initialised in the order they appear. The DELETE in writeAgentSession spells out agent_messages
// itself, so a rename has to reach it too.
const QString sessionsTable = QStringLiteral("agent_sessions");
const QString messagesTable = QStringLiteral("agent_messages");

// IF NOT EXISTS lets this script run before each operation. It also means that a table already
// present is left as it is: a column added here does not reach an existing database. The cascade
// from sessions to messages takes effect only on a connection with SQLite's foreign key
// enforcement switched on. The two indexes follow the sort orders of the loads, and the message
// index starts with the session id because loadAgentMessages filters on it.
const QString schemaScript =
    QStringLiteral("CREATE TABLE IF NOT EXISTS ") + sessionsTable +
    QStringLiteral(" (\n    id TEXT PRIMARY KEY NOT NULL,\n    linked_session_recording_id TEXT,\n"
                   "    workspace_id TEXT,\n    workspace_path TEXT,\n"
                   "    companion_id TEXT NOT NULL,\n    transport_kind TEXT NOT NULL,\n"
                   "    state TEXT NOT NULL,\n    title TEXT,\n    created_at REAL NOT NULL,\n"
                   "    updated_at REAL NOT NULL\n);\n\nCREATE TABLE IF NOT EXISTS ") +
    messagesTable +
    QStringLiteral(" (\n    id TEXT PRIMARY KEY NOT NULL,\n"
                   "    agent_session_id TEXT NOT NULL REFERENCES ") +
    sessionsTable +
    QStringLiteral("(id) ON DELETE CASCADE,\n    role TEXT NOT NULL,\n"
                   "    content TEXT NOT NULL,\n    created_at REAL NOT NULL,\n"
                   "    artifact_type TEXT,\n    artifact_path TEXT\n);\n\n"
                   "CREATE INDEX IF NOT EXISTS idx_agent_sessions_updated_at\n    ON ") +
    sessionsTable +
    QStringLiteral("(updated_at DESC, created_at DESC);\n\n"
                   "CREATE INDEX IF NOT EXISTS idx_agent_messages_session_id_created_at\n    ON ") +
    messagesTable + QStringLiteral("(agent_session_id, created_at, id);");

// The order is a contract shared by three places: decodeAgentSession reads these columns as 0 to
// 9, and the upsert lists them and binds them as parameters 1 to 10. A column inserted in the
// middle shifts all the later numbers.
const QString sessionColumns = QStringLiteral(
    "    id,\n    linked_session_recording_id,\n    workspace_id,\n    workspace_path,\n"
    "    companion_id,\n    transport_kind,\n    state,\n    title,\n    created_at,\n"
    "    updated_at\n");

// The conflict clause updates the existing row in place. INSERT OR REPLACE would delete the row
// first, which with foreign keys enforced would cascade to its messages. The creation time is
// overwritten as well, so a caller that saves a session again has to pass the original one.
const QString upsertStatement =
    QStringLiteral("INSERT INTO ") + sessionsTable + QStringLiteral(" (\n") + sessionColumns +
    QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\nON CONFLICT(id) DO UPDATE SET\n"
                   "    linked_session_recording_id = excluded.linked_session_recording_id,\n"
                   "    workspace_id = excluded.workspace_id,\n"
                   "    workspace_path = excluded.workspace_path,\n"
                   "    companion_id = excluded.companion_id,\n"
                   "    transport_kind = excluded.transport_kind,\n"
                   "    state = excluded.state,\n"
                   "    title = excluded.title,\n"
                   "    created_at = excluded.created_at,\n"
                   "    updated_at = excluded.updated_at;");

// Gives nothing when the id, companion, transport or state is NULL or not recognised, because a
// record cannot be built without them. The linked recording id is passed on unchecked, so a
// session without one still decodes.
std::optional<AgentSessionRecord> decodeAgentSession(const SQLiteStatement& row)
{
    const auto id = uuidColumn(row, 0);
    const auto companion =
        row.columnIsNull(4) ? std::nullopt : agentCompanionIDFromRawValue(row.columnText(4));
    const auto transport =
        row.columnIsNull(5) ? std::nullopt : agentTransportKindFromRawValue(row.columnText(5));
    const auto state =
        row.columnIsNull(6) ? std::nullopt : agentSessionStateFromRawValue(row.columnText(6));
    if (!id || !companion || !transport || !state) {
        return std::nullopt;
    }
    // The two times are read without a NULL check; the schema declares both columns NOT NULL.
    return AgentSessionRecord::make(*id, uuidColumn(row, 1), optionalText(row, 2),
                                    optionalText(row, 3), *companion, *transport, *state,
                                    optionalText(row, 7), dateFromSeconds(row.columnDouble(8)),
                                    dateFromSeconds(row.columnDouble(9)));
}

// Expects the column order of the SELECT in loadAgentMessages. The row's id, session id, role and
// content are required; the artifact fields may be missing.
std::optional<AgentMessageRecord> decodeAgentMessage(const SQLiteStatement& row)
{
    const auto id = uuidColumn(row, 0);
    const auto sessionID = uuidColumn(row, 1);
    const auto role =
        row.columnIsNull(2) ? std::nullopt : agentMessageRoleFromRawValue(row.columnText(2));
    if (!id || !sessionID || !role || row.columnIsNull(3)) {
        return std::nullopt;
    }
    // Blank text counts as absent: "  " gives no value, while " notes.md " gives "notes.md".
    const auto trimmedOrAbsent = [&row](int column) -> std::optional<QString> {
        const auto text = optionalText(row, column);
        if (!text || text->trimmed().isEmpty()) {
            return std::nullopt;
        }
        return text->trimmed();
    };
    // Content is trimmed here but bound as given on saving, so a stored " Hi " is read back as
    // "Hi".
    return AgentMessageRecord{*id,
                              *sessionID,
                              *role,
                              row.columnText(3).trimmed(),
                              dateFromSeconds(row.columnDouble(4)),
                              trimmedOrAbsent(5),
                              trimmedOrAbsent(6)};
}

} // namespace

SQLiteAgentSessionStore::SQLiteAgentSessionStore(std::optional<QString> appSupportDirectory,
                                                 QString databaseFileName)
    : appSupportDirectory_(std::move(appSupportDirectory)),
      databaseFileName_(std::move(databaseFileName))
{
}

std::optional<QString> SQLiteAgentSessionStore::databasePath() const
{
    return SessionDatabase::databasePath(appSupportDirectory_, databaseFileName_);
}

// The loads call this too, so reading from a new database finds empty tables instead of failing on
// missing ones.
std::expected<void, SQLiteStoreError>
SQLiteAgentSessionStore::ensureSchema(SQLiteConnection& connection)
{
    return connection.execute(schemaScript);
}

std::expected<void, SQLiteStoreError>
SQLiteAgentSessionStore::writeAgentSession(const AgentSessionRecord& given,
                                           const std::vector<AgentMessageRecord>& messages)
{
    // The record is rebuilt with the same factory that decodeAgentSession uses, so a stored
    // session and a loaded one pass through the same construction. The code below has to read from
    // this record, not from the argument.
    const AgentSessionRecord record =
        AgentSessionRecord::make(given.id, given.linkedSessionRecordingID, given.workspaceID,
                                 given.workspacePath, given.companionID, given.transportKind,
                                 given.state, given.title, given.createdAt, given.updatedAt);
    // SQLite compares text case-sensitively by default, so the id has to be written in the same
    // upper-case form that the loads bind; a lower-case key would not be found by them.
    const QString id = platform::upperUuidString(record.id);
    return SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            // The upsert, the deletion and the inserts belong together: committed separately, they
            // could leave a session whose old messages are gone and whose new ones are not yet
            // there. Each failing step leaves the lambda with an error at once, so no later step
            // runs after it.
            return SessionDatabase::inImmediateTransaction(
                connection, [&](SQLiteConnection& c) -> Result {
                    // The session row is written first because the message rows refer to it; with
                    // foreign keys enforced, inserting a message for a new session would fail
                    // without it.
                    auto upsert = c.prepare(upsertStatement);
                    if (!upsert) {
                        return std::unexpected(upsert.error());
                    }
                    std::optional<QString> linked;
                    if (record.linkedSessionRecordingID) {
                        linked = platform::upperUuidString(*record.linkedSessionRecordingID);
                    }
                    // Parameters count from 1 while result columns count from 0, so the title is
                    // bound as 8 here and read as column 7 in decodeAgentSession. The chain stops
                    // at the first bind that fails.
                    if (!(upsert->bindText(1, id) && upsert->bindOptionalText(2, linked) &&
                          upsert->bindOptionalText(3, record.workspaceID) &&
                          upsert->bindOptionalText(4, record.workspacePath) &&
                          upsert->bindText(5, toRawValue(record.companionID)) &&
                          upsert->bindText(6, toRawValue(record.transportKind)) &&
                          upsert->bindText(7, toRawValue(record.state)) &&
                          upsert->bindOptionalText(8, record.title) &&
                          upsert->bindDouble(9, secondsSince1970(record.createdAt)) &&
                          upsert->bindDouble(10, secondsSince1970(record.updatedAt)))) {
                        return std::unexpected(bindFailure(c));
                    }
                    if (auto stepped = upsert->stepToCompletion(); !stepped) {
                        return stepped;
                    }
                    // Messages are replaced, not merged: saving three messages and then two leaves
                    // two, and an empty list leaves none. Deleting first also lets messages keep
                    // their ids from one save to the next without colliding with the primary key.
                    auto deletion = c.prepare(
                        QStringLiteral("DELETE FROM agent_messages WHERE agent_session_id = ?;"));
                    if (!deletion) {
                        return std::unexpected(deletion.error());
                    }
                    if (!deletion->bindText(1, id)) {
                        return std::unexpected(bindFailure(c));
                    }
                    if (auto stepped = deletion->stepToCompletion(); !stepped) {
                        return stepped;
                    }
                    auto insert =
                        c.prepare(QStringLiteral("INSERT INTO ") + messagesTable +
                                  QStringLiteral(" (\n    id,\n    agent_session_id,\n    role,\n"
                                                 "    content,\n    created_at,\n"
                                                 "    artifact_type,\n    artifact_path\n"
                                                 ") VALUES (?, ?, ?, ?, ?, ?, ?);"));
                    if (!insert) {
                        return std::unexpected(insert.error());
                    }
                    // One prepared statement serves the whole list. A message id that occurs twice
                    // in the list, or already belongs to another session, violates the primary key
                    // and makes the save fail.
                    for (const AgentMessageRecord& message : messages) {
                        // SQLite refuses new bindings on a statement that has been stepped and not
                        // reset, so this has to precede the binds from the second message on.
                        insert->resetForNextRow();
                        // Messages belong to the record they are saved with, whatever session id
                        // they carry.
                        if (!(insert->bindText(1, platform::upperUuidString(message.id)) &&
                              insert->bindText(2, id) &&
                              insert->bindText(3, toRawValue(message.role)) &&
                              insert->bindText(4, message.content) &&
                              insert->bindDouble(5, secondsSince1970(message.createdAt)) &&
                              insert->bindOptionalText(6, message.artifactType) &&
                              insert->bindOptionalText(7, message.artifactPath))) {
                            return std::unexpected(bindFailure(c));
                        }
                        if (auto stepped = insert->stepToCompletion(); !stepped) {
                            return stepped;
                        }
                    }
                    return {};
                });
        });
}

bool SQLiteAgentSessionStore::saveAgentSession(const AgentSessionRecord& record,
                                               const std::vector<AgentMessageRecord>& messages)
{
    return writeAgentSession(record, messages).has_value();
}

// An unknown id, a row that does not decode and a database error all give an empty result; the
// caller cannot tell them apart.
std::optional<AgentSessionRecord> SQLiteAgentSessionStore::loadAgentSession(const QUuid& id)
{
    std::optional<AgentSessionRecord> record;
    const auto result = SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            auto statement = connection.prepare(QStringLiteral("SELECT\n") + sessionColumns +
                                                QStringLiteral("FROM ") + sessionsTable +
                                                QStringLiteral("\nWHERE id = ?\nLIMIT 1;"));
            if (!statement) {
                return std::unexpected(statement.error());
            }
            if (!statement->bindText(1, platform::upperUuidString(id))) {
                return std::unexpected(bindFailure(connection));
            }
            // An unknown id ends in SQLITE_DONE, which leaves the record empty while the operation
            // itself still counts as successful.
            if (statement->step() == SQLITE_ROW) {
                record = decodeAgentSession(*statement);
            }
            return {};
        });
    return result ? record : std::nullopt;
}

std::vector<AgentSessionRecord> SQLiteAgentSessionStore::loadAgentSessions()
{
    std::vector<AgentSessionRecord> records;
    const auto result = SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            // The most recently updated session comes first. Of two sessions updated at 200 and
            // created at 100 and 150, the one created at 150 leads; the id settles what is still
            // equal, so the order is the same on each load.
            auto statement = connection.prepare(
                QStringLiteral("SELECT\n") + sessionColumns + QStringLiteral("FROM ") +
                sessionsTable +
                QStringLiteral("\nORDER BY updated_at DESC, created_at DESC, id DESC;"));
            if (!statement) {
                return std::unexpected(statement.error());
            }
            SessionDatabase::appendDecodedRows(*statement, decodeAgentSession, records);
            return {};
        });
    // A failure reads the same as a store without sessions.
    if (!result) {
        return {};
    }
    return records;
}

// Returns the messages oldest first, with the id deciding between equal times. An unknown session
// gives an empty list, and so does a failure.
std::vector<AgentMessageRecord> SQLiteAgentSessionStore::loadAgentMessages(const QUuid& sessionID)
{
    std::vector<AgentMessageRecord> messages;
    const auto result = SessionDatabase::withConnection(
        databasePath(), [&](SQLiteConnection& connection) -> Result {
            if (auto schema = ensureSchema(connection); !schema) {
                return schema;
            }
            // decodeAgentMessage reads these columns by number, from id as 0 to artifact_path as
            // 6, so the two have to be changed together.
            auto statement = connection.prepare(
                QStringLiteral("SELECT\n    id,\n    agent_session_id,\n    role,\n    content,\n"
                               "    created_at,\n    artifact_type,\n    artifact_path\nFROM ") +
                messagesTable +
                QStringLiteral("\nWHERE agent_session_id = ?\nORDER BY created_at ASC, id ASC;"));
            if (!statement) {
                return std::unexpected(statement.error());
            }
            if (!statement->bindText(1, platform::upperUuidString(sessionID))) {
                return std::unexpected(bindFailure(connection));
            }
            SessionDatabase::appendDecodedRows(*statement, decodeAgentMessage, messages);
            return {};
        });
    if (!result) {
        return {};
    }
    return messages;
}

} // namespace rezuror
