#pragma once

#include "platform/foundation/RawValueLookup.h"

#include <QString>
#include <array>
#include <optional>

namespace rezuror {

// Which applications' system audio a meeting capture takes. Stored by its case name.
enum class MeetingCaptureScope { automatic, detectedAppOnly, allApps };

inline constexpr std::array<MeetingCaptureScope, 3> allMeetingCaptureScopes = {
    MeetingCaptureScope::automatic, MeetingCaptureScope::detectedAppOnly,
    MeetingCaptureScope::allApps};

inline QString toRawValue(MeetingCaptureScope scope)
{
    switch (scope) {
    case MeetingCaptureScope::automatic:
        return QStringLiteral("automatic");
    case MeetingCaptureScope::detectedAppOnly:
        return QStringLiteral("detectedAppOnly");
    case MeetingCaptureScope::allApps:
        return QStringLiteral("allApps");
    }
    return QStringLiteral("automatic");
}

// "Automatic", "Detected app only", "All apps": the scope in pickers, summaries and reports.
inline QString displayName(MeetingCaptureScope scope)
{
    switch (scope) {
    case MeetingCaptureScope::automatic:
        return QStringLiteral("Automatic");
    case MeetingCaptureScope::detectedAppOnly:
        return QStringLiteral("Detected app only");
    case MeetingCaptureScope::allApps:
        return QStringLiteral("All apps");
    }
    return {};
}

// Exact match only; another letter case or an empty text gives none.
inline std::optional<MeetingCaptureScope> meetingCaptureScopeFromRawValue(const QString& raw)
{
    return enumFromRawValue(allMeetingCaptureScopes, raw);
}

} // namespace rezuror
