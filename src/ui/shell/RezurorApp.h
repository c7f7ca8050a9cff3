#pragma once

#include "app/MenuBarIcon.h"
#include "app/RezurorAppDelegate.h"
#include "app/SingleApplicationInstance.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

class DesktopApplicationActivation;
class TrayHostWatch;

// The application: a tray program with its delegate. It owns the standard settings of the
// channel, the application activation and the tray icon, and routes the lifecycle to the
// delegate: launch, reopen (a second launch of the program), quit. The composition root,
// the menu and the main window plug in through the delegate's hooks and `trayMenu()`.
//
// Requires a QApplication.
class RezurorApp : public QObject {
    Q_OBJECT
public:
    explicit RezurorApp(QObject* parent = nullptr);
    // For tests: settings the caller owns.
    explicit RezurorApp(std::unique_ptr<platform::UserDefaults> standardDefaults,
                        QObject* parent = nullptr);
    ~RezurorApp() override;

    // Wires the services, the menu and the windows into the application before launch; the
    // instance is absent when the single-instance socket could not be set up.
    using Composition = std::function<void(RezurorApp&, SingleApplicationInstance*)>;

    // Takes down what the composition built, after the event loop and the quit steps and
    // while the application and its windows' display are still there.
    using Teardown = std::function<void()>;

    // The program: one instance per user and channel, the tray icon, the event loop. A
    // "rezuror://" address among the arguments is handed to the running instance.
    static int main(int argc, char** argv, const Composition& compose = {},
                    const Teardown& teardown = {});
    // The rezuror:// address given on the command line, if any, valid or not.
    static std::optional<QUrl> urlArgument(const QStringList& arguments);
    // "--dictation-press", "--dictation-release" or "--dictation-toggle" on the command line:
    // the launch passes the dictation shortcut's edge on to the running instance and ends,
    // without a window or a display.
    static std::optional<SingleApplicationInstance::DictationCommand>
    dictationCommandArgument(int argc, char** argv);

    platform::UserDefaults& standardDefaults() { return *standardDefaults_; }
    RezurorAppDelegate& delegate() { return *delegate_; }
    DesktopApplicationActivation& application() { return *application_; }
    QSystemTrayIcon& trayIcon() { return *trayIcon_; }
    QMenu& trayMenu() { return *trayMenu_; }

    // Shows the tray icon and runs the delegate's launch handler.
    void launch();
    // Recording and transcribing show in the tray icon and its tooltip.
    void setTrayIconState(MenuBarIconState state);
    MenuBarIconState trayIconState() const { return trayIconState_; }
    // Whether the desktop has a tray to show the icon (and so the menu and Quit) in; without
    // one the main window is the program's home. Followed while the program runs.
    bool hasTrayHost() const { return hasTrayHost_; }
    // A later launch reached this instance.
    void handleReopen();
    // Whether one of the program's windows is on screen.
    static bool hasVisibleWindows();
    // Ends the program: the event loop stops, the quit steps run (`aboutToQuit`), whatever
    // window is shown. A plain application quit first asks every window to close, and the
    // main window, which hides instead, would cancel it.
    static void quit();

signals:
    void trayHostChanged(bool available);

protected:
    // The icon is drawn in the panel's text colour: a light or dark theme change redraws it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshTrayIcon();
    void checkTrayHost();

    std::unique_ptr<platform::UserDefaults> standardDefaults_;
    std::unique_ptr<DesktopApplicationActivation> application_;
    std::unique_ptr<RezurorAppDelegate> delegate_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    MenuBarIconState trayIconState_ = MenuBarIconState::idle;
    bool hasTrayHost_ = false;
    TrayHostWatch* trayHostWatch_ = nullptr;
};

} // namespace rezuror
