/*
 * Finds the active window and the focused object of other Linux applications over the AT-SPI
 * accessibility bus, and reads, selects and replaces text in them. Requests on that bus pass
 * through call(), which opens or reuses one private connection, gives each message what is left of
 * the caller's deadline and turns error replies into kinds that callers branch on. Once
 * followFocus() has succeeded, focus questions start from recorded events and are checked against
 * the live objects; before that the registered applications are walked. Text ranges are UTF-16
 * outside this class and are converted by the element's textConvention, which
 * resolvedApplication() sets and related() hands down to the elements reached from it.
 */
#include "platform/accessibility/AtSpiAccessibility.h"

#include "platform/accessibility/AtSpiFocusEvents.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QMap>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <climits>
#include <deque>

namespace rezuror::platform {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString applicationInterface = QStringLiteral("org.a11y.atspi.Application");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString collectionInterface = QStringLiteral("org.a11y.atspi.Collection");
const QString documentInterface = QStringLiteral("org.a11y.atspi.Document");
// Property reads are ordinary method calls on this interface, with the interface that owns the
// property passed as the first argument; see property().
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
// AT-SPI names this path where there is no object, for example for a missing parent.
// isNullReference() filters it out before an element is built from it.
const QString nullPath = QStringLiteral("/org/a11y/atspi/null");

// A walk for the focused object in a toolkit without collection matches stops after this
// many objects; the deadline usually ends it first.
constexpr int walkLimit = 2000;

// The detail of a time-out for a message that was never sent because no time was left:
// unlike an unanswered one, it cannot change anything later.
const QString unsentDetail = QStringLiteral("no time was left to send it");

AccessibilityError error(AccessibilityError::Kind kind, const QString& detail = {})
{
    return AccessibilityError{kind, detail};
}

// The kind decides what callers do next: timedOut ends a walk, notSupported and defunct let
// focusedElement() and document() try another way, and replaceText() reads from it whether a write
// can have happened. The detail is the D-Bus error name, so a time-out reported here differs from
// one carrying unsentDetail.
AccessibilityError errorFromReply(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    using Kind = AccessibilityError::Kind;
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        name == QLatin1String("org.freedesktop.DBus.Error.TimedOut")) {
        return error(Kind::timedOut, name);
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NotSupported") ||
        name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs")) {
        return error(Kind::notSupported, name);
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        return error(Kind::defunct, name);
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        return error(Kind::disabled, name);
    }
    // Errors an application defines itself end up here as well. For a write this kind proves
    // nothing about the text, so replaceText() does not count it as "nothing written".
    return error(Kind::failed, name);
}

