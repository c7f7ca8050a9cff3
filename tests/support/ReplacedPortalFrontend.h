#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <expected>

namespace rezuror::test {

// The test desktop's portal frontend replaced, for the life of this object, by the same real
// frontend whose desktop offers only some of the stand-in backend's interfaces: a desktop whose
// portal lacks one (GlobalShortcuts on sway, GNOME up to 47). When it goes, the bus starts the
// desktop's own frontend again, so that the next test finds the portal as it was.
class ReplacedPortalFrontend {
public:
    // The backend interfaces the desktop offers ("org.freedesktop.impl.portal.RemoteDesktop").
    explicit ReplacedPortalFrontend(QStringList backendInterfaces);
    ~ReplacedPortalFrontend();
    ReplacedPortalFrontend(const ReplacedPortalFrontend&) = delete;
    ReplacedPortalFrontend& operator=(const ReplacedPortalFrontend&) = delete;

    // Starts it in the running frontend's place; returns once it owns the portal's name and
    // answers on its object.
    std::expected<void, QString> start();
    // What it logged, for a failing test's report.
    QByteArray log();

private:
    QStringList backendInterfaces_;
    QTemporaryDir folder_;
    QProcess frontend_;
    QByteArray log_;
};

} // namespace rezuror::test
