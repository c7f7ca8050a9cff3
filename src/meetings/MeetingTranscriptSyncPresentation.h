#pragma once

#include "sessions/MeetingTranscriptSyncState.h"

#include <QString>

namespace rezuror {

// The meeting window's wording of the latest-transcript copy into linked agent workspaces.
namespace MeetingTranscriptSyncPresentation {
QString title(const MeetingTranscriptSyncState& state);
QString detail(const MeetingTranscriptSyncState& state);
} // namespace MeetingTranscriptSyncPresentation

} // namespace rezuror
