#pragma once

#include "meetings/SessionTranscript.h"
#include "sessions/SessionRecordingSaveOutcome.h"
#include "sessions/SessionRecordingSummaryRecord.h"

#include <QString>

#include <optional>

namespace rezuror {

// What a summary run stored, and what the user is told when something was missing: no
// summary (the session was saved with its raw transcript), or no save at all (the
// transcript was kept in a recovery file).
struct SessionSummarizationResult {
    SessionRecordingSummaryRecord record; // as handed to the store
    std::optional<QString> warningMessage;
    SessionRecordingSaveOutcome saveOutcome;

    bool operator==(const SessionSummarizationResult&) const = default;
};

// Summarises a finished session and saves it, with the notes typed beside it. Blocking (agent
// processes run to their end): call it off the GUI thread.
class SessionSummarizing {
public:
    virtual ~SessionSummarizing() = default;
    virtual SessionSummarizationResult
    summarizeAndPersist(const SessionTranscript& sessionTranscript, const QString& source,
                        const std::optional<QString>& notes = std::nullopt) = 0;
};

} // namespace rezuror
