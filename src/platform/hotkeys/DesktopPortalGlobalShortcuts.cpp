/*
 * Binds a set of global shortcuts through the desktop portal and reports presses and releases.
 * setShortcuts starts a timer that leads to bindNow, which creates a session if there is none and
 * then binds the set in it. Answers arrive later as callbacks that carry the generation they were
 * sent in; losing or replacing a session raises generation_, and older answers are then ignored.
 * Portal signals drive one Hold per shortcut id, with timers that end a hold whose release never
 * comes. When a session that took a set refuses another, a new session replaces it.
 */
#include "platform/hotkeys/DesktopPortalGlobalShortcuts.h"

#include "platform/hotkeys/DesktopPortalRequest.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <utility>

namespace {

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};

} // namespace

// Q_DECLARE_METATYPE has to stand at global scope, so the unnamed namespace is closed before it
// and opened again after.
Q_DECLARE_METATYPE(PortalShortcutEntry)

namespace {

// The id followed by the properties gives the D-Bus signature (sa{sv}); the reading operator below
// must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// QtDBus can marshal the shortcut list only once both types are registered. The static makes that
// happen once, however many objects are built.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// An a(sa{sv}) the portal sent, as a list; an argument of another type gives none.
QList<PortalShortcutEntry> entriesOf(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(sa{sv})"))
        return {};
    QList<PortalShortcutEntry> entries;
    argument >> entries;
    return entries;
}

// Matches the start of the text, so a reason that goes on after the error name still counts.
bool isMissingInterface(const QString& reason)
{
    return reason.startsWith(QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
        || reason.startsWith(QLatin1String("org.freedesktop.DBus.Error.UnknownInterface"))
        || reason.startsWith(QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
        || reason.startsWith(QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"));
}

// What a bus daemon or GDBus answers for a property of an interface the object does not have.
bool isMissingProperty(const QString& errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty")
        || isMissingInterface(errorName);
}

} // namespace

namespace rezuror::platform {

DesktopPortalGlobalShortcuts::DesktopPortalGlobalShortcuts(QDBusConnection bus, QObject* parent)
    : DesktopPortalGlobalShortcuts(std::move(bus), Timing{}, parent)
{
}

DesktopPortalGlobalShortcuts::DesktopPortalGlobalShortcuts(QDBusConnection bus, Timing timing,
                                                           QObject* parent)
    : QObject(parent), bus_(std::move(bus)), timing_(timing)
{
    registerTypes();
    bindTimer_ = new QTimer(this);
    bindTimer_->setSingleShot(true);
    connect(bindTimer_, &QTimer::timeout, this, &DesktopPortalGlobalShortcuts::bindNow);
    // Without a bus the timer still exists, so a later setShortcuts reaches bindNow, which reports
    // the state as unavailable.
    if (!bus_.isConnected())
        return;
    for (const char* signal : {"Activated", "Deactivated", "ShortcutsChanged"}) {
        const QString name = QString::fromLatin1(signal);
        // Names other than the first two fall through to handleShortcutsChanged, so a further
        // signal in the list needs a branch of its own.
        const QByteArray slot = name == QLatin1String("Activated") ? SLOT(handleActivated(QDBusMessage))
                              : name == QLatin1String("Deactivated")
                                  ? SLOT(handleDeactivated(QDBusMessage))
                                  : SLOT(handleShortcutsChanged(QDBusMessage));
        // The subscription is to the portal's own path and outlives single sessions, which is why
        // the handlers compare the session path in each message.
        bus_.connect(portalService, portalPath, shortcutsInterface, name, this, slot.constData());
    }
    // A portal that restarts has forgotten our session.
    portalWatcher_ = new QDBusServiceWatcher(portalService, bus_,
                                             QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(portalWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                // Another portal may be another version.
                versionChecked_ = false;
                // An idle object has nothing to bind again, so the loss matters only with a
                // session at hand or a call on its way.
                if (!oldOwner.isEmpty() && (!sessionPath_.isEmpty() || creating_ || binding_)) {
                    portalRestarted_ = true;
                    sessionLost();
                } else if (oldOwner.isEmpty() && !newOwner.isEmpty() &&
                           state_ == State::unavailable && !creating_ && !shortcuts_.isEmpty()) {
                    // The portal the bus was starting when our calls gave up has come up.
                    unansweredSessionCalls_ = 0;
                    scheduleBind();
                }
            });
}

DesktopPortalGlobalShortcuts::~DesktopPortalGlobalShortcuts()
{
    // The retired session may still be waiting for a key to be released, so both are closed.
    closeSession(sessionPath_);
    closeSession(retiredSessionPath_);
}

// An empty path does nothing, so callers pass theirs unchecked. The answer is not waited for.
void DesktopPortalGlobalShortcuts::closeSession(const QString& path)
{
    if (!path.isEmpty() && bus_.isConnected())
        bus_.asyncCall(QDBusMessage::createMethodCall(portalService, path, sessionInterface,
                                                      QStringLiteral("Close")));
}

void DesktopPortalGlobalShortcuts::setShortcuts(QList<PortalShortcut> shortcuts)
{
    // The same set again is asked for again only when the desktop did not grant it.
    if (shortcuts == shortcuts_ && (state_ == State::bound || state_ == State::binding))
        return;
    shortcuts_ = std::move(shortcuts);
    scheduleBind();
}

// The zero delay gathers several changes made in one turn of the event loop into one bind of the
// latest set. A running timer is left alone, so a pending rebindDelay is not cut short.
void DesktopPortalGlobalShortcuts::scheduleBind()
{
    if (!bindTimer_->isActive())
        bindTimer_->start(0);
}

void DesktopPortalGlobalShortcuts::bindNow()
{
    if (!bus_.isConnected()) {
        setState(State::unavailable, QStringLiteral("no session bus"));
        return;
    }
    // With a session open, an empty set still goes on to bindShortcuts.
    if (shortcuts_.isEmpty() && sessionPath_.isEmpty())
        return;
    // While a changed set is being asked for, a bound state stays as it is until the answer comes.
    if (state_ != State::bound)
        setState(State::binding);
    if (sessionPath_.isEmpty())
        createSession();
    else
        bindShortcuts();
}

void DesktopPortalGlobalShortcuts::createSession()
{
    // The session on its way will bind whatever shortcuts_ holds when it arrives, so changes made
    // meanwhile need no second call.
    if (creating_)
        return;
    creating_ = true;
    // portalRestarted_ stays set until a session has been created, so a retry after an unanswered
    // call registers again.
    if (portalRestarted_ && !applicationID_.isEmpty()) {
        // Calls on one connection arrive in order: the registration comes before the session.
        // A portal without the registry answers with an error, which changes nothing.
        QDBusMessage registration = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
            QStringLiteral("Register"));
        registration.setArguments({applicationID_, QVariantMap{}});
        bus_.asyncCall(registration, static_cast<int>(timing_.replyLimit.count()));
    }
    if (!versionChecked_)
        checkVersionThenCreateSession();
    else
        sendCreateSession();
}

void DesktopPortalGlobalShortcuts::checkVersionThenCreateSession()
{
    const quint64 generation = generation_;
    QDBusMessage get = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << shortcutsInterface << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(get, static_cast<int>(timing_.replyLimit.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        // Released before the generation test, or a stale answer would leave the watcher alive as
        // long as this object.
        watcher->deleteLater();
        // If generation_ went from 4 to 5 since the call, an answer sent under 4 must not touch
        // creating_, which may by now belong to a newer call.
        if (generation != generation_)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // Set after a timeout too, so a retry following silence goes straight to CreateSession.
        versionChecked_ = true;
        if (reply.isError() && isMissingProperty(reply.error().name())) {
            creating_ = false;
            setState(State::unavailable, QStringLiteral("the desktop portal has no global shortcuts"));
            return;
        }
        bool numeric = false;
        // An error leaves `numeric` false, so its stand-by 0 is not taken for an old version.
        const quint32 version = reply.isError() ? 0 : reply.value().variant().toUInt(&numeric);
        if (numeric && version < interfaceVersionNeeded) {
            creating_ = false;
            setState(State::unavailable,
                     QStringLiteral("its global shortcuts are version %1, older than the "
                                    "version %2 Rezuror needs")
                         .arg(version)
                         .arg(interfaceVersionNeeded));
            return;
        }
        // A portal that does not say (no answer, or not a number) is asked for the session
        // anyway: that call's answer, or its time limit, decides.
        sendCreateSession();
    });
}

void DesktopPortalGlobalShortcuts::sendCreateSession()
{
    const quint64 generation = generation_;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       shortcutsInterface,
                                                       QStringLiteral("CreateSession"));
    QVariantMap options;
    // A session of its own name each time: a closed one's path may still be known.
    options.insert(QStringLiteral("session_handle_token"),
                   QStringLiteral("rezuror_%1").arg(++sessionCount_));
    call.setArguments({options});
    DesktopPortalRequest::send(
        bus_, call, timing_.replyLimit, timing_.replyLimit, this,
        [this, generation](uint response, const QVariantMap& results, const QString& reason) {
            if (generation != generation_)
                return;
            // Cleared before the outcomes are told apart, since the retry below comes back through
            // createSession, which turns away while it is set.
            creating_ = false;
            const QString session = results.value(QStringLiteral("session_handle")).toString();
            // The counter rises only for silence, not for a missing interface. Were the maximum 3,
            // the first two silent calls would retry and the third would end as unavailable.
            if (response == DesktopPortalRequest::noAnswer && !isMissingInterface(reason) &&
                ++unansweredSessionCalls_ < maximumUnansweredSessionCalls) {
                // A portal the bus is still starting, after a restart or on a loaded machine,
                // may answer only a later call.
                bindTimer_->start(timing_.rebindDelay);
                return;
            }
            // Success without a session handle counts as a refusal, because there is nothing to
            // bind to.
            if (response != 0 || session.isEmpty()) {
                if (response == DesktopPortalRequest::noAnswer && isMissingInterface(reason))
                    setState(State::unavailable,
                             QStringLiteral("the desktop portal has no global shortcuts"));
                else if (response == DesktopPortalRequest::noAnswer)
                    setState(State::unavailable, reason);
                else
                    setState(State::refused,
                             QStringLiteral("the desktop refused a shortcut session"));
                return;
            }
            // Has to be stored before bindShortcuts, which sends this path.
            sessionPath_ = session;
            portalRestarted_ = false;
            unansweredSessionCalls_ = 0;
            bus_.connect(portalService, sessionPath_, sessionInterface, QStringLiteral("Closed"),
                         this, SLOT(handleSessionClosed()));
            bindShortcuts();
        });
}

void DesktopPortalGlobalShortcuts::bindShortcuts()
{
    if (binding_) {
        // The set changed while the desktop was still answering: ask again after.
        bindAgain_ = true;
        return;
    }
    binding_ = true;
    bindAgain_ = false;
    const quint64 generation = generation_;
    QList<PortalShortcutEntry> entries;
    for (const PortalShortcut& shortcut : std::as_const(shortcuts_)) {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), shortcut.description);
        // An empty trigger is left out rather than sent as empty text, so the desktop sees no
        // preference at all.
        if (!shortcut.preferredTrigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), shortcut.preferredTrigger);
        entries.append({shortcut.id, properties});
    }
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       shortcutsInterface,
                                                       QStringLiteral("BindShortcuts"));
    // The types must add up to the method's signature, oa(sa{sv})sa{sv}; a session path passed as
    // a plain string would go out as s instead of o.
    call.setArguments({QVariant::fromValue(QDBusObjectPath(sessionPath_)),
                       QVariant::fromValue(entries), QString(), QVariantMap{}});
    // The last limit is responseLimit, where CreateSession uses replyLimit, because the desktop
    // may put the question to the user before it answers.
    DesktopPortalRequest::send(
        bus_, call, timing_.replyLimit, timing_.responseLimit, this,
        [this, generation](uint response, const QVariantMap& results, const QString& reason) {
            if (generation != generation_)
                return;
            binding_ = false;
            // This answer belongs to a set that is out of date, so it is passed over and the
            // current set is sent. However many changes came in during the wait, they cost one
            // further call.
            if (bindAgain_) {
                bindShortcuts();
                return;
            }
            // In the portal's codes 0 is success and 1 is the user's own cancel. The cancel is
            // kept out of the next branch, since a new session could put the same question to
            // someone who has just declined.
            if (response == 0) {
                sessionBound_ = true;
                readTriggers(results.value(QStringLiteral("shortcuts")));
                setState(State::bound);
            } else if (response != 1 && sessionBound_) {
                // The session took a set before and refuses another, as newer portals do
                // (or failed otherwise): a new session is asked once; its own refusal stands.
                replaceSession();
            } else if (response == 1) {
                setState(State::refused, QStringLiteral("the shortcuts were declined"));
            } else if (response == DesktopPortalRequest::noAnswer) {
                setState(State::refused, reason);
            } else {
                setState(State::refused, QStringLiteral("the desktop could not bind the shortcuts"));
            }
        });
}

