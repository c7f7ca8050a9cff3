/*
 * Plays key presses and releases into an X server through XTest on a connection of its own. Every
 * press or release ends in key(), which maps the keysym to a keycode, fakes the event and waits
 * for a reply. Keys pressed through hold() are remembered in held_, which both release() overloads
 * and the destructor use to let them go. Time stamps come from property changes on a small window
 * that serverTime() creates on first use.
 */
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
        // symbols_ stays null here, so isConnected() answers false; the connection object still
        // exists and the destructor disconnects it.
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
}

XTestKeyboard::~XTestKeyboard()
{
    // This has to precede freeing symbols_, since key() needs the table to find the keycodes to
    // release.
    if (isConnected()) {
        release(); // never leave a key down for whoever uses the display next
    }
    if (stampWindow_ != 0 && isConnected()) {
        xcb_destroy_window(connection_, stampWindow_);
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
    hold(modifiers);
    hold({keysym});
}

void XTestKeyboard::hold(std::initializer_list<quint32> keysyms)
{
    for (const quint32 keysym : keysyms) {
        key(keysym, true);
        held_.push_back(keysym);
    }
}

std::optional<XTestKeyboard::PressTimes>
XTestKeyboard::pressAndStamp(std::initializer_list<quint32> modifiers, quint32 keysym)
{
    hold(modifiers);
    // Taken after the modifiers are down, so the two stamps enclose only the last key.
    const std::optional<quint32> before = serverTime();
    hold({keysym});
    const std::optional<quint32> after = serverTime();
    // Even without stamps the keys stay in held_, so the caller still has to release them.
    if (!before || !after) {
        return std::nullopt;
    }
    return PressTimes{*before, *after};
}

std::optional<quint32> XTestKeyboard::serverTime()
{
    if (!isConnected()) {
        return std::nullopt;
    }
    if (stampWindow_ == 0) {
        // The length passed below is sizeof name - 1, 25 of the array's 26 bytes, which leaves out
        // the terminating null.
        static constexpr char name[] = "_REZUROR_TEST_SERVER_TIME";
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0, sizeof name - 1, name),
                                  nullptr),
            &std::free);
        if (!atom) {
            return std::nullopt;
        }
        stampAtom_ = atom->atom;
        stampWindow_ = xcb_generate_id(connection_);
        const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, stampWindow_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
    }
    // Appending zero elements leaves the property's value as it is but still makes the server send
    // a PropertyNotify with its time.
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, stampWindow_, stampAtom_,
                        XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection_);
    // Nothing else selects events on this connection; the notification comes at once.
    while (true) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
            xcb_wait_for_event(connection_), &std::free);
        // A null event means the connection broke, so waiting longer would be useless.
        if (!event) {
            return std::nullopt;
        }
        // The mask drops the top bit, which marks events sent by another client with SendEvent.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (notify->window == stampWindow_ && notify->atom == stampAtom_) {
                return notify->time;
            }
        }
    }
}

void XTestKeyboard::release()
{
    // Works from the back: Control, Shift, Space held in that order go up as Space, Shift,
    // Control.
    while (!held_.empty()) {
        key(held_.back(), false);
        held_.pop_back();
    }
}

void XTestKeyboard::release(quint32 keysym)
{
    // Only the first match is erased; a keysym that isn't held sends nothing.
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
    // The current keyboard mapping has no key for this keysym, so no event is sent.
    if (!codes) {
        return;
    }
    xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes.get()[0],
                        XCB_CURRENT_TIME, root_, 0, 0, 0);
    // A round trip, so that the server has handled the event before the caller goes on.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace rezuror::test
