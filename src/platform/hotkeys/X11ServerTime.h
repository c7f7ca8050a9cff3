#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace rezuror::platform {

// The moment an X server time stamp (milliseconds, wrapping at 2^32) stands for on this
// process's steady clock. A local X server (Xorg, Xvfb, Xwayland) stamps its events with the
// kernel's monotonic clock, which the steady clock reads too, so the stamp's age is the
// difference of the two, modulo 2^32. A stamp older than `plausibleAge`, or one from the
// future beyond the clocks' rounding, comes from a server on another clock (a remote
// display): there is none then.
std::optional<std::chrono::steady_clock::time_point>
steadyTimeOfX11ServerTime(quint32 serverTime, std::chrono::steady_clock::time_point now);

inline constexpr std::chrono::milliseconds plausibleX11EventAge{10000};

} // namespace rezuror::platform
