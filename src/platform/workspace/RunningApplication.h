#pragma once

#include <QString>

#include <optional>

namespace rezuror::platform {

// An application with a window on the desktop, as the workspace reports it.
struct RunningApplication {
    qint64 processIdentifier = 0; // 0 when the window does not name its process
    // The Linux identity: the desktop-file id ("org.gnome.Terminal"), else the WM_CLASS
    // class ("paste_target"); empty when the window carries neither.
    QString applicationId;
    QString localizedName;
    quint64 windowId = 0;

    // The identifier the rest of the program compares and looks up in its tables: for a
    // well-known application the identifier that application carries on the Mac, for any
    // other the Linux id itself; no value when the application cannot be identified.
    std::optional<QString> bundleIdentifier() const;

    bool operator==(const RunningApplication&) const = default;
};

} // namespace rezuror::platform
