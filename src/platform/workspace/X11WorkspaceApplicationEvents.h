#pragma once

#include "platform/workspace/WorkspaceApplicationEvents.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <chrono>
#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace rezuror::platform {

class ProcessWorkspaceApplicationEvents;
class X11Workspace;

// Applications of an X11 session with an EWMH window manager. The root window's
// _NET_CLIENT_LIST tells of new windows and _NET_ACTIVE_WINDOW of activations; a window's
// process (_NET_WM_PID) is an application, launched with its first window and ended when
// the process ends (watched through a pidfd), or, for a window that names no process,
// when its last window goes. Windows are identified by the workspace's own rules.
//
// A well-known program that runs without a window (a call application playing from its tray,
// or before its window maps) is launched when the process scan of /proc first lists it, and
// ends with its process; a window it maps later joins it without a second launch. Only
// programs started for this display count (their DISPLAY). Running applications are those it
// tracks plus the well-known programs of this display that /proc lists.
class X11WorkspaceApplicationEvents : public WorkspaceApplicationEvents {
    Q_OBJECT
public:
    explicit X11WorkspaceApplicationEvents(std::shared_ptr<X11Workspace> workspace, QByteArray displayName = {},
                                           std::chrono::milliseconds processScanInterval = std::chrono::seconds(2),
                                           QObject* parent = nullptr);
    ~X11WorkspaceApplicationEvents() override;

    void startWatching() override;
    void stopWatching() override;
    bool isWatching() const override { return connection_ != nullptr; }
    std::vector<RunningApplication> runningApplications() override;

private:
    struct Tracked {
        RunningApplication application;
        QSet<quint32> windows;
        QSocketNotifier* exitNotifier = nullptr; // readable once the process has ended
        int pidfd = -1;
    };

    void readEvents();
    void refreshClientList(bool report);
    void reportActiveWindow();
    // The key of a window's application: its process, or the window itself without one.
    qint64 track(quint32 window, bool report);
    void trackProcess(const RunningApplication& process, bool report);
    void processEnded(const RunningApplication& process);
    void watchExit(Tracked& tracked, qint64 key);
    bool isOnThisDisplay(qint64 pid) const;
    void end(qint64 key);
    void forget(qint64 key);
    quint32 atom(const char* name);

    std::shared_ptr<X11Workspace> workspace_;
    QByteArray displayName_;
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    quint32 clientListAtom_ = 0;
    quint32 activeWindowAtom_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    ProcessWorkspaceApplicationEvents* processes_ = nullptr;
    QHash<qint64, Tracked> tracked_;
    QHash<quint32, qint64> keyOfWindow_;
    quint32 lastActiveWindow_ = 0;
};

} // namespace rezuror::platform
