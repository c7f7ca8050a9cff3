#pragma once

#include "delivery/SmartInsertionReason.h"
#include "delivery/TranscriptionDeliveryStatus.h"
#include "delivery/TranscriptionDeliveryStrategy.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace rezuror {

// The record of one delivery, published by the dictation controller.
struct TranscriptionDeliveryReceipt {
    TranscriptionDeliveryStrategy strategy = TranscriptionDeliveryStrategy::clipboardOnly;
    TranscriptionDeliveryStatus status = TranscriptionDeliveryStatus::clipboardOnly;
    SmartInsertionReason reason = SmartInsertionReason::none;
    bool targetMatched = false; // captured and current snapshots matched when it was made
    QDateTime completedAt;

    bool operator==(const TranscriptionDeliveryReceipt&) const = default;

    // Keys "strategy", "status", "reason", "targetMatched", "completedAt" (ISO 8601 in
    // UTC with milliseconds); all five are required when reading.
    QByteArray toJson() const;
    static std::optional<TranscriptionDeliveryReceipt> fromJson(const QByteArray& json);
};

} // namespace rezuror
