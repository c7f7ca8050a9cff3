#pragma once

#include "platform/hotkeys/GlobalHotKeys.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace rezuror::platform {

// Hot keys inside the process: the backend of tests. Registrations are kept as given and
// events are delivered by the test, through the same handler path the X11 backend uses.
class InMemoryGlobalHotKeys : public GlobalHotKeys {
public:
    struct Registration {
        quint32 keyCode = 0;
        quint32 modifierMask = 0;
        HotKeyID id;
    };

    bool installEventHandler(EventHandler handler) override;
    void removeEventHandler() override;
    std::expected<HotKeyReference, HotKeyRegistrationError> registerHotKey(
        quint32 keyCode, quint32 modifierMask, HotKeyID id) override;
    void unregisterHotKey(HotKeyReference reference) override;
    std::optional<HotKeyMonitorToken> addFlagsChangedMonitor(FlagsChangedHandler handler) override;
    void removeMonitor(HotKeyMonitorToken token) override;

    // What the test can arrange.
    void setEventHandlerInstallable(bool installable) { handlerInstallable_ = installable; }
    void setFlagsMonitoringAvailable(bool available) { monitoringAvailable_ = available; }
    // Marks a combination as held by another client.
    void reserveCombination(quint32 keyCode, quint32 modifierMask);
    // Makes every registration fail with this reason (none: registrations work again).
    void setRegistrationFailure(std::optional<QString> reason) { failure_ = std::move(reason); }

    // Delivers an event as the system would, whatever is registered; `happened` is the
    // moment the event stands for (reportedEventTime while the handler runs).
    void deliverEvent(HotKeyID id, HotKeyEventKind kind,
                      std::optional<std::chrono::steady_clock::time_point> happened = {});
    // Delivers an event for the registration of this combination, if there is one; false
    // when none is registered.
    bool deliverCombination(quint32 keyCode, quint32 modifierMask, HotKeyEventKind kind,
                            std::optional<std::chrono::steady_clock::time_point> happened = {});
    std::optional<std::chrono::steady_clock::time_point> reportedEventTime() const override
    {
        return reportedEventTime_;
    }
    void changeModifierFlags(quint64 flags);

    std::vector<Registration> registrations() const;
    bool hasEventHandler() const { return static_cast<bool>(handler_); }
    int eventHandlerInstallations() const { return installations_; }
    std::size_t monitorCount() const { return monitors_.size(); }

private:
    EventHandler handler_;
    bool handlerInstallable_ = true;
    bool monitoringAvailable_ = true;
    std::optional<QString> failure_;
    int installations_ = 0;
    std::set<std::pair<quint32, quint32>> reserved_;
    std::map<HotKeyReference, Registration> registrations_;
    std::map<HotKeyMonitorToken, FlagsChangedHandler> monitors_;
    quint64 nextReference_ = 1;
    std::optional<std::chrono::steady_clock::time_point> reportedEventTime_;
};

} // namespace rezuror::platform
