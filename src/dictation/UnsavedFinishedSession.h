#pragma once

#include "meetings/SessionTranscript.h"
#include "sessions/SessionRecordingSummaryRecord.h"

namespace rezuror {

// A finished session that reached neither the database nor a recovery file (a full disk),
// kept in memory and saved again until a write succeeds.
struct UnsavedFinishedSession {
    SessionRecordingSummaryRecord record;
    SessionTranscript transcript;
};

} // namespace rezuror
