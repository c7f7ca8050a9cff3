#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>

namespace rezuror::platform {

// Tells the desktop portal which application this is, through
// org.freedesktop.host.portal.Registry: newer portals refuse global shortcuts to a program
// outside a sandbox that has not said its application id, and they take it only before the
// program's first portal call on its connection. A portal without the registry (older ones)
// takes the id from the scope the desktop started the program in; there this does nothing
// more than find that out. The call is asynchronous and bounded: messages on one connection
// arrive in order, so a call made before any other portal call is the first the portal
// handles without the program waiting for its answer.
class DesktopPortalRegistry : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        pending,
        registered,
        // The portal has no registry (or no portal answers).
        absent,
        failed,
    };

    DesktopPortalRegistry(QDBusConnection bus, QString applicationID, QObject* parent = nullptr);

    void start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    Outcome outcome() const { return outcome_; }
    // What the portal said when it failed or is absent.
    const QString& reason() const { return reason_; }

signals:
    void finished();

private:
    void finish(Outcome outcome, const QString& reason);

    QDBusConnection bus_;
    QString applicationID_;
    Outcome outcome_ = Outcome::pending;
    QString reason_;
};

} // namespace rezuror::platform
