/*
 * Debounces transcript writes per recording and carries them to the thread pool and back. A
 * request cancels the one still waiting, picks the linked sessions and starts a single-shot timer;
 * the timeout passes the captured sessions and segments to a pool task, which queues its outcome
 * back to the syncer. The pending map is used by scheduleSync and the destructor, and the timer's
 * handler sees only the shared cancel flag.
 */
#include "sessions/AgentSessionWorkspaceLatestTranscriptSyncer.h"

#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

namespace rezuror {

AgentSessionWorkspaceLatestTranscriptSyncer::AgentSessionWorkspaceLatestTranscriptSyncer(
    std::shared_ptr<AgentSessionStoring> agentSessionStore,
    std::shared_ptr<AgentSessionWorkspaceManaging> workspaceManager,
    std::chrono::milliseconds debounceDuration, QObject* parent)
    : QObject(parent), agentSessionStore_(std::move(agentSessionStore)),
      workspaceManager_(std::move(workspaceManager)), debounceDuration_(debounceDuration)
{
}

AgentSessionWorkspaceLatestTranscriptSyncer::~AgentSessionWorkspaceLatestTranscriptSyncer()
{
    // The flags matter only to requests still waiting: a task already on the pool does not read
    // them and finishes its writes.
    for (auto& [id, pending] : pendingTasks_) {
        pending.cancelled->store(true);
    }
}

MeetingTranscriptSyncState AgentSessionWorkspaceLatestTranscriptSyncer::scheduleSync(
    const QUuid& linkedSessionRecordingID, const std::vector<TranscriptSegment>& recentSegments,
    StateCallback stateDidChange)
{
    // Entries stay in the map after their timer has fired, so the one found may be long finished.
    // Its QPointer is null once the timer is deleted, hence the check.
    if (auto pending = pendingTasks_.find(linkedSessionRecordingID);
        pending != pendingTasks_.end()) {
        pending->second.cancelled->store(true);
        if (pending->second.timer) {
            pending->second.timer->stop();
            pending->second.timer->deleteLater();
        }
    }

    std::vector<AgentSessionRecord> linked;
    // Sessions are chosen now, not when the timer fires: one linked during the wait is served by
    // the next request. A record without a linked recording never matches, as an empty optional is
    // unequal to any id.
    for (const AgentSessionRecord& record : agentSessionStore_->loadAgentSessions()) {
        if (record.linkedSessionRecordingID == linkedSessionRecordingID &&
            record.state != AgentSessionState::closed && record.workspacePath) {
            linked.push_back(record);
        }
    }
    if (linked.empty()) {
        // Runs before scheduleSync returns, so the caller gets the same state by callback and by
        // return value. The earlier request stays cancelled although nothing replaces it.
        if (stateDidChange) {
            stateDidChange(MeetingTranscriptSyncState::unavailable());
        }
        return MeetingTranscriptSyncState::unavailable();
    }
    if (stateDidChange) {
        stateDidChange(MeetingTranscriptSyncState::scheduled());
    }

    auto cancelled = std::make_shared<std::atomic_bool>(false);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // With 500 ms and requests at 0, 200 and 400 ms, only the last timer fires, at about 900 ms.
    timer->setInterval(debounceDuration_);
    const QPointer<AgentSessionWorkspaceLatestTranscriptSyncer> self(this);
    const auto manager = workspaceManager_;
    connect(timer, &QTimer::timeout, this,
            [self, timer, cancelled, manager, linked = std::move(linked), segments = recentSegments,
             stateDidChange] {
                // Deletion is deferred because the timer is still emitting the signal that runs
                // this handler.
                timer->deleteLater();
                // A newer request for the recording reports for itself.
                if (cancelled->load()) {
                    return;
                }
                if (stateDidChange) {
                    stateDidChange(MeetingTranscriptSyncState::syncing());
                }
                // Once the writes begin they run to their end, whatever comes next.
                (void)QtConcurrent::run([self, manager, linked, segments, stateDidChange] {
                    // Stays unavailable if each write returns false; a single true is enough for
                    // idle, and a later false does not undo it.
                    MeetingTranscriptSyncState outcome = MeetingTranscriptSyncState::unavailable();
                    for (const AgentSessionRecord& record : linked) {
                        const auto written = manager->writeLatestTranscript(record, segments);
                        if (!written) {
                            // The first failure ends the loop and replaces an earlier idle; the
                            // remaining workspaces are not written in this round.
                            outcome = MeetingTranscriptSyncState::failed(written.error());
                            break;
                        }
                        if (*written) {
                            outcome = MeetingTranscriptSyncState::idle();
                        }
                    }
                    if (!stateDidChange || !self) {
                        return;
                    }
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, stateDidChange, outcome] {
                            if (self) {
                                stateDidChange(outcome);
                            }
                        },
                        Qt::QueuedConnection);
                });
            });
    pendingTasks_[linkedSessionRecordingID] = {cancelled, timer};
    timer->start();
    return MeetingTranscriptSyncState::scheduled();
}

} // namespace rezuror
