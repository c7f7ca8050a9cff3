#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

namespace rezuror::test {

// The Qt text target (a window with a line edit, a text area and a password field) run as
// a process of its own and driven through its command channel.
class TargetWindowProcess {
public:
    // `executableName` other than empty runs a copy of the target under that name, so that
    // the window carries another WM_CLASS: another application to the desktop.
    explicit TargetWindowProcess(const QString& executableName = {});
    ~TargetWindowProcess();

    bool isReady() const { return pid_ > 0; }
    qint64 pid() const { return pid_; }
    // Sends one command line and returns its one-line answer (empty on time-out).
    QString command(const QString& line);
    QString fieldText(const QString& field);
    // When the last Ctrl+V reached the window and when `field`'s text last changed, on the
    // machine's monotonic clock (std::chrono::steady_clock); nothing for a moment not seen.
    struct PasteTimes {
        std::optional<std::chrono::steady_clock::time_point> pasteKey;
        std::optional<std::chrono::steady_clock::time_point> changed;
    };
    PasteTimes pasteTimes(const QString& field);
    // Makes the target's window the active one; true once the window manager says so and
    // the window has the keyboard focus.
    bool activate();
    // Gives `field` the keyboard focus and the window the activation; on failure says what
    // the target answered and which window the window manager holds active.
    std::expected<void, QString> focusField(const QString& field);

private:
    // The ids of the process's viewable windows, as xdotool prints them.
    QStringList visibleWindows();

    std::unique_ptr<QTemporaryDir> copyDirectory_;
    QProcess process_;
    QByteArray pending_;
    qint64 pid_ = 0;
};

// Another X client's view of the CLIPBOARD selection (our event loop keeps serving ours).
QString clipboardSeenByXclip();

} // namespace rezuror::test
