/*
 * Runs real child processes to check how external commands are started, fed, read and stopped.
 * Most tests pass a short script to the shell through runShell and compare the exit code and the
 * two captured outputs; those that expect an error call the executor directly and inspect the
 * error it returns. The time-out test also follows a grandchild through /proc, because ending the
 * shell alone would leave that process running. The checks rely on a Linux system with /proc and
 * the usual shell tools.
 */
#include "transcription/SystemExternalCommandExecutor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

const QString shell = QStringLiteral("/bin/sh");

// Runs a script that is expected to start and finish. If it does not, the failure is recorded and
// a result with exit code -1 is returned, so the caller can go on without reading a missing value.
ExternalCommandResult runShell(const QString& script, SystemExternalCommandExecutor executor = {})
{
    const auto result = executor.run(shell, {QStringLiteral("-c"), script});
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().description().toStdString());
    return result.value_or(ExternalCommandResult{-1, {}, {}});
}

TEST(ExternalCommandResult, CombinedOutputForErrorDetails)
{
    EXPECT_EQ(ExternalCommandResult({0, "ok", ""}).combinedOutput(), "ok");
    EXPECT_EQ(ExternalCommandResult({0, "", ""}).combinedOutput(), "No diagnostic output.");
    EXPECT_EQ(ExternalCommandResult({1, " \n", "\t"}).combinedOutput(), "No diagnostic output.");
    // Only the newline at the very end goes; the one that ends the first output stays, which gives
    // the blank line between the two.
    EXPECT_EQ(ExternalCommandResult({1, "out\n", "err\n"}).combinedOutput(), "out\n\nerr");

    const QString long700(700, u'x');
    const QString cut = ExternalCommandResult({1, long700, ""}).combinedOutput();
    // 600 characters are kept and the ellipsis adds one. The text of exactly 600 below is returned
    // uncut.
    EXPECT_EQ(cut.size(), 601);
    EXPECT_TRUE(cut.startsWith(QString(600, u'x')));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(ExternalCommandResult({1, QString(600, u'y'), ""}).combinedOutput(),
              QString(600, u'y'));
}

TEST(SystemExternalCommandExecutor, CollectsBothOutputsAndTheExitCode)
{
    const ExternalCommandResult result = runShell("printf ok; printf oops >&2; exit 3");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, "ok");
    EXPECT_EQ(result.standardError, "oops");
}

TEST(SystemExternalCommandExecutor, InvalidUtf8BecomesReplacementCharacters)
{
    // The shell's printf turns the octal escape into the byte 0xFF, which never occurs in valid
    // UTF-8.
    const ExternalCommandResult result = runShell("printf 'a\\377b'");
    EXPECT_EQ(result.standardOutput, QStringLiteral("a\uFFFDb"));
}

TEST(SystemExternalCommandExecutor, DrainsOutputLargerThanAPipeBuffer)
{
    // Four megabytes on each stream: a child blocked on a full pipe would never exit.
    const ExternalCommandResult result = runShell(
        "head -c 4194304 /dev/zero | tr '\\0' a; head -c 4194304 /dev/zero | tr '\\0' b >&2");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.size(), 4194304);
    EXPECT_EQ(result.standardError.size(), 4194304);
    // The size alone would not reveal bytes of the other stream mixed in, so the letters are
    // counted too.
    EXPECT_EQ(result.standardOutput.count(u'a'), 4194304);
}

TEST(SystemExternalCommandExecutor, ChildReadsNothingAndSeesOnlyItsEnvironment)
{
    qputenv("REZUROR_TEST_SECRET_TOKEN", "hunter2");
    // cat ends at once only if its input is already at the end. The "-unset" form prints "unset"
    // only when the variable does not exist, so an empty value would show as "[]".
    const ExternalCommandResult result =
        runShell("cat; echo \"[${REZUROR_TEST_SECRET_TOKEN-unset}]\"; echo \"$PATH\"");
    qunsetenv("REZUROR_TEST_SECRET_TOKEN");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "[unset]\n/usr/local/bin:/usr/bin:/bin\n");
}

