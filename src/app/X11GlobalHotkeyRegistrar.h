#pragma once

#include "app/GlobalHotkeyRegistering.h"
#include "platform/hotkeys/GlobalHotKeys.h"

#include <optional>
#include <vector>

namespace rezuror {

// The shortcuts as hot-key registrations of the platform layer. Each registration carries
// the signature 'DOVI' and its number (1 dictation, 2 Escape, 3 sequential paste,
// 4 translation), and events are routed back to the callbacks by that identity alone.
// The Fn key alone is watched through a modifier-flags monitor, which reports its press and
// release once each whatever other modifiers do meanwhile.
//
// Escape is taken with every combination of Shift, Control, Alt and Super as well, so that
// it cancels while the fingers still hold a push-to-hold shortcut's modifiers; only the
// plain key must be free, the other combinations are taken where nobody holds them.
//
// It knows nothing of dictation; the controller decides what a press means.
class X11GlobalHotkeyRegistrar : public GlobalHotkeyRegistering {
public:
    static constexpr quint32 signature = 0x444F5649; // 'DOVI'
    static constexpr quint32 dictationHotkeyID = 1;
    static constexpr quint32 cancelHotkeyID = 2;
    static constexpr quint32 sequentialPasteHotkeyID = 3;
    static constexpr quint32 translationHotkeyID = 4;

    // `hotKeys` must outlive the registrar.
    explicit X11GlobalHotkeyRegistrar(platform::GlobalHotKeys& hotKeys);
    ~X11GlobalHotkeyRegistrar() override;
    X11GlobalHotkeyRegistrar(const X11GlobalHotkeyRegistrar&) = delete;
    X11GlobalHotkeyRegistrar& operator=(const X11GlobalHotkeyRegistrar&) = delete;

    HotkeyRegistrationOutcome registerHotkey(const DictationHotkey& hotkey, Callback onKeyDown,
                                             Callback onKeyUp) override;
    HotkeyRegistrationOutcome registerTranslationHotkey(const DictationHotkey& hotkey,
                                                        Callback onKeyDown,
                                                        Callback onKeyUp) override;
    HotkeyRegistrationOutcome registerSequentialPasteHotkey(const DictationHotkey& hotkey,
                                                            Callback onKeyDown,
                                                            Callback onKeyUp) override;
    HotkeyRegistrationOutcome registerCancelHotkey(Callback onKeyDown) override;
    HotkeyRegistrationOutcome registerFunctionHotkey(Callback onKeyDown,
                                                     Callback onKeyUp) override;

    void unregisterDictationHotkey() override;
    void unregisterTranslationHotkey() override;
    void unregisterSequentialPasteHotkey() override;
    void unregisterCancelHotkey() override;
    void unregisterFunctionHotkey() override;
    void unregister() override;
    std::optional<std::chrono::steady_clock::time_point> keyEventTime() const override
    {
        return hotKeys_.reportedEventTime();
    }

    bool isFunctionPressed() const { return isFunctionPressed_; }

    // The two sentences of a failed registration; the failure text is the prefix, the
    // platform's reason and ").".
    struct Messages {
        QString alreadyInUse;
        QString failurePrefix;
    };

private:
    struct Slot {
        std::optional<platform::HotKeyReference> reference;
        // Further combinations of the same key (Escape with the modifiers still held).
        std::vector<platform::HotKeyReference> extraReferences;
        Callback keyDown;
        Callback keyUp;
    };
    HotkeyRegistrationOutcome registerSlot(Slot& slot, quint32 id, quint32 keyCode,
                                           quint32 modifierMask, Callback onKeyDown,
                                           Callback onKeyUp, const Messages& messages);
    void unregisterSlot(Slot& slot);
    bool installEventHandlerIfNeeded();
    void handleEvent(platform::HotKeyID id, platform::HotKeyEventKind kind);
    void handleFlagsChanged(quint64 flags);

    platform::GlobalHotKeys& hotKeys_;
    Slot dictation_;
    Slot cancel_;
    Slot sequentialPaste_;
    Slot translation_;
    bool eventHandlerInstalled_ = false;
    Callback functionKeyDownHandler_;
    Callback functionKeyUpHandler_;
    std::optional<platform::HotKeyMonitorToken> functionMonitor_;
    bool isFunctionPressed_ = false;
};

} // namespace rezuror
