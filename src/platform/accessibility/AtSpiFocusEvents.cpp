/*
 * Takes in focus and window activation signals from the accessibility bus and keeps, for other
 * applications, the object last focused, the window last activated and the newest loss of each.
 * The slots turn a signal's sender into an element through a cache held per bus name, then update
 * that state under mutex_ and raise sequence_ by one. Readers on other threads get copies under
 * the same lock, and moment() hands out the sequence number that lostSince() later compares with.
 * A read that must include events already sent needs catchUp() first.
 */
#include "platform/accessibility/AtSpiFocusEvents.h"

#include <QCoreApplication>
#include <QDBusVariant>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace rezuror::platform {

namespace {

const QString eventRegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString objectEventInterface = QStringLiteral("org.a11y.atspi.Event.Object");
const QString windowEventInterface = QStringLiteral("org.a11y.atspi.Event.Window");

// Questions to the bus daemon and an application's root about a sender; the answer only
// names the sender, so a slow one costs this thread alone.
constexpr int senderQuestionTimeoutMs = 5000;

// A refusal or time-out comes back as an error message, so callers check the reply's type or
// accept arguments that don't fit.
QDBusMessage askAboutSender(const QDBusConnection& bus, const QString& service, const QString& path,
                            const QString& interface, const QString& method,
                            const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, senderQuestionTimeoutMs);
}

} // namespace

AtSpiFocusEvents::AtSpiFocusEvents(const QDBusConnection& bus) : bus_(bus)
{
    // Subscribing comes before registering, so the first events sent after a registration already
    // have a slot to go to. StateChanged arrives for other states too, and the slot filters them.
    bus_.connect(QString(), QString(), objectEventInterface, QStringLiteral("StateChanged"), this,
                 SLOT(stateChanged(QDBusMessage)));
    bus_.connect(QString(), QString(), windowEventInterface, QStringLiteral("Activate"), this,
                 SLOT(windowActivated(QDBusMessage)));
    bus_.connect(QString(), QString(), windowEventInterface, QStringLiteral("Deactivate"), this,
                 SLOT(windowDeactivated(QDBusMessage)));
    // The toolkits send an event only once some listener has registered for it.
    for (const QString& event :
         {QStringLiteral("object:state-changed:focused"), QStringLiteral("window:activate"),
          QStringLiteral("window:deactivate")}) {
        const QDBusMessage reply =
            askAboutSender(bus_, eventRegistryService, QStringLiteral("/org/a11y/atspi/registry"),
                           QStringLiteral("org.a11y.atspi.Registry"),
                           QStringLiteral("RegisterEvent"), {event, QStringList{}, QString()});
        // Any error leads here, a time-out included, so with three events and two tries of 5
        // seconds each the constructor can block for up to 30 seconds.
        if (reply.type() == QDBusMessage::ErrorMessage) {
            // Registries before the event's properties took the event name alone.
            (void)askAboutSender(bus_, eventRegistryService,
                                 QStringLiteral("/org/a11y/atspi/registry"),
                                 QStringLiteral("org.a11y.atspi.Registry"),
                                 QStringLiteral("RegisterEvent"), {event});
        }
    }
}

AtSpiFocusEvents::~AtSpiFocusEvents()
{
    // Disconnecting takes the same service, path, interface, name and slot as the connect calls,
    // so the two lists have to change together.
    bus_.disconnect(QString(), QString(), objectEventInterface, QStringLiteral("StateChanged"),
                    this, SLOT(stateChanged(QDBusMessage)));
    bus_.disconnect(QString(), QString(), windowEventInterface, QStringLiteral("Activate"), this,
                    SLOT(windowActivated(QDBusMessage)));
    bus_.disconnect(QString(), QString(), windowEventInterface, QStringLiteral("Deactivate"), this,
                    SLOT(windowDeactivated(QDBusMessage)));
}

bool AtSpiFocusEvents::catchUp(QDeadlineTimer deadline)
{
    // The bus daemon answers after every message it routed to us before the question, and
    // the events thread takes in what was read before the marker posted to it afterwards.
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    const qint64 remaining = deadline.remainingTime();
    // Zero means the deadline has passed. A deadline that never expires gives a negative number,
    // which becomes -1: the default time-out for the bus call, an unlimited wait for the semaphore
    // below.
    if (remaining == 0)
        return false;
    const QDBusMessage answer =
        bus_.call(question, QDBus::Block,
                  remaining < 0 ? -1 : static_cast<int>(std::max<qint64>(remaining, 1)));
    if (answer.type() != QDBusMessage::ReplyMessage)
        return false;
    // On the events thread itself, waiting for the marker would block the very loop that has to
    // release it.
    if (QThread::currentThread() == thread())
        return true;
    // Shared with the queued call, because after a time-out this function returns while the marker
    // may still be waiting to run and release it.
    auto marker = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this, [marker] { marker->release(); }, Qt::QueuedConnection);
    const qint64 left = deadline.remainingTime();
    return marker->tryAcquire(1, left < 0 ? -1 : static_cast<int>(left));
}

bool AtSpiFocusEvents::hasSeenFocus() const
{
    std::lock_guard lock(mutex_);
    return seen_;
}

std::optional<AccessibilityElement> AtSpiFocusEvents::lastFocused() const
{
    std::lock_guard lock(mutex_);
    return focused_;
}

