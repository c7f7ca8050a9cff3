/*
 * Turns root property changes, process ends and a scan of processes into launched, activated and
 * terminated signals. readEvents() drains the X connection, then brings the client list up to date
 * before it looks at the active window. track() and trackProcess() add applications, end() removes
 * one and reports it, and forget() removes one silently. tracked_ holds each application under its
 * key, and keyOfWindow_ leads from a window to that key; the two must change together. An
 * application may have no windows, and a non-null connection is what counts as watching.
 */
#include "platform/workspace/X11WorkspaceApplicationEvents.h"

#include "platform/workspace/ProcessApplicationScan.h"
#include "platform/workspace/ProcessWorkspaceApplicationEvents.h"
#include "platform/workspace/X11Workspace.h"
#include "platform/x11/X11DisplayConnection.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace rezuror::platform {

namespace {

// Keys of windows without a process live below zero, apart from process ids.
qint64 windowKey(quint32 window)
{
    // Window 42 gets key -43. The extra 1 keeps even window 0 below zero, and widening before the
    // negation keeps large ids from wrapping.
    return -static_cast<qint64>(window) - 1;
}

// Gives a descriptor that becomes readable when the process ends, or -1 where the headers or the
// kernel lack the call or the process is already gone. The caller owns it; forget() closes it.
int openPidfd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// A display name without its screen number (":1.0" and ":1" are one display).
QByteArray displayOnly(QByteArray name)
{
    // The dot is searched for only after the last colon, so dots in a host name stay: "a.b:10.0"
    // becomes "a.b:10".
    const qsizetype colon = name.lastIndexOf(':');
    const qsizetype dot = name.indexOf('.', colon + 1);
    if (colon >= 0 && dot > colon)
        name.truncate(dot);
    return name;
}

} // namespace

X11WorkspaceApplicationEvents::X11WorkspaceApplicationEvents(std::shared_ptr<X11Workspace> workspace,
                                                             QByteArray displayName,
                                                             std::chrono::milliseconds processScanInterval,
                                                             QObject* parent)
    : WorkspaceApplicationEvents(parent), workspace_(std::move(workspace)), displayName_(std::move(displayName)),
      processes_(new ProcessWorkspaceApplicationEvents(processScanInterval, this))
{
    // Connected once here and not in startWatching(), so that stopping and starting again does not
    // deliver each signal twice.
    connect(processes_, &WorkspaceApplicationEvents::applicationLaunched, this,
            [this](const RunningApplication& process) { trackProcess(process, true); });
    connect(processes_, &WorkspaceApplicationEvents::applicationTerminated, this,
            &X11WorkspaceApplicationEvents::processEnded);
}

X11WorkspaceApplicationEvents::~X11WorkspaceApplicationEvents()
{
    // The pidfds and the X connection are no QObject children, so they have to be released here.
    stopWatching();
}

// Creates the atom if need be, so that changes are recognised even when the window manager starts
// after the watch.
quint32 X11WorkspaceApplicationEvents::atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply == nullptr)
        return XCB_ATOM_NONE;
    const quint32 result = reply->atom;
    std::free(reply);
    return result;
}

void X11WorkspaceApplicationEvents::startWatching()
{
    if (connection_ != nullptr)
        return;
    // When the display cannot be reached the connection stays null, so isWatching() is false and a
    // later call may try again.
    connection_ = connectToX11Display(displayName_, root_);
    if (connection_ == nullptr)
        return;
    clientListAtom_ = atom("_NET_CLIENT_LIST");
    activeWindowAtom_ = atom("_NET_ACTIVE_WINDOW");
    // Property changes of the root are how the window manager announces both lists.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An event mask is kept per client, so this leaves alone what other connections select on the
    // root. It is set before the lists are first read, so a change in between still sends an
    // event.
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11WorkspaceApplicationEvents::readEvents);
    // What runs now is known, not new.
    refreshClientList(false);
    const std::optional<RunningApplication> active = workspace_->frontmostApplication();
    // Remembered so that the window active at the start is not reported as a new activation.
    lastActiveWindow_ = active ? static_cast<quint32>(active->windowId) : 0;
    processes_->startWatching();
    // Windows were tracked first, so a process that has one is skipped here and keeps the identity
    // its window gave.
    for (const RunningApplication& process : processes_->runningApplications())
        trackProcess(process, false);
}

