/*
 * Turns hardware change notices into calls of one replaceable callback on a serial queue. The
 * listener only posts a task; the task looks up the callback when it runs, so a callback set after
 * the notice but before the task is the one called. Shared state, guarded by its mutex, links the
 * two sides.
 */
#include "audio/PulseAudioHardwareObserver.h"

#include <mutex>

namespace rezuror {

struct PulseAudioHardwareObserver::Shared {
    std::mutex mutex;
    bool alive = true;
    std::function<void()> onChange;
};

PulseAudioHardwareObserver::PulseAudioHardwareObserver(platform::AudioHardware& hardware, SerialQueue& queue)
    : hardware_(hardware), queue_(queue), shared_(std::make_shared<Shared>())
{
}

PulseAudioHardwareObserver::~PulseAudioHardwareObserver()
{
    stop();
    std::lock_guard guard(shared_->mutex);
    shared_->alive = false;
    shared_->onChange = nullptr;
}

void PulseAudioHardwareObserver::setOnChange(std::function<void()> onChange)
{
    std::lock_guard guard(shared_->mutex);
    shared_->onChange = std::move(onChange);
}

void PulseAudioHardwareObserver::start()
{
    if (isStarted_) {
        return;
    }
    isStarted_ = true;
    // Neither lambda captures `this`: a task that runs after destruction finds the state gone or
    // `alive` false, and returns.
    const std::weak_ptr<Shared> weak = shared_;
    SerialQueue* queue = &queue_;
    listenerBlock_ = hardware_.addHardwareListener([weak, queue] {
        queue->async([weak] {
            const auto shared = weak.lock();
            if (!shared) {
                return;
            }
            std::function<void()> onChange;
            {
                std::lock_guard guard(shared->mutex);
                if (!shared->alive) {
                    return;
                }
                onChange = shared->onChange;
            }
            // Called with the mutex released, so the callback may itself use setOnChange without
            // deadlock.
            if (onChange) {
                onChange();
            }
        });
    });
}

void PulseAudioHardwareObserver::stop()
{
    if (!isStarted_) {
        return;
    }
    // Tasks already queued still call back after this; only destruction silences them.
    isStarted_ = false;
    if (listenerBlock_) {
        hardware_.removeHardwareListener(*listenerBlock_);
        listenerBlock_.reset();
    }
}

} // namespace rezuror