// Property values arrive wrapped in a variant; structures and arrays as QDBusArgument.
QVariant unwrapped(const QVariant& value)
{
    // One level is removed and a plain value passes through unchanged, so unwrapping twice does no
    // harm to a plain result: property() unwraps, and objectReference() does it again on what it
    // gets.
    if (value.userType() == qMetaTypeId<QDBusVariant>()) {
        return qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

// The signature is compared before anything is extracted, so a reply of another shape gives
// nullopt and not a pair of empty strings. A null reference is still returned as a pair; callers
// test it with isNullReference().
std::optional<std::pair<QString, QString>> objectReference(const QVariant& value)
{
    const QVariant inner = unwrapped(value);
    if (inner.userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(inner);
    if (argument.currentSignature() != QLatin1String("(so)")) {
        return std::nullopt;
    }
    QString name;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> name >> path;
    argument.endStructure();
    return std::pair{name, path.path()};
}

// An empty array is a valid answer and gives an empty list; nullopt means the value was no array
// of references. That includes a reply without arguments, for which the callers' value(0) yields
// an invalid QVariant.
std::optional<QList<std::pair<QString, QString>>> objectReferences(const QVariant& value)
{
    const QVariant inner = unwrapped(value);
    if (inner.userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = qvariant_cast<QDBusArgument>(inner);
    if (argument.currentSignature() != QLatin1String("a(so)")) {
        return std::nullopt;
    }
    QList<std::pair<QString, QString>> references;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> name >> path;
        argument.endStructure();
        references.append({name, path.path()});
    }
    argument.endArray();
    return references;
}

// The state set arrives as 32-bit words, lowest first, either still marshalled or already as a
// list. Words 5 and 1 give 5 | (1 << 32) = 4294967301. A single word is accepted, words after the
// second are ignored, and an empty list counts as unreadable, not as "no states".
std::optional<quint64> stateBits(const QVariant& value)
{
    QList<uint> words;
    const QVariant inner = unwrapped(value);
    if (inner.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = qvariant_cast<QDBusArgument>(inner);
        argument >> words;
    } else if (inner.canConvert<QList<uint>>()) {
        words = inner.value<QList<uint>>();
    }
    if (words.isEmpty()) {
        return std::nullopt;
    }
    quint64 bits = words.at(0);
    if (words.size() > 1) {
        // Widened before the shift: shifting a 32-bit value by 32 is undefined in C++.
        bits |= quint64{words.at(1)} << 32;
    }
    return bits;
}

// The process and the text convention are taken over from `origin` without asking the bus. An
// origin that has not been through resolvedApplication() therefore passes its unset convention on
// to everything reached from it, and text offsets would then be read in the wrong unit.
AccessibilityElement related(const AccessibilityElement& origin,
                             const std::pair<QString, QString>& reference)
{
    AccessibilityElement element;
    element.processIdentifier = origin.processIdentifier;
    element.busName = reference.first;
    element.objectPath = reference.second;
    element.textConvention = origin.textConvention;
    return element;
}

bool isNullReference(const std::pair<QString, QString>& reference)
{
    return reference.first.isEmpty() || reference.second.isEmpty() || reference.second == nullPath;
}

// UTF-16 length of the first `count` code points of `text` (all of it when shorter).
qint64 utf16LengthOfCodePoints(const QString& text, qint64 count)
{
    qint64 units = 0;
    qint64 points = 0;
    // For "a", an emoji outside the basic plane and "b", a count of 2 gives 1 + 2 = 3 units. An
    // unpaired surrogate counts as one code point of one unit, and a count beyond the text stops
    // at its end.
    while (units < text.size() && points < count) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                          text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
        ++points;
    }
    return units;
}

// Code points in the first `units` UTF-16 units of `text`; none when that would split a
// surrogate pair or run past the text.
std::optional<qint64> codePointsInUtf16(const QString& text, qint64 units)
{
    if (units < 0 || units > text.size()) {
        return std::nullopt;
    }
    // With "a", an emoji and "b", 2 units would end between the halves of the emoji and give
    // nullopt, while 3 units give 2 code points. The ends of the text need no such test, as they
    // have no unit on one side.
    if (units > 0 && units < text.size() && text.at(units - 1).isHighSurrogate() &&
        text.at(units).isLowSurrogate()) {
        return std::nullopt;
    }
    return static_cast<qint64>(QStringView(text).left(units).toUcs4().size());
}

// The C++ type of each value written fixes its D-Bus type, so the int, list and map types and
// their order here must keep matching the signature below. A differing signature would not be
// accepted as a match rule.
QDBusArgument focusedStateRule()
{
    // Collection match rule (aiia{ss}iaiiasib): objects with the focused state; the empty
    // attribute, role and interface sets with "all" match anything.
    constexpr int matchAll = 1;
    const quint64 focused = quint64{1} << static_cast<int>(AccessibilityState::focused);
    QDBusArgument rule;
    rule.beginStructure();
    // Two 32-bit words with the low one first, the same layout that stateBits() reads back.
    rule << QList<int>{static_cast<int>(focused & 0xffffffffU), static_cast<int>(focused >> 32)};
    rule << matchAll;
    rule << QMap<QString, QString>{};
    rule << matchAll;
    rule << QList<int>{};
    rule << matchAll;
    rule << QStringList{};
    rule << matchAll;
    // The last field would invert the rule; false keeps it matching objects that do have the
    // state.
    rule << false;
    rule.endStructure();
    return rule;
}

} // namespace

// Qt keeps connections in a table by name for the whole process. A random name per instance keeps
// two instances from sharing one connection and from closing each other's in the destructor.
AtSpiAccessibility::AtSpiAccessibility()
    : connectionName_(QStringLiteral("rezuror-atspi-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

// The order matters. The events object lives on the focus thread, so it is destroyed only after
// wait() has shown that the thread has ended and can no longer run its handlers. It was also built
// on the bus connection, which is therefore closed last. No lock is taken, so no other call on
// this object may still be running.
AtSpiAccessibility::~AtSpiAccessibility()
{
    if (focusThread_) {
        focusThread_->quit();
        focusThread_->wait();
        focusEvents_.reset();
    }
    if (bus_) {
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

// Asks on the session bus, where the accessibility service has its status, so it works before
// there is any connection to the accessibility bus. An error, a time-out and an empty reply all
// read as "not enabled". A timeout of zero or less becomes 1 ms, because Qt takes -1 to mean its
// own default.
bool AtSpiAccessibility::isEnabled(std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), propertiesInterface,
        QStringLiteral("Get"));
    message << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        message, QDBus::Block, static_cast<int>(std::max<qint64>(timeout.count(), 1)));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    return unwrapped(reply.arguments().constFirst()).toBool();
}

// True needs both an accepted write and a later read that shows the flag on. Each of the two calls
// gets the full timeout, so this can block for up to twice as long as the caller asked.
bool AtSpiAccessibility::switchOn(std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), propertiesInterface,
        QStringLiteral("Set"));
    message << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        message, QDBus::Block, static_cast<int>(std::max<qint64>(timeout.count(), 1)));
    return reply.type() == QDBusMessage::ReplyMessage && isEnabled(timeout);
}

// Connects on first use and again after the connection was lost. The mutex is held while the
// address is fetched and the connection is made, so threads that ask at the same time wait and
// then share the result instead of opening the same name twice.
AccessibilityResult<QDBusConnection> AtSpiAccessibility::connection(QDeadlineTimer deadline)
{
    std::lock_guard lock(mutex_);
    if (bus_ && bus_->isConnected()) {
        return *bus_;
    }
    // The dead connection has to leave Qt's table first: connectToBus() with a name that is still
    // registered returns the existing connection instead of opening a new one.
    if (bus_) {
        bus_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
    }
    // An address in the environment takes precedence, and the session bus is then not asked at
    // all.
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        // remainingTime() is 0 once the deadline has passed and -1 for one that never ends. The -1
        // is handed on to Qt, which then applies its own default timeout, so even an endless
        // deadline does not wait for ever on one message.
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0) {
            return std::unexpected(error(AccessibilityError::Kind::timedOut, unsentDetail));
        }
        const QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            message, QDBus::Block,
            remaining < 0 ? -1 : static_cast<int>(std::max<qint64>(remaining, 1)));
        // A time-out while asking for the address is reported as disabled too. The request the
        // caller wanted to send has not gone out at this point, which is why replaceText() may
        // count disabled as "nothing written".
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::unexpected(error(AccessibilityError::Kind::disabled, reply.errorMessage()));
        }
        address = reply.arguments().constFirst().toString();
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
    // A failed attempt also occupies its name in Qt's table. It is removed so that the next call
    // tries afresh instead of getting the failed connection back.
    if (!bus.isConnected()) {
        const QString why = bus.lastError().message();
        QDBusConnection::disconnectFromBus(connectionName_);
        return std::unexpected(error(AccessibilityError::Kind::disabled, why));
    }
    bus_ = bus;
    return bus;
}

