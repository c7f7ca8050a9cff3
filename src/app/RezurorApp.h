#pragma once

#include "app/RezurorAppDelegate.h"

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
class SingleApplicationInstance;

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

    // The program: one instance per user and channel, the tray icon, the event loop. A
    // "rezuror://" address among the arguments is handed to the running instance.
    static int main(int argc, char** argv, const Composition& compose = {});
    // The rezuror:// address given on the command line, if any.
    static std::optional<QUrl> urlArgument(const QStringList& arguments);

    platform::UserDefaults& standardDefaults() { return *standardDefaults_; }
    RezurorAppDelegate& delegate() { return *delegate_; }
    DesktopApplicationActivation& application() { return *application_; }
    QSystemTrayIcon& trayIcon() { return *trayIcon_; }
    QMenu& trayMenu() { return *trayMenu_; }

    // Shows the tray icon and runs the delegate's launch handler.
    void launch();
    // A later launch reached this instance.
    void handleReopen();
    // Whether one of the program's windows is on screen.
    static bool hasVisibleWindows();

private:
    std::unique_ptr<platform::UserDefaults> standardDefaults_;
    std::unique_ptr<DesktopApplicationActivation> application_;
    std::unique_ptr<RezurorAppDelegate> delegate_;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
};

} // namespace rezuror
