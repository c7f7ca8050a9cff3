#include "app/SingleApplicationInstance.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>

namespace rezuror {
namespace {

using Role = SingleApplicationInstance::Role;
using namespace std::chrono_literals;

class SingleApplicationInstanceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(directory.isValid()); }
    QString socketPath() const { return directory.filePath("rezuror.instance"); }

    // A later launch blocks while it waits for the answer, so it runs on another thread and
    // the running instance answers from this one.
    Role launchAgain() const
    {
        auto later = QtConcurrent::run([path = socketPath()] {
            SingleApplicationInstance instance(path);
            return instance.start(5s);
        });
        while (!later.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return later.result();
    }

    QTemporaryDir directory;
};

TEST_F(SingleApplicationInstanceTest, FirstIsPrimaryAndALaterLaunchReopensIt)
{
    SingleApplicationInstance first(socketPath());
    ASSERT_EQ(first.start(), Role::primary);
    EXPECT_EQ(QFileInfo(socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    QSignalSpy reopened(&first, &SingleApplicationInstance::reopenRequested);

    EXPECT_EQ(launchAgain(), Role::secondary);
    EXPECT_TRUE(reopened.count() == 1 || reopened.wait(2000));
    EXPECT_EQ(reopened.count(), 1);
}

TEST_F(SingleApplicationInstanceTest, AStaleSocketOfACrashedInstanceIsReplaced)
{
    // A crash leaves the socket file behind with nobody listening.
    QFile marker(socketPath());
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    SingleApplicationInstance instance(socketPath());
    EXPECT_EQ(instance.start(500ms), Role::primary);
}

// A first instance whose event loop is busy for longer than the connect time-out and than
// the notice time: the system takes the connection for it, so the later launch must wait for
// the answer instead of calling the socket stale, removing it and starting a second instance,
// and it says once that it waits.
TEST_F(SingleApplicationInstanceTest, ABusyInstanceIsWaitedForAndKeepsItsSocket)
{
    SingleApplicationInstance first(socketPath());
    ASSERT_EQ(first.start(), Role::primary);
    QSignalSpy reopened(&first, &SingleApplicationInstance::reopenRequested);

    std::atomic<int> notices = 0;
    auto second = QtConcurrent::run([path = socketPath(), &notices] {
        SingleApplicationInstance instance(path, nullptr, 300ms);
        instance.setWaitingNotice([&notices] { ++notices; });
        return instance.start(200ms);
    });
    // Busy: this thread turns no event loop for well past the later launch's 200 ms connect
    // time-out and its 300 ms notice.
    QThread::msleep(1500);
    while (!second.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(second.result(), Role::secondary);
    EXPECT_EQ(notices.load(), 1);
    EXPECT_TRUE(reopened.count() == 1 || reopened.wait(2000));
    // Still the first instance's socket: a new launch reaches it again.
    auto third = QtConcurrent::run([path = socketPath()] {
        SingleApplicationInstance instance(path);
        return instance.start(5s);
    });
    while (!third.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(third.result(), Role::secondary);
    EXPECT_TRUE(reopened.count() == 2 || reopened.wait(2000));
}

// However long the running instance keeps the connection without a word, the later launch
// waits: here far past its notice, until the instance answers.
TEST_F(SingleApplicationInstanceTest, ALaunchWaitsAsLongAsTheRunningInstanceHoldsTheConnection)
{
    QLocalServer slow;
    ASSERT_TRUE(slow.listen(socketPath()));
    std::atomic<int> notices = 0;
    auto later = QtConcurrent::run([path = socketPath(), &notices] {
        SingleApplicationInstance instance(path, nullptr, 100ms);
        instance.setWaitingNotice([&notices] { ++notices; });
        return instance.start(200ms);
    });
    ASSERT_TRUE(slow.waitForNewConnection(10000));
    QLocalSocket* held = slow.nextPendingConnection();
    ASSERT_NE(held, nullptr);
    const QDeadlineTimer silence(2000);
    while (!silence.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        held->waitForReadyRead(10);
    }
    EXPECT_FALSE(later.isFinished()) << "the later launch gave up on an instance that lives";
    EXPECT_EQ(notices.load(), 1);
    EXPECT_EQ(held->readAll(), QByteArray("reopen\n"));
    held->write("ok\n");
    held->flush();
    held->disconnectFromServer();
    while (!later.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(later.result(), Role::secondary);
}

// An instance that takes connections and closes them without an answer is alive but hung:
// after asking again, the later launch neither takes its socket over nor runs beside it.
TEST_F(SingleApplicationInstanceTest, AnInstanceThatNeverAnswersIsUnresponsiveNotReplaced)
{
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(socketPath()));
    int connections = 0;
    QObject::connect(&hung, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* connection = hung.nextPendingConnection()) {
            ++connections;
            connection->abort();
            connection->deleteLater();
        }
    });
    auto later = QtConcurrent::run([path = socketPath()] {
        SingleApplicationInstance instance(path, nullptr, 300ms);
        const Role role = instance.start(200ms);
        return std::make_pair(role, instance.lastError());
    });
    while (!later.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(later.result().first, Role::unresponsive);
    EXPECT_EQ(later.result().second, QStringLiteral("The running instance did not answer."));
    EXPECT_GE(connections, 2) << "the later launch did not ask again";
    EXPECT_TRUE(QFileInfo::exists(socketPath()));
    // The hung instance still holds the socket.
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    EXPECT_TRUE(probe.waitForConnected(1000));
}

// The running instance dies while a later launch waits for it: the system closes the
// connection, nobody listens any more, and the later launch becomes the one instance.
TEST_F(SingleApplicationInstanceTest, ALaunchWhoseRunningInstanceDiesWhileItWaitsTakesOver)
{
    auto dying = std::make_unique<QLocalServer>();
    ASSERT_TRUE(dying->listen(socketPath()));
    auto later = QtConcurrent::run([path = socketPath()] {
        auto instance = std::make_unique<SingleApplicationInstance>(path, nullptr, 100ms);
        const Role role = instance->start(200ms);
        // Still listening while the result is read: the socket is this instance's now.
        QLocalSocket probe;
        probe.connectToServer(path);
        return std::make_pair(role, probe.waitForConnected(1000));
    });
    ASSERT_TRUE(dying->waitForNewConnection(10000));
    std::unique_ptr<QLocalSocket> held(dying->nextPendingConnection());
    ASSERT_NE(held, nullptr);
    held->setParent(nullptr);
    ASSERT_TRUE(held->waitForReadyRead(10000));
    // A crash leaves the socket file behind: the listener goes, the file stays, and then the
    // connection closes.
    dying.reset();
    QFile leftOver(socketPath());
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    held->abort();
    while (!later.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(later.result().first, Role::primary);
    EXPECT_TRUE(later.result().second) << "the new instance does not listen";
}

TEST_F(SingleApplicationInstanceTest, ForeignRequestsAreRefusedAndDoNotReopen)
{
    SingleApplicationInstance first(socketPath());
    ASSERT_EQ(first.start(), Role::primary);
    QSignalSpy reopened(&first, &SingleApplicationInstance::reopenRequested);

    QLocalSocket client;
    client.connectToServer(socketPath());
    ASSERT_TRUE(client.waitForConnected(2000));
    client.write("open /etc/passwd\n");
    client.flush();
    while (client.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        client.waitForDisconnected(10);
    }
    EXPECT_EQ(client.readAll(), QByteArray());
    EXPECT_EQ(reopened.count(), 0);
}

// A client that connects and sends nothing is cut off after the request time-out, while a
// later launch is still answered.
TEST_F(SingleApplicationInstanceTest, ASilentConnectionIsClosedAfterTheRequestTimeout)
{
    SingleApplicationInstance first(socketPath());
    first.setRequestTimeout(300ms);
    ASSERT_EQ(first.start(), Role::primary);

    QLocalSocket silent;
    silent.connectToServer(socketPath());
    ASSERT_TRUE(silent.waitForConnected(2000));
    const QDeadlineTimer deadline(10s);
    while (silent.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        silent.waitForDisconnected(10);
    }
    EXPECT_NE(silent.state(), QLocalSocket::ConnectedState)
        << "the running instance kept a silent connection open";
    EXPECT_EQ(launchAgain(), Role::secondary);
}

TEST_F(SingleApplicationInstanceTest, TheSocketGoesAwayWithTheInstance)
{
    {
        SingleApplicationInstance instance(socketPath());
        ASSERT_EQ(instance.start(), Role::primary);
        EXPECT_TRUE(QFileInfo::exists(socketPath()));
    }
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
}

TEST_F(SingleApplicationInstanceTest, AnUnusableFolderIsReportedNotFatal)
{
    SingleApplicationInstance instance(directory.filePath("missing/folder/rezuror.instance"));
    EXPECT_EQ(instance.start(200ms), Role::unavailable);
    EXPECT_FALSE(instance.lastError().isEmpty());
}

} // namespace
} // namespace rezuror

namespace rezuror {
namespace {

using Command = SingleApplicationInstance::DictationCommand;

// A later launch that only passes a dictation command on, on another thread as above.
SingleApplicationInstance::Role passOnFromAnotherLaunch(const QString& path, Command command,
                                                        QString* error = nullptr)
{
    auto later = QtConcurrent::run([path, command] {
        SingleApplicationInstance instance(path);
        const auto role = instance.passOn(command, 5s);
        return std::make_pair(role, instance.lastError());
    });
    while (!later.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (error)
        *error = later.result().second;
    return later.result().first;
}

TEST_F(SingleApplicationInstanceTest, EachDictationCommandReachesTheRunningInstanceAsItself)
{
    SingleApplicationInstance first(socketPath());
    ASSERT_EQ(first.start(), Role::primary);
    QSignalSpy commands(&first, &SingleApplicationInstance::dictationCommandRequested);
    QSignalSpy reopened(&first, &SingleApplicationInstance::reopenRequested);

    const struct {
        const char* name;
        Command command;
    } cases[] = {{"press", Command::press},
                 {"release", Command::release},
                 {"toggle", Command::toggle}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const qsizetype before = commands.count();
        EXPECT_EQ(passOnFromAnotherLaunch(socketPath(), each.command), Role::secondary);
        EXPECT_TRUE(commands.count() > before || commands.wait(2000));
        ASSERT_EQ(commands.count(), before + 1);
        EXPECT_EQ(commands.last().at(0).value<Command>(), each.command);
    }
    // A key press is no request to show the window.
    EXPECT_EQ(reopened.count(), 0);
}

TEST_F(SingleApplicationInstanceTest, ADictationCommandWithNothingRunningIsRefusedAndStartsNothing)
{
    QString error;
    EXPECT_EQ(passOnFromAnotherLaunch(socketPath(), Command::press, &error), Role::notRunning);
    EXPECT_TRUE(error.contains(QStringLiteral("not running"))) << error.toStdString();
    // It did not become the instance: the next launch of the program does.
    EXPECT_FALSE(QFileInfo::exists(socketPath()));
    SingleApplicationInstance next(socketPath());
    EXPECT_EQ(next.start(), Role::primary);
}

} // namespace
} // namespace rezuror
