#pragma once

#include "dictation/CompletedDictationEvent.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <optional>

namespace rezuror {

class DictationMenuController;
struct DictationTerminalOutcome;

// The controller's records of a finished dictation: its pending event taken when the job
// ends, the event-log entry, the transcription history row, the analytics event, and the
// warning of local data that could not be written, told once per run. The controller owns it
// and alone calls it, on the GUI thread.
class DictationHistoriesRuntime {
public:
    explicit DictationHistoriesRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void reportLocalDataNotSaved(const QString& text);
    // Consumes the first pending event of the id; none when there is none.
    std::optional<CompletedDictationEvent> takeCompletedDictationEvent(const QUuid& utteranceID);
    // The event-log entry of a completed dictation, kept while retention is on; the id of the
    // entry written, none when the log keeps nothing.
    std::optional<QUuid>
    persistDictationEventLogEntry(const CompletedDictationEvent& completedEvent,
                                  const DictationTerminalOutcome& outcome);
    void appendTranscriptionHistoryEntryIfNeeded(
        const QString& rawTranscript, const QString& cleanedTranscript,
        const std::optional<CompletedDictationEvent>& completedEvent);
    void captureAnalytics(const QString& event, const QVariantMap& properties);

private:
    DictationMenuController& controller_;
    QStringList reportedUnsavedLocalData_; // each told once per run
};

} // namespace rezuror
