#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// What kind of element a snapshot found; raw values are the case names.
enum class SmartInsertionTargetClassification {
    text,             // a plain editable text element
    secure,           // a password field
    protectedContent, // the element reports protected content ("protected")
    unclassifiable,   // anything else, and every capture that did not finish
};

inline constexpr std::array<SmartInsertionTargetClassification, 4>
    allSmartInsertionTargetClassifications = {SmartInsertionTargetClassification::text,
                                              SmartInsertionTargetClassification::secure,
                                              SmartInsertionTargetClassification::protectedContent,
                                              SmartInsertionTargetClassification::unclassifiable};

inline QString toRawValue(SmartInsertionTargetClassification classification)
{
    switch (classification) {
    case SmartInsertionTargetClassification::text:
        return QStringLiteral("text");
    case SmartInsertionTargetClassification::secure:
        return QStringLiteral("secure");
    case SmartInsertionTargetClassification::protectedContent:
        return QStringLiteral("protected");
    case SmartInsertionTargetClassification::unclassifiable:
        return QStringLiteral("unclassifiable");
    }
    return QStringLiteral("unclassifiable");
}

inline std::optional<SmartInsertionTargetClassification>
smartInsertionTargetClassificationFromRawValue(const QString& raw)
{
    return enumFromRawValue(allSmartInsertionTargetClassifications, raw);
}

} // namespace rezuror
