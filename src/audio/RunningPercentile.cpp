/*
 * Keeps a percentile current as values arrive. Each insertion places the value in one of two heaps
 * and rebalances them, so reading needs only the two tops, which are the neighbouring ranks to
 * interpolate between.
 */
#include "audio/RunningPercentile.h"

#include <algorithm>
#include <cmath>

namespace rezuror {

RunningPercentile::RunningPercentile(double quantile)
    : quantile_(std::clamp(quantile, 0.0, 1.0))
{
}

void RunningPercentile::clear()
{
    lower_ = {};
    upper_ = {};
}

double RunningPercentile::position() const
{
    // Needs at least one value, since count() is unsigned and would wrap at zero.
    return quantile_ * static_cast<double>(count() - 1);
}

void RunningPercentile::insert(double value)
{
    if (!lower_.empty() && value <= lower_.top()) {
        lower_.push(value);
    } else {
        upper_.push(value);
    }
    rebalance();
}

void RunningPercentile::rebalance()
{
    // The lower heap holds ranks 0...floor(position).
    const auto wanted = static_cast<std::size_t>(std::floor(position())) + 1;
    while (lower_.size() > wanted) {
        upper_.push(lower_.top());
        lower_.pop();
    }
    // With quantile 0.5 and four values the position is 1.5, so the lower heap keeps two and
    // value() returns halfway between the tops.
    while (lower_.size() < wanted && !upper_.empty()) {
        lower_.push(upper_.top());
        upper_.pop();
    }
}

double RunningPercentile::value() const
{
    const std::size_t n = count();
    if (n == 0) {
        return -120.0;
    }
    if (n == 1) {
        return lower_.top();
    }
    const double at = position();
    const double lo = std::floor(at);
    const double hi = std::ceil(at);
    const double low = lower_.top();
    if (lo == hi || upper_.empty()) {
        return low;
    }
    return low + (at - lo) * (upper_.top() - low);
}

} // namespace rezuror
