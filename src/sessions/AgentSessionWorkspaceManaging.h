#pragma once

#include "meetings/TranscriptSegment.h"
#include "sessions/AgentSessionRecord.h"
#include "sessions/SessionRecordingDetail.h"

#include <QString>

#include <expected>
#include <vector>

namespace rezuror {

// What a materialised meeting chat workspace is: its id, its folder and the agent session
// record updated with both, which the caller saves.
struct AgentSessionWorkspaceMaterialization {
    QString workspaceID;
    QString rootPath;
    AgentSessionRecord updatedSessionRecord;

    bool operator==(const AgentSessionWorkspaceMaterialization&) const = default;
};

// The on-disk folders in which an agent discusses a stored meeting. Failures carry the
// file system's description.
class AgentSessionWorkspaceManaging {
public:
    virtual ~AgentSessionWorkspaceManaging() = default;

    virtual std::expected<AgentSessionWorkspaceMaterialization, QString>
    materializeWorkspace(const AgentSessionRecord& record,
                         const SessionRecordingDetail& sessionDetail) = 0;
    // Rewrites the latest transcript of an existing folder: true when written, false when
    // the record has no usable folder.
    virtual std::expected<bool, QString>
    writeLatestTranscript(const AgentSessionRecord& record,
                          const std::vector<TranscriptSegment>& recentSegments) = 0;
};

} // namespace rezuror
