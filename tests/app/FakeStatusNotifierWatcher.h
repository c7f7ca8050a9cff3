#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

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
        QString service; // the item's bus name
        quint32 pid = 0; // the registering process
    };
    // One item of a tray menu as the desktop reads it (com.canonical.dbusmenu).
    struct MenuItem {
        QString label;
        bool enabled = true;
        int id = 0;
    };

    // Registers the watcher on the session bus; false when the name is taken.
    bool publish();

    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const;
    const QList<Registration>& registrations() const { return registrations_; }

    // The bus name and menu path of the tray icon a process registered, once it did.
    std::optional<std::pair<QString, QString>> menuAddressOf(qint64 pid) const;
    // The items of that menu, depth first, as the desktop's panel reads them; none yet.
    std::vector<MenuItem> menuOf(qint64 pid) const;
    // Clicks the enabled item of that label the way the desktop's panel does.
    bool clickMenuItem(qint64 pid, const QString& label) const;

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
