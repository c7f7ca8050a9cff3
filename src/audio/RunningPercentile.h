#pragma once

#include <cstddef>
#include <functional>
#include <queue>
#include <vector>

namespace rezuror {

// One percentile of a growing list of values, kept as the list grows: a max-heap holds the
// values up to the lower interpolation point and a min-heap the rest, so each insertion
// costs O(log n) and each reading O(1), with exactly the result of sorting the whole list
// and interpolating between its two nearest ranks.
class RunningPercentile {
public:
    explicit RunningPercentile(double quantile);

    void insert(double value);
    void clear();
    std::size_t count() const { return lower_.size() + upper_.size(); }
    // -120 for an empty list, as for silence.
    double value() const;

private:
    void rebalance();
    double position() const;

    double quantile_;
    std::priority_queue<double> lower_;
    std::priority_queue<double, std::vector<double>, std::greater<>> upper_;
};

} // namespace rezuror
