#pragma once

#include "platform/workspace/DesktopEntryIndex.h"
#include "platform/workspace/Workspace.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace rezuror::platform {

// The frontmost application of an X11 session with an EWMH window manager: the window named
// by the root's _NET_ACTIVE_WINDOW, its process from _NET_WM_PID, and its identity from, in
// order, the GTK application id, the desktop entry a Qt or KDE window names, the desktop entry the
// process was launched from, a desktop entry matching its WM_CLASS, the WM_CLASS class itself,
// and the name of its process.
//
// Uses an X connection of its own, so it may be called from any thread.
class X11Workspace : public Workspace {
public:
    explicit X11Workspace(QByteArray displayName = {});
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() override;
    // The application a top-level window belongs to, identified as above; no value when the
    // display cannot be reached. A window that vanished gives an application without identity.
    std::optional<RunningApplication> applicationOfWindow(quint32 window);

    // The id of a launched process as its environment records it, when the launcher said
    // the entry was for exactly that process.
    static std::optional<QString> launchedDesktopFileId(qint64 processIdentifier);
    // The kernel's short name of the process; empty when it is gone or unnamed.
    static QString processName(qint64 processIdentifier);

private:
    bool ensureConnected();
    quint32 atom(const char* name);
    QByteArray property(quint32 window, quint32 property, quint32 type, quint32 maxLongs = 1024);
    struct PropertyRequest {
        quint32 property;
        quint32 type;
        quint32 maxLongs;
    };
    // The values of several properties of one window, in the order asked; empty where the
    // window has none (or is gone).
    std::vector<QByteArray> properties(quint32 window, const std::vector<PropertyRequest>& requests);
    RunningApplication identify(quint32 window);

    QByteArray displayName_;
    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    std::unique_ptr<DesktopEntryIndex> desktopEntries_;
    std::map<std::string, quint32> atoms_; // of this connection
};

} // namespace rezuror::platform
