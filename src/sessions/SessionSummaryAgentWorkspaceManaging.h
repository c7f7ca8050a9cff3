#pragma once

#include "meetings/SessionTranscript.h"
#include "sessions/SessionSummaryAgentWorkspace.h"

#include <QString>

#include <expected>
#include <memory>

namespace rezuror {

// Creates the workspace of one meeting summary; fails with the file system's description.
class SessionSummaryAgentWorkspaceManaging {
public:
    virtual ~SessionSummaryAgentWorkspaceManaging() = default;
    virtual std::expected<std::shared_ptr<SessionSummaryAgentWorkspace>, QString>
    createWorkspace(const SessionTranscript& sessionTranscript, const QString& source,
                    const QString& instruction) = 0;
};

} // namespace rezuror