// Replaces the whole map, so a shortcut missing from the list loses its trigger text, and a value
// of another type leaves the map empty.
void DesktopPortalGlobalShortcuts::readTriggers(const QVariant& shortcuts)
{
    triggers_.clear();
    for (const PortalShortcutEntry& entry : entriesOf(shortcuts)) {
        const QString trigger =
            entry.properties.value(QStringLiteral("trigger_description")).toString();
        if (!trigger.isEmpty())
            triggers_.insert(entry.id, trigger);
    }
}

// Drops everything tied to a session that has already ended, so no Close is sent. Raising the
// generation silences the callbacks still to come, which means creating_ and binding_ must be
// cleared here; those callbacks no longer do it.
void DesktopPortalGlobalShortcuts::forgetSession()
{
    ++generation_;
    if (!sessionPath_.isEmpty())
        bus_.disconnect(portalService, sessionPath_, sessionInterface, QStringLiteral("Closed"),
                        this, SLOT(handleSessionClosed()));
    sessionPath_.clear();
    sessionBound_ = false;
    // The portal went or ended the session: the retired one is gone with it.
    retiredSessionPath_.clear();
    unansweredSessionCalls_ = 0;
    creating_ = false;
    binding_ = false;
    bindAgain_ = false;
    // Comes after the paths are cleared, so endHold finds no retired session to close and
    // listeners to `released` meet an object without a session.
    endAllHolds();
}