// Every request on the accessibility bus ends here. The connection is obtained first because that
// may itself use up part of the deadline; the time left for the message is measured only
// afterwards. Success means a real method reply, though it may have no arguments, so callers read
// it with value(0) or test for emptiness.
AccessibilityResult<QDBusMessage>
AtSpiAccessibility::call(const QString& service, const QString& path, const QString& interface,
                         const QString& method, const QVariantList& arguments,
                         QDeadlineTimer deadline)
{
    const auto bus = connection(deadline);
    if (!bus) {
        return std::unexpected(bus.error());
    }
    // Each message waits at most for what is left of the caller's deadline.
    const qint64 remaining = deadline.remainingTime();
    // The detail set here is part of the contract with replaceText(): it tells a message that
    // never left from one that was sent but not answered.
    if (remaining == 0) {
        return std::unexpected(error(AccessibilityError::Kind::timedOut, unsentDetail));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply =
        bus->call(message, QDBus::Block,
                  remaining < 0 ? -1 : static_cast<int>(std::max<qint64>(remaining, 1)));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return std::unexpected(errorFromReply(reply));
    }
    return reply;
}

// An element without a bus name has not been resolved to a running application yet.
// resolvedApplication() can find the name from the process identifier; the other methods report
// noApplication for such an element.
AccessibilityResult<QDBusMessage> AtSpiAccessibility::call(const AccessibilityElement& element,
                                                           const QString& interface,
                                                           const QString& method,
                                                           const QVariantList& arguments,
                                                           QDeadlineTimer deadline)
{
    if (element.busName.isEmpty()) {
        return std::unexpected(error(AccessibilityError::Kind::noApplication));
    }
    return call(element.busName, element.objectPath, interface, method, arguments, deadline);
}

AccessibilityResult<QVariant> AtSpiAccessibility::property(const AccessibilityElement& element,
                                                           const QString& interface,
                                                           const QString& name,
                                                           QDeadlineTimer deadline)
{
    const auto reply =
        call(element, propertiesInterface, QStringLiteral("Get"), {interface, name}, deadline);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    if (reply->arguments().isEmpty()) {
        return std::unexpected(error(AccessibilityError::Kind::noValue));
    }
    return unwrapped(reply->arguments().constFirst());
}

// Keeps two kinds of failure apart: an error means the call itself failed, while a value of false
// is the application's own "no". Callers have to test both the result and the boolean inside it.
AccessibilityResult<bool>
AtSpiAccessibility::booleanReply(const AccessibilityResult<QDBusMessage>& reply)
{
    if (!reply) {
        return std::unexpected(reply.error());
    }
    if (reply->arguments().isEmpty()) {
        return std::unexpected(
            error(AccessibilityError::Kind::failed, QStringLiteral("empty reply")));
    }
    return reply->arguments().constFirst().toBool();
}

// The path is reset to the root, so any element of the application may be passed in;
// focusedObject() hands over a window, for example. Without a bus name, the registry is searched
// for the first application with the same process identifier. The result carries the text
// convention that later offset conversions depend on.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::resolvedApplication(const AccessibilityElement& application,
                                        QDeadlineTimer deadline)
{
    AccessibilityElement resolved = application;
    resolved.objectPath = AccessibilityElement::rootPath();
    if (resolved.busName.isEmpty()) {
        const auto walked = forEachRegisteredApplication(
            deadline, [&](const QString& busName, qint64 processIdentifier) {
                if (processIdentifier != application.processIdentifier) {
                    return false;
                }
                resolved.busName = busName;
                return true;
            });
        if (!walked) {
            return std::unexpected(walked.error());
        }
        if (resolved.busName.isEmpty()) {
            return std::unexpected(error(AccessibilityError::Kind::noApplication));
        }
    }
    const auto toolkit =
        property(resolved, applicationInterface, QStringLiteral("ToolkitName"), deadline);
    // A toolkit that does not offer the property is taken to count characters. Any other error is
    // passed on, since guessing the convention after a time-out would shift every later offset in
    // text with characters outside the basic plane.
    if (!toolkit && toolkit.error().kind != AccessibilityError::Kind::notSupported) {
        return std::unexpected(toolkit.error());
    }
    // Qt reports offsets and inserted lengths in UTF-16 code units; the others count
    // characters and measure inserted text in UTF-8 bytes.
    resolved.textConvention =
        toolkit && toolkit->toString().compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0
            ? AccessibilityTextConvention::utf16
            : AccessibilityTextConvention::codePoints;
    return resolved;
}

// Null references are dropped, so positions in the result need not match the application's own
// child indexes. The children inherit process and text convention from `element`.
AccessibilityResult<QList<AccessibilityElement>>
AtSpiAccessibility::children(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    const auto reply =
        call(element, accessibleInterface, QStringLiteral("GetChildren"), {}, deadline);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const auto references = objectReferences(reply->arguments().value(0));
    if (!references) {
        return std::unexpected(
            error(AccessibilityError::Kind::failed, QStringLiteral("unreadable children")));
    }
    QList<AccessibilityElement> result;
    for (const auto& reference : *references) {
        if (!isNullReference(reference)) {
            result.append(related(element, reference));
        }
    }
    return result;
}

// An object without a parent gives noValue, and so does a property that is no readable reference;
// failures of the call itself keep their own kind.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::parent(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    const auto value = property(element, accessibleInterface, QStringLiteral("Parent"), deadline);
    if (!value) {
        return std::unexpected(value.error());
    }
    const auto reference = objectReference(*value);
    if (!reference || isNullReference(*reference)) {
        return std::unexpected(error(AccessibilityError::Kind::noValue));
    }
    return related(element, *reference);
}

// There are three outcomes: an element, an empty optional when the window answered that nothing in
// it has the focus, and an error when it could not be asked. focusedElement() accepts the first
// two as final and considers walking only for the third.
AccessibilityResult<std::optional<AccessibilityElement>>
AtSpiAccessibility::focusedByCollection(const AccessibilityElement& top, QDeadlineTimer deadline)
{
    constexpr uint canonicalOrder = 1;
    const auto reply =
        call(top, collectionInterface, QStringLiteral("GetMatches"),
             {QVariant::fromValue(focusedStateRule()), canonicalOrder, 1, true}, deadline);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const auto matches = objectReferences(reply->arguments().value(0));
    if (!matches) {
        return std::unexpected(
            error(AccessibilityError::Kind::failed, QStringLiteral("unreadable matches")));
    }
    for (const auto& match : *matches) {
        if (!isNullReference(match)) {
            return std::optional<AccessibilityElement>{related(top, match)};
        }
    }
    return std::optional<AccessibilityElement>{};
}