std::optional<AccessibilityElement> AtSpiFocusEvents::lastActivated() const
{
    std::lock_guard lock(mutex_);
    return activated_;
}

AtSpiFocusEvents::Activations AtSpiFocusEvents::activations() const
{
    std::lock_guard lock(mutex_);
    return activations_;
}

// All fields are copied under one lock, so the sequence number belongs exactly to the focus and
// window beside it.
AtSpiFocusEvents::Moment AtSpiFocusEvents::moment() const
{
    std::lock_guard lock(mutex_);
    return Moment{seen_, focused_, activated_, activations_.count, sequence_};
}

// The comparison is strict: for a moment taken at sequence 7, a loss numbered 8 counts, while one
// numbered 7 was already part of that moment. Just the newest loss of each kind is kept, so an
// element whose loss has since been replaced by another's gives false.
bool AtSpiFocusEvents::lostSince(const AccessibilityElement& element, quint64 sequence) const
{
    std::lock_guard lock(mutex_);
    for (const auto& lost : {lostFocus_, lostActivation_})
        if (lost && lost->second > sequence && lost->first == element)
            return true;
    return false;
}

// Gives no value for this process's own objects or when the sender's process can't be found. It
// may block on two questions, so the slots call it before taking mutex_, and applications_ is used
// without the lock because the slots run on one thread.
std::optional<AccessibilityElement> AtSpiFocusEvents::sender(const QDBusMessage& message)
{
    const QString busName = message.service();
    if (busName.isEmpty())
        return std::nullopt;
    auto known = applications_.constFind(busName);
    if (known == applications_.cend()) {
        AccessibilityElement application;
        application.busName = busName;
        const QDBusMessage owner = askAboutSender(
            bus_, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
            {busName});
        // Nothing is cached on this path, so the sender's next event asks again.
        if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty())
            return std::nullopt;
        application.processIdentifier = owner.arguments().constFirst().toLongLong();
        // Our own objects answer on the GUI thread, and our own focus is never a target.
        if (application.processIdentifier != QCoreApplication::applicationPid()) {
            const QDBusMessage toolkit = askAboutSender(
                bus_, busName, AccessibilityElement::rootPath(),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                {QStringLiteral("org.a11y.atspi.Application"), QStringLiteral("ToolkitName")});
            // Properties.Get wraps its value in a variant. An error reply doesn't match the name
            // below, so that application is cached with codePoints.
            const QVariant name = toolkit.arguments().value(0);
            const QString toolkitName = name.userType() == qMetaTypeId<QDBusVariant>()
                                            ? qvariant_cast<QDBusVariant>(name).variant().toString()
                                            : name.toString();
            // Qt counts offsets and inserted lengths in UTF-16 code units.
            application.textConvention =
                toolkitName.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0
                    ? AccessibilityTextConvention::utf16
                    : AccessibilityTextConvention::codePoints;
        }
        // Our own process is cached too, so its later events are dropped without another question.
        // Signals carry the sender's unique bus name, which the daemon doesn't reuse, so an entry
        // can't come to mean another application.
        known = applications_.insert(busName, application);
    }
    if (known->processIdentifier == QCoreApplication::applicationPid())
        return std::nullopt;
    // The path is set on a copy, as the cached entry serves all objects of the application.
    AccessibilityElement element = *known;
    element.objectPath = message.path();
    return element;
}

void AtSpiFocusEvents::stateChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.value(0).toString() != QLatin1String("focused"))
        return;
    const auto element = sender(message);
    if (!element)
        return;
    std::lock_guard lock(mutex_);
    seen_ = true;
    ++sequence_;
    // The second argument is non-zero for a gain and zero for a loss. A loss counts just for the
    // object held as focused: if A gains, B gains and A's loss arrives last, B stays.
    if (arguments.value(1).toInt() != 0) {
        focused_ = element;
    } else if (focused_ && *focused_ == *element) {
        focused_.reset();
        lostFocus_ = std::pair(*element, sequence_);
    }
}

void AtSpiFocusEvents::windowActivated(const QDBusMessage& message)
{
    const auto element = sender(message);
    if (!element)
        return;
    std::lock_guard lock(mutex_);
    seen_ = true;
    ++sequence_;
    // A window replaced without a Deactivate of its own is recorded as lost here. The same window
    // activated again loses nothing, yet still raises the count.
    if (activated_ && *activated_ != *element)
        lostActivation_ = std::pair(*activated_, sequence_);
    activated_ = element;
    ++activations_.count;
    activations_.last = element;
    // The focus is in another application now, wherever in it: what it last announced
    // before was in the window that lost it.
    if (focused_ && focused_->busName != element->busName) {
        lostFocus_ = std::pair(*focused_, sequence_);
        focused_.reset();
    }
}

void AtSpiFocusEvents::windowDeactivated(const QDBusMessage& message)
{
    const auto element = sender(message);
    if (!element)
        return;
    std::lock_guard lock(mutex_);
    seen_ = true;
    ++sequence_;
    // A late Deactivate leaves a newer window in place: after A activates and B activates, A's
    // Deactivate changes neither activated_ nor the loss already recorded for A.
    if (activated_ && *activated_ == *element) {
        activated_.reset();
        lostActivation_ = std::pair(*element, sequence_);
    }
}

} // namespace rezuror::platform
