#pragma once

#include "app/DictationHotkey.h"
#include "app/HotkeyRegistrationOutcome.h"

#include <chrono>
#include <functional>
#include <optional>

namespace rezuror {

// System-wide shortcuts for the controller: the dictation, translation and sequential-paste
// shortcuts (press and release), Escape (press only) and the Fn key alone. Registering a
// shortcut again first undoes its previous registration; every unregister is harmless when
// nothing is registered. All calls, and all callbacks, happen on the GUI thread.
class GlobalHotkeyRegistering {
public:
    using Callback = std::function<void()>;

    virtual ~GlobalHotkeyRegistering();

    virtual HotkeyRegistrationOutcome registerHotkey(const DictationHotkey& hotkey,
                                                     Callback onKeyDown, Callback onKeyUp) = 0;
    virtual HotkeyRegistrationOutcome registerTranslationHotkey(const DictationHotkey& hotkey,
                                                                Callback onKeyDown,
                                                                Callback onKeyUp) = 0;
    virtual HotkeyRegistrationOutcome registerSequentialPasteHotkey(const DictationHotkey& hotkey,
                                                                    Callback onKeyDown,
                                                                    Callback onKeyUp) = 0;
    virtual HotkeyRegistrationOutcome registerCancelHotkey(Callback onKeyDown) = 0;
    virtual HotkeyRegistrationOutcome registerFunctionHotkey(Callback onKeyDown,
                                                             Callback onKeyUp) = 0;

    virtual void unregisterDictationHotkey() = 0;
    virtual void unregisterTranslationHotkey() = 0;
    virtual void unregisterSequentialPasteHotkey() = 0;
    virtual void unregisterCancelHotkey() = 0;
    virtual void unregisterFunctionHotkey() = 0;
    // All of the above.
    virtual void unregister() = 0;

    // While a key-down or key-up callback runs: the moment its key event happened on the
    // keyboard, on the steady clock, where the system says so.
    virtual std::optional<std::chrono::steady_clock::time_point> keyEventTime() const
    {
        return std::nullopt;
    }

protected:
    // Calls a copy: the callback may re-register or unregister its own key while it runs.
    static void invoke(const Callback& callback);
};

} // namespace rezuror
