/*
 * Runs a dbus-daemon as a child process on a socket in a temporary folder and hands out named
 * connections, which are closed before the daemon is stopped.
 */
#include "support/PrivateSessionBus.h"

#include "support/EventLoopWait.h"

#include <QFileInfo>

namespace rezuror::test {

using namespace std::chrono_literals;

PrivateSessionBus::PrivateSessionBus()
{
    if (!folder_.isValid())
        return;
    address_ = QStringLiteral("unix:path=") + folder_.filePath(QStringLiteral("bus"));
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=" REZUROR_PRIVATE_BUS_CONFIG),
                   QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--address=") + address_});
    daemon_.waitForStarted(10000);
    // A started process is not yet listening; the socket file shows that the daemon has bound its
    // address.
    waitUntil([&] { return QFileInfo::exists(folder_.filePath(QStringLiteral("bus"))); }, 30s);
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : names_)
        QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    daemon_.waitForFinished(5000);
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    // Qt keeps connections by name for the whole process, so each needs a name of its own.
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace rezuror::test