// Unlike forgetSession, this deals with a session that is still alive: it is retired rather than
// dropped, and keys being held stay held.
void DesktopPortalGlobalShortcuts::replaceSession()
{
    const QString replaced = sessionPath_;
    // Otherwise the end of the old session would be taken for the loss of the new one.
    bus_.disconnect(portalService, replaced, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(handleSessionClosed()));
    ++generation_;
    sessionPath_.clear();
    // A refusal from the new session now goes to setState instead of back here, so one refusal
    // cannot set off a chain of new sessions.
    sessionBound_ = false;
    creating_ = false;
    binding_ = false;
    bindAgain_ = false;
    // The user may be holding a shortcut of the old session: its release comes from there.
    closeSession(retiredSessionPath_);
    // Only one retired session is remembered; one left from an earlier replacement has been told
    // to close just above.
    retiredSessionPath_ = replaced;
    // With no key held, this closes the old session at once, before the new one is requested.
    closeRetiredSessionOnceReleased();
    createSession();
}

void DesktopPortalGlobalShortcuts::closeRetiredSessionOnceReleased()
{
    if (retiredSessionPath_.isEmpty())
        return;
    // Any key still down keeps the session open, whichever session its press came from.
    for (const Hold& each : std::as_const(holds_)) {
        if (each.held)
            return;
    }
    closeSession(retiredSessionPath_);
    retiredSessionPath_.clear();
}

