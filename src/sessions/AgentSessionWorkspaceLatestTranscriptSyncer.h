#pragma once

#include "sessions/AgentSessionStoring.h"
#include "sessions/AgentSessionWorkspaceLatestTranscriptSyncing.h"
#include "sessions/AgentSessionWorkspaceManaging.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>

namespace rezuror {

// Writes the latest transcript into the linked chat workspaces once a burst of requests for
// a recording has been quiet for the debounce: each request for a recording cancels the
// previous one's wait, so only the last of a burst writes. The writes run on the thread
// pool; every state is reported on the thread that owns the syncer.
class AgentSessionWorkspaceLatestTranscriptSyncer final
    : public QObject,
      public AgentSessionWorkspaceLatestTranscriptSyncing {
    Q_OBJECT
public:
    AgentSessionWorkspaceLatestTranscriptSyncer(
        std::shared_ptr<AgentSessionStoring> agentSessionStore,
        std::shared_ptr<AgentSessionWorkspaceManaging> workspaceManager,
        std::chrono::milliseconds debounceDuration, QObject* parent = nullptr);
    ~AgentSessionWorkspaceLatestTranscriptSyncer() override;

    MeetingTranscriptSyncState scheduleSync(const QUuid& linkedSessionRecordingID,
                                            const std::vector<TranscriptSegment>& recentSegments,
                                            StateCallback stateDidChange) override;

    std::chrono::milliseconds debounceDuration() const { return debounceDuration_; }

private:
    struct PendingSync {
        std::shared_ptr<std::atomic_bool> cancelled;
        QPointer<QTimer> timer;
    };

    std::shared_ptr<AgentSessionStoring> agentSessionStore_;
    std::shared_ptr<AgentSessionWorkspaceManaging> workspaceManager_;
    std::chrono::milliseconds debounceDuration_;
    std::map<QUuid, PendingSync> pendingTasks_;
};

} // namespace rezuror
