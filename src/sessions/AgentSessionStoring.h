#pragma once

#include "sessions/AgentSessionRecord.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace rezuror {

// The agent sessions and their messages. Nothing throws: a failed save leaves the stored
// data as it was, failed loads give nothing or an empty list.
class AgentSessionStoring {
public:
    virtual ~AgentSessionStoring() = default;

    // Stores the record and makes the messages its complete message list. Says whether it
    // was stored.
    virtual bool saveAgentSession(const AgentSessionRecord& record,
                                  const std::vector<AgentMessageRecord>& messages) = 0;
    virtual std::optional<AgentSessionRecord> loadAgentSession(const QUuid& id) = 0;
    // Most recently updated first.
    virtual std::vector<AgentSessionRecord> loadAgentSessions() = 0;
    // Oldest first.
    virtual std::vector<AgentMessageRecord> loadAgentMessages(const QUuid& sessionID) = 0;
};

} // namespace rezuror
