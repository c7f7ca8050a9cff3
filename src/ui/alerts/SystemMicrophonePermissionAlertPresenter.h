#pragma once

#include "audio/MicrophonePermissionAlertPresenting.h"

#include <deque>
#include <memory>

namespace rezuror {

// A modal warning alert. Alerts presented while one is showing wait their turn, so each
// is shown alone.
class SystemMicrophonePermissionAlertPresenter final : public MicrophonePermissionAlertPresenting {
public:
    // How one alert is run: returns the index of the button that ended it, -1 otherwise.
    using AlertRunner = std::function<int(const MicrophonePermissionAlertConfiguration&)>;

    SystemMicrophonePermissionAlertPresenter();
    explicit SystemMicrophonePermissionAlertPresenter(AlertRunner runner);

    void present(const MicrophonePermissionAlertConfiguration& configuration,
                 std::function<void()> openSettings) override;

private:
    struct Pending {
        MicrophonePermissionAlertConfiguration configuration;
        std::function<void()> openSettings;
    };
    struct Queue {
        AlertRunner runner;
        std::deque<Pending> pending;
        bool showing = false;
    };
    static void showNext(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> queue_;
};

} // namespace rezuror
