/*
 * Keeps hot-key registrations, reserved combinations and monitors in ordinary containers and calls
 * the handlers synchronously when told to deliver. Registering checks a combination against both
 * the reservations and the existing registrations. Delivery by combination finds the
 * registration's id and passes it to the same event path that direct delivery uses, which drops
 * the event when no handler is installed.
 */
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include <utility>

namespace rezuror::platform {

bool InMemoryGlobalHotKeys::installEventHandler(EventHandler handler)
{
    if (!handlerInstallable_) {
        return false;
    }
    handler_ = std::move(handler);
    // Counts successful installs, replacements included; removing the handler does not lower it.
    ++installations_;
    return true;
}

void InMemoryGlobalHotKeys::removeEventHandler()
{
    handler_ = nullptr;
}

std::expected<HotKeyReference, HotKeyRegistrationError> InMemoryGlobalHotKeys::registerHotKey(
    quint32 keyCode, quint32 modifierMask, HotKeyID id)
{
    // Checked first, so an arranged failure wins even over a combination that is already taken.
    if (failure_) {
        return std::unexpected(HotKeyRegistrationError{HotKeyRegistrationError::Kind::failed,
                                                       *failure_});
    }
    const bool takenByOtherClient = reserved_.contains({keyCode, modifierMask});
    bool takenHere = false;
    for (const auto& [reference, registration] : registrations_) {
        takenHere = takenHere
                    || (registration.keyCode == keyCode
                        && registration.modifierMask == modifierMask);
    }
    if (takenByOtherClient || takenHere) {
        return std::unexpected(HotKeyRegistrationError{
            HotKeyRegistrationError::Kind::alreadyInUse, QStringLiteral("already grabbed")});
    }
    // Monitors draw from the same counter, so a hot key given 1 is followed by a monitor given 2;
    // a refused call uses up no number.
    const HotKeyReference reference = nextReference_++;
    registrations_.emplace(reference, Registration{keyCode, modifierMask, id});
    return reference;
}

void InMemoryGlobalHotKeys::unregisterHotKey(HotKeyReference reference)
{
    registrations_.erase(reference);
}

std::optional<HotKeyMonitorToken> InMemoryGlobalHotKeys::addFlagsChangedMonitor(
    FlagsChangedHandler handler)
{
    if (!monitoringAvailable_) {
        return std::nullopt;
    }
    const HotKeyMonitorToken token = nextReference_++;
    monitors_.emplace(token, std::move(handler));
    return token;
}

void InMemoryGlobalHotKeys::removeMonitor(HotKeyMonitorToken token)
{
    monitors_.erase(token);
}

void InMemoryGlobalHotKeys::reserveCombination(quint32 keyCode, quint32 modifierMask)
{
    // Affects later registrations only; one that already holds this combination stays and still
    // receives events.
    reserved_.insert({keyCode, modifierMask});
}

void InMemoryGlobalHotKeys::deliverEvent(
    HotKeyID id, HotKeyEventKind kind, std::optional<std::chrono::steady_clock::time_point> happened)
{
    if (handler_) {
        // The previous time is put back afterwards, so a handler that delivers another event sees
        // its own time again once the inner call returns.
        const auto outer = std::exchange(reportedEventTime_, happened);
        handler_(id, kind);
        reportedEventTime_ = outer;
    }
}

bool InMemoryGlobalHotKeys::deliverCombination(
    quint32 keyCode, quint32 modifierMask, HotKeyEventKind kind,
    std::optional<std::chrono::steady_clock::time_point> happened)
{
    for (const auto& [reference, registration] : registrations_) {
        if (registration.keyCode == keyCode && registration.modifierMask == modifierMask) {
            deliverEvent(registration.id, kind, happened);
            // Leaving at once matters: the handler may have unregistered this entry, and the loop
            // could not go on from it. True means a registration matched, even if no handler was
            // there to hear it.
            return true;
        }
    }
    return false;
}

void InMemoryGlobalHotKeys::changeModifierFlags(quint64 flags)
{
    // A copy: a handler may remove monitors while it runs.
    const auto monitors = monitors_;
    for (const auto& [token, handler] : monitors) {
        // Skips a monitor that an earlier handler in this round removed; one added meanwhile is
        // not in the copy and waits for the next change.
        if (monitors_.contains(token)) {
            handler(flags);
        }
    }
}

std::vector<InMemoryGlobalHotKeys::Registration> InMemoryGlobalHotKeys::registrations() const
{
    std::vector<Registration> result;
    for (const auto& [reference, registration] : registrations_) {
        result.push_back(registration);
    }
    return result;
}

} // namespace rezuror::platform
