#include "platform/hotkeys/X11GlobalHotKeys.h"

#include "platform/hotkeys/HotKeyKeyCodes.h"
#include "platform/hotkeys/HotKeyModifierMask.h"
#include "platform/hotkeys/X11ServerTime.h"
#include "platform/x11/X11DisplayConnection.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a struct member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xinput.h>

namespace rezuror::platform {

namespace {

constexpr quint32 keysymNumLock = 0xff7f;
constexpr quint32 keysymAltL = 0xffe9;
constexpr quint32 keysymSuperL = 0xffeb;
constexpr quint8 badAccessError = 10;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

HotKeyRegistrationError failed(const QString& reason)
{
    return HotKeyRegistrationError{HotKeyRegistrationError::Kind::failed, reason};
}

} // namespace

X11GlobalHotKeys::X11GlobalHotKeys(const QByteArray& displayName, QObject* parent)
    : QObject(parent)
{
    quint32 root = 0;
    xcb_connection_t* connection = connectToX11Display(displayName, root);
    if (!connection) {
        return;
    }
    connection_ = connection;
    root_ = root;
    keySymbols_ = xcb_key_symbols_alloc(connection_);

    // Without detectable auto-repeat a held key would arrive as release/press pairs.
    XcbReply<xcb_xkb_use_extension_reply_t> useExtension(xcb_xkb_use_extension_reply(
        connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION,
                                           XCB_XKB_MINOR_VERSION),
        nullptr));
    if (useExtension && useExtension->supported) {
        XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            connection_,
            xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
        detectableAutoRepeat_ =
            flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT) != 0;
    }
    readModifierMapping();
    listenForKeyReleases();

    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read,
                                    this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11GlobalHotKeys::drainEvents);
    scheduleDrain();
}

X11GlobalHotKeys::~X11GlobalHotKeys()
{
    if (!connection_) {
        return;
    }
    for (auto& [reference, grab] : grabs_) {
        ungrabHeldKey(grab);
        ungrab(grab);
    }
    xcb_flush(connection_);
    delete notifier_;
    xcb_key_symbols_free(keySymbols_);
    xcb_disconnect(connection_);
}

// XInput 2.1 and later deliver raw key events to every client that asks on the root window,
// whoever has the focus or a grab: the release of a shortcut whose keyboard grab we let go of
// still reaches us, in order with the key events that follow it.
void X11GlobalHotKeys::listenForKeyReleases()
{
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection_, &xcb_input_id);
    if (!input || !input->present) {
        return;
    }
    XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
    if (!version || version->major_version < 2
        || (version->major_version == 2 && version->minor_version < 1)) {
        return;
    }
    struct {
        xcb_input_event_mask_t head;
        quint32 mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection_, xcb_input_xi_select_events_checked(connection_, root_, 1, &selection.head)));
    if (error) {
        return;
    }
    inputExtensionOpcode_ = input->major_opcode;
    hearsKeyReleases_ = true;
}

// Which of Mod1…Mod5 carries Num Lock, Alt and Super depends on the keyboard map.
void X11GlobalHotKeys::readModifierMapping()
{
    numLockMask_ = XCB_MOD_MASK_2;
    altMask_ = XCB_MOD_MASK_1;
    superMask_ = XCB_MOD_MASK_4;
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!mapping) {
        return;
    }
    const int perModifier = mapping->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    for (int modifier = 0; modifier < 8; ++modifier) {
        auto& keys = modifierKeycodes_[static_cast<std::size_t>(modifier)];
        keys.clear();
        for (int slot = 0; slot < perModifier; ++slot) {
            if (const xcb_keycode_t code = keycodes[modifier * perModifier + slot]; code != 0) {
                keys.push_back(code);
            }
        }
    }
    auto maskOf = [&](quint32 keysym, quint16 fallback) -> quint16 {
        std::unique_ptr<xcb_keycode_t, FreeDeleter> codes(
            xcb_key_symbols_get_keycode(keySymbols_, keysym));
        if (!codes) {
            return fallback;
        }
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int slot = 0; slot < perModifier; ++slot) {
                const xcb_keycode_t mapped = keycodes[modifier * perModifier + slot];
                for (const xcb_keycode_t* code = codes.get(); mapped != 0 && *code != 0; ++code) {
                    if (*code == mapped) {
                        return static_cast<quint16>(1u << modifier);
                    }
                }
            }
        }
        return fallback;
    };
    numLockMask_ = maskOf(keysymNumLock, XCB_MOD_MASK_2);
    altMask_ = maskOf(keysymAltL, XCB_MOD_MASK_1);
    superMask_ = maskOf(keysymSuperL, XCB_MOD_MASK_4);
}

