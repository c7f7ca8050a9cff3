#pragma once

#include "meetings/MeetingLiveSessionMetadata.h"
#include "meetings/MeetingWindowPresenting.h"
#include "ui/MeetingSessionWindowView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace rezuror {

namespace platform {
class UserDefaults;
}

class MeetingSessionCoordinator;

// Owns the meeting window: creates it on the first `present()`, fills it anew at every
// `present()`, brings it forward, hides it, and keeps the coordinator's visibility flag in
// step, also when the user closes it. The window's frame is kept in the user's settings
// under "rezuror.meeting.window.frame" whenever it moves or changes size, and a later
// program restores it. GUI thread only.
class SystemMeetingWindowPresenter final : public QObject, public MeetingWindowPresenting {
    Q_OBJECT
public:
    using LiveMetadata = std::function<MeetingLiveSessionMetadata()>;

    // `coordinator` and `frameDefaults` outlive the presenter.
    SystemMeetingWindowPresenter(MeetingSessionCoordinator& coordinator,
                                 std::function<void()> onStopRecordingRequested,
                                 LiveMetadata liveMetadata, platform::UserDefaults& frameDefaults);
    ~SystemMeetingWindowPresenter() override;

    void present() override;
    void hide() override;
    // The user closed the window with its close button.
    void windowWillClose();

    // The window once made, and its current content, for tests.
    QWidget* window() const;
    MeetingSessionWindowView* contentView() const { return content_; }

    static constexpr const char* frameAutosaveName = "rezuror.meeting.window.frame";

private:
    class MeetingWindow;

    // A new view in the window. `keepViewState`: made anew for a change of the desktop's
    // look, it keeps what the user set in the one it replaces (the transcript's filter and
    // following, where it was scrolled, the control the keyboard was on).
    void refreshContent(MeetingWindow& window, bool keepViewState = false);
    void scheduleFrameSave();
    void saveFrame();
    bool restoreFrame(MeetingWindow& window);

    MeetingSessionCoordinator& coordinator_;
    std::function<void()> onStopRecordingRequested_;
    LiveMetadata liveMetadata_;
    platform::UserDefaults& frameDefaults_;
    std::unique_ptr<MeetingWindow> window_;
    QPointer<MeetingSessionWindowView> content_;
    QTimer* frameSaveTimer_ = nullptr;
};

} // namespace rezuror
