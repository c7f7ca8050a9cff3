/*
 * Decides whether a service that a test needs can be used, and says why when it cannot.
 * missingServiceReason is the centre: it reads paths and names from environment variables through
 * the small getters, then probes by running a command-line client, asking the session bus or
 * checking a file's type. It returns at the first thing found missing, so the reason names that
 * one. No result is kept between calls, so a service that goes away later is noticed by the next
 * call.
 */
#include "support/TestServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace rezuror::test {

namespace {

// True only for a normal exit with code 0. A program that is not installed fails to start, which
// makes waitForFinished return false, so it counts the same as a service that does not answer.
bool commandSucceeds(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // With the null device as input, a client that reads standard input gets end of file at once
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Asks whether the name has an owner now, so a service that could be started on demand but is not
// running counts as absent. A failed call also gives false, the default value of the reply.
bool sessionBusHasName(const QString& name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    return bus.interface()->isServiceRegistered(name).value();
}

} // namespace

// The match is exact: with CI=1 or CI=TRUE this is false, and a missing service skips the test.
bool runningInCI()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

QString microphoneFifoPath()
{
    return qEnvironmentVariable("REZUROR_TEST_MIC_FIFO");
}

QString microphoneSourceName()
{
    const QString name = qEnvironmentVariable("REZUROR_TEST_MIC_SOURCE");
    return name.isEmpty() ? QStringLiteral("rezuror_test_mic") : name;
}

QString systemAudioSinkName()
{
    const QString name = qEnvironmentVariable("REZUROR_TEST_SYSTEM_SINK");
    return name.isEmpty() ? QStringLiteral("rezuror_test_speakers") : name;
}

QString waylandDisplayPath()
{
    return qEnvironmentVariable("REZUROR_TEST_WAYLAND_DISPLAY");
}

QString swaySocketPath()
{
    return qEnvironmentVariable("REZUROR_TEST_SWAYSOCK");
}

QString portalDesktopName()
{
    return qEnvironmentVariable("REZUROR_TEST_PORTAL_DESKTOP");
}

QString portalStandInBusName()
{
    return qEnvironmentVariable("REZUROR_TEST_PORTAL_STAND_IN");
}

namespace {

// Looks only at the file type, so a socket file left by a dead server still passes; the Wayland
// case therefore also sends a request through swaymsg.
bool isSocket(const QString& path)
{
    struct stat info {};
    const QByteArray local = path.toLocal8Bit();
    return !local.isEmpty() && ::stat(local.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

} // namespace

QString missingServiceReason(TestService service)
{
    switch (service) {
    case TestService::x11Display:
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            return QStringLiteral("no X11 display (DISPLAY is unset; run scripts/test-services)");
        }
        // Either client will do, so xdotool covers for an absent xdpyinfo. If both hang, this
        // takes up to 12 seconds: twice the 5 second wait plus the second after kill.
        if (!commandSucceeds(QStringLiteral("xdpyinfo"), {})
            && !commandSucceeds(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")})) {
            return QStringLiteral("the X11 display %1 does not answer").arg(qEnvironmentVariable("DISPLAY"));
        }
        return {};
    case TestService::pulseAudio:
        if (!commandSucceeds(QStringLiteral("pactl"), {QStringLiteral("info")})) {
            return QStringLiteral("no PulseAudio server answers (run scripts/test-services)");
        }
        return {};
    case TestService::microphoneFifo: {
        // The pipe source depends on the PulseAudio server, so without a server that reason is
        // returned and the FIFO is not looked at.
        const QString reason = missingServiceReason(TestService::pulseAudio);
        if (!reason.isEmpty()) {
            return reason;
        }
        struct stat info {};
        const QByteArray path = microphoneFifoPath().toLocal8Bit();
        if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
            return QStringLiteral("no pipe microphone (REZUROR_TEST_MIC_FIFO is not a FIFO)");
        }
        return {};
    }
    case TestService::sessionBus:
        if (!QDBusConnection::sessionBus().isConnected()) {
            return QStringLiteral("no D-Bus session bus");
        }
        return {};
    case TestService::secretService:
        if (!QDBusConnection::sessionBus().isConnected()) {
            return QStringLiteral("no D-Bus session bus for the Secret Service");
        }
        if (!sessionBusHasName(QStringLiteral("org.freedesktop.secrets"))) {
            return QStringLiteral("no Secret Service (gnome-keyring) on the session bus");
        }
        return {};
    case TestService::atspi:
        if (!QDBusConnection::sessionBus().isConnected()) {
            return QStringLiteral("no D-Bus session bus for AT-SPI");
        }
        if (!sessionBusHasName(QStringLiteral("org.a11y.Bus"))) {
            return QStringLiteral("no AT-SPI bus launcher (org.a11y.Bus) on the session bus");
        }
        return {};
    case TestService::waylandDesktop:
        if (waylandDisplayPath().isEmpty()) {
            return QStringLiteral("no Wayland desktop (REZUROR_TEST_WAYLAND_DISPLAY is unset; run "
                                  "scripts/test-services after scripts/bootstrap, and see its log)");
        }
        if (!isSocket(waylandDisplayPath()) || !isSocket(swaySocketPath())) {
            return QStringLiteral("the Wayland desktop's sockets are gone (%1, %2)")
                .arg(waylandDisplayPath(), swaySocketPath());
        }
        if (!commandSucceeds(QStringLiteral("swaymsg"),
                             {QStringLiteral("-s"), swaySocketPath(), QStringLiteral("-t"),
                              QStringLiteral("get_version")})) {
            return QStringLiteral("the Wayland desktop (sway at %1) does not answer")
                .arg(swaySocketPath());
        }
        return {};
    case TestService::desktopPortal:
        if (portalStandInBusName().isEmpty() || portalDesktopName().isEmpty()) {
            return QStringLiteral("no desktop portal (REZUROR_TEST_PORTAL_STAND_IN is unset; run "
                                  "scripts/test-services after scripts/bootstrap, and see its log)");
        }
        if (!sessionBusHasName(portalStandInBusName())) {
            return QStringLiteral("the portal's stand-in backend (%1) is not on the session bus")
                .arg(portalStandInBusName());
        }
        return {};
    }
    // The switch has no default, so the compiler can warn about an enumerator without a case. Only
    // a value outside the enumeration gets here.
    return QStringLiteral("unknown test service");
}

} // namespace rezuror::test
