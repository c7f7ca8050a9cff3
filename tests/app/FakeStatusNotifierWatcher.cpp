/*
 * Plays the tray side of a desktop on the session bus, then inspects and operates the tray icon of
 * another process from the test's thread. The service object, on its own thread, notes each
 * registration with the process id of the sender. The query methods look up that id and call the
 * program's icon or menu through callProgram. The list of registrations is shared by both threads
 * and guarded by the service's mutex. publish() has to succeed before a program can register, and
 * the queries come back empty until one has.
 */
#include "FakeStatusNotifierWatcher.h"

#include "support/EventLoopWait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include <chrono>

namespace rezuror::test {

namespace {

using namespace std::chrono_literals;

// A call to the program under test, answered or given up within five seconds. The wait runs the
// event loop, so that the test's other bus services (a notification server) answer the
// program's calls meanwhile. It is a wait of our own on the pending reply, not a blocking call:
// on a loaded machine a blocking call with the event loop was seen never to return, though the
// program had answered at once, and its own time-out never fired, which held a test until CTest
// ended it.
QDBusMessage callProgram(const QDBusMessage& message)
{
    constexpr auto timeout = 5s;
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
        message, static_cast<int>(std::chrono::milliseconds(timeout).count()));
    // One second longer than the bus's own limit: a silent program normally ends after 5 s in the
    // bus's error reply, and the reply made here is the fallback at 6 s.
    if (!waitUntil([&] { return pending.isFinished(); }, timeout + 1s))
        return message.createErrorReply(QDBusError::NoReply,
                                        QStringLiteral("no answer within the time-out"));
    return pending.reply();
}

// Reads one (ia{sv}av) node of a dbusmenu layout and its children, depth first.
void collectMenuItems(const QDBusArgument& node,
                      std::vector<FakeStatusNotifierWatcher::MenuItem>& items)
{
    int id = 0;
    QVariantMap properties;
    // The argument is a cursor over the message, so the fields have to be read in the order of the
    // signature, and each begin needs its matching end before the caller reads on.
    node.beginStructure();
    node >> id >> properties;
    // A node without a label adds no item, but its children are still read below. dbusmenu leaves
    // out properties that hold their default, so a missing "enabled" counts as true.
    if (properties.contains(QStringLiteral("label"))) {
        items.push_back({properties.value(QStringLiteral("label")).toString(),
                         properties.value(QStringLiteral("enabled"), true).toBool(), id});
    }
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        // Each child is a variant around another such structure, which gives the recursion a
        // cursor of its own. The parent was added first, so a submenu's title comes before its
        // entries.
        collectMenuItems(child.variant().value<QDBusArgument>(), items);
    }
    node.endArray();
    node.endStructure();
}

} // namespace

// The service is created without a parent, because Qt refuses to move an object that has one to
// another thread. Ownership therefore stays with this class, and the destructor deletes it.
FakeStatusNotifierWatcher::FakeStatusNotifierWatcher() : service_(new StatusNotifierWatcherService)
{
    thread_.setObjectName(QStringLiteral("status-notifier-watcher"));
    service_->moveToThread(&thread_);
    thread_.start();
}

// The order matters: the name and object leave the bus first, then the service is deleted on its
// own thread while that thread's event loop still runs, and only then is the thread stopped. With
// the loop already ended, the blocking call would wait forever for a deletion nobody carries out.
FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    if (published_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }
    StatusNotifierWatcherService* service = service_;
    QMetaObject::invokeMethod(
        service, [service] { delete service; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

bool FakeStatusNotifierWatcher::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed, since a program may call as soon as it
    // sees the name appear. If the export fails, the name is not requested.
    published_ = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), service_,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllProperties) &&
                 bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    return published_;
}

QStringList StatusNotifierWatcherService::registeredStatusNotifierItems() const
{
    QStringList services;
    for (const StatusNotifierRegistration& registration : registrations()) {
        services.append(registration.service);
    }
    return services;
}

QList<StatusNotifierRegistration> StatusNotifierWatcherService::registrations() const
{
    // The caller gets its own copy, taken under the lock, and can loop over it while the watcher's
    // thread appends.
    const QMutexLocker locked(&mutex_);
    return registrations_;
}

// Runs on the watcher's thread during a bus call; message() and connection() describe that call
// and are valid only within it.
void StatusNotifierWatcherService::RegisterStatusNotifierItem(const QString& service)
{
    const QString sender = message().service();
    // The bus itself is asked which process owns the sender's name. This happens before the lock
    // is taken, so a test reading the list does not wait for the bus.
    const quint32 pid = connection().interface()->servicePid(sender).value();
    {
        const QMutexLocker locked(&mutex_);
        // An item may name itself by its path only; then the sender's name is the service.
        registrations_.append({service.startsWith(QLatin1Char('/')) ? sender : service, pid});
    }
    // Sent as a message of its own: the bus relays an object's own signals only from the
    // main thread.
    QDBusMessage registered = QDBusMessage::createSignal(
        QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("StatusNotifierItemRegistered"));
    registered << service;
    connection().send(registered);
}

