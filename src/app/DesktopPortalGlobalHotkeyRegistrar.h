#pragma once

#include "app/GlobalHotkeyRegistering.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <optional>

namespace rezuror {
namespace platform {
class DesktopPortalGlobalShortcuts;
}

// The shortcuts of a Wayland session as shortcuts the desktop portal binds: each registered
// shortcut joins the set the portal session holds, with the user's combination as the
// preferred trigger, and leaves it when unregistered. Escape is in the set only while it is
// registered (while a recording or its window may be cancelled), so that it stays the other
// applications' key the rest of the time. There is no Fn key to bind.
//
// The desktop answers later than a registration returns: a registration succeeds at once, and
// what the desktop made of it arrives through the change handler (`problem`,
// `grantedDisplayString`). Where the portal turns out to have no global shortcuts and a
// fallback registrar is given (an X11 one, for the X11 windows of an Xwayland session), every
// registration goes to the fallback from then on.
class DesktopPortalGlobalHotkeyRegistrar : public GlobalHotkeyRegistering {
public:
    static inline const QString dictationShortcutID = QStringLiteral("dictation");
    static inline const QString translationShortcutID = QStringLiteral("translation");
    static inline const QString sequentialPasteShortcutID = QStringLiteral("sequential-paste");
    static inline const QString cancelShortcutID = QStringLiteral("cancel");

    // `shortcuts` and `fallback` must outlive the registrar.
    explicit DesktopPortalGlobalHotkeyRegistrar(platform::DesktopPortalGlobalShortcuts& shortcuts,
                                                GlobalHotkeyRegistering* fallback = nullptr);
    ~DesktopPortalGlobalHotkeyRegistrar() override;
    DesktopPortalGlobalHotkeyRegistrar(const DesktopPortalGlobalHotkeyRegistrar&) = delete;
    DesktopPortalGlobalHotkeyRegistrar& operator=(const DesktopPortalGlobalHotkeyRegistrar&) = delete;

    // A shortcut in the portal's shortcut notation: "CTRL+SHIFT+space".
    static QString preferredTrigger(const DictationHotkey& hotkey);

    // Called on the GUI thread whenever `problem` or a granted combination may have changed.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }
    // Why the dictation shortcut does not work, for the user; none while it is bound or the
    // desktop has not answered yet; once the fallback serves, what its registration said.
    std::optional<QString> problem() const;
    bool isUsingFallback() const { return usingFallback_; }
    // The combination the desktop reports for the dictation shortcut, as it words it; none
    // when it reported none.
    std::optional<QString> grantedDisplayString() const;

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

private:
    struct Slot {
        bool registered = false;
        DictationHotkey hotkey;
        Callback keyDown;
        Callback keyUp;
    };
    HotkeyRegistrationOutcome registerSlot(Slot& slot, const DictationHotkey& hotkey,
                                           Callback onKeyDown, Callback onKeyUp);
    void unregisterSlot(Slot& slot);
    void publish();
    void handleEdge(const QString& id, bool pressed);
    void handleBindingChanged();
    void switchToFallback();
    // The dictation shortcut's registration with the fallback, kept for `problem`.
    HotkeyRegistrationOutcome noteFallbackOutcome(HotkeyRegistrationOutcome outcome);
    Slot* slotOf(const QString& id);

    platform::DesktopPortalGlobalShortcuts& shortcuts_;
    GlobalHotkeyRegistering* fallback_ = nullptr;
    bool usingFallback_ = false;
    std::optional<QString> fallbackProblem_;
    Slot dictation_;
    Slot translation_;
    Slot sequentialPaste_;
    Slot cancel_;
    std::function<void()> changeHandler_;
    QMetaObject::Connection pressedConnection_;
    QMetaObject::Connection releasedConnection_;
    QMetaObject::Connection bindingConnection_;
};

} // namespace rezuror
