#pragma once

#include "transcription/DictationProcessingMode.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// One finished dictation as the local history keeps it.
struct LocalTranscriptionHistoryRecord {
    QUuid id;
    QDateTime timestamp;
    double inputDuration = 0; // seconds; stored as 0 when negative
    QString rawTranscript;
    QString cleanedTranscript;
    DictationProcessingMode mode = DictationProcessingMode::offline;
    qint64 latencyMilliseconds = 0; // stored as 0 when negative
    std::optional<QString> appContext;
    // The way the text took at delivery: a short stable code and the sentence the user read
    // (see deliveryWayCode); absent in rows written before the history kept it.
    std::optional<QString> deliveryWay;
    std::optional<QString> deliveryWayDescription;

    bool operator==(const LocalTranscriptionHistoryRecord&) const = default;
};

} // namespace rezuror
