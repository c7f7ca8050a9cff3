/*
 * Turns window styles into their stored text and back. The reverse lookup compares against
 * toRawValue, so each spelling lives in one place, but a new style has to join both the switch and
 * the lookup's list.
 */
#include "dictation/RecordingWindowStyle.h"

namespace rezuror {

QString toRawValue(RecordingWindowStyle style)
{
    switch (style) {
    case RecordingWindowStyle::classic:
        return QStringLiteral("classic");
    case RecordingWindowStyle::mini:
        return QStringLiteral("mini");
    case RecordingWindowStyle::none:
        return QStringLiteral("none");
    }
    return QStringLiteral("classic");
}

std::optional<RecordingWindowStyle> recordingWindowStyleFromRawValue(const QString& raw)
{
    for (auto style :
         {RecordingWindowStyle::classic, RecordingWindowStyle::mini, RecordingWindowStyle::none})
        if (toRawValue(style) == raw)
            return style;
    return std::nullopt;
}

} // namespace rezuror
