#include "platform/hotkeys/X11ServerTime.h"

namespace rezuror::platform {

std::optional<std::chrono::steady_clock::time_point>
steadyTimeOfX11ServerTime(quint32 serverTime, std::chrono::steady_clock::time_point now)
{
    using namespace std::chrono;
    const auto nowMilliseconds = duration_cast<milliseconds>(now.time_since_epoch()).count();
    // Unsigned arithmetic: the difference is right across the stamp's wrap.
    const quint32 age = static_cast<quint32>(nowMilliseconds) - serverTime;
    if (age <= static_cast<quint32>(plausibleX11EventAge.count()))
        return now - milliseconds(age);
    // A coarse server clock may run a few milliseconds ahead of a truncated reading of ours.
    constexpr quint32 rounding = 16;
    if (static_cast<quint32>(serverTime - static_cast<quint32>(nowMilliseconds)) <= rounding)
        return now;
    return std::nullopt;
}

} // namespace rezuror::platform
