#pragma once

#include <QDBusInterface>
#include <QJsonArray>
#include <QString>

namespace rezuror::test {

// The test interface of the portal backend stand-in on the test desktop's bus
// (tests/wayland/portal_stand_in.py): it plays the desktop behind the real portal frontend.
class PortalStandIn {
public:
    PortalStandIn();

    // Presses (Activated) or releases (Deactivated) a bound shortcut in every session that
    // bound it; the number of sessions reached.
    uint activate(const QString& shortcutID);
    uint deactivate(const QString& shortcutID);
    // Ends every session, as a desktop does when the user revokes the shortcuts.
    uint closeSessions();
    // 0 grants later binds, 1 has the user decline them, 2 fails them.
    void setBindResponse(uint response);
    // Whether a session that bound its shortcuts is refused another bind, as newer portals do.
    void setOneBindPerSession(bool one);
    // 0 grants later remote desktop sessions, 1 has the user refuse them, 2 fails them.
    void setStartResponse(uint response);
    // false leaves later remote desktop starts unanswered.
    void setStartAnswered(bool answered);
    // Has the desktop type the paste shortcuts it is handed into the compositor of
    // `waylandDisplay`, as a real desktop's backend injects them, through the keyboard of the
    // relay `program` (the test build's rezuror_test_virtual_keyboard_relay); an empty program
    // types nothing. True once the relay's keyboard is ready. Reset stops it.
    bool setKeyRelay(const QString& program, const QString& waylandDisplay);
    // Answers the remote desktop starts left unanswered so far, with the response later starts
    // get; how many it answered.
    uint answerStarts();
    // The desktop keeps its own combination for a shortcut and says so to the sessions.
    void setGrantedTrigger(const QString& shortcutID, const QString& triggerDescription);
    // The desktop's light or dark preference, as the Settings portal tells it: 0 states none,
    // 1 prefers dark, 2 prefers light. The programs that follow it are told of the change.
    void setColorScheme(uint colorScheme);
    // Forgets the requests and whatever a test set (the preference back to none).
    void reset();
    // The requests it was handed for one method ("GlobalShortcuts.BindShortcuts"), oldest first.
    QJsonArray requests(const QString& method);

private:
    uint count(const QString& method, const QString& shortcutID);
    QDBusInterface interface_;
};

} // namespace rezuror::test
