/*
 * Keeps the wanted shortcuts in four slots and mirrors them to the desktop portal. Registering or
 * unregistering changes a slot, then publish() sends the complete set; the portal's pressed and
 * released signals come back by id and run that slot's callbacks. When the portal reports itself
 * unavailable and a fallback was given, the slots are replayed into the fallback and emptied, and
 * later registrations are forwarded to it. That switch is one-way, so methods test usingFallback_
 * before they rely on the slots.
 */
#include "app/DesktopPortalGlobalHotkeyRegistrar.h"

#include "platform/hotkeys/DesktopPortalGlobalShortcuts.h"

#include <QObject>
#include <QStringList>

namespace rezuror {

namespace {

using platform::DesktopPortalGlobalShortcuts;

const QString functionKeyFailure = QStringLiteral(
    "Fn alone isn't available on this desktop. Choose a shortcut with modifiers.");

} // namespace

// Only listens: nothing goes to the portal until a shortcut is registered. The move to the
// fallback is driven by bindingChanged, not by the state found here.
DesktopPortalGlobalHotkeyRegistrar::DesktopPortalGlobalHotkeyRegistrar(
    DesktopPortalGlobalShortcuts& shortcuts, GlobalHotkeyRegistering* fallback)
    : shortcuts_(shortcuts), fallback_(fallback)
{
    pressedConnection_ = QObject::connect(&shortcuts_, &DesktopPortalGlobalShortcuts::pressed,
                                          [this](const QString& id) { handleEdge(id, true); });
    releasedConnection_ = QObject::connect(&shortcuts_, &DesktopPortalGlobalShortcuts::released,
                                           [this](const QString& id) { handleEdge(id, false); });
    bindingConnection_ = QObject::connect(&shortcuts_, &DesktopPortalGlobalShortcuts::bindingChanged,
                                          [this] { handleBindingChanged(); });
}

DesktopPortalGlobalHotkeyRegistrar::~DesktopPortalGlobalHotkeyRegistrar()
{
    // The lambdas capture `this` and have no receiver object, so Qt would not drop them by itself.
    // The portal object outlives the registrar, and a later signal would call into a destroyed
    // one.
    QObject::disconnect(pressedConnection_);
    QObject::disconnect(releasedConnection_);
    QObject::disconnect(bindingConnection_);
}

// Modifiers are added in a fixed order and the key comes last, so control, option and space give
// "CTRL+ALT+space". A function modifier adds no part.
QString DesktopPortalGlobalHotkeyRegistrar::preferredTrigger(const DictationHotkey& hotkey)
{
    QStringList parts;
    if (hotkey.modifiers.contains(HotkeyModifiers::control))
        parts << QStringLiteral("CTRL");
    if (hotkey.modifiers.contains(HotkeyModifiers::shift))
        parts << QStringLiteral("SHIFT");
    if (hotkey.modifiers.contains(HotkeyModifiers::option))
        parts << QStringLiteral("ALT");
    if (hotkey.modifiers.contains(HotkeyModifiers::command))
        parts << QStringLiteral("LOGO");
    // The key by its keysym name: "space", or the lower-case letter.
    parts << (hotkey.key == DictationHotkeyKey::space ? QStringLiteral("space")
                                                      : displayName(hotkey.key).toLower());
    return parts.join(QLatin1Char('+'));
}

std::optional<QString> DesktopPortalGlobalHotkeyRegistrar::problem() const
{
    // Must come before the dictation_ test: the slots are empty after the switch, and that test
    // would then hide the fallback's message.
    if (usingFallback_)
        return fallbackProblem_;
    if (!dictation_.registered)
        return std::nullopt;
    if (shortcuts_.state() == DesktopPortalGlobalShortcuts::State::refused)
        return QStringLiteral("The desktop did not grant Rezuror's shortcut (%1). Choose the "
                              "shortcut again in Settings, Dictation, or bind a key in your "
                              "desktop's keyboard settings to run \"rezuror --dictation-toggle\".")
            .arg(shortcuts_.reason());
    // Seen chiefly when no fallback was given, since with one handleBindingChanged() switches over
    // on this state.
    if (shortcuts_.state() == DesktopPortalGlobalShortcuts::State::unavailable)
        return QStringLiteral("This desktop's portal offers no global shortcut (%1). Bind a key in "
                              "your desktop's keyboard settings to run \"rezuror "
                              "--dictation-press\" (Settings, Dictation shows the lines to paste).")
            .arg(shortcuts_.reason());
    return std::nullopt;
}

std::optional<QString> DesktopPortalGlobalHotkeyRegistrar::grantedDisplayString() const
{
    // While the set is bound again (Escape joins it during a recording) the last grant holds.
    if (usingFallback_ || shortcuts_.state() == DesktopPortalGlobalShortcuts::State::refused
        || shortcuts_.state() == DesktopPortalGlobalShortcuts::State::unavailable)
        return std::nullopt;
    const QString granted = shortcuts_.triggerDescription(dictationShortcutID);
    if (granted.isEmpty())
        return std::nullopt;
    return granted;
}

// Replaces whatever the slot held, so registering twice changes the combination and callbacks and
// does not add a second entry. The slot is filled before publish() because publish() reads it.
HotkeyRegistrationOutcome DesktopPortalGlobalHotkeyRegistrar::registerSlot(
    Slot& slot, const DictationHotkey& hotkey, Callback onKeyDown, Callback onKeyUp)
{
    slot.registered = true;
    slot.hotkey = hotkey;
    slot.keyDown = std::move(onKeyDown);
    slot.keyUp = std::move(onKeyUp);
    publish();
    return HotkeyRegistrationOutcome::success();
}

void DesktopPortalGlobalHotkeyRegistrar::unregisterSlot(Slot& slot)
{
    // A repeated unregister stops here and does not send the portal an unchanged set.
    if (!slot.registered)
        return;
    slot = Slot{};
    publish();
}

// Builds the whole list each time, not a difference: a shortcut is withdrawn by being absent from
// it. With dictation and cancel registered the list has two entries; with no slot registered it is
// empty.
void DesktopPortalGlobalHotkeyRegistrar::publish()
{
    if (usingFallback_)
        return;
    QList<platform::PortalShortcut> wanted;
    if (dictation_.registered)
        wanted.append({dictationShortcutID, QStringLiteral("Start and stop dictation"),
                       preferredTrigger(dictation_.hotkey)});
    if (translation_.registered)
        wanted.append({translationShortcutID, QStringLiteral("Dictate and translate"),
                       preferredTrigger(translation_.hotkey)});
    if (sequentialPaste_.registered)
        wanted.append({sequentialPasteShortcutID, QStringLiteral("Paste the next clipboard item"),
                       preferredTrigger(sequentialPaste_.hotkey)});
    // The trigger is written out because the cancel slot carries only a default hotkey, which must
    // not be used as its combination.
    if (cancel_.registered)
        wanted.append({cancelShortcutID, QStringLiteral("Cancel the recording"),
                       QStringLiteral("Escape")});
    shortcuts_.setShortcuts(wanted);
}

// The reverse of the ids publish() sends, so a new shortcut needs an entry in both. An unknown id
// gives null, which handleEdge() ignores.
DesktopPortalGlobalHotkeyRegistrar::Slot* DesktopPortalGlobalHotkeyRegistrar::slotOf(const QString& id)
{
    if (id == dictationShortcutID)
        return &dictation_;
    if (id == translationShortcutID)
        return &translation_;
    if (id == sequentialPasteShortcutID)
        return &sequentialPaste_;
    if (id == cancelShortcutID)
        return &cancel_;
    return nullptr;
}

void DesktopPortalGlobalHotkeyRegistrar::handleEdge(const QString& id, bool pressed)
{
    if (usingFallback_)
        return;
    const Slot* slot = slotOf(id);
    // A signal can name a shortcut that has been unregistered since; its slot is empty by then and
    // the edge is dropped.
    if (!slot || !slot->registered)
        return;
    // Releasing Escape passes an empty callback here, as the cancel slot has no keyUp.
    invoke(pressed ? slot->keyDown : slot->keyUp);
}

// Switches before it notifies, so a handler that asks problem() or isUsingFallback() already sees
// the result of registering with the fallback.
void DesktopPortalGlobalHotkeyRegistrar::handleBindingChanged()
{
    if (!usingFallback_ && fallback_
        && shortcuts_.state() == DesktopPortalGlobalShortcuts::State::unavailable)
        switchToFallback();
    if (changeHandler_) {
        // Runs a copy, so that a handler which calls setChangeHandler() does not destroy the
        // function being executed.
        const auto handler = changeHandler_;
        handler();
    }
}

HotkeyRegistrationOutcome DesktopPortalGlobalHotkeyRegistrar::noteFallbackOutcome(
    HotkeyRegistrationOutcome outcome)
{
    // Cleared first, so that a success after an earlier failure leaves no stale message behind.
    fallbackProblem_.reset();
    if (!outcome.isSuccess())
        fallbackProblem_ = outcome.message;
    return outcome;
}

void DesktopPortalGlobalHotkeyRegistrar::switchToFallback()
{
    // With the flag up, handleEdge() ignores the portal, so a key the fallback now serves cannot
    // also fire through the old binding.
    usingFallback_ = true;
    // What was registered so far is registered there; from now on every call goes there.
    if (dictation_.registered)
        noteFallbackOutcome(
            fallback_->registerHotkey(dictation_.hotkey, dictation_.keyDown, dictation_.keyUp));
    // problem() speaks for dictation alone, so the outcomes of the other three are not recorded.
    if (translation_.registered)
        fallback_->registerTranslationHotkey(translation_.hotkey, translation_.keyDown,
                                             translation_.keyUp);
    if (sequentialPaste_.registered)
        fallback_->registerSequentialPasteHotkey(sequentialPaste_.hotkey, sequentialPaste_.keyDown,
                                                 sequentialPaste_.keyUp);
    if (cancel_.registered)
        fallback_->registerCancelHotkey(cancel_.keyDown);
    // The fallback received copies of the callbacks, so the slots can be emptied once the replay
    // is done.
    dictation_ = translation_ = sequentialPaste_ = cancel_ = Slot{};
}

// Before the switch this reports success as soon as the slot is published; afterwards the caller
// gets the fallback's own outcome, which can be a failure straight away.
HotkeyRegistrationOutcome DesktopPortalGlobalHotkeyRegistrar::registerHotkey(
    const DictationHotkey& hotkey, Callback onKeyDown, Callback onKeyUp)
{
    if (usingFallback_)
        return noteFallbackOutcome(
            fallback_->registerHotkey(hotkey, std::move(onKeyDown), std::move(onKeyUp)));
    return registerSlot(dictation_, hotkey, std::move(onKeyDown), std::move(onKeyUp));
}

HotkeyRegistrationOutcome DesktopPortalGlobalHotkeyRegistrar::registerTranslationHotkey(
    const DictationHotkey& hotkey, Callback onKeyDown, Callback onKeyUp)
{
    if (usingFallback_)
        return fallback_->registerTranslationHotkey(hotkey, std::move(onKeyDown),
                                                    std::move(onKeyUp));
    return registerSlot(translation_, hotkey, std::move(onKeyDown), std::move(onKeyUp));
}

HotkeyRegistrationOutcome DesktopPortalGlobalHotkeyRegistrar::registerSequentialPasteHotkey(
    const DictationHotkey& hotkey, Callback onKeyDown, Callback onKeyUp)
{
    if (usingFallback_)
        return fallback_->registerSequentialPasteHotkey(hotkey, std::move(onKeyDown),
                                                        std::move(onKeyUp));
    return registerSlot(sequentialPaste_, hotkey, std::move(onKeyDown), std::move(onKeyUp));
}

HotkeyRegistrationOutcome DesktopPortalGlobalHotkeyRegistrar::registerCancelHotkey(Callback onKeyDown)
{
    if (usingFallback_)
        return fallback_->registerCancelHotkey(std::move(onKeyDown));
    return registerSlot(cancel_, DictationHotkey{}, std::move(onKeyDown), nullptr);
}

HotkeyRegistrationOutcome DesktopPortalGlobalHotkeyRegistrar::registerFunctionHotkey(Callback onKeyDown,
                                                                                     Callback onKeyUp)
{
    if (usingFallback_)
        return fallback_->registerFunctionHotkey(std::move(onKeyDown), std::move(onKeyUp));
    // Refused without filling a slot, which is why unregisterFunctionHotkey() has nothing to undo
    // before the switch.
    return HotkeyRegistrationOutcome::failure(functionKeyFailure);
}

void DesktopPortalGlobalHotkeyRegistrar::unregisterDictationHotkey()
{
    // The call returns void; returning it just leaves the method before the slot is touched.
    if (usingFallback_)
        return fallback_->unregisterDictationHotkey();
    unregisterSlot(dictation_);
}

void DesktopPortalGlobalHotkeyRegistrar::unregisterTranslationHotkey()
{
    if (usingFallback_)
        return fallback_->unregisterTranslationHotkey();
    unregisterSlot(translation_);
}

void DesktopPortalGlobalHotkeyRegistrar::unregisterSequentialPasteHotkey()
{
    if (usingFallback_)
        return fallback_->unregisterSequentialPasteHotkey();
    unregisterSlot(sequentialPaste_);
}

void DesktopPortalGlobalHotkeyRegistrar::unregisterCancelHotkey()
{
    if (usingFallback_)
        return fallback_->unregisterCancelHotkey();
    unregisterSlot(cancel_);
}

void DesktopPortalGlobalHotkeyRegistrar::unregisterFunctionHotkey()
{
    if (usingFallback_)
        fallback_->unregisterFunctionHotkey();
}

void DesktopPortalGlobalHotkeyRegistrar::unregister()
{
    if (usingFallback_)
        return fallback_->unregister();
    // Empties all four slots before one publish(), so the portal gets a single empty set and not a
    // series of shrinking ones.
    dictation_ = translation_ = sequentialPaste_ = cancel_ = Slot{};
    publish();
}

} // namespace rezuror
