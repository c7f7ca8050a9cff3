#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// Opens the main window and answers whether it is visible afterwards.
class AppSettingsOpening {
public:
    virtual ~AppSettingsOpening();
    virtual bool openAppSettings() = 0;
};

// The one main window: fixed at 1200 by 800, light, hidden rather than destroyed on close,
// and placed where the user left it in an earlier run (kept under `frameAutosaveName`).
class AppSettingsWindow : public QWidget {
    Q_OBJECT
public:
    static const QString frameAutosaveName; // "rezuror.settings.window.frame.calm.v1"

    explicit AppSettingsWindow(platform::UserDefaults& defaults);
    ~AppSettingsWindow() override;

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Without a tray the window is the program's home: closing it asks whether to quit
    // (`quit` runs) or to keep running, hidden until the program is started again. Empty:
    // closing hides.
    void setProgramHome(std::function<bool()> isProgramHome, std::function<void()> quit);
    static inline const QString keepRunningTitle = QStringLiteral("Keep Running");
    static inline const QString quitTitle = QStringLiteral("Quit");
    static inline const QString keepRunningExplanation = QStringLiteral(
        "This desktop shows no tray icons, so this window is where rezuror lives. Keep it "
        "running to go on dictating with the shortcut; start rezuror again to bring this "
        "window back.");
    // Moves the window to the saved position; false when none was saved.
    bool restoreSavedFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void saveFrame();

    platform::UserDefaults& defaults_;
    QWidget* content_ = nullptr;
    std::function<bool()> isProgramHome_;
    std::function<void()> quit_;
};

// Owns the main window: makes it on the first open that has content to show, reuses it for
// the life of the process, and holds an early open until the root view exists.
class SystemAppSettingsOpener : public QObject, public AppSettingsOpening {
    Q_OBJECT
public:
    using RootViewProvider = std::function<QWidget*()>;
    // Shows in the content made anew what the content it replaces showed; both still live.
    using RootViewCarryOver = std::function<void(QWidget* from, QWidget* to)>;

    explicit SystemAppSettingsOpener(platform::UserDefaults& defaults, QObject* parent = nullptr);
    ~SystemAppSettingsOpener() override;

    bool openAppSettings() override;
    // Shows the window unless it is already on screen (launch and reopen); a minimised one
    // is brought back.
    bool presentSettingsWindowIfNeeded();
    // Installs the root view; an open asked for earlier happens `pendingOpenDelay` later.
    void setRootViewProvider(RootViewProvider provider);
    // The window's content made anew by the provider, in place of the one it shows (its
    // views keep the kit's colours and sizes they were made with: a change of the desktop's
    // light or dark preference or of its font is drawn this way, as it happens).
    void remakeRootView();
    void setRootViewCarryOver(RootViewCarryOver carryOver) { carryOver_ = std::move(carryOver); }

    AppSettingsWindow* window() const { return window_; }
    // Handed to the window once it exists (see AppSettingsWindow::setProgramHome).
    void setProgramHome(std::function<bool()> isProgramHome, std::function<void()> quit);
    bool pendingOpenRequest() const { return pendingOpenRequest_; }
    void setPendingOpenDelay(std::chrono::milliseconds delay) { pendingOpenDelay_ = delay; }

signals:
    void windowShown();

private:
    AppSettingsWindow* resolveWindow();
    void show(AppSettingsWindow* window);
    void schedulePendingOpenIfNeeded();

    platform::UserDefaults& defaults_;
    QPointer<AppSettingsWindow> window_;
    RootViewProvider rootViewProvider_;
    RootViewCarryOver carryOver_;
    bool pendingOpenRequest_ = false;
    bool pendingOpenScheduled_ = false;
    bool didNormalizeInitialFrame_ = false;
    std::chrono::milliseconds pendingOpenDelay_{100};
    std::function<bool()> isProgramHome_;
    std::function<void()> quit_;
};

} // namespace rezuror
