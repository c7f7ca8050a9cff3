// What the controller still does for the user when the program quits: a meeting that
// records is saved, and finished sessions waiting for a write get their last try.
#include "dictation/DictationMenuController.h"

#include "delivery/TranscriptionNotificationPresenting.h"
#include "dictation/MeetingSessionRecovery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace rezuror {

void DictationMenuController::finishWorkBeforeQuit(std::chrono::milliseconds budget)
{
    const QDeadlineTimer deadline(budget);
    isQuitting_ = true;
    // A text whose field has not answered yet is waited for within the budget, and one whose
    // paste still waits for its field to get the focus back is decided now, so that its
    // history row, receipt and notice are written before the program goes.
    delivery_.waitForFieldDelivery(deadline);
    delivery_.settleFocusReturnNow();
    if (menuState_.recordingState == DictationRecordingState::recording &&
        activeCaptureKind_ == ActiveCaptureKind::meeting)
        stopDictation(false, false, true);
    // A finish that has not stored its session yet is waited for: the save path until it
    // ends, the summary path until its raw transcript is stored and the agent runs (the
    // agent itself is stopped with the program's other children).
    const auto finishing = [this] {
        return isSessionSummaryInProgress_ &&
               meetingSession_.summaryTasks_->activeThreadCount() == 0;
    };
    const bool waits = finishing();
    if (waits)
        std::fprintf(stderr, "[rezuror] quit: storing the meeting\n");
    if (finishing() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer check;
        check.setInterval(20);
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (!finishing() || deadline.hasExpired())
                loop.quit();
        });
        check.start();
        loop.exec();
    }
    if (waits)
        std::fprintf(stderr, "[rezuror] quit: %s\n",
                     finishing() ? "the meeting is left to its journal" : "meeting stored");
    if (!meetingSession_.unsavedFinishedSessions_.empty())
        meetingSession_.retryUnsavedFinishedSessions();
}

void DictationMeetingSessionRuntime::startMeetingSessionRecovery()
{
    MeetingSessionRecovery* recovery = controller_.dependencies_.meetingSessionRecovery;
    if (!recovery)
        return;
    const MeetingSessionRecovery::Snapshot snapshot = recovery->takeSnapshot();
    if (snapshot.isEmpty())
        return;
    controller_.isMeetingSessionRecoveryRunning_ = true;
    recoveryTasks_ = new QThreadPool(&controller_);
    recoveryTasks_->setMaxThreadCount(1);
    QPointer<DictationMenuController> self(&controller_);
    recoveryTasks_->start([self, recovery, snapshot, cancelled = recoveryCancelled_] {
        const MeetingSessionRecovery::Outcome outcome = recovery->recover(snapshot, *cancelled);
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [self, outcome] {
                if (!self)
                    return;
                self->isMeetingSessionRecoveryRunning_ = false;
                std::fprintf(stderr,
                             "[rezuror] recovered %zu meeting(s) and %zu notes draft(s); %d left "
                             "for later\n",
                             outcome.recoveredMeetings.size(), outcome.keptNotes.size(),
                             outcome.unsaved);
                self->meetingSession_.refreshSessionRecordingSummaries(std::nullopt);
                auto* notifications = self->dependencies_.transcriptionFailureNotificationPresenter;
                if (!outcome.recoveredMeetings.empty())
                    notifications->presentTranscriptionFailureNotification(
                        MeetingSessionRecovery::recoveredMeetingText);
                if (outcome.unsavedMeetings > 0)
                    notifications->presentTranscriptionFailureNotification(
                        MeetingSessionRecovery::unsavedMeetingText);
                for (const QString& folder : outcome.keptAudio)
                    notifications->presentTranscriptionFailureNotification(
                        MeetingSessionRecovery::keptAudioText + folder + QLatin1Char('.'));
                if (!outcome.keptNotes.empty())
                    notifications->presentTranscriptionFailureNotification(
                        MeetingSessionRecovery::keptNotesText);
            },
            Qt::QueuedConnection);
    });
}

std::size_t DictationMenuController::unsavedFinishedSessionCount() const
{
    return meetingSession_.unsavedFinishedSessions_.size();
}

} // namespace rezuror
