#include "platform/process/ChildProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace rezuror::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ChildProcessRequest shell(const QString& script)
{
    ChildProcessRequest request;
    request.executablePath = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    request.timeout = 20s;
    return request;
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// A killed process takes a moment to die; true once the condition holds, false after 5 s.
bool eventually(const std::function<bool()>& condition)
{
    const auto until = Clock::now() + 5s;
    while (!condition()) {
        if (Clock::now() >= until) {
            return false;
        }
        ::usleep(10'000);
    }
    return true;
}

// Whether the process exists and is not a zombie waiting for the machine's init.
bool isRunning(pid_t pid)
{
    QFile stat("/proc/" + QString::number(pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// The processes of a group that still run. A killed grandchild may stay a zombie until the
// machine's init reaps it; that one no longer runs.
QStringList runningMembersOfGroup(pid_t group)
{
    QStringList running;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // pid (comm) state ppid pgrp ...; comm may hold spaces, so read after the last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z") {
            running << entry;
        }
    }
    return running;
}

// Every run reaps its child: this process has no child left, running or zombie.
void expectNoChildLeft()
{
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcessRunnerTest, AMebibyteThroughStandardInputComesBackWhole)
{
    QByteArray input(1024 * 1024, '\0');
    for (qsizetype i = 0; i < input.size(); ++i) {
        input[i] = static_cast<char>('a' + i % 26);
    }
    ChildProcessRequest request;
    request.executablePath = QStringLiteral("/bin/cat");
    request.standardInput = input;
    request.timeout = 20s;
    const auto outcome = ChildProcessRunner::run(request);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_EQ(outcome->standardOutput.size(), input.size());
    EXPECT_TRUE(outcome->standardOutput == input);
    EXPECT_FALSE(outcome->standardInputError.has_value());
    expectNoChildLeft();
}

TEST(ChildProcessRunnerTest, AMebibyteOnEachOutputCompletesWhileBothAreDrained)
{
    // Written interleaved: a runner that read one pipe only after the other closed would
    // stall the child on the full pipe until the time-out.
    const auto outcome = ChildProcessRunner::run(
        shell("i=0; while [ $i -lt 16 ]; do head -c 65536 /dev/zero | tr '\\0' e >&2; "
              "head -c 65536 /dev/zero | tr '\\0' o; i=$((i+1)); done"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->exitCode, 0);
    EXPECT_EQ(outcome->standardError, QByteArray(1024 * 1024, 'e'));
    EXPECT_EQ(outcome->standardOutput, QByteArray(1024 * 1024, 'o'));
}

TEST(ChildProcessRunnerTest, TheChildGetsOnlyTheExplicitEnvironment)
{
    qputenv("REZUROR_TEST_SECRET_ADDRESS", "http://127.0.0.1:9");
    qputenv("SOME_PROVIDER_API_KEY", "sk-never-shown");
    const QStringList environment = ChildProcessEnvironment::minimal();
    qunsetenv("REZUROR_TEST_SECRET_ADDRESS");
    qunsetenv("SOME_PROVIDER_API_KEY");

    for (const QString& entry : environment) {
        EXPECT_FALSE(entry.startsWith("REZUROR_")) << entry.toStdString();
        EXPECT_FALSE(entry.contains("sk-never-shown")) << entry.toStdString();
    }
    EXPECT_TRUE(environment.contains("TERM=dumb"));
    EXPECT_EQ(ChildProcessEnvironment::value(environment, "HOME"), QDir::homePath());
    EXPECT_FALSE(ChildProcessEnvironment::value(environment, "PATH").isEmpty());

    ChildProcessRequest request;
    request.executablePath = QStringLiteral("/usr/bin/env");
    request.environment = {"HOME=/nowhere", "ONLY=this"};
    const auto outcome = ChildProcessRunner::run(request);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->standardOutput, "HOME=/nowhere\nONLY=this\n");
}

TEST(ChildProcessRunnerTest, NoDescriptorOfThisProgramReachesTheChild)
{
    QTemporaryDir folder;
    // Opened without close-on-exec, as some libraries do.
    const int leaked =
        ::open(QFile::encodeName(folder.filePath("leak")).constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaked, 3);
    const auto outcome = ChildProcessRunner::run(shell("ls /proc/$$/fd"));
    ::close(leaked);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->standardOutput, "0\n1\n2\n");
}

TEST(ChildProcessRunnerTest, WithoutAFolderTheChildStartsInAnEmptyPrivateOneRemovedAfterwards)
{
    const auto outcome = ChildProcessRunner::run(shell("pwd; ls -A; stat -c %a .; touch left"));
    ASSERT_TRUE(outcome.has_value());
    const QStringList lines = QString::fromUtf8(outcome->standardOutput).split('\n');
    ASSERT_EQ(lines.size(), 3) << outcome->standardOutput.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QDir::tempPath())) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "700");
    EXPECT_FALSE(QFileInfo::exists(lines[0]));

    QTemporaryDir given;
    ChildProcessRequest request = shell("pwd; touch kept");
    request.workingDirectory = given.path();
    const auto inGiven = ChildProcessRunner::run(request);
    ASSERT_TRUE(inGiven.has_value());
    EXPECT_EQ(inGiven->standardOutput, QFile::encodeName(given.path()) + "\n");
    EXPECT_TRUE(QFileInfo::exists(given.filePath("kept")));
}

