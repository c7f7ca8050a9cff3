#pragma once

#include "meetings/TranscriptSegment.h"
#include "sessions/MeetingTranscriptSyncState.h"

#include <QUuid>

#include <functional>
#include <vector>

namespace rezuror {

// Keeps "transcript.latest.md" of the chat workspaces linked to a running recording up to
// date. Called on the GUI thread; `stateDidChange` runs there too.
class AgentSessionWorkspaceLatestTranscriptSyncing {
public:
    using StateCallback = std::function<void(const MeetingTranscriptSyncState&)>;

    virtual ~AgentSessionWorkspaceLatestTranscriptSyncing() = default;

    // Returns `scheduled` or `unavailable`.
    virtual MeetingTranscriptSyncState
    scheduleSync(const QUuid& linkedSessionRecordingID,
                 const std::vector<TranscriptSegment>& recentSegments,
                 StateCallback stateDidChange) = 0;
};

} // namespace rezuror
