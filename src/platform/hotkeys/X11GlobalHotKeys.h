#pragma once

#include "platform/hotkeys/GlobalHotKeys.h"
#include "platform/input/PasteKeystrokeSynthesizer.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols; // xcb_key_symbols_t
class QSocketNotifier;
class QTimer;

namespace rezuror::platform {

// Hot keys on an X11 display, over a connection of their own: a passive key grab on the
// root window per registration, taken for every combination of Caps Lock and Num Lock so
// that a lit lock key does not break the shortcut. Detectable auto-repeat (XKB) keeps a held
// key from producing release/press pairs, and a held key reports its press once. The
// keyboard grab a press starts is let go of at once, so that the focused window keeps the
// focus while the shortcut is held; its release arrives as an XInput 2 raw event.
//
// A shortcut ends at the release of the first of its keys, its modifiers included. Its key
// stays ours until that key is up, whatever modifiers are still held: its repeats are
// dropped, and none of them reaches the focused window as a character.
//
// A grab refused because another client holds the combination is `alreadyInUse`, and so is
// a second registration of a combination this object already holds. There is
// no Fn key on X11: a registration naming it fails, and modifier flags cannot be watched.
class X11GlobalHotKeys : public QObject, public GlobalHotKeys {
    Q_OBJECT
public:
    // Connects to the display named by `displayName`, or by DISPLAY when it is empty.
    explicit X11GlobalHotKeys(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~X11GlobalHotKeys() override;

    bool isConnected() const { return connection_ != nullptr; }
    bool hasDetectableAutoRepeat() const { return detectableAutoRepeat_; }

    // A round trip with the server, then every event it sent is handled: when this returns,
    // every key event the server produced before the call has reached the handler.
    void synchronize();

    // Around a burst of keys the program types itself (a paste): the key events in between
    // are the program's, and no shortcut starts or ends on them. When the burst is over, a
    // shortcut held before it stays held as long as the display says its key is down, and
    // ends when the user let go meanwhile. Call both on the object's thread.
    void beginSyntheticKeys();
    void endSyntheticKeys();
    // The fence for a paste synthesiser: it stands the paste's keys in begin/end when they
    // are posted on this object's thread (a paste from another thread is not fenced).
    SyntheticKeyFence syntheticKeyFence();

    bool installEventHandler(EventHandler handler) override;
    void removeEventHandler() override;
    std::expected<HotKeyReference, HotKeyRegistrationError> registerHotKey(
        quint32 keyCode, quint32 modifierMask, HotKeyID id) override;
    void unregisterHotKey(HotKeyReference reference) override;
    std::optional<HotKeyMonitorToken> addFlagsChangedMonitor(FlagsChangedHandler handler) override;
    void removeMonitor(HotKeyMonitorToken token) override;
    std::optional<std::chrono::steady_clock::time_point> reportedEventTime() const override
    {
        return reportedEventTime_;
    }

private:
    struct Grab {
        HotKeyID id;
        quint8 keycode = 0;
        quint16 modifiers = 0;
        // The shortcut is on: its press was reported and its release not yet.
        bool pressed = false;
        // Its key went down as this shortcut and is not up yet, and `heldKeyGrabs` take it
        // under the other modifier states.
        bool keyHeld = false;
        std::vector<quint16> heldKeyGrabs;
    };

    void readModifierMapping();
    std::vector<quint16> lockVariants() const;
    void ungrab(const Grab& grab);
    // From the shortcut's press until its key is up, the key is grabbed under every state of
    // the modifiers, so that a repeat comes to us whichever modifier the user let go of.
    void grabHeldKey(Grab& grab);
    void ungrabHeldKey(Grab& grab);
    // The shortcut's key is up: the hold is over, and the shortcut too if it was still on.
    // Both answer whether the shortcut was on, so that its release is to be reported.
    bool endHold(Grab& grab);
    // The shortcut ends; its key may still be down.
    bool endShortcut(Grab& grab);
    void reportReleases(const std::vector<HotKeyID>& ended);
    // Whether `keycode` produces one of the modifiers in `mask`.
    bool isModifierKey(quint8 keycode, quint16 mask) const;
    void drainEvents();
    void scheduleDrain();
    void handleKeyEvent(bool press, quint8 keycode, quint16 state);
    // Hands the event to the handler, a turn later while `deferReports_` says the caller
    // cannot take it now.
    void report(HotKeyID id, HotKeyEventKind kind);
    // Whether each key is down on the display right now.
    std::optional<std::array<bool, 256>> keysDown();
    // A held shortcut whose grab the burst ended: the display's key state is read until the
    // key is up, since its release may have come during the burst.
    void watchHeldKeys();
    void startHeldKeyWatch();
    void stopHeldKeyWatchWhenNothingIsHeld();
    void listenForKeyReleases();
    // A raw key release: it reaches us whoever holds the focus or a grab.
    void handleKeyRelease(quint8 keycode);
    // Ends the keyboard grab a shortcut's press started; see the definition.
    void letGoOfKeyboard();

    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    _XCBKeySymbols* keySymbols_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    EventHandler handler_;
    std::map<HotKeyReference, Grab> grabs_;
    HotKeyReference nextReference_ = 1;
    quint16 numLockMask_ = 0;
    quint16 altMask_ = 0;
    quint16 superMask_ = 0;
    // The keys of Shift, Lock, Control and Mod1…Mod5, by modifier bit.
    std::array<std::vector<quint8>, 8> modifierKeycodes_;
    bool detectableAutoRepeat_ = false;
    bool hearsKeyReleases_ = false;
    quint8 inputExtensionOpcode_ = 0;
    bool drainScheduled_ = false;
    int syntheticDepth_ = 0;
    bool deferReports_ = false;
    // The server's time stamp of the key event being handled, and the moment of the one
    // being reported (see reportedEventTime).
    std::optional<quint32> keyEventServerTime_;
    std::optional<std::chrono::steady_clock::time_point> reportedEventTime_;
    // Held grabs whose key came down again during the burst: their grab is active again.
    std::vector<HotKeyReference> repressedDuringBurst_;
    QTimer* heldKeyWatch_ = nullptr;
};

} // namespace rezuror::platform
