#pragma once

#include "storage/CloudUsageEstimate.h"
#include "storage/DictationEventFailureReason.h"
#include "storage/DictationEventStatus.h"
#include "transcription/DictationProcessingMode.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

#include <optional>
#include <vector>

namespace rezuror {

// One finished dictation attempt: outcome and timing only, never transcript text.
struct DictationEventLogEntry {
    QUuid id;
    QDateTime timestamp; // when the attempt ended; stored with whole seconds
    DictationEventStatus status = DictationEventStatus::success;
    DictationProcessingMode mode = DictationProcessingMode::offline;
    qint64 latencyMilliseconds = 0; // never negative
    std::optional<DictationEventFailureReason> failureReason;
    std::optional<CloudUsageEstimate> cloudUsageEstimate;
    std::optional<bool> majorCorrectionRequired;
    std::optional<bool> usedWithoutManualEditing;

    bool operator==(const DictationEventLogEntry&) const = default;
};

QJsonObject toJson(const DictationEventLogEntry& entry);
// No value when a required key is missing or a value has the wrong type or raw string.
std::optional<DictationEventLogEntry> dictationEventLogEntryFromJson(const QJsonObject& object);

// The stored document: a JSON array of entries, newest first.
std::optional<std::vector<DictationEventLogEntry>> decodeDictationEventLog(const QByteArray& bytes);

} // namespace rezuror
