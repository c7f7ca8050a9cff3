#pragma once

#include "platform/foundation/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The length preference of a writing-style profile.
// Stored by its raw value, which is the case name.
enum class WritingLength {
    direct,
    natural,
    thorough,
};

inline constexpr std::array<WritingLength, 3> allWritingLengths = {
    WritingLength::direct,
    WritingLength::natural,
    WritingLength::thorough,
};

inline QString toRawValue(WritingLength value)
{
    switch (value) {
    case WritingLength::direct:
        return QStringLiteral("direct");
    case WritingLength::natural:
        return QStringLiteral("natural");
    case WritingLength::thorough:
        return QStringLiteral("thorough");
    }
    return {};
}

inline std::optional<WritingLength> writingLengthFromRawValue(const QString& raw)
{
    return enumFromRawValue(allWritingLengths, raw);
}

} // namespace rezuror