// Common path for a session the portal closed and for a portal that left the bus. Starting the
// timer directly restarts a running one, unlike scheduleBind, so the next attempt waits the full
// rebindDelay.
void DesktopPortalGlobalShortcuts::sessionLost()
{
    forgetSession();
    setState(State::binding);
    // The next call starts the portal again when the bus activates it.
    bindTimer_->start(timing_.rebindDelay);
}

void DesktopPortalGlobalShortcuts::handleSessionClosed()
{
    sessionLost();
}

void DesktopPortalGlobalShortcuts::setState(State state, const QString& reason)
{
    // Repeats are silent except for `bound`, which is announced each time because the triggers may
    // differ although the state does not.
    if (state == state_ && reason == reason_ && state != State::bound)
        return;
    state_ = state;
    reason_ = reason;
    emit bindingChanged();
}

// Also vouches for at least two arguments, so handlers may read at(1) after it. The test for an
// empty path matters because an argument that is no object path reads as empty, and would match
// when there is no session.
bool DesktopPortalGlobalShortcuts::isOurSession(const QDBusMessage& message) const
{
    const QList<QVariant> arguments = message.arguments();
    return !sessionPath_.isEmpty() && arguments.size() >= 2
        && arguments.at(0).value<QDBusObjectPath>().path() == sessionPath_;
}

