#pragma once

#include "storage/DictationEventLogEntry.h"

#include <optional>
#include <vector>

namespace rezuror {

// How quickly recent successful offline dictations finished, against a target median.
struct OfflineLatencyBenchmarkSummary {
    qint64 requiredSampleCount = 1; // at least 1
    qint64 sampleCount = 0;         // at most requiredSampleCount
    std::optional<qint64> p50LatencyMilliseconds;
    qint64 targetP50LatencyMilliseconds = 1; // at least 1

    bool operator==(const OfflineLatencyBenchmarkSummary&) const = default;

    // Enough samples and a median strictly below the target.
    bool isWithinTarget() const;

    // Over the newest `requiredSampleCount` successful offline entries of a log that is
    // ordered newest first.
    static OfflineLatencyBenchmarkSummary
    evaluate(const std::vector<DictationEventLogEntry>& entries, qint64 requiredSampleCount,
             qint64 targetP50LatencyMilliseconds);

    // The median; of an even count, the mean of the middle two rounded half away from zero.
    static std::optional<qint64> percentile50(std::vector<qint64> values);
};

} // namespace rezuror
