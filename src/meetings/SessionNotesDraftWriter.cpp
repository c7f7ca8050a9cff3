/*
 * Runs the draft store's operations on one private thread and delays saves until typing pauses.
 * Public calls wrap their work in post(), which queues it to context_, an object living on that
 * thread. scheduleDraftSave() fills the pending fields and restarts the timer, whose timeout does
 * the save; flushes and clears stop the timer first. The pending fields need no lock because only
 * work on that thread touches them.
 */
#include "meetings/SessionNotesDraftWriter.h"

#include <QTimer>

namespace rezuror {

SessionNotesDraftWriter::SessionNotesDraftWriter(std::shared_ptr<SessionNotesDraftStoring> draftStore,
                                                 std::chrono::milliseconds debounceDuration)
    : draftStore_(std::move(draftStore)), debounceDuration_(debounceDuration)
{
    thread_.setObjectName(QStringLiteral("rezuror.session-notes-drafts"));
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    context_ = new QObject;
    // As a child of context_ the timer moves along with it, so it fires on the writer's thread.
    pendingTask_ = new QTimer(context_);
    pendingTask_->setSingleShot(true);
    pendingTask_->setTimerType(Qt::PreciseTimer);
    QObject::connect(pendingTask_, &QTimer::timeout, context_, [this] {
        (void)draftStore_->saveDraft(pendingSessionID_, pendingNotes_);
    });
    context_->moveToThread(&thread_);
    // context_ has to be deleted on its own thread; Qt still handles this deferred delete while
    // the thread finishes.
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

// Must not run on the writer's own thread, for instance from a reply: the blocking call below
// would wait for itself.
SessionNotesDraftWriter::~SessionNotesDraftWriter()
{
    // Waits for the work already queued (it runs in order before this), then makes a save
    // still waiting for its quiet period at once: notes typed just before the program quits
    // are not lost.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            if (pendingTask_->isActive()) {
                pendingTask_->stop();
                (void)draftStore_->saveDraft(pendingSessionID_, pendingNotes_);
            }
        },
        Qt::BlockingQueuedConnection);
    // The wait keeps thread_ from being destroyed while it still runs.
    thread_.quit();
    thread_.wait();
}

void SessionNotesDraftWriter::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void SessionNotesDraftWriter::cancelPendingSave()
{
    pendingTask_->stop();
}

void SessionNotesDraftWriter::scheduleDraftSave(const QUuid& sessionID, const QString& notes)
{
    post([this, sessionID, notes] {
        pendingSessionID_ = sessionID;
        pendingNotes_ = notes;
        // Starting a running timer restarts it, so the quiet period counts from the latest
        // schedule and only the latest notes are saved.
        pendingTask_->start(debounceDuration_);
    });
}

void SessionNotesDraftWriter::loadDraft(const QUuid& sessionID,
                                        std::function<void(std::optional<QString>)> reply)
{
    post([this, sessionID, reply = std::move(reply)] { reply(draftStore_->loadDraft(sessionID)); });
}

void SessionNotesDraftWriter::orphanedDraftSessionIDs(std::function<void(std::vector<QUuid>)> reply)
{
    post([this, reply = std::move(reply)] { reply(draftStore_->orphanedDraftSessionIDs()); });
}

void SessionNotesDraftWriter::flushDraft(const QUuid& sessionID, const QString& notes,
                                         std::function<void()> done)
{
    post([this, sessionID, notes, done = std::move(done)] {
        // Without this, a save scheduled earlier could fire afterwards and put older notes over
        // these.
        cancelPendingSave();
        (void)draftStore_->saveDraft(sessionID, notes);
        if (done)
            done();
    });
}

void SessionNotesDraftWriter::clearDraft(const QUuid& sessionID, std::function<void()> done)
{
    post([this, sessionID, done = std::move(done)] {
        // A save left pending would bring the draft back after it was cleared.
        cancelPendingSave();
        (void)draftStore_->clearDraft(sessionID);
        if (done)
            done();
    });
}

} // namespace rezuror
