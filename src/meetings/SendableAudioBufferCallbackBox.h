#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <functional>
#include <mutex>

namespace rezuror {

// A buffer callback shared between the GUI thread, which sets it, and a capture thread,
// which calls it: the reader takes the callback out under the lock and calls it outside.
class SendableAudioBufferCallbackBox {
public:
    using Callback = std::function<void(const platform::AudioPCMBufferPtr&)>;

    Callback callback() const
    {
        std::lock_guard guard(lock_);
        return callback_;
    }
    void setCallback(Callback callback)
    {
        std::lock_guard guard(lock_);
        callback_ = std::move(callback);
    }

private:
    mutable std::mutex lock_;
    Callback callback_;
};

} // namespace rezuror
