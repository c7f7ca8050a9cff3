#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

class QDBusServiceWatcher;
class QTimer;

namespace rezuror::platform {

// One shortcut the program asks the desktop for.
struct PortalShortcut {
    QString id;
    // What the desktop shows the user beside it.
    QString description;
    // In the portal's shortcut notation ("CTRL+SHIFT+space"); the desktop may
    // grant another.
    QString preferredTrigger;
    friend bool operator==(const PortalShortcut&, const PortalShortcut&) = default;
};

// The global shortcuts of a Wayland session, through org.freedesktop.portal.GlobalShortcuts:
// one portal session, bound again with the whole set whenever the set changes (in a new session
// where the portal refuses a second bind in one), and created and bound again when the desktop
// closes it or the portal restarts. Every call is asynchronous
// and has a time limit. What the desktop granted is what it reports (`triggerDescription`),
// never what was asked for.
//
// A press is the first Activated of a shortcut; the desktop's repeats of it while the key is
// held are dropped. Deactivated is its release. A desktop that repeats Activated while the key
// is held and then loses Deactivated (when the modifier is let go first) is covered by the
// release watchdog: once repeats were seen, the hold ends when they stop for longer than the
// watchdog. No hold lasts longer than `longestHold`. Timestamps of the desktop are not
// used: desktops disagree on their unit.
class DesktopPortalGlobalShortcuts : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds replyLimit{10000};
        // The desktop may ask the user before it grants: its answer may take a while.
        std::chrono::milliseconds responseLimit{120000};
        std::chrono::milliseconds releaseWatchdog{1000};
        std::chrono::milliseconds longestHold{std::chrono::minutes(10)};
        // After the portal went or closed the session, before it is asked again.
        std::chrono::milliseconds rebindDelay{500};
    };

    // The interface version whose methods and signals the client uses (CreateSession,
    // BindShortcuts, Activated, Deactivated, ShortcutsChanged); a portal that reports less is
    // not called.
    static constexpr quint32 interfaceVersionNeeded = 1;

    enum class State {
        // Nothing asked for yet.
        idle,
        // Asked, no answer yet.
        binding,
        bound,
        // The portal has no GlobalShortcuts interface, or one older than the client needs, or
        // no portal answers.
        unavailable,
        // The desktop refused the shortcuts (the user said no, or it failed).
        refused,
    };

    explicit DesktopPortalGlobalShortcuts(QDBusConnection bus, QObject* parent = nullptr);
    DesktopPortalGlobalShortcuts(QDBusConnection bus, Timing timing, QObject* parent = nullptr);
    ~DesktopPortalGlobalShortcuts() override;

    // The program's application id: a portal that restarted has forgotten it, and is told it
    // again (org.freedesktop.host.portal.Registry) before the new session, where it has the
    // registry. The first time is the program's, before its first portal call.
    void setApplicationID(const QString& id) { applicationID_ = id; }

    // The whole set wanted now; the portal is asked once for a burst of changes.
    void setShortcuts(QList<PortalShortcut> shortcuts);
    const QList<PortalShortcut>& shortcuts() const { return shortcuts_; }

    State state() const { return state_; }
    // What went wrong, in a few words, when unavailable or refused.
    const QString& reason() const { return reason_; }
    // The combination the desktop reports for a shortcut; empty when it reported none.
    QString triggerDescription(const QString& id) const { return triggers_.value(id); }

signals:
    void pressed(const QString& id);
    void released(const QString& id);
    // state, reason or a trigger description changed.
    void bindingChanged();

private slots:
    void handleActivated(const QDBusMessage& message);
    void handleDeactivated(const QDBusMessage& message);
    void handleShortcutsChanged(const QDBusMessage& message);
    void handleSessionClosed();

private:
    struct Hold {
        bool held = false;
        bool repeated = false;
        QTimer* watchdog = nullptr;
        QTimer* limit = nullptr;
    };

    void scheduleBind();
    void bindNow();
    void createSession();
    // Reads the portal's interface version first; the session is asked for only where it is
    // recent enough, or where the portal does not say.
    void checkVersionThenCreateSession();
    void sendCreateSession();
    void bindShortcuts();
    void forgetSession();
    // A newer portal takes one BindShortcuts per session: the set goes to a new session, and
    // the old one is kept only until the holds it pressed are released.
    void replaceSession();
    void closeRetiredSessionOnceReleased();
    void closeSession(const QString& path);
    // The portal went away or closed the session: a new one is made after a pause.
    void sessionLost();
    void setState(State state, const QString& reason = {});
    void readTriggers(const QVariant& shortcuts);
    bool isOurSession(const QDBusMessage& message) const;
    bool isRetiredSession(const QDBusMessage& message) const;
    Hold& hold(const QString& id);
    void endHold(const QString& id);
    void endAllHolds();

    QDBusConnection bus_;
    Timing timing_;
    QList<PortalShortcut> shortcuts_;
    QString sessionPath_;
    // Whether the current session had a set granted.
    bool sessionBound_ = false;
    // The session replaced while a shortcut it pressed was held: its release still counts.
    QString retiredSessionPath_;
    bool creating_ = false;
    bool binding_ = false;
    bool bindAgain_ = false;
    // Bumped each time a session is forgotten: answers to an older one are dropped.
    quint64 generation_ = 0;
    quint64 sessionCount_ = 0;
    QString applicationID_;
    bool portalRestarted_ = false;
    // Whether the version of the portal now on the bus was read (or asked for without answer).
    bool versionChecked_ = false;
    // CreateSession calls in a row that got no answer; the portal counts as unavailable after
    // the last one allowed, until it next appears on the bus.
    int unansweredSessionCalls_ = 0;
    static constexpr int maximumUnansweredSessionCalls = 3;
    State state_ = State::idle;
    QString reason_;
    QHash<QString, QString> triggers_;
    QHash<QString, Hold> holds_;
    QTimer* bindTimer_ = nullptr;
    QDBusServiceWatcher* portalWatcher_ = nullptr;
};

} // namespace rezuror::platform