void X11WorkspaceApplicationEvents::stopWatching()
{
    if (connection_ == nullptr)
        return;
    delete notifier_;
    notifier_ = nullptr;
    processes_->stopWatching();
    // keys() returns a copy, so entries can be erased during the loop. forget() is used rather
    // than end(), because the applications go on running and must not be reported as terminated.
    for (const qint64 key : tracked_.keys())
        forget(key);
    keyOfWindow_.clear();
    lastActiveWindow_ = 0;
    xcb_disconnect(connection_);
    connection_ = nullptr;
}

void X11WorkspaceApplicationEvents::readEvents()
{
    if (connection_ == nullptr)
        return;
    // However many changes are waiting, each list is read at most once per call.
    bool clientListChanged = false;
    bool activeWindowChanged = false;
    // The queue has to be emptied: xcb reads the socket in bulk, and an event left in its queue
    // would not make the descriptor readable again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            clientListChanged = clientListChanged || notify->atom == clientListAtom_;
            activeWindowChanged = activeWindowChanged || notify->atom == activeWindowAtom_;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_) != 0) {
        // The display went away: nothing more will be heard from it.
        stopWatching();
        return;
    }
    // New windows first, so that an activation of a new application follows its launch.
    if (clientListChanged)
        refreshClientList(true);
    if (activeWindowChanged)
        reportActiveWindow();
}

// Compares the window manager's list with the known windows: new ones are tracked, missing ones
// dropped. With report false, new applications are recorded without a launch signal.
void X11WorkspaceApplicationEvents::refreshClientList(bool report)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, clientListAtom_, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    QSet<quint32> windows;
    if (reply != nullptr) {
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply));
        // The length is in bytes and a window id takes four. The request covers up to 4096
        // windows.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int index = 0; index < count; ++index)
            windows.insert(values[index]);
        std::free(reply);
    }
    // A window that track() could not identify stays out of keyOfWindow_, so it is tried again at
    // the next change of the list.
    for (const quint32 window : windows) {
        if (!keyOfWindow_.contains(window))
            track(window, report);
    }
    // A copy of the keys, since the loop removes entries from the hash.
    const QList<quint32> known = keyOfWindow_.keys();
    for (const quint32 window : known) {
        if (windows.contains(window))
            continue;
        const qint64 key = keyOfWindow_.take(window);
        auto found = tracked_.find(key);
        if (found == tracked_.end())
            continue;
        found->windows.remove(window);
        // A process that keeps running without a window (in the tray, say) still runs; one
        // whose end the pidfd cannot tell is looked at now.
        if (found->windows.isEmpty() &&
            (key < 0 || (found->pidfd < 0 && !isProcessRunning(found->application.processIdentifier))))
            end(key);
    }
}

// Returns 0 when the window is not tracked; no key can be 0, as process ids are positive and
// window keys are at most -1.
qint64 X11WorkspaceApplicationEvents::track(quint32 window, bool report)
{
    const std::optional<RunningApplication> application = workspace_->applicationOfWindow(window);
    if (!application || application->applicationId.isEmpty())
        return 0;
    const qint64 pid = application->processIdentifier;
    // The window of a process that just ended may still be listed for a moment.
    if (pid > 0 && !isProcessRunning(pid))
        return 0;
    const qint64 key = pid > 0 ? pid : windowKey(window);
    keyOfWindow_.insert(window, key);
    auto found = tracked_.find(key);
    // Further windows of a process join its entry, so only the first one can report a launch.
    if (found != tracked_.end()) {
        // A process first seen without a window is now known by its window.
        if (found->windows.isEmpty())
            found->application = *application;
        found->windows.insert(window);
        return key;
    }
    Tracked tracked;
    tracked.application = *application;
    tracked.windows.insert(window);
    if (pid > 0)
        watchExit(tracked, key);
    // Stored after watchExit() has filled in the copy, and before the signal, so that a listener
    // asking for the running applications finds this one.
    tracked_.insert(key, tracked);
    if (report)
        emit applicationLaunched(*application);
    return key;
}

// The key must be a process id here. Without a pidfd the end is noticed by the process scan, or
// when the last window goes.
void X11WorkspaceApplicationEvents::watchExit(Tracked& tracked, qint64 key)
{
    tracked.pidfd = openPidfd(key);
    if (tracked.pidfd < 0)
        return;
    tracked.exitNotifier = new QSocketNotifier(tracked.pidfd, QSocketNotifier::Read, this);
    // The lambda captures the key and not the entry, because the caller's object is local and is
    // copied into the hash afterwards.
    connect(tracked.exitNotifier, &QSocketNotifier::activated, this, [this, key] { end(key); });
}

