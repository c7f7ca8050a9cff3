#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace rezuror::platform {

// One interface the desktop portal answers on, with the version it gives.
struct PortalInterface {
    QString name; // "org.freedesktop.portal.GlobalShortcuts"
    quint32 version = 0;
    friend bool operator==(const PortalInterface&, const PortalInterface&) = default;
};

// Asks the desktop portal (org.freedesktop.portal.Desktop on the session bus) which of its
// interfaces it answers on and with which versions, without ever waiting on it: every call
// is asynchronous and bounded by the time limit, after which the probe is over with what it
// has (a portal that answers nothing, or garbage, offers nothing).
class DesktopPortalProbe : public QObject {
    Q_OBJECT
public:
    explicit DesktopPortalProbe(QDBusConnection bus, QObject* parent = nullptr);

    static inline const QString globalShortcutsInterface =
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString remoteDesktopInterface =
        QStringLiteral("org.freedesktop.portal.RemoteDesktop");
    static inline const QString registryInterface =
        QStringLiteral("org.freedesktop.host.portal.Registry");

    void start(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool isFinished() const { return finished_; }
    // The interfaces found, once finished; empty when the portal is missing.
    const QList<PortalInterface>& interfaces() const { return interfaces_; }
    // Why nothing was found, when nothing was.
    const QString& error() const { return error_; }
    // The version of an interface the portal answers on; none when it does not.
    std::optional<quint32> version(const QString& interface) const;

signals:
    void finished();

private:
    void askVersions(const QStringList& names, std::chrono::milliseconds timeout);
    void finish();

    QDBusConnection bus_;
    QList<PortalInterface> interfaces_;
    QString error_;
    int pending_ = 0;
    bool finished_ = false;
};

} // namespace rezuror::platform
