/*
 * Saves agent sessions with their messages through the SQLite store, then checks them by loading
 * them back and by querying the database file directly. The direct queries show what is really
 * stored, such as NULLs, trimmed texts and the schema, and also plant rows that the store would
 * not write. A save replaces a session and its whole message list as one unit, which the tests
 * check for success and for failure. The last test covers the texts by which the enumerations are
 * stored.
 */
#include "SessionTestData.h"
#include "storage/StorageTestTools.h"
#include "support/TemporaryHome.h"

#include "platform/foundation/Uuid.h"
#include "sessions/AgentSessionEnumerations.h"
#include "sessions/SQLiteAgentSessionStore.h"

#include <QDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::sqlite3Output;
using test::sqlite3Rows;

// Times count from a fixed second in UTC, so stored values can be written out in the tests: at(5)
// is 1700000005.
QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, QTimeZone::utc());
}

// The update time comes before the creation time in the parameters, since the order of loading
// depends on it first. The workspace id has blanks around it so that trimming can be seen in the
// database.
AgentSessionRecord agentSession(QUuid id, int updated, int created = 0)
{
    return AgentSessionRecord::make(id, QUuid::createUuid(), QStringLiteral(" ws "),
                                    QStringLiteral("/tmp/ws"), AgentCompanionID::claude,
                                    AgentTransportKind::cli, AgentSessionState::idle,
                                    QStringLiteral("Chat"), at(created), at(updated));
}

// A new id is drawn at each call, so two messages collide only when one is copied. The last two
// values are optional and stay absent.
AgentMessageRecord message(QUuid sessionID, int created, QString content)
{
    return {QUuid::createUuid(), sessionID,   AgentMessageRole::user,
            std::move(content),  at(created), std::nullopt,
            std::nullopt};
}

class AgentSessionStoreTest : public ::testing::Test {
protected:
    QString databasePath() const
    {
        return QDir(home.dataHome()).filePath(QStringLiteral("rezuror/local_storage.sqlite3"));
    }
    // Reads the file by its path and not through the store, so a mistake that the store makes both
    // in writing and in reading cannot cancel itself out.
    QStringList query(const QString& sql) const { return sqlite3Rows(databasePath(), sql); }

    // The home has to come first: the store takes its folder on construction and is destroyed
    // before the folder goes.
    test::TemporaryHome home;
    SQLiteAgentSessionStore store{home.dataHome()};
};

TEST_F(AgentSessionStoreTest, SavesTheRecordWithItsMessagesAndReplacesThemOnTheNextSave)
{
    const QUuid id = QUuid::createUuid();
    auto record = agentSession(id, 10, 5);
    // Set directly on the finished record, so it is the store that has to turn the blank title
    // into NULL.
    record.title = QStringLiteral("   ");
    // This message names a session that does not exist. The store has to file it under the record
    // being saved, or the reference to agent_sessions would not hold.
    const auto first = message(QUuid::createUuid(), 2, QStringLiteral(" hello "));
    // The later message is passed first, so the order seen after loading comes from the creation
    // times.
    ASSERT_TRUE(store.saveAgentSession(record, {first, message(id, 1, QStringLiteral("earlier"))}));

    // ifnull makes an SQL NULL visible as text. The columns of a row are joined by "|", and the
    // time ends in ".0" because the column is REAL.
    EXPECT_EQ(query(QStringLiteral("SELECT workspace_id, ifnull(title, 'NULL'), companion_id, "
                                   "transport_kind, state, created_at FROM agent_sessions;")),
              QStringList{"ws|NULL|claude|cli|idle|1700000005.0"});
    const auto messages = store.loadAgentMessages(id);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].content, QStringLiteral("earlier"));
    EXPECT_EQ(messages[1].content, QStringLiteral("hello"));
    EXPECT_EQ(messages[1].agentSessionID, id) << "stored under the record's id";

    auto changed = record;
    changed.state = AgentSessionState::closed;
    changed.createdAt = at(7);
    // The id is the same, so this save updates the existing row, creation time included. The empty
    // list removes both earlier messages.
    ASSERT_TRUE(store.saveAgentSession(changed, {}));
    changed.title = std::nullopt; // stored normalised
    EXPECT_EQ(store.loadAgentSession(id), changed);
    EXPECT_TRUE(store.loadAgentMessages(id).empty());
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM agent_sessions;")), QStringList{"1"});
}

TEST_F(AgentSessionStoreTest, AFailingMessageListKeepsThePreviousState)
{
    const QUuid id = QUuid::createUuid();
    const auto kept = message(id, 1, QStringLiteral("kept"));
    ASSERT_TRUE(store.saveAgentSession(agentSession(id, 1), {kept}));
    // Passing one message twice repeats its id, which is the primary key of agent_messages, so the
    // second insert has to fail after work on the save has begun.
    auto duplicate = message(id, 2, QStringLiteral("a"));
    auto changed = agentSession(id, 2);
    changed.title = QStringLiteral("Changed");
    // The whole save is undone: the new title is not kept, and the old message is back although a
    // save replaces the list.
    EXPECT_FALSE(store.saveAgentSession(changed, {duplicate, duplicate}));
    EXPECT_EQ(store.loadAgentSession(id)->title, QStringLiteral("Chat"));
    EXPECT_EQ(store.loadAgentMessages(id), std::vector<AgentMessageRecord>{kept});
}

