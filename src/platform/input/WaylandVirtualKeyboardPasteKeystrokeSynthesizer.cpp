/*
 * Pastes by typing a shortcut on a virtual keyboard that belongs to a Wayland connection of its
 * own. A call connects and binds the seat and the keyboard manager, then makes the keyboard and
 * uploads its keymap, and only then sends keys; roundtrip is where it waits for the compositor's
 * answer. Connection owns the Wayland and xkb objects, and the public methods touch it only under
 * mutex_. A failed connect is remembered and not tried again, while a connection whose final
 * roundtrip fails is dropped so that the next call starts anew.
 */
#include "platform/input/WaylandVirtualKeyboardPasteKeystrokeSynthesizer.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>
#include <QThread>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace rezuror::platform {

namespace {

// wl_keyboard.key_state
constexpr uint32_t keyReleased = 0;
constexpr uint32_t keyPressed = 1;

// A Linux key code and the xkb modifier it holds (none for the key itself).
struct Key {
    uint32_t code;
    const char* modifier;
};

// Lists the keys in press order, modifiers first; postPasteKeystroke walks the same list backwards
// to release them. For controlShiftV that is Ctrl, Shift, V down, then V, Shift, Ctrl up.
std::vector<Key> keysOf(PasteShortcut shortcut)
{
    switch (shortcut) {
    case PasteShortcut::controlV:
        return {{KEY_LEFTCTRL, XKB_MOD_NAME_CTRL}, {KEY_V, nullptr}};
    case PasteShortcut::controlShiftV:
        return {{KEY_LEFTCTRL, XKB_MOD_NAME_CTRL},
                {KEY_LEFTSHIFT, XKB_MOD_NAME_SHIFT},
                {KEY_V, nullptr}};
    case PasteShortcut::shiftInsert:
        return {{KEY_LEFTSHIFT, XKB_MOD_NAME_SHIFT}, {KEY_INSERT, nullptr}};
    }
    // A value that matches no case gives an empty list, so no key is sent for it.
    return {};
}

// Key requests carry a 32-bit millisecond time, so the cast keeps the low 32 bits and the value
// wraps about every 49.7 days.
uint32_t millisecondsNow()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

// Every pointer starts null and is filled as setup proceeds, so a Connection can be destroyed at
// any stage of a half-finished setup.
struct WaylandVirtualKeyboardPasteKeystrokeSynthesizer::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    // Becomes true once the first paste has had its roundtrip and its settling wait; later pastes
    // on this keyboard skip both.
    bool settled = false;
    // Set right after the keymap is flushed; newDeviceSettle_ counts from here.
    std::chrono::steady_clock::time_point madeAt;