// Searches breadth first, so objects near the window are found before deeply nested ones. The
// limit is tested between parents and not inside a child list: with 1999 objects visited, a parent
// with 500 children is still examined in full, up to 2499. `top` itself is not tested, only what
// lies below it.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::focusedByWalking(const AccessibilityElement& top, QDeadlineTimer deadline)
{
    std::deque<AccessibilityElement> pending{top};
    int visited = 0;
    while (!pending.empty() && visited < walkLimit) {
        const AccessibilityElement current = pending.front();
        pending.pop_front();
        const auto kids = children(current, deadline);
        if (!kids) {
            // Once the deadline is used up, every further call would fail as well, so the walk
            // ends. Other errors concern this one object, which may have vanished meanwhile, and
            // the walk goes on with the rest.
            if (kids.error().kind == AccessibilityError::Kind::timedOut) {
                return std::unexpected(kids.error());
            }
            continue;
        }
        for (const AccessibilityElement& child : *kids) {
            ++visited;
            const auto childStates = states(child, deadline);
            if (!childStates) {
                if (childStates.error().kind == AccessibilityError::Kind::timedOut) {
                    return std::unexpected(childStates.error());
                }
                continue;
            }
            if (childStates->contains(AccessibilityState::focused)) {
                return child;
            }
            // Hidden parts cannot hold the focus, and lists that manage their descendants
            // can be too large to walk.
            if (childStates->contains(AccessibilityState::showing) &&
                !childStates->contains(AccessibilityState::managesDescendants)) {
                pending.push_back(child);
            }
        }
    }
    return std::unexpected(error(AccessibilityError::Kind::noValue));
}

// The first window with the active state decides: whatever the search in it yields is the answer,
// and no later window is tried. Windows whose state cannot be read are skipped, except after a
// time-out, which ends the search because the remaining windows could not be asked either.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::focusedElement(const AccessibilityElement& application, QDeadlineTimer deadline)
{
    const auto root = resolvedApplication(application, deadline);
    if (!root) {
        return std::unexpected(root.error());
    }
    const auto windows = children(*root, deadline);
    if (!windows) {
        return std::unexpected(windows.error());
    }
    for (const AccessibilityElement& top : *windows) {
        const auto topStates = states(top, deadline);
        if (!topStates) {
            if (topStates.error().kind == AccessibilityError::Kind::timedOut) {
                return std::unexpected(topStates.error());
            }
            continue;
        }
        if (!topStates->contains(AccessibilityState::active)) {
            continue;
        }
        const auto matched = focusedByCollection(top, deadline);
        // An empty match is a definite answer, so the much slower walk is not started for it.
        if (matched) {
            if (*matched) {
                return **matched;
            }
            return std::unexpected(error(AccessibilityError::Kind::noValue));
        }
        // Qt answers for an interface it lacks as if the object were unknown.
        if (matched.error().kind != AccessibilityError::Kind::notSupported &&
            matched.error().kind != AccessibilityError::Kind::defunct) {
            return std::unexpected(matched.error());
        }
        return focusedByWalking(top, deadline);
    }
    return std::unexpected(
        error(AccessibilityError::Kind::noValue, QStringLiteral("no active window")));
}

// `visit` gets the bus name and process identifier of each application and returns true to stop.
// The result only tells whether the listing could be gone through; a visitor has to carry its own
// findings and errors out through captured variables, as activeWindowByWalking() does.
AccessibilityResult<void> AtSpiAccessibility::forEachRegisteredApplication(
    QDeadlineTimer deadline, const std::function<bool(const QString&, qint64)>& visit)
{
    // The registry lists every application's root; the bus itself says whose it is.
    const auto listed = call(registryService, AccessibilityElement::rootPath(), accessibleInterface,
                             QStringLiteral("GetChildren"), {}, deadline);
    if (!listed) {
        return std::unexpected(listed.error());
    }
    const auto roots = objectReferences(listed->arguments().value(0));
    if (!roots) {
        return std::unexpected(
            error(AccessibilityError::Kind::failed, QStringLiteral("unreadable registry")));
    }
    for (const auto& root : *roots) {
        const auto owner = call(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
            {root.first}, deadline);
        if (!owner && owner.error().kind == AccessibilityError::Kind::timedOut) {
            return std::unexpected(owner.error());
        }
        // An application gone since the registry listed it is passed over.
        if (owner && visit(root.first, owner->arguments().value(0).toLongLong())) {
            break;
        }
    }
    return {};
}

// Calling it again after a success changes nothing, and a failure leaves no trace, so it can be
// retried. connection() takes mutex_ while focusMutex_ is held here; the two must not be taken in
// the opposite order elsewhere, or two threads could block each other.
bool AtSpiAccessibility::followFocus(QDeadlineTimer deadline)
{
    std::lock_guard lock(focusMutex_);
    if (focusEvents_) {
        return true;
    }
    const auto bus = connection(deadline);
    if (!bus) {
        return false;
    }
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("rezuror-atspi-focus"));
    // The object is created on the calling thread and moved before the thread starts, because a
    // QObject can only be pushed to another thread from the one it lives on. Its queued work then
    // runs on the focus thread and does not depend on the caller's event loop.
    auto events = std::make_unique<AtSpiFocusEvents>(*bus);
    events->moveToThread(thread.get());
    thread->start();
    focusThread_ = std::move(thread);
    focusEvents_ = std::move(events);
    return true;
}

// The lock covers only the reading of the pointer. Callers may go on using it after the lock is
// released because the object, once set, stays until the destructor runs.
AtSpiFocusEvents* AtSpiAccessibility::focusEvents()
{
    std::lock_guard lock(focusMutex_);
    return focusEvents_.get();
}

