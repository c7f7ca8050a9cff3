#include "e2e/XTestKeyboard.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace rezuror::test {

XTestKeyboard::XTestKeyboard()
{
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
}

XTestKeyboard::~XTestKeyboard()
{
    if (isConnected()) {
        release(); // never leave a key down for whoever uses the display next
    }
    if (symbols_ != nullptr) {
        xcb_key_symbols_free(symbols_);
    }
    xcb_disconnect(connection_);
}

bool XTestKeyboard::isConnected() const
{
    return symbols_ != nullptr && xcb_connection_has_error(connection_) == 0;
}

void XTestKeyboard::press(std::initializer_list<quint32> modifiers, quint32 keysym)
{
    for (const quint32 modifier : modifiers) {
        key(modifier, true);
        held_.push_back(modifier);
    }
    key(keysym, true);
    held_.push_back(keysym);
}

void XTestKeyboard::release()
{
    while (!held_.empty()) {
        key(held_.back(), false);
        held_.pop_back();
    }
}

void XTestKeyboard::release(quint32 keysym)
{
    const auto held = std::find(held_.begin(), held_.end(), keysym);
    if (held == held_.end()) {
        return;
    }
    key(keysym, false);
    held_.erase(held);
}

std::optional<X11KeyboardRepeat> XTestKeyboard::setRepeat(X11KeyboardRepeat repeat)
{
    if (!isConnected()) {
        return std::nullopt;
    }
    return setX11KeyboardRepeat(connection_, repeat);
}

void XTestKeyboard::key(quint32 keysym, bool down)
{
    if (!isConnected()) {
        return;
    }
    const std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols_, keysym), &std::free);
    if (!codes) {
        return;
    }
    xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes.get()[0],
                        XCB_CURRENT_TIME, root_, 0, 0, 0);
    // A round trip, so that the server has handled the event before the caller goes on.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace rezuror::test