struct EndCase {
    const char* name;
    const char* script;
    int exitCode;
    std::optional<int> signal;
};

class ChildProcessEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(ChildProcessEndTest, ReportsHowTheChildEnded)
{
    const auto outcome = ChildProcessRunner::run(shell(GetParam().script));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->exitCode, GetParam().exitCode);
    EXPECT_EQ(outcome->terminatingSignal, GetParam().signal);
    EXPECT_EQ(outcome->succeeded(), GetParam().exitCode == 0);
    expectNoChildLeft();
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildProcessEndTest,
                         testing::Values(EndCase{"success", "echo fine", 0, std::nullopt},
                                         EndCase{"status2", "echo no >&2; exit 2", 2, std::nullopt},
                                         EndCase{"killed", "kill -9 $$", 128 + SIGKILL, SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcessRunnerTest, AChildIgnoringSigtermIsKilledAboutOneSecondAfterItsTimeOut)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath("pid");
    ChildProcessRequest request = shell("trap '' TERM; echo $$ > '" + pidFile + "'; sleep 60");
    request.timeout = 1s;
    const auto started = Clock::now();
    const auto outcome = ChildProcessRunner::run(request);
    const auto elapsed = Clock::now() - started;
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), ChildProcessError::timedOut(1s));
    EXPECT_GE(elapsed, 1900ms);
    // Far below the child's own minute: it did not run on. The start of the shell and the
    // reaping share a loaded machine's time, so the bound leaves them room.
    EXPECT_LT(elapsed, 15s);

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // The shell and its sleep (which inherited the ignored TERM) are both gone.
    EXPECT_FALSE(processExists(pid));
    EXPECT_TRUE(eventually([&] { return runningMembersOfGroup(pid).isEmpty(); }))
        << runningMembersOfGroup(pid).join(' ').toStdString();
    expectNoChildLeft();
}

TEST(ChildProcessRunnerTest, AChildObeyingSigtermStopsWithoutWaitingForTheGrace)
{
    ChildProcessRequest request = shell("sleep 60");
    request.timeout = 300ms;
    request.terminationGrace = 10s;
    const auto started = Clock::now();
    const auto outcome = ChildProcessRunner::run(request);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, ChildProcessError::Kind::timedOut);
    EXPECT_LT(Clock::now() - started, 5s);
}

TEST(ChildProcessRunnerTest, AChildThatNeverReadsItsInputCannotBlockTheRun)
{
    ChildProcessRequest request = shell("sleep 60");
    request.standardInput = QByteArray(4 * 1024 * 1024, 'x');
    request.timeout = 500ms;
    const auto started = Clock::now();
    const auto outcome = ChildProcessRunner::run(request);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind, ChildProcessError::Kind::timedOut);
    EXPECT_LT(Clock::now() - started, 5s);
}

TEST(ChildProcessRunnerTest, AChildThatClosesItsInputEarlyIsReportedNotFatal)
{
    // The write meets a closed pipe; without care that SIGPIPE would end this program.
    ChildProcessRequest request = shell("exec 0<&-; echo done");
    request.standardInput = QByteArray(4 * 1024 * 1024, 'x');
    const auto outcome = ChildProcessRunner::run(request);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->standardOutput, "done\n");
    EXPECT_EQ(outcome->standardInputError, EPIPE);
}

// How the program that runs a child ends, and what that leaves of the child's group.
struct ProgramEndCase {
    const char* name;
    bool killed; // SIGKILL, as a crash or the out-of-memory killer ends it; else its quit
};

class ChildProcessProgramEndTest : public testing::TestWithParam<ProgramEndCase> {};