// catchUp() comes before the snapshot, so that the moment is not taken ahead of events still on
// their way. nullopt means that followFocus() has not succeeded; the callers then walk the
// applications instead.
std::optional<AtSpiFocusEvents::Moment> AtSpiAccessibility::focusMoment(QDeadlineTimer deadline)
{
    AtSpiFocusEvents* events = focusEvents();
    if (!events) {
        return std::nullopt;
    }
    events->catchUp(deadline);
    return events->moment();
}

AccessibilityResult<AccessibilityElement> AtSpiAccessibility::activeWindow(QDeadlineTimer deadline)
{
    // Events not followed: an unseen moment, so the windows are walked.
    return activeWindow(focusMoment(deadline).value_or(AtSpiFocusEvents::Moment{}), deadline);
}

// Unlike activeWindow(), this trusts the recorded event and does not ask the window for its state.
// With a seen moment only the bus itself is queried, so an application that is busy cannot hold up
// the answer.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::announcedActiveWindow(QDeadlineTimer deadline)
{
    const auto moment = focusMoment(deadline);
    if (!moment || !moment->seen) {
        return activeWindowByWalking(deadline);
    }
    if (!moment->activated) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("no active window")));
    }
    // An application that went away without saying so leaves no window active.
    const auto owned = call(QStringLiteral("org.freedesktop.DBus"),
                            QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"),
                            {moment->activated->busName}, deadline);
    if (!owned) {
        return std::unexpected(owned.error());
    }
    if (!owned->arguments().value(0).toBool()) {
        return std::unexpected(error(AccessibilityError::Kind::defunct));
    }
    return *moment->activated;
}

// Answers for the time of `moment`, not for now. A window that no longer has the active state is
// still returned when its loss was announced after the moment, because it was active then. If no
// such loss is known, the record does not agree with the window, and the answer is that none is
// active.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::activeWindow(const AtSpiFocusEvents::Moment& moment, QDeadlineTimer deadline)
{
    if (!moment.seen) {
        return activeWindowByWalking(deadline);
    }
    const auto& announced = moment.activated;
    if (!announced) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("no active window")));
    }
    const auto announcedStates = states(*announced, deadline);
    if (!announcedStates) {
        return std::unexpected(announcedStates.error());
    }
    if (!announcedStates->contains(AccessibilityState::active) &&
        !lostSince(*announced, moment, deadline)) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("no active window")));
    }
    return *announced;
}

AccessibilityResult<AccessibilityElement> AtSpiAccessibility::focusedObject(QDeadlineTimer deadline)
{
    return focusedObject(focusMoment(deadline).value_or(AtSpiFocusEvents::Moment{}), deadline);
}

// Follows the same rule as activeWindow() for the focused state: an object that lost the focus
// only after `moment` is still the right answer. Without a seen moment, the active window is found
// by walking, and focusedElement() then starts again from the root of that window's application.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::focusedObject(const AtSpiFocusEvents::Moment& moment, QDeadlineTimer deadline)
{
    if (!moment.seen) {
        const auto window = activeWindowByWalking(deadline);
        if (!window) {
            return std::unexpected(window.error());
        }
        return focusedElement(*window, deadline);
    }
    const auto& announced = moment.focused;
    if (!announced) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("nothing has the focus")));
    }
    const auto announcedStates = states(*announced, deadline);
    if (!announcedStates) {
        return std::unexpected(announcedStates.error());
    }
    if (!announcedStates->contains(AccessibilityState::focused) &&
        !lostSince(*announced, moment, deadline)) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("nothing has the focus")));
    }
    return *announced;
}

// The moment's sequence number limits the question to losses after the snapshot. When events are
// not followed nothing can be known of a later loss, so the result is false and the missing state
// stands.
bool AtSpiAccessibility::lostSince(const AccessibilityElement& element,
                                   const AtSpiFocusEvents::Moment& moment, QDeadlineTimer deadline)
{
    AtSpiFocusEvents* events = focusEvents();
    if (!events) {
        return false;
    }
    // An application sends the event of the loss before it answers that the state is gone.
    events->catchUp(deadline);
    return events->lostSince(element, moment.sequence);
}

// Taken before an action and given to windowActivatedSince() afterwards, this tells whether a
// window was activated in between. It is 0 while events are not followed.
quint64 AtSpiAccessibility::windowActivationCount()
{
    AtSpiFocusEvents* events = focusEvents();
    return events ? events->activations().count : 0;
}

// With a count of 4 taken earlier and 5 now, the last activated window is returned; with 4 still,
// nullopt. After several activations only the latest is reported. The count is compared and the
// window returned from one snapshot, so they belong together.
std::optional<AccessibilityElement> AtSpiAccessibility::windowActivatedSince(quint64 count,
                                                                           QDeadlineTimer deadline)
{
    AtSpiFocusEvents* events = focusEvents();
    if (!events) {
        return std::nullopt;
    }
    events->catchUp(deadline);
    const auto activations = events->activations();
    return activations.count > count ? activations.last : std::nullopt;
}

// Asks each registered application for its windows and stops at the first active one. A time-out
// also stops the walk and is reported as such: with some applications not asked, "no active
// window" would be a claim the search cannot support. Applications that fail in other ways are
// passed over.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::activeWindowByWalking(QDeadlineTimer deadline)
{
    std::optional<AccessibilityElement> active;
    std::optional<AccessibilityError> timedOut;
    const auto walked = forEachRegisteredApplication(
        deadline, [&](const QString& busName, qint64 processIdentifier) {
            // Our own objects answer on the thread that may be asking: a call to them would
            // wait out the whole deadline. Our own window active means no other one is.
            if (processIdentifier == QCoreApplication::applicationPid()) {
                return false;
            }
            AccessibilityElement application;
            application.processIdentifier = processIdentifier;
            application.busName = busName;
            const auto resolved = resolvedApplication(application, deadline);
            // Carries a failure to resolve the application over into the same result type, so that
            // the single check below handles both steps.
            const auto windows = resolved ? children(*resolved, deadline)
                                          : AccessibilityResult<QList<AccessibilityElement>>(
                                                std::unexpected(resolved.error()));
            if (!windows) {
                if (windows.error().kind == AccessibilityError::Kind::timedOut) {
                    timedOut = windows.error();
                    return true;
                }
                return false;
            }
            for (const AccessibilityElement& top : *windows) {
                const auto topStates = states(top, deadline);
                if (!topStates && topStates.error().kind == AccessibilityError::Kind::timedOut) {
                    timedOut = topStates.error();
                    return true;
                }
                if (topStates && topStates->contains(AccessibilityState::active)) {
                    active = top;
                    return true;
                }
            }
            return false;
        });
    if (!walked) {
        return std::unexpected(walked.error());
    }
    if (timedOut) {
        return std::unexpected(*timedOut);
    }
    if (!active) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("no active window")));
    }
    return *active;
}

