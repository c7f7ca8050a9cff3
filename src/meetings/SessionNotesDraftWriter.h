#pragma once

#include "meetings/SessionNotesDraftStoring.h"

#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace rezuror {

// Owns the debounced saving of notes drafts. Every store call runs on the writer's own
// thread, one at a time and in the order the calls were made, so loads, saves and clears never
// overlap. One pending save is kept for all sessions together: a newer schedule, a flush or a
// clear for any session cancels it. Store failures are discarded. Replies run on the writer's
// thread; callers post them on.
class SessionNotesDraftWriter final {
public:
    SessionNotesDraftWriter(std::shared_ptr<SessionNotesDraftStoring> draftStore,
                            std::chrono::milliseconds debounceDuration);
    ~SessionNotesDraftWriter(); // runs what is queued and a save still waiting, then stops
    SessionNotesDraftWriter(const SessionNotesDraftWriter&) = delete;
    SessionNotesDraftWriter& operator=(const SessionNotesDraftWriter&) = delete;

    // Saves once no other schedule came for `debounceDuration`.
    void scheduleDraftSave(const QUuid& sessionID, const QString& notes);
    void loadDraft(const QUuid& sessionID, std::function<void(std::optional<QString>)> reply);
    void orphanedDraftSessionIDs(std::function<void(std::vector<QUuid>)> reply);
    // Cancels the pending save, then saves at once; `done` (optional) runs afterwards.
    void flushDraft(const QUuid& sessionID, const QString& notes, std::function<void()> done = {});
    void clearDraft(const QUuid& sessionID, std::function<void()> done = {});

    std::chrono::milliseconds debounceDuration() const { return debounceDuration_; }

private:
    void post(std::function<void()> work);
    void cancelPendingSave();

    const std::shared_ptr<SessionNotesDraftStoring> draftStore_;
    const std::chrono::milliseconds debounceDuration_;
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_
    QTimer* pendingTask_ = nullptr; // lives on thread_, touched only there
    QUuid pendingSessionID_;
    QString pendingNotes_;
};

} // namespace rezuror
