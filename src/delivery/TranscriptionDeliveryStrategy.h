#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

enum class TranscriptionDeliveryStrategy { selectionReplacement, commandV, clipboardOnly };

inline constexpr std::array<TranscriptionDeliveryStrategy, 3> allTranscriptionDeliveryStrategies = {
    TranscriptionDeliveryStrategy::selectionReplacement, TranscriptionDeliveryStrategy::commandV,
    TranscriptionDeliveryStrategy::clipboardOnly};

inline QString toRawValue(TranscriptionDeliveryStrategy strategy)
{
    switch (strategy) {
    case TranscriptionDeliveryStrategy::selectionReplacement:
        return QStringLiteral("selectionReplacement");
    case TranscriptionDeliveryStrategy::commandV:
        return QStringLiteral("commandV");
    case TranscriptionDeliveryStrategy::clipboardOnly:
        return QStringLiteral("clipboardOnly");
    }
    return QStringLiteral("clipboardOnly");
}

inline std::optional<TranscriptionDeliveryStrategy>
transcriptionDeliveryStrategyFromRawValue(const QString& raw)
{
    return enumFromRawValue(allTranscriptionDeliveryStrategies, raw);
}

} // namespace rezuror
