#pragma once

#include <QtGlobal>

namespace rezuror::test {

// A bare window of the test's own, with no class and no process id: a frontmost window the
// desktop cannot name. It counts every key press that reaches it.
class UnnamedX11Window {
public:
    UnnamedX11Window();
    ~UnnamedX11Window();
    UnnamedX11Window(const UnnamedX11Window&) = delete;
    UnnamedX11Window& operator=(const UnnamedX11Window&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    quint64 windowId() const { return window_; }
    // Asks the window manager to make it the active window; true once it is.
    bool activate();
    // Key presses the window has received so far.
    int keyPressesReceived();

private:
    void* display_; // Display*, kept out of the header so X11 macros stay local
    unsigned long window_ = 0;
    int keyPresses_ = 0;
};

} // namespace rezuror::test
