/*
 * Collects the first qualifying latencies of a log, reduces them to a median and keeps the limits
 * beside the result, so the verdict can be read from the summary alone.
 */
#include "storage/OfflineLatencyBenchmarkSummary.h"

#include <algorithm>
#include <cmath>

namespace rezuror {

bool OfflineLatencyBenchmarkSummary::isWithinTarget() const
{
    return sampleCount >= requiredSampleCount && p50LatencyMilliseconds &&
           *p50LatencyMilliseconds < targetP50LatencyMilliseconds;
}

OfflineLatencyBenchmarkSummary
OfflineLatencyBenchmarkSummary::evaluate(const std::vector<DictationEventLogEntry>& entries,
                                         qint64 requiredSampleCount,
                                         qint64 targetP50LatencyMilliseconds)
{
    OfflineLatencyBenchmarkSummary summary;
    // A request of 0 or less becomes 1, so an empty log can never count as enough samples.
    summary.requiredSampleCount = std::max<qint64>(1, requiredSampleCount);
    summary.targetP50LatencyMilliseconds = std::max<qint64>(1, targetP50LatencyMilliseconds);
    std::vector<qint64> sample;
    for (const DictationEventLogEntry& entry : entries) {
        if (static_cast<qint64>(sample.size()) >= summary.requiredSampleCount) {
            break;
        }
        if (entry.status == DictationEventStatus::success &&
            entry.mode == DictationProcessingMode::offline) {
            // A negative latency counts as 0 and still takes up a place in the sample.
            sample.push_back(std::max<qint64>(entry.latencyMilliseconds, 0));
        }
    }
    // Counted before the move below, which leaves the vector's contents unspecified.
    summary.sampleCount = static_cast<qint64>(sample.size());
    summary.p50LatencyMilliseconds = percentile50(std::move(sample));
    return summary;
}

std::optional<qint64> OfflineLatencyBenchmarkSummary::percentile50(std::vector<qint64> values)
{
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    const std::size_t count = values.size();
    if (count % 2 == 1) {
        return values[count / 2];
    }
    // Each value becomes a double before the addition, so the sum cannot overflow qint64. Middle
    // values 10 and 13 give 11.5, returned as 12.
    const double middle =
        (static_cast<double>(values[count / 2 - 1]) + static_cast<double>(values[count / 2])) * 0.5;
    return static_cast<qint64>(std::llround(middle));
}

} // namespace rezuror
