/*
 * Defines the ways a text can be delivered and their stored strings. The switch turns a value into
 * its string and the array is searched for the way back, so the two must cover the same values.
 */
#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// `accessibleInsertion`: put into the field captured at the press through the accessibility
// bus, where no paste keys reach it (a Wayland session).
enum class TranscriptionDeliveryStrategy {
    // Receipts hold the strings and not the numbers, so reordering these keeps old receipts
    // readable, while changing a string does not.
    selectionReplacement,
    commandV,
    clipboardOnly,
    accessibleInsertion
};

// The size is fixed at 4 and has to grow with the enum.
inline constexpr std::array<TranscriptionDeliveryStrategy, 4> allTranscriptionDeliveryStrategies = {
    TranscriptionDeliveryStrategy::selectionReplacement, TranscriptionDeliveryStrategy::commandV,
    TranscriptionDeliveryStrategy::clipboardOnly, TranscriptionDeliveryStrategy::accessibleInsertion};

inline QString toRawValue(TranscriptionDeliveryStrategy strategy)
{
    switch (strategy) {
    case TranscriptionDeliveryStrategy::selectionReplacement:
        return QStringLiteral("selectionReplacement");
    case TranscriptionDeliveryStrategy::commandV:
        return QStringLiteral("commandV");
    case TranscriptionDeliveryStrategy::clipboardOnly:
        return QStringLiteral("clipboardOnly");
    case TranscriptionDeliveryStrategy::accessibleInsertion:
        return QStringLiteral("accessibleInsertion");
    }
    // A value outside the enumerators is written as the strategy a default receipt has.
    return QStringLiteral("clipboardOnly");
}

inline std::optional<TranscriptionDeliveryStrategy>
transcriptionDeliveryStrategyFromRawValue(const QString& raw)
{
    return enumFromRawValue(allTranscriptionDeliveryStrategies, raw);
}

} // namespace rezuror
