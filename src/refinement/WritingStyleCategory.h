/*
 * Defines the kinds of application text is written for and converts them to and from their stored
 * strings. Writing goes through the switch in toRawValue, while reading hands the array of values
 * to a shared lookup. A new category therefore has to be added to the enumeration, the array and
 * the switch alike.
 */
#pragma once

#include "platform/foundation/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The kind of application text is written for; it selects a writing-style profile.
// Stored by its raw value, which is the case name.
enum class WritingStyleCategory {
    email,
    workMessages,
    casualMessages,
    notesAndDocs,
    developerApps,
    otherApps,
};

// The default profiles are built by walking this array as well, so a category left out here would
// have no entry in that map.
inline constexpr std::array<WritingStyleCategory, 6> allWritingStyleCategorys = {
    WritingStyleCategory::email,          WritingStyleCategory::workMessages,
    WritingStyleCategory::casualMessages, WritingStyleCategory::notesAndDocs,
    WritingStyleCategory::developerApps,  WritingStyleCategory::otherApps,
};

inline QString toRawValue(WritingStyleCategory value)
{
    switch (value) {
    case WritingStyleCategory::email:
        return QStringLiteral("email");
    case WritingStyleCategory::workMessages:
        return QStringLiteral("workMessages");
    case WritingStyleCategory::casualMessages:
        return QStringLiteral("casualMessages");
    case WritingStyleCategory::notesAndDocs:
        return QStringLiteral("notesAndDocs");
    case WritingStyleCategory::developerApps:
        return QStringLiteral("developerApps");
    case WritingStyleCategory::otherApps:
        return QStringLiteral("otherApps");
    }
    // Reached only by a value outside the enumeration; the result is then a null string.
    return {};
}

inline std::optional<WritingStyleCategory> writingStyleCategoryFromRawValue(const QString& raw)
{
    return enumFromRawValue(allWritingStyleCategorys, raw);
}

} // namespace rezuror
