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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>

namespace rezuror {
namespace {

// Runs the event loop until the condition holds or the deadline passes. The program starts in
// a second or two; a loaded machine may take many times that.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 45000)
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

    // With `keepErrors` the process's standard error is kept for the test to read instead of
    // going to the test's own.
    void start(QProcess& process, const QStringList& arguments = {}, bool keepErrors = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("REZUROR_KEYCHAIN_CHANNEL");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                                 : QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(REZUROR_BINARY), arguments);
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

// An address the desktop hands to a new launch reaches the running program, however long;
// one that cannot be passed on is refused with a message. Neither starts a second program.
TEST_F(RezurorProcessTest, ALaterLaunchWithAnAddressPassesItOnOrRefusesIt)
{
    start(first, {}, true);
    ASSERT_TRUE(
        waitFor([&] { return trayRegisteredBy(first) && QFileInfo::exists(socketPath()); }));
    QByteArray firstErrors;
    const auto firstSaid = [&](const QByteArray& words) {
        firstErrors += first.readAllStandardError();
        return firstErrors.contains(words);
    };
    ASSERT_TRUE(waitFor([&] { return firstSaid("[rezuror] ready"); }, 60000)) << firstErrors.data();

    struct Case {
        const char* name;
        qsizetype length;
        bool passedOn;
    };
    const Case cases[] = {
        {"3,000 characters", 3000, true},
        {"40,000 characters", 40000, false},
    };
    for (const Case& row : cases) {
        const QByteArray prefix = "rezuror://elsewhere?note=";
        const QString address =
            QString::fromLatin1(prefix + QByteArray(row.length - prefix.size(), 'n'));
        firstErrors.clear();
        QProcess later;
        start(later, {address}, true);
        // The running program's output is read meanwhile, so a full pipe never stalls it.
        ASSERT_TRUE(waitFor(
            [&] {
                firstErrors += first.readAllStandardError();
                return later.state() == QProcess::NotRunning;
            },
            60000))
            << row.name << ": the later launch kept running";
        const QByteArray laterErrors = later.readAllStandardError();
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit) << row.name;
        EXPECT_FALSE(trayRegisteredBy(later)) << row.name << ": a second program showed its tray";
        if (row.passedOn) {
            EXPECT_EQ(later.exitCode(), 0) << row.name << laterErrors.data();
            // The running program was handed the address: it is not one it knows, and says so.
            EXPECT_TRUE(waitFor([&] { return firstSaid("ignored an unexpected address"); }))
                << row.name << firstErrors.data();
        } else {
            EXPECT_NE(later.exitCode(), 0) << row.name;
            EXPECT_TRUE(laterErrors.contains("The address was not opened")) << laterErrors.data();
        }
        EXPECT_EQ(first.state(), QProcess::Running) << row.name;
    }
}

// The panel's tray stops answering on the bus (this test's thread, which serves its watcher,
// stops serving it). The program follows the tray all along, yet its GUI thread waits on no
// answer: a request it serves on that thread is answered at once the whole time.
TEST_F(RezurorProcessTest, APanelThatStopsAnsweringDoesNotHoldTheProgram)
{
    start(first, {}, true);
    QByteArray firstErrors;
    ASSERT_TRUE(waitFor(
        [&] {
            firstErrors += first.readAllStandardError();
            return trayRegisteredBy(first) && QFileInfo::exists(socketPath()) &&
                   firstErrors.contains("[rezuror] ready");
        },
        60000))
        << firstErrors.data();

    // From here until the end of the hold this thread serves nothing but its own requests.
    constexpr int holdMilliseconds = 12000;
    const QDeadlineTimer hold(holdMilliseconds);
    qint64 slowest = 0;
    int answered = 0;
    while (!hold.hasExpired()) {
        QElapsedTimer clock;
        clock.start();
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        ASSERT_TRUE(probe.waitForConnected(30000));
        probe.write("open-url rezuror://probe\n");
        ASSERT_TRUE(probe.waitForBytesWritten(30000));
        // The answer comes from the program's GUI thread.
        QByteArray answer;
        while (!answer.contains('\n') && probe.waitForReadyRead(30000)) {
            answer += probe.readAll();
        }
        EXPECT_EQ(answer, QByteArray("ok\n"));
        slowest = std::max(slowest, clock.elapsed());
        ++answered;
        // Paces the requests; each one waits for its answer.
        QThread::msleep(250);
        firstErrors += first.readAllStandardError();
    }
    EXPECT_GE(answered, 10);
    // The tray is looked at every two seconds: a wait on the panel would hold a request for
    // as long as the hold lasts.
    EXPECT_LT(slowest, 3000) << "a request waited " << slowest << " ms for the program";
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
