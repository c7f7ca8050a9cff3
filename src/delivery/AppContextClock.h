#pragma once

#include <QtGlobal>

#include <chrono>

namespace rezuror {

class AppContextClock {
public:
    virtual ~AppContextClock();
    // Monotonic time in nanoseconds; the read worker's deadlines are on this scale.
    virtual quint64 uptimeNanoseconds() const = 0;
};

// The steady clock of the process, which the read worker waits on.
class SystemAppContextClock : public AppContextClock {
public:
    quint64 uptimeNanoseconds() const override
    {
        return static_cast<quint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    }
};

} // namespace rezuror
