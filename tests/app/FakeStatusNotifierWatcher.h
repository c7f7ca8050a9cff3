#pragma once

#include <QDBusContext>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <optional>
#include <utility>
#include <vector>

namespace rezuror::test {

struct StatusNotifierRegistration {
    QString service; // the item's bus name
    quint32 pid = 0; // the registering process
};

// The watcher's object on the bus. It lives on a thread of its own, so that it answers the
// program's calls (a blocking "is there a tray?" among them) at any time, also while the test
// waits on the program in a blocking call of its own (an accessibility request): answered
// from the test's thread, the two would wait on each other until the bus gave up.
class StatusNotifierWatcherService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
public:
    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const;
    QList<StatusNotifierRegistration> registrations() const;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

private:
    mutable QMutex mutex_;
    QList<StatusNotifierRegistration> registrations_;
};

// Plays the desktop's tray on the session bus (the StatusNotifierWatcher a panel provides),
// so that a program's tray icon registers with it and can be inspected.
class FakeStatusNotifierWatcher {
public:
    using Registration = StatusNotifierRegistration;
    // One item of a tray menu as the desktop reads it (com.canonical.dbusmenu).
    struct MenuItem {
        QString label;
        bool enabled = true;
        int id = 0;
    };

    FakeStatusNotifierWatcher();
    ~FakeStatusNotifierWatcher();
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Registers the watcher on the session bus; false when the name is taken.
    bool publish();

    QList<Registration> registrations() const { return service_->registrations(); }

    // The bus name and menu path of the tray icon a process registered, once it did.
    std::optional<std::pair<QString, QString>> menuAddressOf(qint64 pid) const;
    // The items of that menu, depth first, as the desktop's panel reads them; none yet.
    std::vector<MenuItem> menuOf(qint64 pid) const;
    // Clicks the enabled item of that label the way the desktop's panel does.
    bool clickMenuItem(qint64 pid, const QString& label) const;
    // A left click on the process's tray icon, as the desktop's panel reports it (Activate).
    bool activate(qint64 pid) const;
    // The largest picture of the process's tray icon as the panel draws it (IconPixmap); a
    // null image before it registered one.
    QImage iconOf(qint64 pid) const;

private:
    QThread thread_;
    StatusNotifierWatcherService* service_;
    bool published_ = false;
};

} // namespace rezuror::test
