#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

namespace rezuror::platform {

// The identity of one registration: a four-character signature and a number.
struct HotKeyID {
    quint32 signature = 0;
    quint32 id = 0;
    friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
};

enum class HotKeyEventKind { pressed, released };

using HotKeyReference = quint64;
using HotKeyMonitorToken = quint64;

struct HotKeyRegistrationError {
    enum class Kind {
        // Another client holds the combination.
        alreadyInUse,
        // Anything else; `reason` says what, in a few words ("X error 2").
        failed,
    };
    Kind kind = Kind::failed;
    QString reason;
};

// System-wide hot keys: a key code (see HotKeyKeyCodes.h) plus a modifier mask (see
// HotKeyModifierMask.h) reported as one press and one release, wherever the focus is. A key
// held down reports one press, however long the key repeats. Events arrive on the thread
// that owns the object (the GUI thread), through the one installed handler.
class GlobalHotKeys {
public:
    using EventHandler = std::function<void(HotKeyID, HotKeyEventKind)>;
    using FlagsChangedHandler = std::function<void(quint64 modifierFlags)>;

    virtual ~GlobalHotKeys();

    // Installs the handler for every registration; false when hot-key events cannot be
    // delivered at all (no display, for example). Installing again replaces the handler.
    virtual bool installEventHandler(EventHandler handler) = 0;
    virtual void removeEventHandler() = 0;

    virtual std::expected<HotKeyReference, HotKeyRegistrationError> registerHotKey(
        quint32 keyCode, quint32 modifierMask, HotKeyID id) = 0;
    // Harmless for a reference that is not registered.
    virtual void unregisterHotKey(HotKeyReference reference) = 0;

    // A monitor of modifier-flag changes (the Fn flag is `functionKeyModifierFlag`); no
    // token when the system cannot watch modifier flags.
    virtual std::optional<HotKeyMonitorToken> addFlagsChangedMonitor(
        FlagsChangedHandler handler) = 0;
    virtual void removeMonitor(HotKeyMonitorToken token) = 0;

    // While the handler runs: the moment the reported key event happened on the keyboard,
    // on the steady clock, when the system stamps its events with a time this process can
    // read. A latency measured from it includes the time the event waited to be handled.
    virtual std::optional<std::chrono::steady_clock::time_point> reportedEventTime() const
    {
        return std::nullopt;
    }
};

} // namespace rezuror::platform
