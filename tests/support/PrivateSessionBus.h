#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace rezuror::test {

// A bus of the test's own, without service activation, where a service (the desktop portal)
// is whatever the case puts there. The daemon runs with the private session-bus configuration
// of the keyring tests.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // A connection of its own under `name`, disconnected when the bus goes.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir folder_;
    QString address_;
    QProcess daemon_;
    QStringList names_;
};

} // namespace rezuror::test
