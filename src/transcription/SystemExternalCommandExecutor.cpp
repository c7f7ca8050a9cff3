#include "transcription/SystemExternalCommandExecutor.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <vector>

namespace rezuror {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After the child has exited, grandchildren may still hold the pipes open; their output is
// read for at most this long before the result is returned.
constexpr milliseconds drainAfterExit{500};

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

std::optional<Pipe> makePipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// A descriptor that becomes readable when the process exits, so one poll() waits for
// output, exit and the deadline together. Absent on kernels without pidfd support.
FileDescriptor openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return FileDescriptor();
#endif
}

qint32 exitCodeFromStatus(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Reads what is available; false at end of file or on an error that ends the stream.
bool readAvailable(FileDescriptor& fd, QByteArray& into)
{
    char buffer[16384];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, got);
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    fd.reset();
    return false;
}

class Child {
public:
    explicit Child(pid_t pid) : pid_(pid), processFd_(openProcessDescriptor(pid)) {}

    ~Child()
    {
        // Never leave a zombie or a running group behind, whatever path left run().
        if (!status_) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    std::optional<int> status() const { return status_; }

    bool reap(bool block)
    {
        if (status_) {
            return true;
        }
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result == pid_) {
            status_ = status;
            processFd_.reset();
        }
        return status_.has_value();
    }

    void signalGroup(int signal) const { ::kill(-pid_, signal); }

    // Waits until output arrives, the process exits or `until` passes, reading both pipes.
    void pump(FileDescriptor& out, QByteArray& outBytes, FileDescriptor& err, QByteArray& errBytes,
              Clock::time_point until)
    {
        std::vector<pollfd> fds;
        if (out.isOpen()) {
            fds.push_back({out.get(), POLLIN, 0});
        }
        if (err.isOpen()) {
            fds.push_back({err.get(), POLLIN, 0});
        }
        const bool watchExit = !status_ && processFd_.isOpen();
        if (watchExit) {
            fds.push_back({processFd_.get(), POLLIN, 0});
        }
        const auto remaining =
            std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        // Without a process descriptor, exit is noticed by polling waitpid every 20 ms.
        int wait = static_cast<int>(std::max<long long>(0, remaining));
        if (!status_ && !watchExit) {
            wait = std::min(wait, 20);
        }
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready > 0) {
            for (const pollfd& p : fds) {
                if (p.revents == 0) {
                    continue;
                }
                if (p.fd == out.get()) {
                    readAvailable(out, outBytes);
                } else if (p.fd == err.get()) {
                    readAvailable(err, errBytes);
                }
            }
        }
        reap(false);
    }

private:
    pid_t pid_;
    FileDescriptor processFd_;
    std::optional<int> status_;
};

std::vector<QByteArray> encodedList(const QStringList& list)
{
    std::vector<QByteArray> encoded;
    encoded.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& item : list) {
        encoded.push_back(item.toLocal8Bit());
    }
    return encoded;
}

std::vector<char*> pointerList(std::vector<QByteArray>& items)
{
    std::vector<char*> pointers;
    for (QByteArray& item : items) {
        pointers.push_back(item.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

QStringList SystemExternalCommandExecutor::minimalEnvironment()
{
    QStringList environment = {QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin")};
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE", "TMPDIR"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty()) {
            environment << QString::fromLatin1(name) + QLatin1Char('=') +
                               QString::fromLocal8Bit(value);
        }
    }
    return environment;
}

std::expected<ExternalCommandResult, ExternalCommandExecutionError>
SystemExternalCommandExecutor::run(const QString& executablePath, const QStringList& arguments)
{
    auto launchFailed = [&](int error) {
        return std::unexpected(
            ExternalCommandExecutionError::launchFailed(executablePath, systemMessage(error)));
    };

    std::optional<Pipe> out = makePipe();
    std::optional<Pipe> err = makePipe();
    if (!out || !err) {
        return launchFailed(errno);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out->writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->writeEnd.get(), STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that a time-out ends the child's children too; default
    // signal handling and an empty mask, whatever this process has set up.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    sigdelset(&signalSet, SIGKILL);
    sigdelset(&signalSet, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);

    const QByteArray path = QFile::encodeName(executablePath);
    // argv[0] is the program's name, as a shell would give it; tools name themselves by it in
    // their messages.
    std::vector<QByteArray> argumentBytes =
        encodedList(QStringList{QFileInfo(executablePath).fileName()} + arguments);
    std::vector<QByteArray> environmentBytes = encodedList(configuration_.environment);
    std::vector<char*> argv = pointerList(argumentBytes);
    std::vector<char*> envp = pointerList(environmentBytes);

    pid_t pid = -1;
    const int spawnError =
        posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) {
        return launchFailed(spawnError);
    }
    out->writeEnd.reset();
    err->writeEnd.reset();

    Child child(pid);
    QByteArray outBytes;
    QByteArray errBytes;
    const Clock::time_point deadline = Clock::now() + configuration_.timeout;
    std::optional<Clock::time_point> exitedAt;
    bool timedOut = false;
    for (;;) {
        const bool pipesOpen = out->readEnd.isOpen() || err->readEnd.isOpen();
        if (child.status()) {
            if (!pipesOpen) {
                break;
            }
            if (!exitedAt) {
                exitedAt = Clock::now();
            }
            if (Clock::now() >= *exitedAt + drainAfterExit) {
                break;
            }
        } else if (Clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        const Clock::time_point until = child.status() ? *exitedAt + drainAfterExit : deadline;
        child.pump(out->readEnd, outBytes, err->readEnd, errBytes, until);
    }

    if (timedOut) {
        child.signalGroup(SIGTERM);
        const Clock::time_point graceEnd = Clock::now() + configuration_.terminationGrace;
        while (!child.status() && Clock::now() < graceEnd) {
            child.pump(out->readEnd, outBytes, err->readEnd, errBytes, graceEnd);
        }
        child.signalGroup(SIGKILL);
        child.reap(true);
        return std::unexpected(
            ExternalCommandExecutionError::timedOut(executablePath, configuration_.timeout));
    }

    return ExternalCommandResult{exitCodeFromStatus(*child.status()), QString::fromUtf8(outBytes),
                                 QString::fromUtf8(errBytes)};
}

} // namespace rezuror
