#include "FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace rezuror::test {

bool FakeStatusNotifierWatcher::publish()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                  | QDBusConnection::ExportAllProperties)
           && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

QStringList FakeStatusNotifierWatcher::registeredStatusNotifierItems() const
{
    QStringList services;
    for (const Registration& registration : registrations_) {
        services.append(registration.service);
    }
    return services;
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service)
{
    const QString sender = message().service();
    const quint32 pid = connection().interface()->servicePid(sender).value();
    // An item may name itself by its path only; then the sender's name is the service.
    registrations_.append({service.startsWith(QLatin1Char('/')) ? sender : service, pid});
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {}

} // namespace rezuror::test
