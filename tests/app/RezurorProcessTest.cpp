#include "FakeStatusNotifierWatcher.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

namespace rezuror {
namespace {

// Runs the event loop until the condition holds or the deadline passes.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The built program, started the way a desktop starts it, with a home and a runtime folder
// of its own.
class RezurorProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(watcher.publish());
    }

    void TearDown() override
    {
        for (QProcess* process : {&first, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void start(QProcess& process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("REZUROR_KEYCHAIN_CHANNEL");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(REZUROR_BINARY), {});
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }

    bool trayRegisteredBy(const QProcess& process) const
    {
        for (const auto& registration : watcher.registrations()) {
            if (registration.pid == static_cast<quint32>(process.processId())) {
                return true;
            }
        }
        return false;
    }

    QString socketPath() const { return QDir(runtime.path()).filePath("rezuror/rezuror.instance"); }

    test::TemporaryHome home;
    QTemporaryDir runtime;
    test::FakeStatusNotifierWatcher watcher;
    QProcess first;
    QProcess second;
};

TEST_F(RezurorProcessTest, StartsWithItsTrayIcon)
{
    start(first);
    ASSERT_TRUE(waitFor([&] { return trayRegisteredBy(first); }))
        << "the program registered no tray icon";
    const QString service = watcher.registrations().front().service;

    QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QDBusArgument pixmaps =
        reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    int drawnPixmaps = 0;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray data;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> data;
        pixmaps.endStructure();
        // ARGB32: a drawn icon has pixels that are not fully transparent.
        bool drawn = false;
        for (qsizetype index = 0; index + 3 < data.size(); index += 4) {
            drawn = drawn || data[index] != 0;
        }
        EXPECT_EQ(data.size(), width * height * 4);
        drawnPixmaps += drawn ? 1 : 0;
    }
    pixmaps.endArray();
    EXPECT_GT(drawnPixmaps, 0);
}

TEST_F(RezurorProcessTest, ASecondLaunchReachesTheFirstAndLeavesOneProcess)
{
    start(first);
    ASSERT_TRUE(
        waitFor([&] { return trayRegisteredBy(first) && QFileInfo::exists(socketPath()); }));

    start(second);
    // A bound, not a timing check: a loaded machine can take seconds to start a process.
    ASSERT_TRUE(second.waitForFinished(60000)) << "the second launch kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(trayRegisteredBy(second)) << "the second launch showed a tray icon of its own";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(RezurorProcessTest, TerminationQuitsCleanlyAndRemovesTheInstanceSocket)
{
    start(first);
    ASSERT_TRUE(
        waitFor([&] { return trayRegisteredBy(first) && QFileInfo::exists(socketPath()); }));
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socketPath()));

    // The next launch is the one instance again.
    start(second);
    EXPECT_TRUE(waitFor([&] { return trayRegisteredBy(second); }));
    EXPECT_EQ(second.state(), QProcess::Running);
}

} // namespace
} // namespace rezuror
