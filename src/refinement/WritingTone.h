/*
 * Lists the tones a writing style can have and converts them to and from their stored strings, by
 * a switch for writing and an array-driven lookup for reading.
 */
#pragma once

#include "platform/foundation/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The tone of a writing-style profile.
// Stored by its raw value, which is the case name.
enum class WritingTone {
    formal,
    balanced,
    casual,
    excited,
    extremelyCasual,
    // WritingStyleProfile::make accepts this tone without a description, so readers of a profile
    // must allow for custom with customToneDescription absent.
    custom,
};

// The reverse lookup is given this array and nothing else, so a new tone must be added here to be
// readable.
inline constexpr std::array<WritingTone, 6> allWritingTones = {
    WritingTone::formal,  WritingTone::balanced,        WritingTone::casual,
    WritingTone::excited, WritingTone::extremelyCasual, WritingTone::custom,
};

inline QString toRawValue(WritingTone value)
{
    switch (value) {
    case WritingTone::formal:
        return QStringLiteral("formal");
    case WritingTone::balanced:
        return QStringLiteral("balanced");
    case WritingTone::casual:
        return QStringLiteral("casual");
    case WritingTone::excited:
        return QStringLiteral("excited");
    case WritingTone::extremelyCasual:
        return QStringLiteral("extremelyCasual");
    case WritingTone::custom:
        return QStringLiteral("custom");
    }
    return {};
}

inline std::optional<WritingTone> writingToneFromRawValue(const QString& raw)
{
    return enumFromRawValue(allWritingTones, raw);
}

} // namespace rezuror