// A set with the defunct state is turned into an error, so callers that get a set need not test
// for it and handle a vanished object like one the bus reports as gone.
AccessibilityResult<AccessibilityStateSet>
AtSpiAccessibility::states(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    const auto reply = call(element, accessibleInterface, QStringLiteral("GetState"), {}, deadline);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    const auto bits = stateBits(reply->arguments().value(0));
    if (!bits) {
        return std::unexpected(
            error(AccessibilityError::Kind::failed, QStringLiteral("unreadable state")));
    }
    const AccessibilityStateSet set{*bits};
    if (set.contains(AccessibilityState::defunct)) {
        return std::unexpected(error(AccessibilityError::Kind::defunct));
    }
    return set;
}

// The role number alone is not enough for AccessibilityRole, which also takes the states, so this
// sends two messages within one deadline. As it goes through states(), it fails for a defunct
// object even if the role was answered.
AccessibilityResult<AccessibilityRole> AtSpiAccessibility::role(const AccessibilityElement& element,
                                                                QDeadlineTimer deadline)
{
    const auto reply = call(element, accessibleInterface, QStringLiteral("GetRole"), {}, deadline);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    bool ok = false;
    // A reply without arguments gives an invalid QVariant here, for which `ok` is false as well,
    // so it is not mistaken for role 0.
    const uint value = reply->arguments().value(0).toUInt(&ok);
    if (!ok) {
        return std::unexpected(
            error(AccessibilityError::Kind::failed, QStringLiteral("unreadable role")));
    }
    const auto elementStates = states(element, deadline);
    if (!elementStates) {
        return std::unexpected(elementStates.error());
    }
    return AccessibilityRole{value, *elementStates};
}

// For a field in a panel in a window, the reads give the panel, the window and then the root; at
// the third, `current` is the window and is returned. A top-level window passed in is returned
// after one read. The application's root has no window and gives noValue.
AccessibilityResult<AccessibilityElement>
AtSpiAccessibility::window(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    if (element.isApplication()) {
        return std::unexpected(error(AccessibilityError::Kind::noValue));
    }
    // The top-level window is the ancestor whose parent is the application's root.
    AccessibilityElement current = element;
    // The bound ends the climb when an application reports parents that form a loop, which a
    // deadline without end would not do.
    for (int depth = 0; depth < 256; ++depth) {
        const auto above = parent(current, deadline);
        if (!above) {
            return std::unexpected(above.error());
        }
        if (above->isApplication()) {
            return current;
        }
        current = *above;
    }
    return std::unexpected(
        error(AccessibilityError::Kind::failed, QStringLiteral("no top-level ancestor")));
}

// Returns the first non-empty address the object gives for itself. Failing that, only a top-level
// window gets a fallback, its title; for any other object the result is noValue, so that the name
// of a button or field is not passed off as a document.
AccessibilityResult<QString> AtSpiAccessibility::document(const AccessibilityElement& element,
                                                          QDeadlineTimer deadline)
{
    using Kind = AccessibilityError::Kind;
    for (const QString& attribute : {QStringLiteral("DocURL"), QStringLiteral("URI")}) {
        const auto reply = call(element, documentInterface, QStringLiteral("GetAttributeValue"),
                                {attribute}, deadline);
        if (!reply) {
            // Qt answers a call to an interface an object lacks as if the object were
            // unknown; whether the object is really gone, the parent read below tells.
            if (reply.error().kind != Kind::notSupported && reply.error().kind != Kind::defunct) {
                return std::unexpected(reply.error());
            }
            // The second attribute belongs to the same interface, so asking for it would fail in
            // the same way.
            break;
        }
        const QString address = reply->arguments().value(0).toString();
        if (!address.isEmpty()) {
            return address;
        }
    }
    const auto above = parent(element, deadline);
    if (!above) {
        return std::unexpected(above.error());
    }
    if (!above->isApplication()) {
        return std::unexpected(error(Kind::noValue));
    }
    const auto title = property(element, accessibleInterface, QStringLiteral("Name"), deadline);
    if (!title) {
        return std::unexpected(title.error());
    }
    if (title->toString().isEmpty()) {
        return std::unexpected(error(Kind::noValue));
    }
    return title->toString();
}

// `end` is in the application's own unit, and -1 asks for the whole text. The clamp fits it into
// the 32-bit argument of GetText and turns any negative value into -1.
AccessibilityResult<QString> AtSpiAccessibility::leadingText(const AccessibilityElement& element,
                                                             qint64 end, QDeadlineTimer deadline)
{
    const auto reply = call(element, textInterface, QStringLiteral("GetText"),
                            {0, static_cast<int>(std::clamp<qint64>(end, -1, INT_MAX))}, deadline);
    if (!reply) {
        return std::unexpected(reply.error());
    }
    return reply->arguments().value(0).toString();
}

AccessibilityResult<QString> AtSpiAccessibility::value(const AccessibilityElement& element,
                                                       QDeadlineTimer deadline)
{
    return leadingText(element, -1, deadline);
}

