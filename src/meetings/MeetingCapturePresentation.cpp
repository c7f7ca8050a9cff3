/*
 * Turns a capture target or a summary status into a fixed English title and a detail sentence.
 * Each function picks its wording by kind, and text carried by the value passes through one shared
 * trimming helper, so blank text gives a generic phrase. The functions keep no state.
 */
#include "meetings/MeetingCapturePresentation.h"

namespace rezuror {

QString normalizedPresentationText(const QString& text, const QString& fallback)
{
    // Blanks inside the text stay, and the fallback is returned untrimmed.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

namespace MeetingCaptureTargetPresentation {

// Only the two app kinds show the target's name: "  Notes " becomes "Notes", and a blank name
// becomes the generic label.
QString title(const MeetingCaptureTarget& target)
{
    using Kind = MeetingCaptureTarget::Kind;
    switch (target.kind) {
    case Kind::detectedApp:
        return normalizedPresentationText(target.name, QStringLiteral("Detected app"));
    case Kind::selectedApp:
        return normalizedPresentationText(target.name, QStringLiteral("Selected app"));
    case Kind::allSystemAudio:
        return QStringLiteral("All system audio");
    case Kind::unavailable:
        // Leaves the switch so that this kind and a value outside the enum share the final return.
        break;
    }
    return QStringLiteral("Capture target unavailable");
}

// Never includes the name, which appears only in the title.
QString detail(const MeetingCaptureTarget& target)
{
    using Kind = MeetingCaptureTarget::Kind;
    switch (target.kind) {
    case Kind::detectedApp:
        return QStringLiteral("Capturing the detected meeting app.");
    case Kind::selectedApp:
        return QStringLiteral("Capturing the selected app.");
    case Kind::allSystemAudio:
        return QStringLiteral("Capturing audio from apps on this computer.");
    case Kind::unavailable:
        break;
    }
    return QStringLiteral("Choose a meeting app or switch to all system audio.");
}

} // namespace MeetingCaptureTargetPresentation

namespace MeetingSummaryStatusPresentation {

// The status text is not used here, only in the detail.
QString title(const MeetingSummaryStatus& status)
{
    switch (status.kind) {
    case MeetingSummaryStatus::Kind::inProgress:
        return QStringLiteral("Summary in progress");
    case MeetingSummaryStatus::Kind::warning:
        return QStringLiteral("Summary needs attention");
    case MeetingSummaryStatus::Kind::idle:
        break;
    }
    return QStringLiteral("Summary idle");
}

// When idle, any text left in the status is ignored.
QString detail(const MeetingSummaryStatus& status)
{
    switch (status.kind) {
    case MeetingSummaryStatus::Kind::inProgress:
        return normalizedPresentationText(status.text, QStringLiteral("Summary work is running."));
    case MeetingSummaryStatus::Kind::warning:
        return normalizedPresentationText(status.text,
                                          QStringLiteral("Summary status needs attention."));
    case MeetingSummaryStatus::Kind::idle:
        break;
    }
    return QStringLiteral("No summary is running.");
}

} // namespace MeetingSummaryStatusPresentation

} // namespace rezuror
