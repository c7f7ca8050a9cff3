#pragma once

#include <QString>

#include <optional>

namespace rezuror::platform {

// An application with a window on the desktop, as the workspace reports it.
struct RunningApplication {
    qint64 processIdentifier = 0; // 0 when the window does not name its process
    // The Linux identity: the desktop-file id ("org.gnome.Terminal"), else the WM_CLASS
    // class ("paste_target"), else the process name; empty when none is known.
    QString applicationId;
    QString localizedName;
    quint64 windowId = 0;
    // The application's desktop entry lists it as a terminal emulator.
    bool isTerminalEmulator = false;

    // The id the rest of the program compares and keys its per-application tables by, which
    // is `applicationId` made canonical: the desktop id a well-known application goes by
    // whichever packaging runs (Flatpak "com.slack.Slack" is "slack"), for any other the Linux
    // id itself; no value when the application cannot be identified.
    std::optional<QString> applicationIdentifier() const;

    bool operator==(const RunningApplication&) const = default;
};

} // namespace rezuror::platform