std::vector<quint16> X11GlobalHotKeys::lockVariants() const
{
    return {0, XCB_MOD_MASK_LOCK, numLockMask_,
            static_cast<quint16>(XCB_MOD_MASK_LOCK | numLockMask_)};
}

void X11GlobalHotKeys::synchronize()
{
    if (!connection_) {
        return;
    }
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    drainEvents();
}

void X11GlobalHotKeys::beginSyntheticKeys()
{
    if (!connection_) {
        return;
    }
    if (syntheticDepth_ > 0) {
        ++syntheticDepth_;
        return;
    }
    // Everything the user typed so far is the user's, and counts as such first. Its handler
    // runs a turn later: the caller is in the middle of a paste.
    deferReports_ = true;
    synchronize();
    deferReports_ = false;
    syntheticDepth_ = 1;
    repressedDuringBurst_.clear();
    // A held shortcut's key keeps the keyboard grabbed for us, and the paste would come to
    // us instead of the focused window.
    bool held = false;
    for (const auto& [reference, grab] : grabs_) {
        held = held || grab.keyHeld;
    }
    if (held) {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
}

void X11GlobalHotKeys::endSyntheticKeys()
{
    if (!connection_ || syntheticDepth_ == 0) {
        return;
    }
    if (syntheticDepth_ > 1) {
        --syntheticDepth_;
        return;
    }
    // The burst's own events are read while the fence still stands.
    synchronize();
    syntheticDepth_ = 0;
    deferReports_ = true;
    watchHeldKeys();
    deferReports_ = false;
}

SyntheticKeyFence X11GlobalHotKeys::syntheticKeyFence()
{
    const QPointer<X11GlobalHotKeys> self(this);
    const auto onOwnThread = [self] { return self && QThread::currentThread() == self->thread(); };
    return {[self, onOwnThread] {
                if (onOwnThread())
                    self->beginSyntheticKeys();
            },
            [self, onOwnThread] {
                if (onOwnThread())
                    self->endSyntheticKeys();
            }};
}

std::optional<std::array<bool, 256>> X11GlobalHotKeys::keysDown()
{
    XcbReply<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    if (!keymap) {
        return std::nullopt;
    }
    std::array<bool, 256> down{};
    for (int code = 0; code < 256; ++code) {
        down[static_cast<std::size_t>(code)] = (keymap->keys[code / 8] & (1 << (code % 8))) != 0;
    }
    return down;
}

void X11GlobalHotKeys::watchHeldKeys()
{
    if (syntheticDepth_ > 0) {
        return;
    }
    const auto down = keysDown();
    bool watching = false;
    std::vector<HotKeyID> ended;
    for (auto& [reference, grab] : grabs_) {
        if (!grab.keyHeld) {
            continue;
        }
        if (down && !(*down)[grab.keycode]) {
            // The key is up: that is the hold's end, and the shortcut's if it was still on.
            if (endHold(grab)) {
                ended.push_back(grab.id);
            }
            continue;
        }
        if (down && grab.pressed) {
            // A modifier none of whose keys is down any more was let go of meanwhile.
            for (std::size_t bit = 0; bit < modifierKeycodes_.size(); ++bit) {
                if ((grab.modifiers & (1u << bit)) == 0) {
                    continue;
                }
                const auto& keys = modifierKeycodes_[bit];
                if (!keys.empty() && std::none_of(keys.begin(), keys.end(), [&](quint8 code) {
                        return (*down)[code];
                    })) {
                    endShortcut(grab);
                    ended.push_back(grab.id);
                    break;
                }
            }
        }
        const bool grabbedAgain =
            std::find(repressedDuringBurst_.begin(), repressedDuringBurst_.end(), reference) !=
            repressedDuringBurst_.end();
        watching = watching || (grab.keyHeld && !grabbedAgain);
    }
    if (watching) {
        startHeldKeyWatch();
    } else if (heldKeyWatch_) {
        heldKeyWatch_->stop();
    }
    reportReleases(ended);
}

void X11GlobalHotKeys::startHeldKeyWatch()
{
    if (!heldKeyWatch_) {
        heldKeyWatch_ = new QTimer(this);
        heldKeyWatch_->setInterval(15);
        connect(heldKeyWatch_, &QTimer::timeout, this, &X11GlobalHotKeys::watchHeldKeys);
    }
    if (!heldKeyWatch_->isActive()) {
        heldKeyWatch_->start();
    }
}

void X11GlobalHotKeys::report(HotKeyID id, HotKeyEventKind kind)
{
    const std::optional<std::chrono::steady_clock::time_point> happened =
        keyEventServerTime_
            ? steadyTimeOfX11ServerTime(*keyEventServerTime_, std::chrono::steady_clock::now())
            : std::nullopt;
    const auto deliver = [this, id, kind, happened] {
        if (!handler_) {
            return;
        }
        const auto outer = std::exchange(reportedEventTime_, happened);
        handler_(id, kind);
        reportedEventTime_ = outer;
    };
    if (deferReports_) {
        QTimer::singleShot(0, this, deliver);
        return;
    }
    deliver();
}

bool X11GlobalHotKeys::installEventHandler(EventHandler handler)
{
    if (!connection_) {
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

void X11GlobalHotKeys::removeEventHandler()
{
    handler_ = nullptr;
}

std::expected<HotKeyReference, HotKeyRegistrationError> X11GlobalHotKeys::registerHotKey(
    quint32 keyCode, quint32 modifierMask, HotKeyID id)
{
    if (!connection_) {
        return std::unexpected(failed(QStringLiteral("no X11 display")));
    }
    if (keyCode == functionHotKeyKeyCode) {
        return std::unexpected(failed(QStringLiteral("there is no Fn key on X11")));
    }
    if ((modifierMask & HotKeyModifierMask::function) != 0) {
        return std::unexpected(failed(QStringLiteral("there is no Fn modifier on X11")));
    }
    const auto keysym = x11KeysymForHotKeyKeyCode(keyCode);
    if (!keysym) {
        return std::unexpected(failed(QStringLiteral("key code %1 has no X11 key").arg(keyCode)));
    }
    std::unique_ptr<xcb_keycode_t, FreeDeleter> keycodes(
        xcb_key_symbols_get_keycode(keySymbols_, *keysym));
    if (!keycodes || keycodes.get()[0] == 0) {
        return std::unexpected(failed(QStringLiteral("the key is not on this keyboard")));
    }

    Grab grab;
    grab.id = id;
    grab.keycode = keycodes.get()[0];
    if (modifierMask & HotKeyModifierMask::shift) {
        grab.modifiers |= XCB_MOD_MASK_SHIFT;
    }
    if (modifierMask & HotKeyModifierMask::control) {
        grab.modifiers |= XCB_MOD_MASK_CONTROL;
    }
    if (modifierMask & HotKeyModifierMask::option) {
        grab.modifiers |= altMask_;
    }
    if (modifierMask & HotKeyModifierMask::command) {
        grab.modifiers |= superMask_;
    }
    // X11 lets a client grab a combination it already holds again, and one ungrab then ends
    // both: a second registration in this process is refused like another client's.
    for (const auto& [reference, held] : grabs_) {
        if (held.keycode == grab.keycode && held.modifiers == grab.modifiers) {
            return std::unexpected(
                HotKeyRegistrationError{HotKeyRegistrationError::Kind::alreadyInUse,
                                        QStringLiteral("already registered in this process")});
        }
    }

    // A held key's grab of this combination is ours already and would be granted again over
    // it; it must not be let go of at the hold's end, since it is now this registration's.
    for (auto& [reference, held] : grabs_) {
        if (held.keycode == grab.keycode) {
            std::erase(held.heldKeyGrabs, grab.modifiers);
        }
    }

    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 variant : lockVariants()) {
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, grab.modifiers | variant,
                                               grab.keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    std::optional<quint8> errorCode;
    for (const xcb_void_cookie_t& cookie : cookies) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (error && !errorCode) {
            errorCode = error->error_code;
        }
    }
    scheduleDrain();
    if (errorCode) {
        // Some variants may have been granted; none may stay behind. A round trip, so that
        // they are gone on the server when this returns: a flush only writes the requests,
        // and another client's grab could still reach the server before them.
        ungrab(grab);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        if (*errorCode == badAccessError) {
            return std::unexpected(HotKeyRegistrationError{
                HotKeyRegistrationError::Kind::alreadyInUse,
                QStringLiteral("X error %1").arg(*errorCode)});
        }
        return std::unexpected(failed(QStringLiteral("X error %1").arg(*errorCode)));
    }
    const HotKeyReference reference = nextReference_++;
    grabs_.emplace(reference, grab);
    return reference;
}

void X11GlobalHotKeys::ungrab(const Grab& grab)
{
    for (quint16 variant : lockVariants()) {
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | variant);
    }
}

void X11GlobalHotKeys::grabHeldKey(Grab& grab)
{
    const quint16 modifiers[] = {XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_CONTROL, altMask_, superMask_};
    constexpr std::size_t count = std::size(modifiers);
    grab.heldKeyGrabs.clear();
    for (unsigned combination = 0; combination < (1u << count); ++combination) {
        quint16 mask = 0;
        for (std::size_t bit = 0; bit < count; ++bit) {
            if (combination & (1u << bit)) {
                mask |= modifiers[bit];
            }
        }
        // A combination of this key that we hold already (this one, another shortcut on the
        // same key) keeps its own grab: a second one would replace it, and its ungrab at the
        // hold's end would take it away.
        const bool registered = std::any_of(grabs_.begin(), grabs_.end(), [&](const auto& entry) {
            return entry.second.keycode == grab.keycode && entry.second.modifiers == mask;
        });
        if (registered ||
            std::find(grab.heldKeyGrabs.begin(), grab.heldKeyGrabs.end(), mask) !=
                grab.heldKeyGrabs.end()) {
            continue;
        }
        grab.heldKeyGrabs.push_back(mask);
        // Unchecked: a combination another client holds stays theirs (its error arrives as an
        // event and is passed over), the others are still ours.
        for (quint16 variant : lockVariants()) {
            xcb_grab_key(connection_, 0, root_, mask | variant, grab.keycode, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC);
        }
    }
    xcb_flush(connection_);
}

void X11GlobalHotKeys::ungrabHeldKey(Grab& grab)
{
    for (quint16 mask : grab.heldKeyGrabs) {
        for (quint16 variant : lockVariants()) {
            xcb_ungrab_key(connection_, grab.keycode, root_, mask | variant);
        }
    }
    grab.heldKeyGrabs.clear();
    xcb_flush(connection_);
}

bool X11GlobalHotKeys::endShortcut(Grab& grab)
{
    const bool wasOn = grab.pressed;
    grab.pressed = false;
    return wasOn;
}

bool X11GlobalHotKeys::endHold(Grab& grab)
{
    if (grab.keyHeld) {
        grab.keyHeld = false;
        ungrabHeldKey(grab);
        stopHeldKeyWatchWhenNothingIsHeld();
    }
    return endShortcut(grab);
}

void X11GlobalHotKeys::reportReleases(const std::vector<HotKeyID>& ended)
{
    // After the walk over the grabs: a handler may register or unregister shortcuts.
    for (const HotKeyID& id : ended) {
        report(id, HotKeyEventKind::released);
    }
}

bool X11GlobalHotKeys::isModifierKey(quint8 keycode, quint16 mask) const
{
    for (std::size_t bit = 0; bit < modifierKeycodes_.size(); ++bit) {
        const auto& keys = modifierKeycodes_[bit];
        if ((mask & (1u << bit)) != 0 &&
            std::find(keys.begin(), keys.end(), keycode) != keys.end()) {
            return true;
        }
    }
    return false;
}

void X11GlobalHotKeys::unregisterHotKey(HotKeyReference reference)
{
    const auto found = grabs_.find(reference);
    if (found == grabs_.end()) {
        return;
    }
    ungrabHeldKey(found->second);
    ungrab(found->second);
    grabs_.erase(found);
    // A round trip, so that the grab is gone on the server when this returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    scheduleDrain();
}

std::optional<HotKeyMonitorToken> X11GlobalHotKeys::addFlagsChangedMonitor(FlagsChangedHandler)
{
    return std::nullopt;
}

void X11GlobalHotKeys::removeMonitor(HotKeyMonitorToken) {}

// Replies read by other calls can leave events in xcb's queue without the socket becoming
// readable again; a drain from the event loop picks them up.
void X11GlobalHotKeys::scheduleDrain()
{
    if (drainScheduled_) {
        return;
    }
    drainScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        drainScheduled_ = false;
        drainEvents();
    });
}