    // The Wayland proxies go before wl_display_disconnect, because destroying them still uses the
    // display they belong to.
    ~Connection()
    {
        if (keyboard != nullptr)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager != nullptr)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat != nullptr)
            wl_seat_destroy(seat);
        if (registry != nullptr)
            wl_registry_destroy(registry);
        if (display != nullptr)
            wl_display_disconnect(display);
        if (keymap != nullptr)
            xkb_keymap_unref(keymap);
        if (context != nullptr)
            xkb_context_unref(context);
    }

    // Runs during a roundtrip, once for each global the compositor announces. Only the first seat
    // and the first manager are kept, so with several seats the keys go to the one announced
    // first.
    static void announced(void* data, wl_registry* registry, uint32_t name,
                          const char* interface, uint32_t)
    {
        auto* self = static_cast<Connection*>(data);
        if (self->seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
            self->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (self->manager == nullptr &&
                   std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
            self->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }
    // libwayland calls through the listener table, so this slot needs a function even though a
    // removed global is ignored.
    static void removed(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener registryListener{announced, removed};

    static void synced(void* data, wl_callback*, uint32_t)
    {
        *static_cast<bool*>(data) = true;
    }
    static constexpr wl_callback_listener syncListener{synced};

    // Sends what is queued and waits for the compositor to have handled it; false when the
    // connection broke (a protocol error included) or the compositor did not answer in time.
    bool roundtrip(const QDeadlineTimer& deadline)
    {
        bool done = false;
        wl_callback* sync = wl_display_sync(display);
        wl_callback_add_listener(sync, &syncListener, &done);
        const int fd = wl_display_get_fd(display);
        bool failed = false;
        while (!done && !failed) {
            // wl_display_prepare_read refuses while events are still queued, so these are
            // dispatched first. Once it succeeds, each way on must either read the events or
            // cancel the read.
            while (wl_display_prepare_read(display) != 0)
                wl_display_dispatch_pending(display);
            // EAGAIN means only that the socket's buffer is full, which is no broken connection;
            // the next turn of the loop flushes again.
            if (wl_display_flush(display) < 0 && errno != EAGAIN) {
                wl_display_cancel_read(display);
                failed = true;
                break;
            }
            pollfd waiting{fd, POLLIN, 0};
            // A negative timeout would make poll wait without end, hence the clamp at zero.
            const int left = static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
            const int ready = ::poll(&waiting, 1, left);
            if (ready <= 0) {
                wl_display_cancel_read(display);
                // Zero means that the deadline ran out; an interrupted poll goes round again with
                // the time that is left.
                if (ready == 0 || errno != EINTR)
                    failed = true;
                continue;
            }
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
                failed = true;
        }
        // An unanswered callback still points at the local `done`, so it must not outlive this
        // call.
        if (!done)
            wl_callback_destroy(sync);
        return done && wl_display_get_error(display) == 0;
    }

    // Turns a modifier's index in the keymap into its bit: index 2 gives 4. A name the keymap
    // lacks gives 0, which leaves the held mask unchanged.
    uint32_t modifierMask(const char* name) const
    {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        return index == XKB_MOD_INVALID ? 0 : (1u << index);
    }
};

WaylandVirtualKeyboardPasteKeystrokeSynthesizer::WaylandVirtualKeyboardPasteKeystrokeSynthesizer(
    QByteArray displayName, std::chrono::milliseconds newDeviceSettle,
    std::chrono::milliseconds budget)
    : displayName_(std::move(displayName)), newDeviceSettle_(newDeviceSettle), budget_(budget)
{
}

WaylandVirtualKeyboardPasteKeystrokeSynthesizer::~WaylandVirtualKeyboardPasteKeystrokeSynthesizer() =
    default;

// The flag is set before the attempt, so a failure is answered from memory instead of costing up
// to budget_ each time. On an early return the local pointer tears down whatever was made so far.
bool WaylandVirtualKeyboardPasteKeystrokeSynthesizer::ensureConnected()
{
    if (triedToConnect_)
        return connection_ != nullptr;
    triedToConnect_ = true;
    auto connection = std::make_unique<Connection>();
    connection->display =
        wl_display_connect(displayName_.isEmpty() ? nullptr : displayName_.constData());
    if (connection->display == nullptr)
        return false;
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &Connection::registryListener,
                             connection.get());
    // The compositor announces its globals before it answers the sync, so seat and manager are
    // known, or known to be absent, once this returns.
    if (!connection->roundtrip(QDeadlineTimer(budget_)) || connection->seat == nullptr ||
        connection->manager == nullptr)
        return false;
    // The move leaves the object at its address, so the pointer given to the registry listener
    // stays valid.
    connection_ = std::move(connection);
    return true;
}

// Needs connection_ to be set, so ensureConnected must have succeeded first. The keyboard is
// assigned after the steps that can return false, so a failed call is retried later with the
// context and keymap already made.
bool WaylandVirtualKeyboardPasteKeystrokeSynthesizer::ensureKeyboard()
{
    Connection& c = *connection_;
    if (c.keyboard != nullptr)
        return true;
    if (c.context == nullptr)
        c.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (c.context != nullptr && c.keymap == nullptr) {
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        c.keymap = xkb_keymap_new_from_names(c.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    if (c.keymap == nullptr)
        return false;
    char* text = xkb_keymap_get_as_string(c.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (text == nullptr)
        return false;
    // The compositor maps the keymap from a file: one in memory, sized with its final NUL.
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("rezuror-keymap", MFD_CLOEXEC);
    bool written = fd >= 0;
    // write may take fewer bytes than it is offered, so the offset advances by what was taken. An
    // interrupted call is repeated; any other error, or zero bytes, counts as failure.
    for (size_t offset = 0; written && offset < size;) {
        const ssize_t n = ::write(fd, text + offset, size - offset);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        offset += written ? static_cast<size_t>(n) : 0;
    }
    std::free(text);
    if (!written) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    c.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(c.manager, c.seat);
    // The request carries a copy of the descriptor.
    zwp_virtual_keyboard_v1_keymap(c.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<uint32_t>(size));
    ::close(fd);
    // Sent now rather than with the first paste, so that the device settles while the program goes
    // on.
    wl_display_flush(c.display);
    c.madeAt = std::chrono::steady_clock::now();
    c.settled = false;
    return true;
}

bool WaylandVirtualKeyboardPasteKeystrokeSynthesizer::isAvailable()
{
    std::lock_guard lock(mutex_);
    return ensureConnected() && ensureKeyboard();
}

// A false result does not prove that no key arrived: the last roundtrip can fail after the keys
// were sent.
bool WaylandVirtualKeyboardPasteKeystrokeSynthesizer::postPasteKeystroke(PasteShortcut shortcut)
{
    std::lock_guard lock(mutex_);
    if (!ensureConnected() || !ensureKeyboard())
        return false;
    Connection& c = *connection_;
    // Both roundtrips share this deadline, so the settling sleep also uses up time of the last
    // one.
    const QDeadlineTimer deadline(budget_);
    if (!c.settled) {
        // The compositor has made the device and taken its keymap once this returns; the
        // focused client then still needs a moment to take the new keyboard.
        if (!c.roundtrip(deadline))
            return false;
        const auto settledAt = c.madeAt + newDeviceSettle_;
        const auto now = std::chrono::steady_clock::now();
        // With a settle time of 250 ms, a keyboard made 100 ms ago sleeps another 150; rounding up
        // keeps the sleep from being cut short by a fraction.
        if (now < settledAt)
            QThread::msleep(static_cast<unsigned long>(
                std::chrono::ceil<std::chrono::milliseconds>(settledAt - now).count()));
        c.settled = true;
    }
    const std::vector<Key> keys = keysOf(shortcut);
    // Stands until the function returns, so it covers the closing roundtrip as well as the keys.
    FenceScope scope(fence());
    uint32_t held = 0;
    for (const Key& key : keys) {
        zwp_virtual_keyboard_v1_key(c.keyboard, millisecondsNow(), key.code, keyPressed);
        // The modifier state travels in a request of its own beside the key. If Ctrl's mask is 4
        // and Shift's is 1, controlShiftV takes held to 4, then 5, and the releases below take it
        // back to 4, then 0.
        if (key.modifier != nullptr) {
            held |= c.modifierMask(key.modifier);
            zwp_virtual_keyboard_v1_modifiers(c.keyboard, held, 0, 0, 0);
        }
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        zwp_virtual_keyboard_v1_key(c.keyboard, millisecondsNow(), key->code, keyReleased);
        if (key->modifier != nullptr) {
            held &= ~c.modifierMask(key->modifier);
            zwp_virtual_keyboard_v1_modifiers(c.keyboard, held, 0, 0, 0);
        }
    }
    // Answered once the compositor has passed every key on to the focused client.
    if (c.roundtrip(deadline))
        return true;
    // A broken connection is made anew at the next paste.
    connection_.reset();
    triedToConnect_ = false;
    return false;
}

} // namespace rezuror::platform
