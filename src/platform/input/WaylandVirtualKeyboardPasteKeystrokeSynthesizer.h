#pragma once

#include "platform/input/PasteKeystrokeSynthesizer.h"

#include <QByteArray>

#include <chrono>
#include <memory>
#include <mutex>

namespace rezuror::platform {

// The paste shortcut through a virtual keyboard of the compositor's (wlroots compositors
// offer one to every client), on a Wayland connection of its own. Nothing else reaches
// another client's window on Wayland short of the desktop portal.
//
// The keyboard is made once, when the compositor is first asked (isAvailable, which the
// program does at its start), with a US keymap of its own, so that the shortcut means the
// same whatever layout the user has. A device that has just been made loses its first key
// (measured on sway: three of four first keys sent right after the compositor answered for
// the device were lost; none with 150 ms more): the compositor hands the focused client the
// new keyboard, and a key sent at once arrives before the client has taken it. So the first
// paste waits until the compositor has answered for the device and `newDeviceSettle` has
// passed since the device was made; a keyboard made at the start has long passed it. Every
// call ends within `budget`.
class WaylandVirtualKeyboardPasteKeystrokeSynthesizer : public PasteKeystrokeSynthesizer {
public:
    // The display named by $WAYLAND_DISPLAY unless another (a name or a whole path) is given.
    explicit WaylandVirtualKeyboardPasteKeystrokeSynthesizer(
        QByteArray displayName = {},
        std::chrono::milliseconds newDeviceSettle = std::chrono::milliseconds(250),
        std::chrono::milliseconds budget = std::chrono::milliseconds(3000));
    ~WaylandVirtualKeyboardPasteKeystrokeSynthesizer() override;
    WaylandVirtualKeyboardPasteKeystrokeSynthesizer(
        const WaylandVirtualKeyboardPasteKeystrokeSynthesizer&) = delete;
    WaylandVirtualKeyboardPasteKeystrokeSynthesizer&
    operator=(const WaylandVirtualKeyboardPasteKeystrokeSynthesizer&) = delete;

    // Whether the compositor offers virtual keyboards (asks it once, then remembers); makes
    // the keyboard when it does, so that it has settled by the first paste.
    bool isAvailable() override;
    bool postPasteKeystroke(PasteShortcut shortcut) override;

private:
    struct Connection;
    // Connects and finds the compositor's globals on first use; false when there is no
    // display or it offers no virtual keyboard.
    bool ensureConnected();
    // Makes the keyboard and gives it its keymap on first use.
    bool ensureKeyboard();

    QByteArray displayName_;
    std::chrono::milliseconds newDeviceSettle_;
    std::chrono::milliseconds budget_;
    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
    bool triedToConnect_ = false;
};

} // namespace rezuror::platform
