#pragma once

#include "sessions/AgentSessionWorkspaceLatestTranscriptSyncing.h"

namespace rezuror::test {

// A meeting's transcript goes to no agent workspace: its sync is unavailable.
class UnlinkedWorkspaces final : public AgentSessionWorkspaceLatestTranscriptSyncing {
public:
    MeetingTranscriptSyncState scheduleSync(const QUuid&, const std::vector<TranscriptSegment>&,
                                            StateCallback) override
    {
        return MeetingTranscriptSyncState::unavailable();
    }
};

} // namespace rezuror::test
