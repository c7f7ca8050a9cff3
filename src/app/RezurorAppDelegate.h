#pragma once

#include <QObject>

#include <functional>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

class ApplicationActivating;

// The application-level lifecycle: at launch it applies the taskbar policy and the
// application icon and presents the main window; on reopen (a second launch) it presents
// the window when none is visible; at quit it flushes analytics, and does nothing else.
// Main-window presentation and the analytics flush are plugged in by the composition
// root; until then they do nothing.
class RezurorAppDelegate : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Shows the main window unless it is already visible; the answer is not used.
        std::function<bool()> presentSettingsWindowIfNeeded;
        // Asks the process-wide analytics client to send its queued events.
        std::function<void()> flushAnalytics;
    };

    RezurorAppDelegate(platform::UserDefaults& standardDefaults, ApplicationActivating& application,
                       QObject* parent = nullptr);

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void applicationDidFinishLaunching();
    // Answers true when there was no visible window (and the window was presented).
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationWillTerminate();
    // The main window, brought back unless it is already on screen.
    void presentSettingsWindowIfNeeded();

private:
    platform::UserDefaults& standardDefaults_;
    ApplicationActivating& application_;
    Hooks hooks_;
};

} // namespace rezuror
