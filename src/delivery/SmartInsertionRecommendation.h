#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// What the realtime service says the transcript asks for; no recommendation is treated
// like `clipboardOnly`. In JSON it is its raw string.
enum class SmartInsertionRecommendation {
    insert,           // put the text at the caret
    replaceSelection, // replace the selected text
    clipboardOnly,    // do not insert
};

inline constexpr std::array<SmartInsertionRecommendation, 3> allSmartInsertionRecommendations = {
    SmartInsertionRecommendation::insert, SmartInsertionRecommendation::replaceSelection,
    SmartInsertionRecommendation::clipboardOnly};

inline QString toRawValue(SmartInsertionRecommendation recommendation)
{
    switch (recommendation) {
    case SmartInsertionRecommendation::insert:
        return QStringLiteral("insert");
    case SmartInsertionRecommendation::replaceSelection:
        return QStringLiteral("replaceSelection");
    case SmartInsertionRecommendation::clipboardOnly:
        return QStringLiteral("clipboardOnly");
    }
    return QStringLiteral("clipboardOnly");
}

inline std::optional<SmartInsertionRecommendation>
smartInsertionRecommendationFromRawValue(const QString& raw)
{
    return enumFromRawValue(allSmartInsertionRecommendations, raw);
}

} // namespace rezuror
