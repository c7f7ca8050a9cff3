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

#include <chrono>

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

// A first instance whose event loop is busy for longer than the connect time-out: the
// system takes the connection for it, so the later launch must wait for the answer instead
// of calling the socket stale, removing it and starting a second instance.
TEST_F(SingleApplicationInstanceTest, ABusyInstanceIsWaitedForAndKeepsItsSocket)
{
    SingleApplicationInstance first(socketPath());
    ASSERT_EQ(first.start(), Role::primary);
    QSignalSpy reopened(&first, &SingleApplicationInstance::reopenRequested);

    auto second = QtConcurrent::run([path = socketPath()] {
        SingleApplicationInstance instance(path, nullptr, 20s);
        return instance.start(200ms);
    });
    // Busy: this thread turns no event loop for well past the later launch's 200 ms.
    QThread::msleep(1000);
    while (!second.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(second.result(), Role::secondary);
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

// An instance that takes connections and never answers is alive but hung: the later launch
// neither takes its socket over nor runs beside it.
TEST_F(SingleApplicationInstanceTest, AnInstanceThatNeverAnswersIsUnresponsiveNotReplaced)
{
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(socketPath()));
    SingleApplicationInstance later(socketPath(), nullptr, 300ms);
    EXPECT_EQ(later.start(200ms), Role::unresponsive);
    EXPECT_EQ(later.lastError(), QStringLiteral("The running instance did not answer."));
    EXPECT_TRUE(QFileInfo::exists(socketPath()));
    // The hung instance still holds the socket.
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    EXPECT_TRUE(probe.waitForConnected(1000));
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