void StatusNotifierWatcherService::RegisterStatusNotifierHost(const QString&)
{
}

// The first registration of the process decides; a failed call on it ends the search. A reply
// without an object path gives an empty path, not nullopt.
std::optional<std::pair<QString, QString>>
FakeStatusNotifierWatcher::menuAddressOf(qint64 pid) const
{
    for (const Registration& registration : registrations()) {
        if (registration.pid != static_cast<quint32>(pid))
            continue;
        QDBusMessage get = QDBusMessage::createMethodCall(
            registration.service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage path = callProgram(get);
        if (path.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return std::make_pair(registration.service,
                              qvariant_cast<QDBusObjectPath>(
                                  path.arguments().value(0).value<QDBusVariant>().variant())
                                  .path());
    }
    return std::nullopt;
}

std::vector<FakeStatusNotifierWatcher::MenuItem> FakeStatusNotifierWatcher::menuOf(qint64 pid) const
{
    const auto address = menuAddressOf(pid);
    if (!address)
        return {};
    QDBusMessage layout = QDBusMessage::createMethodCall(address->first, address->second,
                                                         "com.canonical.dbusmenu", "GetLayout");
    // Parent 0 is the menu's root, depth -1 asks for the whole tree, and an empty list of names
    // asks for all properties. The reply holds a revision number first and the layout second,
    // hence at(1) below.
    layout << 0 << -1 << QStringList();
    const QDBusMessage reply = callProgram(layout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    std::vector<MenuItem> items;
    collectMenuItems(reply.arguments().at(1).value<QDBusArgument>(), items);
    return items;
}

// Reads the menu afresh, so id and enabled state are current. A disabled item is passed over even
// if its label fits. True means that the program answered the event, not that the action behind it
// has finished.
bool FakeStatusNotifierWatcher::clickMenuItem(qint64 pid, const QString& label) const
{
    const auto address = menuAddressOf(pid);
    if (!address)
        return false;
    for (const MenuItem& item : menuOf(pid)) {
        if (item.label != label || !item.enabled)
            continue;
        QDBusMessage event = QDBusMessage::createMethodCall(address->first, address->second,
                                                            "com.canonical.dbusmenu", "Event");
        event << item.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        return callProgram(event).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

bool FakeStatusNotifierWatcher::activate(qint64 pid) const
{
    for (const Registration& registration : registrations()) {
        if (registration.pid != static_cast<quint32>(pid))
            continue;
        QDBusMessage click = QDBusMessage::createMethodCall(
            registration.service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        click << 10 << 10;
        return callProgram(click).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

QImage FakeStatusNotifierWatcher::iconOf(qint64 pid) const
{
    for (const Registration& registration : registrations()) {
        if (registration.pid != static_cast<quint32>(pid))
            continue;
        QDBusMessage get = QDBusMessage::createMethodCall(
            registration.service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
        const QDBusMessage reply = callProgram(get);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        // a(iiay): width, height and the pixels as ARGB32 in network byte order.
        const QDBusArgument pictures = qvariant_cast<QDBusArgument>(
            reply.arguments().value(0).value<QDBusVariant>().variant());
        QImage largest;
        pictures.beginArray();
        while (!pictures.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray pixels;
            pictures.beginStructure();
            pictures >> width >> height >> pixels;
            pictures.endStructure();
            // Skips pictures whose size and data disagree: 22 by 22 needs 1936 bytes. The product
            // is computed in qsizetype so that large sizes do not overflow int. Of equally wide
            // pictures the first is kept.
            if (width <= 0 || height <= 0 || pixels.size() != qsizetype(width) * height * 4 ||
                width <= largest.width())
                continue;
            QImage picture(width, height, QImage::Format_ARGB32);
            const auto* bytes = reinterpret_cast<const uchar*>(pixels.constData());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // In a picture 22 wide, pixel (1, 2) starts at byte (2 * 22 + 1) * 4 = 180.
                    // Its bytes are alpha, red, green, blue, while qRgba takes alpha last; reading
                    // single bytes gives the same result on any byte order.
                    const uchar* p = bytes + (qsizetype(y) * width + x) * 4;
                    picture.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
                }
            largest = picture;
        }
        pictures.endArray();
        return largest;
    }
    return {};
}

} // namespace rezuror::test
