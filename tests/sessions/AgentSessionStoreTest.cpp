#include "SessionTestData.h"
#include "storage/StorageTestTools.h"
#include "support/TemporaryHome.h"

#include "platform/foundation/Uuid.h"
#include "sessions/SQLiteAgentSessionStore.h"

#include <QDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::sqlite3Output;
using test::sqlite3Rows;

QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, QTimeZone::utc());
}

AgentSessionRecord agentSession(QUuid id, int updated, int created = 0)
{
    return AgentSessionRecord::make(id, QUuid::createUuid(), QStringLiteral(" ws "),
                                    QStringLiteral("/tmp/ws"), AgentCompanionID::claude,
                                    AgentTransportKind::cli, AgentSessionState::idle,
                                    QStringLiteral("Chat"), at(created), at(updated));
}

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
    QStringList query(const QString& sql) const { return sqlite3Rows(databasePath(), sql); }

    test::TemporaryHome home;
    SQLiteAgentSessionStore store{home.dataHome()};
};

TEST_F(AgentSessionStoreTest, SavesTheRecordWithItsMessagesAndReplacesThemOnTheNextSave)
{
    const QUuid id = QUuid::createUuid();
    auto record = agentSession(id, 10, 5);
    record.title = QStringLiteral("   ");
    const auto first = message(QUuid::createUuid(), 2, QStringLiteral(" hello "));
    ASSERT_TRUE(store.saveAgentSession(record, {first, message(id, 1, QStringLiteral("earlier"))}));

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
    auto duplicate = message(id, 2, QStringLiteral("a"));
    auto changed = agentSession(id, 2);
    changed.title = QStringLiteral("Changed");
    EXPECT_FALSE(store.saveAgentSession(changed, {duplicate, duplicate}));
    EXPECT_EQ(store.loadAgentSession(id)->title, QStringLiteral("Chat"));
    EXPECT_EQ(store.loadAgentMessages(id), std::vector<AgentMessageRecord>{kept});
}

TEST_F(AgentSessionStoreTest, LoadsInOrderAndSkipsRowsItCannotRead)
{
    const QUuid a = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
    const QUuid b = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
    const QUuid c = QUuid::createUuid();
    ASSERT_TRUE(store.saveAgentSession(agentSession(a, 5, 1), {}));
    ASSERT_TRUE(store.saveAgentSession(agentSession(b, 5, 1), {}));
    ASSERT_TRUE(store.saveAgentSession(agentSession(c, 9, 1), {}));
    sqlite3Output(databasePath(),
                  QStringLiteral("INSERT INTO agent_sessions VALUES ('%1', 'not a uuid', NULL, "
                                 "NULL, 'robot', 'cli', 'idle', NULL, 1, 100);\n"
                                 "UPDATE agent_sessions SET linked_session_recording_id = 'nope' "
                                 "WHERE id = '%2';\n")
                      .arg(platform::newUpperUuidString(), platform::upperUuidString(c)));
    const auto sessions = store.loadAgentSessions();
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].id, c);
    EXPECT_FALSE(sessions[0].linkedSessionRecordingID);
    EXPECT_EQ(sessions[1].id, b) << "ties by id text descending";
    EXPECT_EQ(sessions[2].id, a);
}

} // namespace
} // namespace rezuror
