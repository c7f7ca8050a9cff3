#pragma once

#include <QString>

#include <expected>
#include <vector>

namespace rezuror::test {

// The windows of the headless Wayland test desktop, as its compositor (sway) lists them over
// its IPC socket: what a user of that desktop sees, independent of what a program says of
// itself.
class SwayDesktop {
public:
    struct View {
        QString applicationId; // the xdg-shell app_id, empty for an X11 window
        qint64 processIdentifier = 0;
        QString title;
        bool focused = false;
        QString shell; // "xdg_shell" for a native Wayland window
        qint64 containerId = 0; // sway's own id of the window, for `[con_id=…]`
        qint64 area = 0;        // width times height of the window, in pixels
    };

    explicit SwayDesktop(QString ipcSocket);

    // Every window the compositor manages now.
    std::expected<std::vector<View>, QString> views() const;
    // Moves the keyboard focus to the process's window, as `swaymsg '[pid=…] focus'` does.
    std::expected<void, QString> focus(qint64 processIdentifier) const;
    // Moves the keyboard focus to that one window of a process with several.
    std::expected<void, QString> focusContainer(qint64 containerId) const;

private:
    std::expected<QByteArray, QString> message(const QStringList& arguments) const;
    std::expected<void, QString> focusWhere(const QString& criteria, const QString& what) const;

    QString ipcSocket_;
};

} // namespace rezuror::test
