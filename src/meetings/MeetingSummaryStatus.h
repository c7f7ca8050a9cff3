#pragma once

#include <QString>

namespace rezuror {

// Whether summary work runs for the meeting, or needs the user's attention.
struct MeetingSummaryStatus {
    enum class Kind { inProgress, warning, idle };

    Kind kind = Kind::idle;
    QString text; // the fact (inProgress) or the message (warning)

    static MeetingSummaryStatus inProgress(QString fact) { return {Kind::inProgress, std::move(fact)}; }
    static MeetingSummaryStatus warning(QString message) { return {Kind::warning, std::move(message)}; }
    static MeetingSummaryStatus idle() { return {Kind::idle, {}}; }

    bool operator==(const MeetingSummaryStatus&) const = default;
};

} // namespace rezuror