// Only the first selection is looked at; without one, the caret gives an empty range at its
// position. Applications may report the two ends in either order, so they are sorted before use.
AccessibilityResult<AccessibilityTextRange>
AtSpiAccessibility::selectedRange(const AccessibilityElement& element, QDeadlineTimer deadline)
{
    const auto count = call(element, textInterface, QStringLiteral("GetNSelections"), {}, deadline);
    if (!count) {
        return std::unexpected(count.error());
    }
    qint64 start = 0;
    qint64 end = 0;
    if (count->arguments().value(0).toInt() > 0) {
        const auto selection =
            call(element, textInterface, QStringLiteral("GetSelection"), {0}, deadline);
        if (!selection) {
            return std::unexpected(selection.error());
        }
        start = selection->arguments().value(0).toLongLong();
        end = selection->arguments().value(1).toLongLong();
    } else {
        const auto caret =
            property(element, textInterface, QStringLiteral("CaretOffset"), deadline);
        if (!caret) {
            return std::unexpected(caret.error());
        }
        start = end = caret->toLongLong();
    }
    if (start > end) {
        std::swap(start, end);
    }
    // Tested after sorting, so that one negative end is enough to reject the pair. An offset of -1
    // is how a text without a caret shows itself.
    if (start < 0) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("no caret")));
    }
    if (element.textConvention == AccessibilityTextConvention::utf16) {
        return AccessibilityTextRange{start, end - start};
    }
    // Only the text up to the end of the selection is needed to convert both offsets. For "a", an
    // emoji and "b" with code points 1 to 2 selected, the location is 1 unit and the end 3 units,
    // which gives a length of 2.
    const auto leading = leadingText(element, end, deadline);
    if (!leading) {
        return std::unexpected(leading.error());
    }
    const qint64 location = utf16LengthOfCodePoints(*leading, start);
    return AccessibilityTextRange{location, utf16LengthOfCodePoints(*leading, end) - location};
}

AccessibilityResult<QString> AtSpiAccessibility::text(const AccessibilityElement& element,
                                                      AccessibilityTextRange range,
                                                      QDeadlineTimer deadline)
{
    if (range.location < 0 || range.length < 0) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("negative range")));
    }
    if (element.textConvention == AccessibilityTextConvention::utf16) {
        const auto reply = call(element, textInterface, QStringLiteral("GetText"),
                                {static_cast<int>(std::min<qint64>(range.location, INT_MAX)),
                                 static_cast<int>(std::min<qint64>(range.end(), INT_MAX))},
                                deadline);
        if (!reply) {
            return std::unexpected(reply.error());
        }
        return reply->arguments().value(0).toString();
    }
    // The first `end` characters hold at least `end` UTF-16 units, so they cover the range.
    const auto leading = leadingText(element, range.end(), deadline);
    if (!leading) {
        return std::unexpected(leading.error());
    }
    // A location exactly at the end is allowed and gives an empty string. A range that begins
    // inside the text but reaches past it is shortened by mid().
    if (range.location > leading->size()) {
        return std::unexpected(
            error(AccessibilityError::Kind::noValue, QStringLiteral("past the end")));
    }
    return leading->mid(range.location, range.length);
}

// Offsets go into writes, so a range that would split a surrogate pair or run past the text is
// refused and not rounded to something near. For "a", an emoji and "b", location 1 with length 2
// becomes the pair 1 and 2. With the UTF-16 convention the numbers pass through and the text is
// not read.
AccessibilityResult<std::pair<qint64, qint64>>
AtSpiAccessibility::toApplicationOffsets(const AccessibilityElement& element,
                                         AccessibilityTextRange range, QDeadlineTimer deadline)
{
    if (range.location < 0 || range.length < 0) {
        return std::unexpected(
            error(AccessibilityError::Kind::refused, QStringLiteral("negative range")));
    }
    if (element.textConvention == AccessibilityTextConvention::utf16) {
        return std::pair{range.location, range.end()};
    }
    const auto leading = leadingText(element, range.end(), deadline);
    if (!leading) {
        return std::unexpected(leading.error());
    }
    const auto start = codePointsInUtf16(*leading, range.location);
    const auto end = codePointsInUtf16(*leading, range.end());
    if (!start || !end) {
        return std::unexpected(
            error(AccessibilityError::Kind::refused, QStringLiteral("range outside the text")));
    }
    return std::pair{*start, *end};
}

AccessibilityResult<void> AtSpiAccessibility::setSelectedRange(const AccessibilityElement& element,
                                                               AccessibilityTextRange range,
                                                               QDeadlineTimer deadline)
{
    const auto offsets = toApplicationOffsets(element, range, deadline);
    if (!offsets) {
        return std::unexpected(offsets.error());
    }
    const int start = static_cast<int>(std::min<qint64>(offsets->first, INT_MAX));
    const int end = static_cast<int>(std::min<qint64>(offsets->second, INT_MAX));
    AccessibilityResult<bool> done = false;
    // An empty range is a caret position, for which AT-SPI has a call of its own.
    if (start == end) {
        done = booleanReply(
            call(element, textInterface, QStringLiteral("SetCaretOffset"), {start}, deadline));
    } else {
        // SetSelection changes a selection that already exists, here number 0, while AddSelection
        // creates one, so the count decides which applies. Further selections of the application
        // are left as they are.
        const auto count =
            call(element, textInterface, QStringLiteral("GetNSelections"), {}, deadline);
        if (!count) {
            return std::unexpected(count.error());
        }
        done = count->arguments().value(0).toInt() > 0
                   ? booleanReply(call(element, textInterface, QStringLiteral("SetSelection"),
                                       {0, start, end}, deadline))
                   : booleanReply(call(element, textInterface, QStringLiteral("AddSelection"),
                                       {start, end}, deadline));
    }
    if (!done) {
        return std::unexpected(done.error());
    }
    if (!*done) {
        return std::unexpected(error(AccessibilityError::Kind::refused));
    }
    return {};
}

