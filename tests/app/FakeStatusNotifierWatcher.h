#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace rezuror::test {

// Plays the desktop's tray on the session bus (the StatusNotifierWatcher a panel provides),
// so that a program's tray icon registers with it and can be inspected.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
public:
    struct Registration {
        QString service;  // the item's bus name
        quint32 pid = 0;  // the registering process
    };

    // Registers the watcher on the session bus; false when the name is taken.
    bool publish();

    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const;
    const QList<Registration>& registrations() const { return registrations_; }

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QList<Registration> registrations_;
};

} // namespace rezuror::test
