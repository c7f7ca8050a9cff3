/*
 * Defines the states of a delivery and their stored strings. Writing goes through the switch and
 * reading through the array, so a new state has to be added to both.
 */
#pragma once

#include "transcription/RawValueLookup.h"

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

enum class TranscriptionDeliveryStatus {
    planned, // chosen, not yet carried out
    completed,
    failed,
    clipboardOnly,
};

// A state missing here could still be written by toRawValue, but its string would not be found
// when read back.
inline constexpr std::array<TranscriptionDeliveryStatus, 4> allTranscriptionDeliveryStatuses = {
    TranscriptionDeliveryStatus::planned, TranscriptionDeliveryStatus::completed,
    TranscriptionDeliveryStatus::failed, TranscriptionDeliveryStatus::clipboardOnly};

inline QString toRawValue(TranscriptionDeliveryStatus status)
{
    switch (status) {
    case TranscriptionDeliveryStatus::planned:
        return QStringLiteral("planned");
    case TranscriptionDeliveryStatus::completed:
        return QStringLiteral("completed");
    case TranscriptionDeliveryStatus::failed:
        return QStringLiteral("failed");
    case TranscriptionDeliveryStatus::clipboardOnly:
        return QStringLiteral("clipboardOnly");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("clipboardOnly");
}

inline std::optional<TranscriptionDeliveryStatus>
transcriptionDeliveryStatusFromRawValue(const QString& raw)
{
    return enumFromRawValue(allTranscriptionDeliveryStatuses, raw);
}

} // namespace rezuror
