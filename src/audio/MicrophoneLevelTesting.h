#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

// A live meter of one input that records nothing.
class MicrophoneLevelTesting {
public:
    virtual ~MicrophoneLevelTesting();
    // `onLevel` runs on the GUI thread with a level from 0 to 1 for every captured buffer
    // until stop(). False when capture did not start.
    virtual bool start(const std::optional<QString>& inputDeviceID, std::function<void(double)> onLevel) = 0;
    virtual void stop() = 0;
};

} // namespace rezuror
