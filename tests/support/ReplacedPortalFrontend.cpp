/*
 * Starts a second portal frontend that takes the portal's bus name from the running one and reads
 * its backends from a folder holding a single portal file. start() writes that file, launches the
 * program and then polls the bus, first for the name's owner and then for the exported interfaces.
 * The destructor goes the other way: it stops the process, waits until the name has left it and
 * asks the bus to start the service again. Both directions compare process ids, because the name
 * alone does not tell which frontend holds it.
 */
#include "support/ReplacedPortalFrontend.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QProcessEnvironment>

#include <utility>

namespace rezuror::test {

namespace {

using namespace std::chrono_literals;

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString frontendProgram = QStringLiteral("/usr/libexec/xdg-desktop-portal");

// The bus answers with an error while nobody owns the name, which becomes 0 here; no real owner
// has that id.
uint ownerProcess()
{
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(portalService);
    return pid.isValid() ? pid.value() : 0;
}

// The frontend's object names its interfaces once it has exported them.
QString introspection()
{
    // The time limit keeps a frontend that owns the name but does not answer from blocking for
    // good; the empty result makes start() ask again.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                       QStringLiteral("Introspect")),
        QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        ? reply.arguments().constFirst().toString()
        : QString();
}

} // namespace

ReplacedPortalFrontend::ReplacedPortalFrontend(QStringList backendInterfaces)
    : backendInterfaces_(std::move(backendInterfaces))
{
    frontend_.setProcessChannelMode(QProcess::MergedChannels);
}

ReplacedPortalFrontend::~ReplacedPortalFrontend()
{
    // Read before the process is stopped, as QProcess reports 0 afterwards. It is also 0 if the
    // frontend never ran, and the wait for the name then ends at once.
    const uint pid = static_cast<uint>(frontend_.processId());
    if (frontend_.state() != QProcess::NotRunning) {
        frontend_.terminate();
        if (!frontend_.waitForFinished(30000)) {
            frontend_.kill();
            frontend_.waitForFinished(10000);
        }
    }
    // Its name is free once the bus has seen it go.
    waitUntil([pid] { return ownerProcess() != pid || pid == 0; }, 30s);
    // The bus starts the desktop's own frontend, with the environment the test desktop gave
    // its activations; a test that follows finds it running.
    QDBusConnection::sessionBus().interface()->startService(portalService);
    waitUntil([] { return ownerProcess() != 0; }, 60s);
}

std::expected<void, QString> ReplacedPortalFrontend::start()
{
    const QString desktop = portalDesktopName();
    if (desktop.isEmpty() || portalStandInBusName().isEmpty())
        return std::unexpected(QStringLiteral("the test desktop has no portal"));
    if (!folder_.isValid())
        return std::unexpected(QStringLiteral("no folder for the portal file"));
    QFile portalFile(folder_.filePath(desktop + QStringLiteral(".portal")));
    if (!portalFile.open(QIODevice::WriteOnly | QIODevice::Text))
        return std::unexpected(QStringLiteral("the portal file could not be written"));
    // The file must name the same desktop as XDG_CURRENT_DESKTOP below for UseIn to match.
    // Interfaces A and B give "Interfaces=A;B;", each entry ended by a semicolon.
    portalFile.write(QStringLiteral("[portal]\nDBusName=%1\nInterfaces=%2;\nUseIn=%3\n")
                         .arg(portalStandInBusName(), backendInterfaces_.join(QLatin1Char(';')), desktop)
                         .toUtf8());
    portalFile.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), folder_.path());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    frontend_.setProcessEnvironment(environment);
    frontend_.start(frontendProgram, {QStringLiteral("--replace")});
    if (!frontend_.waitForStarted(30000))
        return std::unexpected(QStringLiteral("the portal frontend did not start: ") +
                               frontend_.errorString());
    const uint pid = static_cast<uint>(frontend_.processId());
    // The former owner can still hold the name for a moment, so any owner is not enough: it has to
    // be this process.
    if (!waitUntil([&] { return ownerProcess() == pid; }, 60s))
        return std::unexpected(QStringLiteral("the portal frontend did not take the portal's name:\n") +
                               QString::fromUtf8(log()));
    if (!waitUntil([] { return introspection().contains(QStringLiteral("org.freedesktop.portal.")); },
                   60s))
        return std::unexpected(QStringLiteral("the portal frontend exported nothing:\n") +
                               QString::fromUtf8(log()));
    return {};
}

QByteArray ReplacedPortalFrontend::log()
{
    // readAll() empties the process's buffer, so the output is gathered in log_ and a second call
    // still returns all of it.
    log_ += frontend_.readAll();
    return log_;
}

} // namespace rezuror::test
