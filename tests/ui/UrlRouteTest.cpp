/*
 * Checks how a second launch hands its address to the instance that is already running, over a
 * local socket in a temporary home. SetUp starts the primary on the test's thread. Launches and
 * raw clients run on a worker while the test's thread keeps processing events, so the primary can
 * answer them. Its two signals, one for an address and one for a plain reopen, show what arrived.
 */
#include "app/SingleApplicationInstance.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFutureWatcher>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

namespace rezuror {
namespace {

// The running instance serves on this thread; each later launch runs on a worker thread,
// as a separate process would, so that both sides make progress.
class UrlRouteTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        socketPath = QDir(home.runtimeDir()).filePath(QStringLiteral("rezuror.instance"));
        primary = std::make_unique<SingleApplicationInstance>(socketPath);
        ASSERT_EQ(primary->start(), SingleApplicationInstance::Role::primary)
            << primary->lastError().toStdString();
    }

    template <typename Work> auto onWorker(Work work)
    {
        QFuture future = QtConcurrent::run(work);
        // Blocking on the future would stop the thread that serves the socket, and the worker
        // would wait for an answer until its own timeout.
        while (!future.isFinished()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return future.result();
    }

    SingleApplicationInstance::Role launchWith(const std::optional<QUrl>& url)
    {
        const QString path = socketPath;
        return onWorker([path, url] {
            // Built inside the worker's function, so this instance belongs to the thread that
            // calls start on it.
            SingleApplicationInstance later(path);
            return later.start(std::chrono::milliseconds(2000), url);
        });
    }

    // Raw bytes from a client that does not follow the protocol; answers what came back.
    QByteArray sendRaw(const QByteArray& bytes)
    {
        const QString path = socketPath;
        return onWorker([path, bytes] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(2000)) {
                // A failed connection gives a text of its own, so it cannot pass for the empty
                // answer that malformed requests expect.
                return QByteArray("no connection");
            }
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            QByteArray answer;
            // Reading ends when a second passes without data or the other side disconnects, so
            // silence comes back as an empty array.
            while (socket.waitForReadyRead(1000)) {
                answer += socket.readAll();
            }
            return answer;
        });
    }

    // Declared before the primary and so destroyed after it: the socket lies in this home's
    // runtime directory.
    test::TemporaryHome home;
    QString socketPath;
    std::unique_ptr<SingleApplicationInstance> primary;
};

TEST_F(UrlRouteTest, RezurorURLReachesTheRunningInstance)
{
    QSignalSpy opened(primary.get(), &SingleApplicationInstance::urlOpenRequested);
    QSignalSpy reopened(primary.get(), &SingleApplicationInstance::reopenRequested);
    const QUrl url(QStringLiteral("rezuror://auth/callback?code=a%20b&state=x"));
    EXPECT_EQ(launchWith(url), SingleApplicationInstance::Role::secondary);
    QTRY_COMPARE(opened.count(), 1);
    EXPECT_EQ(opened.front().front().toUrl(), url);
    EXPECT_EQ(reopened.count(), 0);
    // A launch without an address asks for a reopen instead, so the two signals stay apart.
    EXPECT_EQ(launchWith(std::nullopt), SingleApplicationInstance::Role::secondary);
    QTRY_COMPARE(reopened.count(), 1);
}

TEST_F(UrlRouteTest, ALaterLaunchPassesOnLongAddressesAndRefusesWhatItCannotPass)
{
    using Role = SingleApplicationInstance::Role;
    const auto callbackOfLength = [](qsizetype length) {
        const QByteArray prefix = "rezuror://auth/callback?error_description=";
        // The prefix has 42 characters, so a length of 3000 is filled up with 2958 times x and the
        // whole address is exactly as long as asked.
        return QUrl::fromEncoded(prefix + QByteArray(length - prefix.size(), 'x'));
    };
    struct Case {
        const char* name;
        QUrl url;
        Role role;
    };
    const Case cases[] = {
        {"an address past 2,048 characters", callbackOfLength(3000), Role::secondary},
        {"an address of the longest length passed on",
         callbackOfLength(SingleApplicationInstance::longestPassedURL), Role::secondary},
        {"one character longer", callbackOfLength(SingleApplicationInstance::longestPassedURL + 1),
         Role::refused},
        {"another scheme", QUrl(QStringLiteral("https://example.com/")), Role::refused},
        {"an ill-formed address", QUrl(QStringLiteral("rezuror://a b"), QUrl::StrictMode),
         Role::refused},
    };
    for (const Case& row : cases) {
        // The primary is shared by the rows, so new spies are made for each row and their counts
        // start at zero.
        QSignalSpy opened(primary.get(), &SingleApplicationInstance::urlOpenRequested);
        QSignalSpy reopened(primary.get(), &SingleApplicationInstance::reopenRequested);
        EXPECT_EQ(launchWith(row.url), row.role) << row.name;
        if (row.role == Role::secondary) {
            // The signal may already have come while launchWith processed events. Waiting for
            // another one would then time out, so the count is looked at first.
            EXPECT_TRUE(opened.count() == 1 || opened.wait(5000)) << row.name;
            ASSERT_EQ(opened.count(), 1) << row.name;
            EXPECT_EQ(opened.front().front().toUrl(), row.url) << row.name;
        } else {
            // Nothing reached the running instance, not even a reopen.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            EXPECT_EQ(opened.count(), 0) << row.name;
        }
        EXPECT_EQ(reopened.count(), 0) << row.name;
    }
}

TEST_F(UrlRouteTest, MalformedRequestsAreIgnored)
{
    QSignalSpy opened(primary.get(), &SingleApplicationInstance::urlOpenRequested);
    QSignalSpy reopened(primary.get(), &SingleApplicationInstance::reopenRequested);
    // Among the faults are a foreign scheme, a space or control byte in the address, no address, a
    // colon for the space and a word after reopen. The last address has ten characters of scheme
    // before its run of a, so it is ten over the limit.
    for (const QByteArray& request :
         {QByteArray("open-url https://example.com/\n"), QByteArray("open-url rezuror://a b\n"),
          QByteArray("open-url \n"), QByteArray("open-url rezuror://a\x01\n"),
          QByteArray("open-url:rezuror://auth/callback\n"), QByteArray("reopen now\n"),
          QByteArray("open-url rezuror://") +
              QByteArray(SingleApplicationInstance::longestPassedURL, 'a') + "\n"}) {
        EXPECT_EQ(sendRaw(request), QByteArray()) << request.left(40).toStdString();
    }
    // A good request comes last: it shows that the instance still serves, and the count of one
    // covers the malformed requests before it too.
    EXPECT_EQ(sendRaw("open-url rezuror://settings\n"), QByteArray("ok\n"));
    QTRY_COMPARE(opened.count(), 1);
    EXPECT_EQ(opened.front().front().toUrl(), QUrl(QStringLiteral("rezuror://settings")));
    EXPECT_EQ(reopened.count(), 0);
}

} // namespace
} // namespace rezuror
