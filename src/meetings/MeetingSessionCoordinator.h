#pragma once

#include "meetings/MeetingWindowPresenting.h"
#include "meetings/SessionNotesDraftWriter.h"
#include "meetings/TranscriptRingBuffer.h"
#include "sessions/AgentSessionWorkspaceLatestTranscriptSyncing.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace rezuror {

// The live side of a meeting or notes session, on the GUI thread: the running session, its
// live transcript, the notes the user types (saved as a debounced draft per session), the
// meeting window's visibility and the state of the latest-transcript copy into linked agent
// workspaces. `changed` is emitted after every assignment of published state.
class MeetingSessionCoordinator final : public QObject {
    Q_OBJECT
public:
    struct SessionCompletion {
        QUuid sessionID;
        QString notesMarkdown; // exactly as typed, untrimmed

        bool operator==(const SessionCompletion&) const = default;
    };

    MeetingSessionCoordinator(std::shared_ptr<SessionNotesDraftStoring> draftStore,
                              std::shared_ptr<MeetingWindowPresenting> windowPresenter,
                              AgentSessionWorkspaceLatestTranscriptSyncing& agentWorkspaceLatestTranscriptSyncer,
                              std::chrono::milliseconds draftSaveDebounceDuration, QObject* parent = nullptr);
    ~MeetingSessionCoordinator() override;

    // Replaced once, before any session starts.
    void setWindowPresenter(std::shared_ptr<MeetingWindowPresenting> windowPresenter);

    void startSession(const QUuid& sessionID);
    // None when no session runs. The final notes are flushed to the session's draft.
    std::optional<SessionCompletion> stopSession();
    // The session's notes are stored with it now: its draft goes (after any flush still queued).
    void discardDraft(const QUuid& sessionID);
    void appendSegments(const std::vector<TranscriptSegment>& segments);
    void replaceSegments(const std::vector<QUuid>& ids, const std::vector<TranscriptSegment>& newSegments);
    void showWindow();
    void toggleWindow();

    const std::optional<QUuid>& activeSessionID() const { return activeSessionID_; }
    const std::optional<QDateTime>& sessionStartedAt() const { return sessionStartedAt_; }
    const QString& activeSessionNotes() const { return activeSessionNotes_; }
    // The notes editor's entry: every new value schedules a draft save.
    void setActiveSessionNotes(const QString& notes);
    const TranscriptRingBuffer& transcriptBuffer() const { return transcriptBuffer_; }
    bool isMeetingWindowVisible() const { return isMeetingWindowVisible_; }
    // The window presenter's entry when its window opens or closes.
    void setMeetingWindowVisible(bool visible);
    // The session whose draft became these notes, when one did.
    const std::optional<QUuid>& recoveredDraftSessionID() const { return recoveredDraftSessionID_; }
    const MeetingTranscriptSyncState& latestTranscriptSyncState() const { return latestTranscriptSyncState_; }
    const SessionNotesDraftWriter& draftWriter() const { return draftWriter_; }

signals:
    void changed();

private:
    void scheduleDraftSaveIfNeeded();
    void scheduleLatestTranscriptSync(const QUuid& linkedSessionRecordingID,
                                      const std::vector<TranscriptSegment>& recentSegments);
    void applySyncState(const QUuid& sessionID, qint64 generation, const MeetingTranscriptSyncState& state);
    void emptyTranscriptBuffer();

    std::optional<QUuid> activeSessionID_;
    std::optional<QDateTime> sessionStartedAt_;
    QString activeSessionNotes_;
    TranscriptRingBuffer transcriptBuffer_;
    bool isMeetingWindowVisible_ = false;
    std::optional<QUuid> recoveredDraftSessionID_;
    MeetingTranscriptSyncState latestTranscriptSyncState_ = MeetingTranscriptSyncState::idle();
    SessionNotesDraftWriter draftWriter_;
    AgentSessionWorkspaceLatestTranscriptSyncing& agentWorkspaceLatestTranscriptSyncer_;
    std::shared_ptr<MeetingWindowPresenting> windowPresenter_;
    // Recovery is guarded by this counter instead of a task handle: a recovery whose start is
    // no longer the newest start or stop does nothing when its answer arrives.
    quint64 draftLoadGeneration_ = 0;
    // Whether the notes were changed since the session started; a recovered draft never
    // replaces what the user has typed.
    bool notesEditedSinceStart_ = false;
    // The session's own draft has not been read back yet.
    bool draftRecoveryPending_ = false;
    qint64 latestTranscriptSyncGeneration_ = 0;
};

} // namespace rezuror
