#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <chrono>

namespace rezuror::test {

// Owns the Secret Service's name on the session bus and answers no call as a keyring would:
// asleep, it never answers (a hung daemon, or one waiting on a prompt nobody answers); busy,
// it works the processor for `workPerCall` on each call and then refuses it (a daemon slowed
// down by a loaded machine). Meant to run in a process of its own, so that what /proc says
// of it is what it does.
//
// Header-only on purpose: a virtual object needs no meta-object compiler.
class SlowSecretService : public QDBusVirtualObject {
public:
    enum class Manner { asleep, busy };

    SlowSecretService(Manner manner, std::chrono::milliseconds workPerCall)
        : manner_(manner), workPerCall_(workPerCall)
    {
    }

    // False when the bus is missing or the name is taken.
    bool publish()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) &&
               bus.interface()->registerService(QStringLiteral("org.freedesktop.secrets")).value() ==
                   QDBusConnectionInterface::ServiceRegistered;
    }

    QString introspect(const QString& /*path*/) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (manner_ == Manner::asleep) {
            return true; // taken, and never answered
        }
        const auto until = std::chrono::steady_clock::now() + workPerCall_;
        volatile unsigned long long work = 0;
        while (std::chrono::steady_clock::now() < until) {
            work = work + 1;
        }
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                 QStringLiteral("too busy to keep secrets")));
        return true;
    }

private:
    const Manner manner_;
    const std::chrono::milliseconds workPerCall_;
};

} // namespace rezuror::test