void X11GlobalHotKeys::drainEvents()
{
    if (!connection_) {
        return;
    }
    std::vector<XcbReply<xcb_generic_event_t>> events;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        events.emplace_back(event);
    }
    for (std::size_t index = 0; index < events.size(); ++index) {
        xcb_generic_event_t* event = events[index].get();
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            // Without detectable auto-repeat a repeat is a release and a press with the same
            // time stamp; both are dropped.
            if (type == XCB_KEY_RELEASE && !detectableAutoRepeat_ && index + 1 < events.size()) {
                auto* next = events[index + 1].get();
                auto* nextKey = reinterpret_cast<xcb_key_press_event_t*>(next);
                if ((next->response_type & 0x7f) == XCB_KEY_PRESS
                    && nextKey->detail == key->detail && nextKey->time == key->time) {
                    ++index;
                    continue;
                }
            }
            keyEventServerTime_ = key->time;
            handleKeyEvent(type == XCB_KEY_PRESS, key->detail, key->state);
            keyEventServerTime_.reset();
        } else if (type == XCB_GE_GENERIC && hearsKeyReleases_) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == inputExtensionOpcode_
                && generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
                handleKeyRelease(static_cast<quint8>(
                    reinterpret_cast<xcb_input_raw_key_release_event_t*>(event)->detail));
            }
        } else if (type == XCB_MAPPING_NOTIFY) {
            xcb_refresh_keyboard_mapping(keySymbols_,
                                         reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            readModifierMapping();
        }
    }
    if (xcb_connection_has_error(connection_)) {
        // The display went away; nothing more will arrive.
        notifier_->setEnabled(false);
    }
}

