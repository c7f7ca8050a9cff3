#pragma once

#include "platform/hotkeys/GlobalHotKeys.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols; // xcb_key_symbols_t
class QSocketNotifier;

namespace rezuror::platform {

// Hot keys on an X11 display, over a connection of their own: a passive key grab on the
// root window per registration, taken for every combination of Caps Lock and Num Lock so
// that a lit lock key does not break the shortcut. Detectable auto-repeat (XKB) keeps a held
// key from producing release/press pairs, and a held key reports its press once.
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
    // Whether the X display is a compatibility server inside a Wayland session: grabs are
    // granted there, but they fire only while an X11 window has the focus.
    static bool isXwaylandSession(const QHash<QString, QString>& environment);
    bool hasDetectableAutoRepeat() const { return detectableAutoRepeat_; }

    // A round trip with the server, then every event it sent is handled: when this returns,
    // every key event the server produced before the call has reached the handler.
    void synchronize();

    bool installEventHandler(EventHandler handler) override;
    void removeEventHandler() override;
    std::expected<HotKeyReference, HotKeyRegistrationError> registerHotKey(
        quint32 keyCode, quint32 modifierMask, HotKeyID id) override;
    void unregisterHotKey(HotKeyReference reference) override;
    std::optional<HotKeyMonitorToken> addFlagsChangedMonitor(FlagsChangedHandler handler) override;
    void removeMonitor(HotKeyMonitorToken token) override;

private:
    struct Grab {
        HotKeyID id;
        quint8 keycode = 0;
        quint16 modifiers = 0;
        bool pressed = false;
    };

    void readModifierMapping();
    std::vector<quint16> lockVariants() const;
    void ungrab(const Grab& grab);
    void drainEvents();
    void scheduleDrain();
    void handleKeyEvent(bool press, quint8 keycode, quint16 state);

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
    bool detectableAutoRepeat_ = false;
    bool drainScheduled_ = false;
};

} // namespace rezuror::platform
