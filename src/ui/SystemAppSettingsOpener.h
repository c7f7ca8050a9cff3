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

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Moves the window to the saved position; false when none was saved.
    bool restoreSavedFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void saveFrame();

    platform::UserDefaults& defaults_;
    QWidget* content_ = nullptr;
};

// Owns the main window: makes it on the first open that has content to show, reuses it for
// the life of the process, and holds an early open until the root view exists.
class SystemAppSettingsOpener : public QObject, public AppSettingsOpening {
    Q_OBJECT
public:
    using RootViewProvider = std::function<QWidget*()>;

    explicit SystemAppSettingsOpener(platform::UserDefaults& defaults, QObject* parent = nullptr);
    ~SystemAppSettingsOpener() override;

    bool openAppSettings() override;
    // Shows the window unless it is already visible (launch and reopen).
    bool presentSettingsWindowIfNeeded();
    // Installs the root view; an open asked for earlier happens `pendingOpenDelay` later.
    void setRootViewProvider(RootViewProvider provider);

    AppSettingsWindow* window() const { return window_; }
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
    bool pendingOpenRequest_ = false;
    bool pendingOpenScheduled_ = false;
    bool didNormalizeInitialFrame_ = false;
    std::chrono::milliseconds pendingOpenDelay_{100};
};

} // namespace rezuror