void X11GlobalHotKeys::handleKeyEvent(bool press, quint8 keycode, quint16 state)
{
    if (syntheticDepth_ > 0) {
        // The program's own keys: a held shortcut whose key comes down again under its grab
        // gets that grab back; nothing is reported.
        for (const auto& [reference, grab] : grabs_) {
            if (press && grab.keyHeld && grab.keycode == keycode) {
                repressedDuringBurst_.push_back(reference);
            }
        }
        return;
    }
    if (press) {
        // Every press we hear of came through one of our grabs, which now holds the whole
        // keyboard: let go of it before anyone hears of the press (see letGoOfKeyboard).
        letGoOfKeyboard();
        // A held key's repeat, whatever modifiers are down by now: it is dropped, and no
        // other shortcut on the same key starts on it.
        for (const auto& [reference, grab] : grabs_) {
            if (grab.keycode == keycode && grab.keyHeld) {
                return;
            }
        }
        const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask_ | superMask_;
        for (auto& [reference, grab] : grabs_) {
            if (grab.keycode == keycode && (state & relevant) == grab.modifiers) {
                grab.pressed = true;
                grab.keyHeld = true;
                grabHeldKey(grab);
                report(grab.id, HotKeyEventKind::pressed);
                return;
            }
        }
        return;
    }
    // A release we hear of as a key event came while a grab of ours held the keyboard (a
    // server without raw events keeps it): its key's release ends the hold, a modifier's
    // ends the shortcut, whatever else is still held.
    handleKeyRelease(keycode);
}

