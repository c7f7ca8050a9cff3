#pragma once

#include <functional>

namespace rezuror {

// Shows and hides the meeting window for the session coordinator.
class MeetingWindowPresenting {
public:
    virtual ~MeetingWindowPresenting() = default;
    // True when the window was shown, false when it was hidden or closed.
    std::function<void(bool)> onVisibilityChanged;
    // Shows the window, creating it when needed.
    virtual void present() = 0;
    virtual void hide() = 0;
};

// Shows nothing and never calls back.
class NoOpMeetingWindowPresenter final : public MeetingWindowPresenting {
public:
    void present() override {}
    void hide() override {}
};

} // namespace rezuror
