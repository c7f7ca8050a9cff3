/*
 * Turns global key presses into callbacks through the platform's hot-key service. Registering
 * fills a slot with the callbacks and the platform's reference; one shared handler then receives
 * the events and picks the slot by the event's number. Fn takes another path: a flags monitor
 * reports modifier states, which are compared with the last known one to find presses and
 * releases. Registering a key first releases what it held before. The handler and the monitor both
 * capture this object, so the destructor takes them down.
 */
#include "app/X11GlobalHotkeyRegistrar.h"

#include "platform/hotkeys/HotKeyKeyCodes.h"
#include "platform/hotkeys/HotKeyModifierMask.h"

#include <iterator>

namespace rezuror {

GlobalHotkeyRegistering::~GlobalHotkeyRegistering() = default;

// Runs a copy because the callback may register or unregister its own key, which replaces the
// stored function while it is still running. An empty callback is skipped, so callers may pass
// null for an event they don't need.
void GlobalHotkeyRegistering::invoke(const Callback& callback)
{
    if (callback) {
        const Callback copy = callback;
        copy();
    }
}

namespace {

// Every sentence the registrar shows, in one place.
const QString eventHandlerFailure =
    QStringLiteral("Unable to install global shortcut event handler.");
const QString functionMonitorFailure = QStringLiteral("Unable to monitor Fn key changes.");
// The fields are the in-use sentence, then the failure prefix. The prefix ends in an open bracket
// that registerSlot closes: a reason of "no display" gives "Failed to register shortcut (no
// display)."
const X11GlobalHotkeyRegistrar::Messages shortcutMessages{
    QStringLiteral("This shortcut is already in use by the desktop or another app."),
    QStringLiteral("Failed to register shortcut (")};
const X11GlobalHotkeyRegistrar::Messages escapeMessages{
    QStringLiteral("Escape is already in use and cannot cancel recording."),
    QStringLiteral("Failed to register Escape cancel key (")};

} // namespace

X11GlobalHotkeyRegistrar::X11GlobalHotkeyRegistrar(platform::GlobalHotKeys& hotKeys)
    : hotKeys_(hotKeys)
{
}

X11GlobalHotkeyRegistrar::~X11GlobalHotkeyRegistrar()
{
    // The keys are released while the event handler is still installed; the handler goes last, and
    // only if an installation succeeded.
    unregister();
    if (eventHandlerInstalled_) {
        hotKeys_.removeEventHandler();
    }
}

HotkeyRegistrationOutcome X11GlobalHotkeyRegistrar::registerHotkey(
    const DictationHotkey& hotkey, Callback onKeyDown, Callback onKeyUp)
{
    return registerSlot(dictation_, dictationHotkeyID, toRawValue(hotkey.key),
                        hotkey.modifiers.registrationMask(), std::move(onKeyDown),
                        std::move(onKeyUp), shortcutMessages);
}

HotkeyRegistrationOutcome X11GlobalHotkeyRegistrar::registerTranslationHotkey(
    const DictationHotkey& hotkey, Callback onKeyDown, Callback onKeyUp)
{
    return registerSlot(translation_, translationHotkeyID, toRawValue(hotkey.key),
                        hotkey.modifiers.registrationMask(), std::move(onKeyDown),
                        std::move(onKeyUp), shortcutMessages);
}

HotkeyRegistrationOutcome X11GlobalHotkeyRegistrar::registerSequentialPasteHotkey(
    const DictationHotkey& hotkey, Callback onKeyDown, Callback onKeyUp)
{
    return registerSlot(sequentialPaste_, sequentialPasteHotkeyID, toRawValue(hotkey.key),
                        hotkey.modifiers.registrationMask(), std::move(onKeyDown),
                        std::move(onKeyUp), shortcutMessages);
}

HotkeyRegistrationOutcome X11GlobalHotkeyRegistrar::registerCancelHotkey(Callback onKeyDown)
{
    // Mask 0 is Escape without modifiers, and its outcome alone decides the result. If it is
    // refused, no combination is tried, so none stays taken after a reported failure.
    const HotkeyRegistrationOutcome outcome =
        registerSlot(cancel_, cancelHotkeyID, platform::escapeHotKeyKeyCode, 0,
                     std::move(onKeyDown), nullptr, escapeMessages);
    if (!outcome.isSuccess())
        return outcome;
    using namespace platform::HotKeyModifierMask;
    constexpr quint32 heldModifiers[] = {shift, control, option, command};
    // Each bit of the counter selects one modifier, so 1 to 15 covers every non-empty set of the
    // four. For example 5, binary 0101, picks bits 0 and 2 and gives shift with option. Starting
    // at 0 would ask for plain Escape a second time.
    for (quint32 combination = 1; combination < (1u << std::size(heldModifiers)); ++combination) {
        quint32 mask = 0;
        for (std::size_t bit = 0; bit < std::size(heldModifiers); ++bit)
            if (combination & (1u << bit))
                mask |= heldModifiers[bit];
        // A combination another client holds stays theirs; plain Escape still cancels.
        if (const auto registered = hotKeys_.registerHotKey(
                platform::escapeHotKeyKeyCode, mask, platform::HotKeyID{signature, cancelHotkeyID}))
            cancel_.extraReferences.push_back(*registered);
    }
    return outcome;
}

HotkeyRegistrationOutcome X11GlobalHotkeyRegistrar::registerSlot(
    Slot& slot, quint32 id, quint32 keyCode, quint32 modifierMask, Callback onKeyDown,
    Callback onKeyUp, const Messages& messages)
{
    // The old registration goes first, so that asking again for the same combination does not
    // collide with itself. The price is that a failed attempt does not bring the previous shortcut
    // back.
    unregisterSlot(slot);
    if (!installEventHandlerIfNeeded()) {
        return HotkeyRegistrationOutcome::failure(eventHandlerFailure);
    }
    // The callbacks stay stored after a failed registration, until the next register or
    // unregister of this key.
    slot.keyDown = std::move(onKeyDown);
    slot.keyUp = std::move(onKeyUp);
    auto registered = hotKeys_.registerHotKey(keyCode, modifierMask,
                                              platform::HotKeyID{signature, id});
    if (registered) {
        slot.reference = *registered;
        return HotkeyRegistrationOutcome::success();
    }
    // A combination held elsewhere gets its own outcome, so callers can tell it from other
    // failures, whose text carries the platform's reason.
    if (registered.error().kind == platform::HotKeyRegistrationError::Kind::alreadyInUse) {
        return HotkeyRegistrationOutcome::alreadyInUse(messages.alreadyInUse);
    }
    return HotkeyRegistrationOutcome::failure(messages.failurePrefix
                                              + registered.error().reason
                                              + QStringLiteral(")."));
}

void X11GlobalHotkeyRegistrar::unregisterSlot(Slot& slot)
{
    // Clearing the references after the release makes a second call harmless, which matters since
    // unregister() visits slots that may never have been filled. Extra references exist only in
    // the cancel slot.
    if (slot.reference) {
        hotKeys_.unregisterHotKey(*slot.reference);
        slot.reference.reset();
    }
    for (const platform::HotKeyReference reference : slot.extraReferences)
        hotKeys_.unregisterHotKey(reference);
    slot.extraReferences.clear();
    slot.keyDown = nullptr;
    slot.keyUp = nullptr;
}

// Installs the handler at most once. It stays through later unregistrations and is removed only by
// the destructor, so the keys share it.
bool X11GlobalHotkeyRegistrar::installEventHandlerIfNeeded()
{
    if (eventHandlerInstalled_) {
        return true;
    }
    // A failed installation is tried again at the next registration.
    eventHandlerInstalled_ = hotKeys_.installEventHandler(
        [this](platform::HotKeyID id, platform::HotKeyEventKind kind) { handleEvent(id, kind); });
    return eventHandlerInstalled_;
}

void X11GlobalHotkeyRegistrar::handleEvent(platform::HotKeyID id,
                                              platform::HotKeyEventKind kind)
{
    // The signature is checked before the number, because another user of the service could carry
    // the same small numbers.
    if (id.signature != signature) {
        return;
    }
    const bool pressed = kind == platform::HotKeyEventKind::pressed;
    switch (id.id) {
    case dictationHotkeyID:
        invoke(pressed ? dictation_.keyDown : dictation_.keyUp);
        break;
    case cancelHotkeyID:
        // Escape acts on the press only; its slot is registered without a release callback.
        if (pressed) {
            invoke(cancel_.keyDown);
        }
        break;
    case sequentialPasteHotkeyID:
        invoke(pressed ? sequentialPaste_.keyDown : sequentialPaste_.keyUp);
        break;
    case translationHotkeyID:
        invoke(pressed ? translation_.keyDown : translation_.keyUp);
        break;
    default:
        break;
    }
}

HotkeyRegistrationOutcome X11GlobalHotkeyRegistrar::registerFunctionHotkey(Callback onKeyDown,
                                                                              Callback onKeyUp)
{
    // Drops an earlier monitor first; otherwise its token would be overwritten and it could no
    // longer be removed.
    unregisterFunctionHotkey();
    functionKeyDownHandler_ = std::move(onKeyDown);
    functionKeyUpHandler_ = std::move(onKeyUp);
    // Fn counts as up at the start, so if it is already held, the first report that carries its
    // flag is taken as a press.
    isFunctionPressed_ = false;
    functionMonitor_ =
        hotKeys_.addFlagsChangedMonitor([this](quint64 flags) { handleFlagsChanged(flags); });
    if (!functionMonitor_) {
        // Unlike a failed slot registration, a failed monitor leaves no callbacks behind.
        functionKeyDownHandler_ = nullptr;
        functionKeyUpHandler_ = nullptr;
        return HotkeyRegistrationOutcome::failure(functionMonitorFailure);
    }
    return HotkeyRegistrationOutcome::success();
}

void X11GlobalHotkeyRegistrar::handleFlagsChanged(quint64 flags)
{
    const bool pressed = (flags & platform::functionKeyModifierFlag) != 0;
    // Other modifiers changing while Fn stays down or up report nothing.
    if (pressed == isFunctionPressed_) {
        return;
    }
    // The state is stored before the callback runs, so the callback sees the new value in
    // isFunctionPressed(). If it unregisters Fn, the reset to false is also not overwritten
    // afterwards.
    isFunctionPressed_ = pressed;
    invoke(pressed ? functionKeyDownHandler_ : functionKeyUpHandler_);
}

void X11GlobalHotkeyRegistrar::unregisterDictationHotkey()
{
    unregisterSlot(dictation_);
}

void X11GlobalHotkeyRegistrar::unregisterTranslationHotkey()
{
    unregisterSlot(translation_);
}

void X11GlobalHotkeyRegistrar::unregisterSequentialPasteHotkey()
{
    unregisterSlot(sequentialPaste_);
}

void X11GlobalHotkeyRegistrar::unregisterCancelHotkey()
{
    unregisterSlot(cancel_);
}

void X11GlobalHotkeyRegistrar::unregisterFunctionHotkey()
{
    if (functionMonitor_) {
        hotKeys_.removeMonitor(*functionMonitor_);
        functionMonitor_.reset();
    }
    functionKeyDownHandler_ = nullptr;
    functionKeyUpHandler_ = nullptr;
    // Forgetting a held Fn reports no release: a caller that unregisters between press and release
    // must end the hold itself.
    isFunctionPressed_ = false;
}

void X11GlobalHotkeyRegistrar::unregister()
{
    unregisterDictationHotkey();
    unregisterCancelHotkey();
    unregisterSequentialPasteHotkey();
    unregisterTranslationHotkey();
    unregisterFunctionHotkey();
}

} // namespace rezuror
