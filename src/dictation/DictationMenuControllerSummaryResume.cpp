// The summaries a kill or a quit cut off: their sessions are stored with the raw transcript,
// and the next start runs each summary again, so that none is lost without a word.
#include "dictation/DictationMeetingSessionRuntime.h"

#include "dictation/DictationMenuController.h"

#include "delivery/TranscriptionNotificationPresenting.h"
#include "refinement/CLIAppRuleStoring.h"
#include "sessions/PendingSessionSummaries.h"
#include "sessions/SessionRecordingSummaryStoring.h"
#include "sessions/SessionSummarizing.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <cstdio>

namespace rezuror {

void DictationMeetingSessionRuntime::resumeCutOffSessionSummaries()
{
    PendingSessionSummaries* pending = controller_.dependencies_.pendingSessionSummaries;
    SessionSummarizing* summarizer = controller_.dependencies_.sessionSummarizer;
    SessionRecordingSummaryStoring* store = controller_.dependencies_.sessionRecordingStore;
    if (!pending || !summarizer || !store)
        return;
    const std::vector<QUuid> sessions = pending->sessionIDs();
    if (sessions.empty())
        return;
    // With summaries turned off the marks stay: the summaries run at a start that has them on.
    if (!controller_.dependencies_.cliAppRuleStore ||
        !controller_.dependencies_.cliAppRuleStore->loadMeetingSummaryEnabled()) {
        std::fprintf(stderr, "[rezuror] %zu cut-off summary(ies) wait for summaries to be on\n",
                     sessions.size());
        return;
    }
    QPointer<DictationMenuController> self(&controller_);
    for (const QUuid& id : sessions) {
        // On the summary pool: one agent at a time, and the controller waits for it before it
        // goes.
        summaryTasks_->start([self, pending, summarizer, store, id] {
            const std::optional<SessionRecordingDetail> detail =
                store->loadSessionRecordingDetail(id);
            std::optional<SessionSummarizationResult> result;
            if (detail && !detail->record.summary) {
                const SessionTranscript transcript(id, detail->record.startedAt,
                                                   detail->record.endedAt, detail->segments,
                                                   detail->speakers, std::nullopt);
                result = summarizer->summarizeAndPersist(transcript, detail->record.source,
                                                         detail->record.notes);
            }
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application,
                [self, pending, id, result] {
                    if (!self || self->isQuitting_)
                        return; // cut off again: the mark stays for the next start
                    // A session that is gone, or that has its summary, needs no run.
                    pending->clear(id);
                    if (!result)
                        return;
                    std::fprintf(stderr,
                                 "[rezuror] summarized a session cut off by the last end%s\n",
                                 result->record.summary ? "" : " (without a summary)");
                    self->meetingSession_.refreshSessionRecordingSummaries(result->record);
                    if (result->warningMessage)
                        self->dependencies_.transcriptionFailureNotificationPresenter
                            ->presentTranscriptionFailureNotification(*result->warningMessage);
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace rezuror
