#include "app/SingleApplicationInstance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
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
    QTemporaryDir directory;
};

TEST_F(SingleApplicationInstanceTest, FirstIsPrimaryAndALaterLaunchReopensIt)
{
    SingleApplicationInstance first(socketPath());
    ASSERT_EQ(first.start(), Role::primary);
    EXPECT_EQ(QFileInfo(socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    QSignalSpy reopened(&first, &SingleApplicationInstance::reopenRequested);

    // The second launch blocks while it waits for the answer, so it runs on another thread
    // and the first instance answers from this one.
    auto second = QtConcurrent::run([path = socketPath()] {
        SingleApplicationInstance instance(path);
        return instance.start(5s);
    });
    while (!second.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(second.result(), Role::secondary);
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
