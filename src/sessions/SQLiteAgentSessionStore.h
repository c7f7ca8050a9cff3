#pragma once

#include "sessions/AgentSessionStoring.h"
#include "storage/LocalStorageLocations.h"
#include "storage/SQLiteConnection.h"
#include "storage/SQLiteStoreError.h"

#include <expected>
#include <optional>

namespace rezuror {

// The tables "agent_sessions" and "agent_messages" of the local database file shared with
// the transcription history and the session store. Each call opens its own connection and
// creates the tables when missing.
class SQLiteAgentSessionStore final : public AgentSessionStoring {
public:
    explicit SQLiteAgentSessionStore(
        std::optional<QString> appSupportDirectory = std::nullopt,
        QString databaseFileName = LocalStorageLocations::databaseFileName);

    bool saveAgentSession(const AgentSessionRecord& record,
                          const std::vector<AgentMessageRecord>& messages) override;
    std::optional<AgentSessionRecord> loadAgentSession(const QUuid& id) override;
    std::vector<AgentSessionRecord> loadAgentSessions() override;
    std::vector<AgentMessageRecord> loadAgentMessages(const QUuid& sessionID) override;

    std::optional<QString> databasePath() const;
    // The save with its failure (diagnostics and tests).
    std::expected<void, SQLiteStoreError>
    writeAgentSession(const AgentSessionRecord& record,
                      const std::vector<AgentMessageRecord>& messages);

    static std::expected<void, SQLiteStoreError> ensureSchema(SQLiteConnection& connection);

private:
    std::optional<QString> appSupportDirectory_;
    QString databaseFileName_;
};

} // namespace rezuror