void X11GlobalHotKeys::handleKeyRelease(quint8 keycode)
{
    if (syntheticDepth_ > 0) {
        return; // the burst's end reads the key state
    }
    std::vector<HotKeyID> ended;
    for (auto& [reference, grab] : grabs_) {
        const bool over = grab.keyHeld && grab.keycode == keycode
                              ? endHold(grab)
                              : isModifierKey(keycode, grab.modifiers) && endShortcut(grab);
        if (over) {
            ended.push_back(grab.id);
        }
    }
    reportReleases(ended);
}

void X11GlobalHotKeys::stopHeldKeyWatchWhenNothingIsHeld()
{
    if (heldKeyWatch_ && std::none_of(grabs_.begin(), grabs_.end(), [](const auto& entry) {
            return entry.second.keyHeld;
        })) {
        heldKeyWatch_->stop();
    }
}

// A passive grab turns into a grab of the whole keyboard for as long as its key is down, and
// the window that had the focus hears that it lost it: toolkits then call themselves inactive
// (Qt a tenth of a second later), and whatever reads the focused field while the shortcut is
// held (the insertion target, the selection) finds none. Letting go at once keeps the focus
// where the user left it. The key's release then goes to that window (a release alone types
// nothing) and reaches us as a raw event; a key repeat grabs again and is let go of the same
// way, whichever modifiers are still down (grabHeldKey). Keys the user types during the hold
// go to the focused window, as they would without a shortcut held. A server without raw events
// keeps the grab: its release is our only news of the key going up.
void X11GlobalHotKeys::letGoOfKeyboard()
{
    if (!hearsKeyReleases_) {
        return;
    }
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    // No grab of ours is active any more, whatever came down again during a burst: a held
    // key's release now comes as a raw event, and the burst watch need not wait for it.
    repressedDuringBurst_.clear();
}

} // namespace rezuror::platform
