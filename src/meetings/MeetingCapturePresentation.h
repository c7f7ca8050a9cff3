#pragma once

#include "meetings/MeetingCaptureTarget.h"
#include "meetings/MeetingSummaryStatus.h"

#include <QString>

namespace rezuror {

// The meeting window's wording of the capture target; blank names fall back to a generic one.
namespace MeetingCaptureTargetPresentation {
QString title(const MeetingCaptureTarget& target);
QString detail(const MeetingCaptureTarget& target);
} // namespace MeetingCaptureTargetPresentation

namespace MeetingSummaryStatusPresentation {
QString title(const MeetingSummaryStatus& status);
QString detail(const MeetingSummaryStatus& status);
} // namespace MeetingSummaryStatusPresentation

// Trimmed of blanks at both ends, or the fallback when nothing is left.
QString normalizedPresentationText(const QString& text, const QString& fallback);

} // namespace rezuror