TEST_F(AgentSessionStoreTest, LoadsInOrderAndSkipsRowsItCannotRead)
{
    // Fixed ids make the tie predictable. Both sessions below have update time 5 and creation time
    // 1, so just the id is left to order them.
    const QUuid a = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
    const QUuid b = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
    const QUuid c = QUuid::createUuid();
    ASSERT_TRUE(store.saveAgentSession(agentSession(a, 5, 1), {}));
    ASSERT_TRUE(store.saveAgentSession(agentSession(b, 5, 1), {}));
    ASSERT_TRUE(store.saveAgentSession(agentSession(c, 9, 1), {}));
    // The planted row has the companion 'robot', which no enumeration case matches. The update
    // damages the recording link of a valid row. That row is found by its upper-case id, the form
    // in which ids are stored, since SQLite compares text case-sensitively by default.
    sqlite3Output(databasePath(),
                  QStringLiteral("INSERT INTO agent_sessions VALUES ('%1', 'not a uuid', NULL, "
                                 "NULL, 'robot', 'cli', 'idle', NULL, 1, 100);\n"
                                 "UPDATE agent_sessions SET linked_session_recording_id = 'nope' "
                                 "WHERE id = '%2';\n")
                      .arg(platform::newUpperUuidString(), platform::upperUuidString(c)));
    const auto sessions = store.loadAgentSessions();
    // Four rows are stored and three load. An unknown companion costs the row, while an unreadable
    // link costs just the link, as the first session shows.
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].id, c);
    EXPECT_FALSE(sessions[0].linkedSessionRecordingID);
    EXPECT_EQ(sessions[1].id, b) << "ties by id text descending";
    EXPECT_EQ(sessions[2].id, a);
}

TEST_F(AgentSessionStoreTest, CreatesItsTwoTablesAndIndexesInTheSharedFile)
{
    // Loading from a new store gives an empty list and not a failure, and it makes sure the tables
    // exist before the schema is read.
    EXPECT_TRUE(store.loadAgentSessions().empty());
    // SQLite keeps the text of its CREATE statements, so this comparison includes line breaks and
    // indentation. A change of layout alone in the store's SQL fails here.
    EXPECT_EQ(sqlite3Output(databasePath(),
                            QStringLiteral(".schema agent_sessions\n.schema agent_messages\n")),
              QStringLiteral(
                  "CREATE TABLE agent_sessions (\n    id TEXT PRIMARY KEY NOT NULL,\n"
                  "    linked_session_recording_id TEXT,\n    workspace_id TEXT,\n"
                  "    workspace_path TEXT,\n    companion_id TEXT NOT NULL,\n"
                  "    transport_kind TEXT NOT NULL,\n    state TEXT NOT NULL,\n    title TEXT,\n"
                  "    created_at REAL NOT NULL,\n    updated_at REAL NOT NULL\n);\n"
                  "CREATE INDEX idx_agent_sessions_updated_at\n"
                  "    ON agent_sessions(updated_at DESC, created_at DESC);\n"
                  "CREATE TABLE agent_messages (\n    id TEXT PRIMARY KEY NOT NULL,\n"
                  "    agent_session_id TEXT NOT NULL REFERENCES agent_sessions(id) ON DELETE "
                  "CASCADE,\n"
                  "    role TEXT NOT NULL,\n    content TEXT NOT NULL,\n"
                  "    created_at REAL NOT NULL,\n    artifact_type TEXT,\n"
                  "    artifact_path TEXT\n);\n"
                  "CREATE INDEX idx_agent_messages_session_id_created_at\n"
                  "    ON agent_messages(agent_session_id, created_at, id);\n"));
    // Qt keeps permissions as hexadecimal digits, with the group in 0x0070 and others in 0x0007.
    // The mask therefore covers everyone but the owner.
    EXPECT_EQ(QFileInfo(databasePath()).permissions() & 0x0077, 0) << "database must be 0600";
}

TEST(AgentSessionEnumerations, RawTextsGoBothWaysAndNothingElseReadsAsACase)
{
    // The text read back is compared for known values alone, so the unknown ones leave it empty.
    struct Case {
        QString raw;
        bool known;
        QString readBack;
    };
    // The parameter is generic because each enumeration has its own reading function. toRawValue
    // is then chosen by the type of the value that comes back.
    const auto check = [](const char* name, auto fromRaw, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.raw.toStdString());
            const auto value = fromRaw(c.raw);
            // A fatal failure leaves this lambda and not the test, so the remaining enumerations
            // are still checked.
            ASSERT_EQ(value.has_value(), c.known);
            if (value) {
                EXPECT_EQ(toRawValue(*value), c.readBack);
            }
        }
    };
    // The match is exact: "Claude" differs from "claude" by its capital and is refused.
    check("companion", agentCompanionIDFromRawValue,
          {{"none", true, "none"},
           {"claude", true, "claude"},
           {"codex", true, "codex"},
           {"gemini", true, "gemini"},
           {"custom", true, "custom"},
           {"Claude", false, {}},
           {"", false, {}}});
    // "auto" is no transport kind, though it is a valid preference further down. A preference may
    // leave the choice open, while a stored session names the transport itself.
    check("transport", agentTransportKindFromRawValue,
          {{"acp", true, "acp"}, {"cli", true, "cli"}, {"auto", false, {}}});
    // Unlike titles and workspace ids, these texts are not trimmed before they are matched.
    check("state", agentSessionStateFromRawValue,
          {{"active", true, "active"},
           {"idle", true, "idle"},
           {"closed", true, "closed"},
           {" idle", false, {}}});
    check("role", agentMessageRoleFromRawValue,
          {{"system", true, "system"},
           {"user", true, "user"},
           {"assistant", true, "assistant"},
           {"tool", false, {}}});
    check("transport preference", agentTransportPreferenceFromRawValue,
          {{"auto", true, "auto"},
           {"acp", true, "acp"},
           {"cli", true, "cli"},
           {"automatic", false, {}}});
}

} // namespace
} // namespace rezuror