bool X11WorkspaceApplicationEvents::isOnThisDisplay(qint64 pid) const
{
    // Another user's or another display's program (a second seat, a nested or virtual X
    // server) is not an application of this session.
    const QByteArray ours = displayOnly(displayName_.isEmpty() ? qgetenv("DISPLAY") : displayName_);
    const std::optional<QByteArray> its = processEnvironmentVariable(pid, "DISPLAY");
    // A process whose DISPLAY is unset or cannot be read does not count, and nothing does when our
    // own display name is unknown.
    return its && !ours.isEmpty() && displayOnly(*its) == ours;
}

// Adds a process that has no window yet. If one appears later, track() finds this entry and takes
// over the window's identity without a second launch.
void X11WorkspaceApplicationEvents::trackProcess(const RunningApplication& process, bool report)
{
    const qint64 pid = process.processIdentifier;
    if (pid <= 0 || tracked_.contains(pid) || !isOnThisDisplay(pid))
        return;
    Tracked tracked;
    tracked.application = process;
    watchExit(tracked, pid);
    tracked_.insert(pid, tracked);
    if (report)
        emit applicationLaunched(process);
}

void X11WorkspaceApplicationEvents::processEnded(const RunningApplication& process)
{
    // Usually its pidfd told first; without one the scan is the only word of its end.
    if (tracked_.contains(process.processIdentifier))
        end(process.processIdentifier);
}

void X11WorkspaceApplicationEvents::reportActiveWindow()
{
    const std::optional<RunningApplication> active = workspace_->frontmostApplication();
    const quint32 window = active ? static_cast<quint32>(active->windowId) : 0;
    if (window == lastActiveWindow_)
        return;
    // Noted even when the window cannot be identified. No active window counts as 0, so coming
    // back to the same window after that is reported again.
    lastActiveWindow_ = window;
    if (!active || active->applicationId.isEmpty())
        return;
    // The active window may not have been in the client list yet; tracking it first puts its
    // launch before its activation.
    if (!keyOfWindow_.contains(window))
        track(window, true);
    emit applicationActivated(*active);
}

// An unknown key is ignored, so when both the pidfd and the scan tell of the same end, only the
// first is reported.
void X11WorkspaceApplicationEvents::end(qint64 key)
{
    const auto found = tracked_.constFind(key);
    if (found == tracked_.constEnd())
        return;
    // Copied because forget() erases the entry, while the signal comes last, when both hashes are
    // already consistent for its listeners.
    const RunningApplication application = found->application;
    for (const quint32 window : found->windows)
        keyOfWindow_.remove(window);
    forget(key);
    emit applicationTerminated(application);
}

// Releases an entry without a signal. It leaves keyOfWindow_ alone, so the caller has to clear the
// windows.
void X11WorkspaceApplicationEvents::forget(qint64 key)
{
    auto found = tracked_.find(key);
    if (found == tracked_.end())
        return;
    // This may run inside the notifier's own signal.
    if (found->exitNotifier != nullptr) {
        // Deletion waits for the event loop, but the descriptor is closed below, so the notifier
        // must stop watching it now.
        found->exitNotifier->setEnabled(false);
        found->exitNotifier->deleteLater();
    }
    if (found->pidfd >= 0)
        ::close(found->pidfd);
    tracked_.erase(found);
}

// Also answers while not watching: nothing is tracked then, and the result is the well-known
// processes of this display alone.
std::vector<RunningApplication> X11WorkspaceApplicationEvents::runningApplications()
{
    std::vector<RunningApplication> running;
    QSet<qint64> pids;
    for (const Tracked& tracked : std::as_const(tracked_)) {
        running.push_back(tracked.application);
        // A tracked process is left out of the second loop, so it is listed once, with the
        // identity its window gave if it had one.
        pids.insert(tracked.application.processIdentifier);
    }
    for (const RunningApplication& process : wellKnownRunningProcesses()) {
        if (!pids.contains(process.processIdentifier) && isOnThisDisplay(process.processIdentifier))
            running.push_back(process);
    }
    return running;
}

} // namespace rezuror::platform
