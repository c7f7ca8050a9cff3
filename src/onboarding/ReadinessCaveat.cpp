/*
 * Builds a readable id for a caveat from its kind and title, for example "cloud.Cloud: X" for a
 * cloud caveat titled "Cloud: X".
 */
#include "onboarding/ReadinessCaveat.h"

namespace rezuror {

QString toRawValue(ReadinessCaveat::Kind kind)
{
    switch (kind) {
    case ReadinessCaveat::Kind::cloud:
        return QStringLiteral("cloud");
    case ReadinessCaveat::Kind::translation:
        return QStringLiteral("translation");
    case ReadinessCaveat::Kind::accessibility:
        return QStringLiteral("accessibility");
    case ReadinessCaveat::Kind::microphone:
        return QStringLiteral("microphone");
    case ReadinessCaveat::Kind::warning:
        return QStringLiteral("warning");
    }
    // A number outside the enum is treated as the general warning kind.
    return QStringLiteral("warning");
}

QString ReadinessCaveat::id() const
{
    return toRawValue(kind) + QLatin1Char('.') + title;
}

} // namespace rezuror