// The error kind tells the caller what became of the text: indeterminate means it may have changed
// or may still change, while the other kinds are meant for a text that is as it was. A new return
// path has to keep to this, since a caller may try another way of writing only after the latter.
AccessibilityResult<void> AtSpiAccessibility::replaceText(const AccessibilityElement& element,
                                                          AccessibilityTextRange range,
                                                          const QString& text,
                                                          QDeadlineTimer deadline)
{
    using Kind = AccessibilityError::Kind;
    const auto offsets = toApplicationOffsets(element, range, deadline);
    if (!offsets) {
        return std::unexpected(offsets.error());
    }
    const int start = static_cast<int>(std::min<qint64>(offsets->first, INT_MAX));
    const int end = static_cast<int>(std::min<qint64>(offsets->second, INT_MAX));
    // Until the application has applied a change, a clear refusal or a missing interface
    // means nothing was written; an unanswered message may still be applied later.
    const auto nothingWritten = [](const AccessibilityError& failure) {
        return failure.kind == Kind::notSupported || failure.kind == Kind::defunct ||
               failure.kind == Kind::disabled ||
               (failure.kind == Kind::timedOut && failure.detail == unsentDetail);
    };
    const bool replacesSelection = start != end;
    // With a selection, the new text goes in after it first and the selection is removed
    // only once the new text is really there: a field that refuses or shortens the
    // insertion (a length limit, a validator) then still holds the user's selection.
    std::optional<QString> original;
    // The copy is needed only when two writes follow each other, insertion and then deletion.
    // Whether `original` is set later also decides if a failure goes through undo(); a lone
    // insertion or deletion has no earlier step to take back.
    if (replacesSelection && !text.isEmpty()) {
        const auto before = value(element, deadline);
        if (!before) {
            return std::unexpected(before.error());
        }
        original = *before;
    }
    // Puts the text as it was before the insertion back and selects the range again; the
    // error to report: `refused` once everything is as it was, else `indeterminate`.
    const auto undo = [&](const QString& detail) -> AccessibilityError {
        // The text is read before anything is written back: if the insertion never took effect,
        // nothing needs rewriting. If it cannot be read, no blind overwrite is tried and the
        // outcome stays indeterminate.
        const auto now = value(element, deadline);
        bool restored = now && *now == *original;
        if (!restored && now) {
            (void)call(element, editableTextInterface, QStringLiteral("SetTextContents"),
                       {*original}, deadline);
            // The reply to SetTextContents is not looked at; what the field holds afterwards
            // decides.
            const auto after = value(element, deadline);
            restored = after && *after == *original;
        }
        // The selection comes after the text, because setSelectedRange() converts the range
        // against the current text and would get other offsets while the inserted part is still
        // there. If it cannot be set, the field is not fully as it was, so the result is not
        // `refused`.
        if (restored && setSelectedRange(element, range, deadline)) {
            return error(Kind::refused, detail);
        }
        return error(Kind::indeterminate, detail);
    };

    // For "é" followed by an emoji, this is 3 for Qt and 2 + 4 = 6 bytes for the others, while the
    // caret step at the end counts 2 characters for them. A length in the wrong unit could cut the
    // text short.
    const qint64 insertedLength = element.textConvention == AccessibilityTextConvention::utf16
                                      ? text.size()
                                      : text.toUtf8().size();
    // Inserting behind the selection leaves `start` and `end` valid for the deletion. Replacing 1
    // to 3 in "abcd" with "XY" goes through "abcXYd" to "aXYd", with the caret then set to 1 + 2 =
    // 3. Inserted at `start`, the new text would push the old one away from those offsets.
    const int insertAt = replacesSelection ? end : start;
    if (!text.isEmpty()) {
        const auto inserted =
            booleanReply(call(element, editableTextInterface, QStringLiteral("InsertText"),
                              {insertAt, text, static_cast<int>(insertedLength)}, deadline));
        if (!inserted || !*inserted) {
            if (inserted && !*inserted) {
                return std::unexpected(error(Kind::refused));
            }
            // These errors are handed on unchanged because the message had no effect. After any
            // other error the insertion may have happened, so it is either undone or, without a
            // copy to compare with, reported as indeterminate.
            if (nothingWritten(inserted.error())) {
                return std::unexpected(inserted.error());
            }
            if (original) {
                return std::unexpected(undo(inserted.error().detail));
            }
            return std::unexpected(error(Kind::indeterminate, inserted.error().detail));
        }
        if (original) {
            // The whole text, not only the inserted range: a field may also have cut its end.
            const qsizetype after = range.location + range.length;
            const auto now = value(element, deadline);
            // The positions come from `range` and not from `start` and `end`, as the QString is
            // indexed in UTF-16 units whatever the application counts in. With "abcd", `after` = 3
            // and "XY", the expected text is "abc" + "XY" + "d".
            if (!now || *now != original->left(after) + text + original->mid(after)) {
                return std::unexpected(undo(QStringLiteral("the field did not take the text")));
            }
        }
    }
    // By now the new text is either confirmed in place or was empty, so removing the old text
    // cannot leave the user without both.
    if (replacesSelection) {
        const auto deleted = booleanReply(call(
            element, editableTextInterface, QStringLiteral("DeleteText"), {start, end}, deadline));
        if (!deleted || !*deleted) {
            if (!original) {
                // Only a deletion was asked for: nothing else was written.
                if (!deleted && !nothingWritten(deleted.error())) {
                    return std::unexpected(error(Kind::indeterminate, deleted.error().detail));
                }
                // A false reply and an error that rules out a write both mean that the selected
                // text is still there.
                return std::unexpected(deleted ? error(Kind::refused) : deleted.error());
            }
            // The new text is already in the field beside the old one, so a failed deletion has to
            // take it out again.
            return std::unexpected(undo(deleted ? QString() : deleted.error().detail));
        }
    }
    // Where the caret lands after an insertion differs between toolkits; put it after the
    // new text, as typing would. The text is already written, so a failure here is ignored.
    const qint64 caret = start + (element.textConvention == AccessibilityTextConvention::utf16
                                      ? text.size()
                                      : static_cast<qint64>(text.toUcs4().size()));
    (void)call(element, textInterface, QStringLiteral("SetCaretOffset"),
               {static_cast<int>(std::min<qint64>(caret, INT_MAX))}, deadline);
    return {};
}

} // namespace rezuror::platform
