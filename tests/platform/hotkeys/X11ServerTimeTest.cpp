// An X server's time stamps on this process's steady clock.
#include "platform/hotkeys/X11ServerTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace rezuror::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A steady-clock reading whose milliseconds are `milliseconds` plus a part of one: a stamp is
// placed its age in whole milliseconds before the reading.
Clock::time_point at(qint64 milliseconds)
{
    return Clock::time_point(std::chrono::milliseconds(milliseconds) + 400us);
}

TEST(X11ServerTimeTest, AStampIsPlacedByItsAgeAndOneFromAnotherClockIsNot)
{
    struct Case {
        const char* name;
        qint64 now; // the steady clock, in milliseconds
        quint32 stamp;
        std::optional<std::chrono::microseconds> before; // how long before `now`, if placed
    };
    constexpr qint64 wrap = qint64(1) << 32;
    const Case cases[] = {
        {"a stamp of this very millisecond", 5'000'123, 5'000'123, 0us},
        {"a stamp 37 ms old", 5'000'123, 5'000'086, 37ms},
        {"a stamp from before the 32-bit wrap", wrap + 20, static_cast<quint32>(wrap - 30), 50ms},
        {"a coarse server clock a few ms ahead", 5'000'123, 5'000'127, 0us},
        {"a stamp as old as the bound", 50'000, 40'000, 10s},
        {"a stamp older than the bound", 50'000, 39'999, std::nullopt},
        {"a stamp far in the future", 50'000, 90'000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = steadyTimeOfX11ServerTime(c.stamp, at(c.now));
        ASSERT_EQ(placed.has_value(), c.before.has_value());
        if (placed) {
            EXPECT_EQ(at(c.now) - *placed, *c.before);
        }
    }
}

} // namespace
} // namespace rezuror::platform
