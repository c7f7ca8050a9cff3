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

    bool operator==(const LocalTranscriptionHistoryRecord&) const = default;
};

} // namespace rezuror
