#include "meetings/MeetingSessionCoordinator.h"

#include <QPointer>

namespace rezuror {

namespace {
constexpr int transcriptMaxSegments = 5000;
constexpr int transcriptMaxCharacters = 1'000'000;
} // namespace

MeetingSessionCoordinator::MeetingSessionCoordinator(
    std::shared_ptr<SessionNotesDraftStoring> draftStore, std::shared_ptr<MeetingWindowPresenting> windowPresenter,
    AgentSessionWorkspaceLatestTranscriptSyncing& agentWorkspaceLatestTranscriptSyncer,
    std::chrono::milliseconds draftSaveDebounceDuration, QObject* parent)
    : QObject(parent),
      transcriptBuffer_({}, transcriptMaxSegments, transcriptMaxCharacters),
      draftWriter_(std::move(draftStore), draftSaveDebounceDuration),
      agentWorkspaceLatestTranscriptSyncer_(agentWorkspaceLatestTranscriptSyncer),
      windowPresenter_(windowPresenter ? std::move(windowPresenter) : std::make_shared<NoOpMeetingWindowPresenter>())
{
}

MeetingSessionCoordinator::~MeetingSessionCoordinator() = default;

void MeetingSessionCoordinator::setWindowPresenter(std::shared_ptr<MeetingWindowPresenting> windowPresenter)
{
    if (windowPresenter)
        windowPresenter_ = std::move(windowPresenter);
}

void MeetingSessionCoordinator::emptyTranscriptBuffer()
{
    transcriptBuffer_ = TranscriptRingBuffer({}, transcriptBuffer_.maxSegments(), transcriptBuffer_.maxCharacters());
}

void MeetingSessionCoordinator::startSession(const QUuid& sessionID)
{
    const quint64 recovery = ++draftLoadGeneration_;
    activeSessionID_ = sessionID;
    sessionStartedAt_ = QDateTime::currentDateTimeUtc();
    emptyTranscriptBuffer();
    recoveredDraftSessionID_.reset();
    // The new session's notes start empty. No empty draft is handed to the writer: its only
    // effect would be to remove this session's own draft, which recovery is about to read.
    activeSessionNotes_.clear();
    notesEditedSinceStart_ = false;
    draftRecoveryPending_ = true;
    latestTranscriptSyncState_ = MeetingTranscriptSyncState::idle();
    ++latestTranscriptSyncGeneration_;
    emit changed();

    // Only this session's own draft is recovered (a restart after a crash). Drafts of other
    // sessions belong to them and are never taken over, and a draft never replaces notes the
    // user has typed meanwhile.
    // The reply is posted with this object as its context: Qt drops it if the coordinator is
    // gone by then (the writer, a member, finishes its queue before the object goes).
    draftWriter_.loadDraft(sessionID, [this, sessionID, recovery](std::optional<QString> draft) {
        QMetaObject::invokeMethod(
            this,
            [this, sessionID, recovery, draft = std::move(draft)] {
                if (draftLoadGeneration_ != recovery || activeSessionID_ != sessionID)
                    return;
                draftRecoveryPending_ = false;
                if (!draft || notesEditedSinceStart_)
                    return;
                recoveredDraftSessionID_ = sessionID;
                activeSessionNotes_ = *draft;
                emit changed();
                scheduleDraftSaveIfNeeded();
            },
            Qt::QueuedConnection);
    });
}

std::optional<MeetingSessionCoordinator::SessionCompletion> MeetingSessionCoordinator::stopSession()
{
    if (!activeSessionID_)
        return std::nullopt;
    const SessionCompletion completion{*activeSessionID_, activeSessionNotes_};
    // Untouched notes whose draft was not read back yet must not overwrite that draft.
    const bool flushNotes = !(draftRecoveryPending_ && !notesEditedSinceStart_);
    windowPresenter_->hide();
    if (isMeetingWindowVisible_)
        isMeetingWindowVisible_ = false;
    ++draftLoadGeneration_;
    draftRecoveryPending_ = false;
    activeSessionID_.reset();
    sessionStartedAt_.reset();
    recoveredDraftSessionID_.reset();
    emptyTranscriptBuffer();
    activeSessionNotes_.clear();
    notesEditedSinceStart_ = false;
    latestTranscriptSyncState_ = MeetingTranscriptSyncState::idle();
    ++latestTranscriptSyncGeneration_;
    emit changed();
    if (flushNotes)
        draftWriter_.flushDraft(completion.sessionID, completion.notesMarkdown);
    return completion;
}

void MeetingSessionCoordinator::discardDraft(const QUuid& sessionID)
{
    // A session running under this id keeps its draft: its notes are still being typed.
    if (activeSessionID_ == sessionID)
        return;
    draftWriter_.clearDraft(sessionID);
}

void MeetingSessionCoordinator::setActiveSessionNotes(const QString& notes)
{
    activeSessionNotes_ = notes;
    if (activeSessionID_)
        notesEditedSinceStart_ = true;
    emit changed();
    scheduleDraftSaveIfNeeded();
}

void MeetingSessionCoordinator::scheduleDraftSaveIfNeeded()
{
    if (!activeSessionID_)
        return;
    draftWriter_.scheduleDraftSave(*activeSessionID_, activeSessionNotes_);
}

void MeetingSessionCoordinator::setMeetingWindowVisible(bool visible)
{
    isMeetingWindowVisible_ = visible;
    emit changed();
}

void MeetingSessionCoordinator::appendSegments(const std::vector<TranscriptSegment>& segments)
{
    if (!activeSessionID_)
        return;
    transcriptBuffer_.append(segments);
    emit changed();
    scheduleLatestTranscriptSync(*activeSessionID_, transcriptBuffer_.segments());
}

void MeetingSessionCoordinator::replaceSegments(const std::vector<QUuid>& ids,
                                                const std::vector<TranscriptSegment>& newSegments)
{
    if (!activeSessionID_)
        return;
    transcriptBuffer_.replaceSegments(ids, newSegments);
    emit changed();
    scheduleLatestTranscriptSync(*activeSessionID_, transcriptBuffer_.segments());
}

void MeetingSessionCoordinator::scheduleLatestTranscriptSync(const QUuid& linkedSessionRecordingID,
                                                             const std::vector<TranscriptSegment>& recentSegments)
{
    const qint64 generation = ++latestTranscriptSyncGeneration_;
    QPointer<MeetingSessionCoordinator> self(this);
    const MeetingTranscriptSyncState handedOff = agentWorkspaceLatestTranscriptSyncer_.scheduleSync(
        linkedSessionRecordingID, recentSegments,
        [self, linkedSessionRecordingID, generation](const MeetingTranscriptSyncState& state) {
            if (self)
                self->applySyncState(linkedSessionRecordingID, generation, state);
        });
    applySyncState(linkedSessionRecordingID, generation, handedOff);
}

void MeetingSessionCoordinator::applySyncState(const QUuid& sessionID, qint64 generation,
                                               const MeetingTranscriptSyncState& state)
{
    // Only the newest segment change of the running session may publish its sync state.
    if (activeSessionID_ != sessionID || latestTranscriptSyncGeneration_ != generation)
        return;
    latestTranscriptSyncState_ = state;
    emit changed();
}

void MeetingSessionCoordinator::showWindow()
{
    if (!activeSessionID_)
        return;
    windowPresenter_->present();
    if (!isMeetingWindowVisible_) {
        isMeetingWindowVisible_ = true;
        emit changed();
    }
}

void MeetingSessionCoordinator::toggleWindow()
{
    if (!activeSessionID_)
        return;
    if (!isMeetingWindowVisible_) {
        showWindow();
        return;
    }
    windowPresenter_->hide();
    if (isMeetingWindowVisible_) {
        isMeetingWindowVisible_ = false;
        emit changed();
    }
}

} // namespace rezuror
