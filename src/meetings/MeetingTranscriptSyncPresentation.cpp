/*
 * Maps the state of the transcript sync to a headline and an explaining sentence. The two
 * functions switch over the same kinds independently, so a new kind needs wording in both.
 */
#include "meetings/MeetingTranscriptSyncPresentation.h"

#include "meetings/MeetingCapturePresentation.h"

namespace rezuror::MeetingTranscriptSyncPresentation {

using Kind = MeetingTranscriptSyncState::Kind;

QString title(const MeetingTranscriptSyncState& state)
{
    switch (state.kind) {
    case Kind::idle:
        return QStringLiteral("Transcript sync idle");
    case Kind::scheduled:
        return QStringLiteral("Transcript sync queued");
    case Kind::syncing:
        return QStringLiteral("Transcript sync in progress");
    case Kind::failed:
        return QStringLiteral("Transcript sync needs attention");
    // Leaves the switch for the return below, which also catches a value outside the enumerators.
    case Kind::unavailable:
        break;
    }
    return QStringLiteral("Transcript sync unavailable");
}

QString detail(const MeetingTranscriptSyncState& state)
{
    switch (state.kind) {
    case Kind::idle:
        return QStringLiteral("Waiting for new local transcript text.");
    case Kind::scheduled:
        return QStringLiteral("Local transcript dispatch is scheduled.");
    case Kind::syncing:
        return QStringLiteral("Dispatching the latest local transcript text.");
    // The only kind whose text depends on more than the kind itself: the state's message goes
    // through normalizedPresentationText, with a general sentence supplied as the fallback.
    case Kind::failed:
        return normalizedPresentationText(state.message, QStringLiteral("Local transcript dispatch failed."));
    case Kind::unavailable:
        break;
    }
    return QStringLiteral("Local transcript dispatch is not available for this session.");
}

} // namespace rezuror::MeetingTranscriptSyncPresentation