// The child and what it started itself (a grandchild in its group) end with the program,
// whether the program is killed or quits; after a quit no new run starts.
TEST_P(ChildProcessProgramEndTest, NothingTheRunStartedOutlivesTheProgram)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath("started");
    const QString childFile = folder.filePath("child");
    const QString grandchildFile = folder.filePath("grandchild");
    const QString script = "sleep 60 & echo $! > '" + grandchildFile + "'; echo $$ > '" +
                           childFile + "'; : > '" + marker + "'; wait";
    QProcess program;
    program.start(
        QStringLiteral(CHILD_PROCESS_RUNNER_HELPER),
        {GetParam().killed ? QStringLiteral("wait") : QStringLiteral("stop"), marker, script});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    ASSERT_TRUE(eventually([&] {
        program.waitForReadyRead(10);
        output += program.readAllStandardOutput();
        return output.contains("running");
    })) << output.toStdString();
    const auto pidIn = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? static_cast<pid_t>(file.readAll().trimmed().toInt())
                                              : pid_t(0);
    };
    const pid_t child = pidIn(childFile);
    const pid_t grandchild = pidIn(grandchildFile);
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    ASSERT_TRUE(isRunning(child) && isRunning(grandchild));
    if (GetParam().killed)
        program.kill();
    else
        program.write("stop\n");
    ASSERT_TRUE(program.waitForFinished(20000));
    output += program.readAllStandardOutput();
    EXPECT_TRUE(eventually([&] { return !isRunning(child); })) << "the child outlived the program";
    EXPECT_TRUE(eventually([&] { return !isRunning(grandchild); }))
        << "the grandchild outlived the program";
    if (!GetParam().killed) {
        EXPECT_TRUE(output.contains("ended with an outcome")) << output.toStdString();
        EXPECT_TRUE(output.contains("after stop: refused")) << output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildProcessProgramEndTest,
                         testing::Values(ProgramEndCase{"killed", true},
                                         ProgramEndCase{"quits", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The child leads a group of its own, which the time-out and the program's end stop whole;
// the process that waits for it on this program's behalf is outside that group.
TEST(ChildProcessRunnerTest, TheChildLeadsAGroupOfItsOwnOutsideThisProgram)
{
    const auto outcome = ChildProcessRunner::run(shell(
        "read -r pid comm state ppid pgrp rest < /proc/$$/stat; echo $pgrp; echo $$; echo $ppid"));
    ASSERT_TRUE(outcome.has_value());
    const QList<QByteArray> lines = outcome->standardOutput.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << outcome->standardOutput.toStdString();
    EXPECT_EQ(lines[0].trimmed(), lines[1].trimmed()) << "the child leads its group";
    EXPECT_NE(lines[0].trimmed().toInt(), ::getpgrp());
    EXPECT_NE(lines[2].trimmed().toInt(), ::getpid()) << "a reaper stands between";
    expectNoChildLeft();
}

TEST(ChildProcessRunnerTest, WhatTheChildLeftRunningDoesNotHoldTheRunOpen)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath("pid");
    const auto started = Clock::now();
    const auto outcome =
        ChildProcessRunner::run(shell("sleep 60 & echo $! > '" + pidFile + "'; echo hi"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->standardOutput, "hi\n");
    EXPECT_LT(Clock::now() - started, 10s);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t leftover = file.readAll().trimmed().toInt();
    ASSERT_GT(leftover, 0);
    // It was killed with the group; it is not our child, so at most a zombie remains.
    EXPECT_TRUE(eventually([&] { return !isRunning(leftover); }));
}

QByteArray procEntry(pid_t pid, const char* entry)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the detached child was given, read from the kernel's account of it (/proc) once it
// has become `sleep`: no shell of its own stands between, so nothing it opened itself counts.
TEST(ChildProcessRunnerTest, ADetachedChildGetsTheNullDeviceTheExplicitEnvironmentAndItsGroup)
{
    QTemporaryDir folder;
    const int leaked =
        ::open(QFile::encodeName(folder.filePath("leak")).constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaked, 3);
    ChildProcessRequest request;
    request.executablePath = QStringLiteral("/bin/sleep");
    request.arguments = {QStringLiteral("30")};
    request.environment = {"HOME=/nowhere", "PATH=/usr/bin:/bin", "ONLY=this"};
    request.workingDirectory = folder.path();
    const auto started = ChildProcessRunner::startDetached(request);
    ::close(leaked);
    ASSERT_TRUE(started.has_value()) << started.error().systemMessage().toStdString();
    const pid_t pid = *started;
    // The kernel names the new program before it lays out its environment, so both are
    // waited for.
    ASSERT_TRUE(eventually([&] {
        return procEntry(pid, "comm").trimmed() == "sleep" && !procEntry(pid, "environ").isEmpty();
    }));

    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    // The dynamic loader of the new program holds a library open for a moment after the exec
    // (longer on a busy machine); a descriptor handed down would stay for good.
    const auto descriptors = [&] {
        return QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_TRUE(eventually([&] {
        return descriptors() == QStringList{"0", "1", "2"};
    })) << descriptors().join(' ').toStdString();
    for (const char* descriptor : {"0", "1", "2"}) {
        EXPECT_EQ(QFileInfo(fds + QLatin1Char('/') + QLatin1String(descriptor)).symLinkTarget(),
                  QStringLiteral("/dev/null"))
            << descriptor;
    }
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), folder.path());
    // Field 5 of stat is the process group; the command name before it has no spaces here.
    EXPECT_EQ(procEntry(pid, "stat").split(' ').value(4), QByteArray::number(pid))
        << "not the leader of its own group";
    QList<QByteArray> environment = procEntry(pid, "environ").split('\0');
    environment.removeAll(QByteArray());
    std::sort(environment.begin(), environment.end());
    EXPECT_EQ(environment, (QList<QByteArray>{"HOME=/nowhere", "ONLY=this", "PATH=/usr/bin:/bin"}));
    ::kill(pid, SIGKILL);
}

TEST(ChildProcessRunnerTest, ADetachedChildIsNotWaitedForAndIsReapedWhenItEnds)
{
    QTemporaryDir folder;
    const QString go = folder.filePath("go");
    ChildProcessRequest request = shell("while [ ! -e '" + go + "' ]; do sleep 0.05; done");
    request.timeout = 1ms; // a detached child has no time-out
    const auto startedAt = Clock::now();
    const auto started = ChildProcessRunner::startDetached(request);
    ASSERT_TRUE(started.has_value());
    EXPECT_LT(Clock::now() - startedAt, 5s);
    ::usleep(300'000);
    EXPECT_TRUE(isRunning(*started));

    QFile goFile(go);
    ASSERT_TRUE(goFile.open(QIODevice::WriteOnly));
    goFile.close();
    // kill(pid, 0) keeps succeeding on a zombie; the pid is gone only once it was reaped.
    EXPECT_TRUE(eventually([&] { return !processExists(*started); }))
        << "the ended child was left a zombie";
}

TEST(ChildProcessEnvironmentTest, DesktopProgramsGetTheSessionButNotThisProgramsVariables)
{
    QProcessEnvironment from;
    from.insert("PATH", "/usr/bin");
    from.insert("HOME", "/home/someone");
    from.insert("DISPLAY", ":7");
    from.insert("WAYLAND_DISPLAY", "wayland-1");
    from.insert("XAUTHORITY", "/run/user/1/xauth");
    from.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus");
    from.insert("XDG_RUNTIME_DIR", "/run/user/1");
    from.insert("REZUROR_API_BASE_URL", "http://127.0.0.1:9");
    from.insert("OPENAI_API_KEY", "sk-never-shown");
    from.insert("LD_PRELOAD", "/tmp/evil.so");
    const QStringList environment = ChildProcessEnvironment::desktopSession(from);
    EXPECT_EQ(environment,
              (QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus", "DISPLAY=:7",
                           "HOME=/home/someone", "PATH=/usr/bin", "TERM=dumb",
                           "WAYLAND_DISPLAY=wayland-1", "XAUTHORITY=/run/user/1/xauth",
                           "XDG_RUNTIME_DIR=/run/user/1"}));
    EXPECT_EQ(ChildProcessEnvironment::minimal(from),
              (QStringList{"HOME=/home/someone", "PATH=/usr/bin", "TERM=dumb",
                           "XDG_RUNTIME_DIR=/run/user/1"}));
}

struct SpawnCase {
    const char* name;
    const char* path;
    int systemError;
};

class ChildProcessSpawnTest : public testing::TestWithParam<SpawnCase> {};

TEST_P(ChildProcessSpawnTest, AProgramThatCannotStartFailsWithTheSystemError)
{
    QTemporaryDir folder;
    QFile plain(folder.filePath("not-executable"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\necho hi\n");
    plain.close();
    ChildProcessRequest request;
    request.executablePath = QString(GetParam().path).replace("FOLDER", folder.path());
    const auto outcome = ChildProcessRunner::run(request);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), ChildProcessError::spawnFailed(GetParam().systemError));
    EXPECT_FALSE(outcome.error().systemMessage().isEmpty());
    const auto detached = ChildProcessRunner::startDetached(request);
    ASSERT_FALSE(detached.has_value());
    EXPECT_EQ(detached.error(), ChildProcessError::spawnFailed(GetParam().systemError));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildProcessSpawnTest,
                         testing::Values(SpawnCase{"missing", "FOLDER/absent", ENOENT},
                                         SpawnCase{"notExecutable", "FOLDER/not-executable",
                                                   EACCES}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror::platform
