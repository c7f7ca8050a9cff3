/*
 * Opens its own X connection and maps a window without setting a name, so that tests can focus it
 * and count key presses. The constructor creates it, activate() waits until it is frontmost, and
 * keyPressesReceived() adds newly queued presses to a running total.
 */
#include "UnnamedX11Window.h"

#include "platform/workspace/X11Workspace.h"
#include "support/EventLoopWait.h"

#include <QProcess>
#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rezuror::test {

namespace {

Display* asDisplay(void* display)
{
    return static_cast<Display*>(display);
}

} // namespace

UnnamedX11Window::UnnamedX11Window() : display_(XOpenDisplay(nullptr))
{
    if (display_ == nullptr)
        return;
    Display* display = asDisplay(display_);
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(display, window_, &hints);
    XSelectInput(display, window_, KeyPressMask | KeyReleaseMask);
    XMapRaised(display, window_);
    XSync(display, False);
}

UnnamedX11Window::~UnnamedX11Window()
{
    // Without a display no window was created, so there is nothing to release.
    if (display_ == nullptr)
        return;
    XDestroyWindow(asDisplay(display_), window_);
    XCloseDisplay(asDisplay(display_));
}

bool UnnamedX11Window::activate()
{
    using namespace std::chrono_literals;
    platform::X11Workspace workspace;
    // Each round sends the request again and allows one second for the window to come to the
    // front, for about 20 seconds in all.
    return waitUntil(
        [&] {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QString::number(window_)});
            xdotool.waitForFinished(5000);
            return waitUntil(
                [&] {
                    const auto frontmost = workspace.frontmostApplication();
                    return frontmost && frontmost->windowId == window_;
                },
                1s);
        },
        20s);
}

int UnnamedX11Window::keyPressesReceived()
{
    Display* display = asDisplay(display_);
    XSync(display, False);
    XEvent event;
    // Removes presses from the queue, so none is counted twice; releases stay queued.
    while (XCheckWindowEvent(display, window_, KeyPressMask, &event))
        ++keyPresses_;
    return keyPresses_;
}

} // namespace rezuror::test
