#pragma once

#include <QString>

namespace rezuror::TranscriptFormatting {

// "[mm:ss] " below an hour, "[h:mm:ss] " from an hour on; whole seconds rounded down,
// negative offsets (and ones that are not finite) shown as 0.
QString timestamp(double offsetSeconds);

// One line of a speaker-labelled transcript: "[" time stamp "] " label ": " text.
QString line(double offsetSeconds, const QString& label, const QString& text);

} // namespace rezuror::TranscriptFormatting