TEST(SystemExternalCommandExecutor, InheritsNoFileDescriptors)
{
    QTemporaryDir directory;
    const QByteArray path = QFile::encodeName(directory.filePath("held"));
    const int held =
        ::open(path.constData(), O_CREAT | O_WRONLY, 0600); // deliberately not O_CLOEXEC
    // Numbers 0 to 2 are the standard streams, which a child has open anyway, so they could not
    // show whether this file was inherited.
    ASSERT_GE(held, 3);
    // $$ is the shell's own process id, so the script looks at its own descriptors.
    const ExternalCommandResult result = runShell(
        QStringLiteral("if [ -e /proc/$$/fd/%1 ]; then echo open; else echo closed; fi").arg(held));
    ::close(held);
    EXPECT_EQ(result.standardOutput, "closed\n");
}

TEST(SystemExternalCommandExecutor, MissingExecutableIsALaunchFailure)
{
    SystemExternalCommandExecutor executor;
    const auto result = executor.run("/nonexistent/afconvert", {"-h"});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ExternalCommandExecutionError::Kind::launchFailed);
    EXPECT_EQ(result.error().path, "/nonexistent/afconvert");
    EXPECT_EQ(result.error().description(),
              "Failed to launch /nonexistent/afconvert: No such file or directory");

    const auto notExecutable = executor.run("/etc/hostname", {});
    ASSERT_FALSE(notExecutable.has_value());
    EXPECT_EQ(notExecutable.error().kind, ExternalCommandExecutionError::Kind::launchFailed);
}

// True once the process no longer runs: gone, or a zombie waiting for its reaper. SIGKILL
// is delivered asynchronously, so this waits (up to a generous bound) for the state change.
bool processEnds(qint64 pid)
{
    QDeadlineTimer bound(10000);
    do {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return true;
        }
        const QByteArray line = stat.readAll();
        // The line reads like "42 (sh) Z 1". The name may itself contain a bracket, so the last
        // one counts: here it is at index 6 and the state is at index 8.
        const qsizetype close = line.lastIndexOf(')');
        // If the process vanishes between opening and reading, the line can be empty. The state is
        // then empty too, and the next round finds out.
        const QByteArray state = close > 0 ? line.mid(close + 2, 1) : QByteArray();
        if (state == "Z" || state == "X") {
            return true;
        }
        QThread::yieldCurrentThread();
    } while (!bound.hasExpired());
    return false;
}

TEST(SystemExternalCommandExecutor, TimeOutKillsAChildThatIgnoresSigtermWithItsGroup)
{
    QTemporaryDir directory;
    const QString pidFile = directory.filePath("grandchild.pid");
    // The limit of 300 ms is the one that appears as 0.3 s in the expected message.
    SystemExternalCommandExecutor executor(
        {300ms, 100ms, SystemExternalCommandExecutor::minimalEnvironment()});
    // The shell ignores SIGTERM (and so does the grandchild it starts), then waits for ever.
    const auto result =
        executor.run(shell, {"-c", QStringLiteral("trap '' TERM; sleep 300 & echo $! > '%1'; "
                                                  "printf started; wait; wait")
                                       .arg(pidFile)});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ExternalCommandExecutionError::Kind::timedOut);
    EXPECT_EQ(result.error().path, shell);
    EXPECT_EQ(result.error().description(), "Stopped /bin/sh after it ran longer than 0.3 s.");

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the shell did not start its grandchild in time";
    // echo ends the number with a newline, hence the trimming. Text that is no number gives 0,
    // which the next check stops before it is used as a process id.
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(processEnds(grandchild)) << "grandchild " << grandchild << " survived";
}

TEST(SystemExternalCommandExecutor, RunsSeveralCommandsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 6; ++i) {
        // i is copied because the loop goes on changing it, while good may be shared by reference
        // since all threads are joined before it goes out of scope.
        threads.emplace_back([&good, i] {
            SystemExternalCommandExecutor executor;
            const auto result = executor.run(shell, {"-c", QStringLiteral("echo %1").arg(i)});
            // Each thread expects its own number, so output that reached the wrong command would
            // lower the count.
            if (result && result->standardOutput == QStringLiteral("%1\n").arg(i)) {
                ++good;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good.load(), 6);
}

} // namespace
} // namespace rezuror
