#pragma once

#include <chrono>

namespace rezuror {

// Deadlines of accessibility work are points on the monotonic clock; a budget becomes a
// deadline as now plus the budget.
using SmartInsertionClock = std::chrono::steady_clock;
using SmartInsertionDeadlinePoint = SmartInsertionClock::time_point;

} // namespace rezuror