bool DesktopPortalGlobalShortcuts::isRetiredSession(const QDBusMessage& message) const
{
    const QList<QVariant> arguments = message.arguments();
    return !retiredSessionPath_.isEmpty() && arguments.size() >= 2
        && arguments.at(0).value<QDBusObjectPath>().path() == retiredSessionPath_;
}

// Makes the entry on first use and keeps it, so each id has one pair of timers that later presses
// reuse. The timers capture the id and look the entry up when they fire, so they do not depend on
// where the container keeps it.
DesktopPortalGlobalShortcuts::Hold& DesktopPortalGlobalShortcuts::hold(const QString& id)
{
    auto found = holds_.find(id);
    if (found != holds_.end())
        return *found;
    Hold& made = holds_[id];
    made.watchdog = new QTimer(this);
    made.watchdog->setSingleShot(true);
    connect(made.watchdog, &QTimer::timeout, this, [this, id] { endHold(id); });
    made.limit = new QTimer(this);
    made.limit->setSingleShot(true);
    connect(made.limit, &QTimer::timeout, this, [this, id] { endHold(id); });
    return made;
}

void DesktopPortalGlobalShortcuts::handleActivated(const QDBusMessage& message)
{
    const bool retired = isRetiredSession(message);
    if (!isOurSession(message) && !retired)
        return;
    const QString id = message.arguments().at(1).toString();
    Hold& held = hold(id);
    if (held.held) {
        // A repeat of the key being held: the desktop repeats, so it may also lose the
        // release, and the watchdog ends the hold when the repeats stop.
        held.repeated = true;
        held.watchdog->start(timing_.releaseWatchdog);
        return;
    }
    // A new press comes from the session that holds the set now.
    if (retired)
        return;
    // Set before `pressed` goes out, so a release handled inside a listener finds the hold and
    // ends it.
    held.held = true;
    held.repeated = false;
    // Runs from the first press, and repeats do not extend it. The watchdog waits for a first
    // repeat, because on a desktop that sends none it would cut off an ordinary long hold.
    held.limit->start(timing_.longestHold);
    emit pressed(id);
}

void DesktopPortalGlobalShortcuts::handleDeactivated(const QDBusMessage& message)
{
    if (!isOurSession(message) && !isRetiredSession(message))
        return;
    endHold(message.arguments().at(1).toString());
}

// Every hold ends here, through a release signal, either timer or the loss of the session. The
// first to arrive emits `released`; the others find `held` false and return, so one press never
// yields two releases.
void DesktopPortalGlobalShortcuts::endHold(const QString& id)
{
    auto found = holds_.find(id);
    if (found == holds_.end() || !found->held)
        return;
    found->held = false;
    found->repeated = false;
    found->watchdog->stop();
    found->limit->stop();
    // Has to follow the clearing of `held`, or the hold being ended would itself keep the retired
    // session open.
    closeRetiredSessionOnceReleased();
    emit released(id);
}

void DesktopPortalGlobalShortcuts::endAllHolds()
{
    // keys() returns a copy, so listeners to `released` may cause changes in holds_ without
    // disturbing the loop.
    for (const QString& id : holds_.keys())
        endHold(id);
}

void DesktopPortalGlobalShortcuts::handleShortcutsChanged(const QDBusMessage& message)
{
    if (!isOurSession(message))
        return;
    // Triggers can change while the binding stands, so the state is left alone and the signal
    // tells listeners to read them again. Changes from a retired session are ignored, as they
    // would overwrite the current triggers.
    readTriggers(message.arguments().at(1));
    emit bindingChanged();
}

} // namespace rezuror::platform
