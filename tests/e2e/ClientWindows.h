#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstddef>
#include <vector>

namespace rezuror::test {

// The program's windows as the window manager lists its clients (_NET_CLIENT_LIST and
// _NET_WM_PID), over a connection of the test's own.
class ClientWindows {
public:
    ClientWindows();
    ~ClientWindows();
    ClientWindows(const ClientWindows&) = delete;
    ClientWindows& operator=(const ClientWindows&) = delete;

    // The top-level windows of the process, viewable or not.
    std::vector<xcb_window_t> of(qint64 pid);
    bool isViewable(xcb_window_t window);
    bool hasViewableWindowOf(qint64 pid);
    // How many windows of the process are on the screen, the window manager's clients and
    // the windows it does not manage (a floating panel) alike.
    std::size_t viewableWindowCountOf(qint64 pid);
    // Gives the first viewable window of the process the keyboard focus, as a click on it
    // would (xdotool asks the window manager); true once the window manager did.
    bool activateFirstViewableWindowOf(qint64 pid);
    // What the window manager's close button does: WM_DELETE_WINDOW.
    void requestClose(xcb_window_t window);
    // What the window manager's minimise button does: asks for the iconic state
    // (WM_CHANGE_STATE, as ICCCM says a client or pager asks for it).
    void requestMinimize(xcb_window_t window);
    // The window the window manager names active on the root window (_NET_ACTIVE_WINDOW).
    xcb_window_t activeWindow();
    // Whether the window manager lists the window as minimised (_NET_WM_STATE_HIDDEN).
    bool isMinimized(xcb_window_t window);
    // The window's title (_NET_WM_NAME, else WM_NAME).
    QString title(xcb_window_t window);
    // The client area: its place on the root window and its size, without the frame.
    QRect geometry(xcb_window_t window);
    // The window's class (the second string of WM_CLASS), which desktops match to the
    // StartupWMClass of a desktop entry.
    QString windowClass(xcb_window_t window);
    // The pictures of the window's icon (_NET_WM_ICON), one per size.
    std::vector<QImage> icons(xcb_window_t window);
    // What the screen shows in `area` of the root window now, every window drawn there
    // included (the panel the window manager does not manage too); null when the server
    // gives no picture (an area off the screen).
    QImage screenArea(const QRect& area);

private:
    xcb_atom_t atom(const char* name);
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, quint32 length);
    std::vector<xcb_window_t> children(xcb_window_t window);
    bool belongsTo(xcb_window_t window, qint64 pid);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

} // namespace rezuror::test
