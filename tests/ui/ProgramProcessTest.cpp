#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace rezuror {
namespace {

bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000)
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

// The built program in a home of its own: addresses given to a later launch reach the
// running one.
class ProgramProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (QProcess* process : {&first, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    void start(QProcess& process, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("REZUROR_KEYCHAIN_CHANNEL");
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(REZUROR_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }

    bool listening() const
    {
        QDirIterator it(runtime.path(), {QStringLiteral("*.instance")}, QDir::System | QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext();
    }

    test::TemporaryHome home;
    QTemporaryDir runtime;
    QProcess first;
    QProcess second;
    QByteArray firstErrors;
};

TEST_F(ProgramProcessTest, AddressReachesTheRunningInstanceAndIsIgnoredWithoutASignIn)
{
    start(first, {});
    ASSERT_TRUE(waitFor([&] { return listening(); })) << "the program did not start listening";

    // No sign-in was started by this process, so even the callback address is ignored.
    start(second, {QStringLiteral("rezuror://auth/callback?code=abc")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] {
        firstErrors += first.readAllStandardError();
        return firstErrors.contains("ignored an unexpected address");
    })) << firstErrors.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The desktop now knows where to send rezuror:// addresses.
    QDirIterator entries(home.dataHome() + QStringLiteral("/applications"),
                         {QStringLiteral("*.desktop")}, QDir::Files);
    ASSERT_TRUE(entries.hasNext());
    QFile entry(entries.next());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("MimeType=x-scheme-handler/rezuror;"));
}

} // namespace
} // namespace rezuror
