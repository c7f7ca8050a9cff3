#include "platform/process/ChildProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace rezuror::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Once the child has exited, processes it left behind may still hold the output pipes;
// their output is read for at most this long, then the rest of the group is stopped.
constexpr milliseconds drainAfterExit{500};
// Without a process descriptor the exit is noticed by checking this often.
constexpr int exitCheckMilliseconds = 10;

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
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Forgets the descriptor without closing it (it was closed already).
    void release() { fd_ = -1; }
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

// Becomes readable when the process exits, so one poll() waits for output, input room,
// exit and the deadline together. Closed on kernels without pidfd support.
FileDescriptor openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return FileDescriptor();
#endif
}

// The folder a child starts in when the caller names none: new, empty, 0700, and removed
// with everything the child left in it.
class PrivateWorkingDirectory {
public:
    PrivateWorkingDirectory()
    {
        QByteArray pattern =
            QFile::encodeName(QDir::tempPath() + QStringLiteral("/rezuror-run-XXXXXX"));
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = QFile::decodeName(pattern);
        }
    }
    ~PrivateWorkingDirectory()
    {
        if (!path_.isEmpty()) {
            QDir(path_).removeRecursively();
        }
    }
    PrivateWorkingDirectory(const PrivateWorkingDirectory&) = delete;
    PrivateWorkingDirectory& operator=(const PrivateWorkingDirectory&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

// Writing into a pipe whose reader is gone raises SIGPIPE, which would end this whole
// program. The signal is blocked on the running thread while a child is fed, and one that
// became pending is taken before the thread's mask is put back.
class BrokenPipeSignalBlock {
public:
    BrokenPipeSignalBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~BrokenPipeSignalBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        const timespec zero{0, 0};
        while (::sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BrokenPipeSignalBlock(const BrokenPipeSignalBlock&) = delete;
    BrokenPipeSignalBlock& operator=(const BrokenPipeSignalBlock&) = delete;

private:
    sigset_t previous_;
};

// Reads what is available; closes the descriptor at end of file or on a lasting error.
void readAvailable(FileDescriptor& fd, QByteArray& into)
{
    char buffer[65536];
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, got);
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    fd.reset();
}

// Feeds the child's standard input without ever blocking on a child that does not read.
struct InputFeed {
    FileDescriptor fd;
    QByteArray bytes;
    qsizetype written = 0;
    std::optional<int> error;

    void writeSome()
    {
        while (fd.isOpen() && written < bytes.size()) {
            const ssize_t put = ::write(fd.get(), bytes.constData() + written,
                                        static_cast<size_t>(bytes.size() - written));
            if (put > 0) {
                written += put;
                continue;
            }
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put < 0 && errno == EAGAIN) {
                return;
            }
            error = put < 0 ? errno : EIO;
            fd.reset();
            return;
        }
        if (fd.isOpen() && ::close(fd.get()) != 0 && errno != EINTR) {
            error = errno;
        }
        fd.release();
    }
};

class Child {
public:
    // `pid` is the process this program waits for; signals go to the group `group` leads.
    Child(pid_t pid, pid_t group) : pid_(pid), group_(group), processFd_(openProcessDescriptor(pid))
    {
    }

    ~Child()
    {
        // Never leave a running group or a zombie behind, whatever path left run().
        if (!status_) {
            ::kill(-group_, SIGKILL);
            reap(true);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    const std::optional<int>& status() const { return status_; }

    void reap(bool block)
    {
        if (status_) {
            return;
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
    }

    void signalGroup(int signal) const { ::kill(-group_, signal); }

    // Waits until output arrives, the input has room, the process exits or `until` passes;
    // reads both output pipes and feeds the input.
    void pump(FileDescriptor& out, QByteArray& outBytes, FileDescriptor& err, QByteArray& errBytes,
              InputFeed& input, Clock::time_point until)
    {
        std::vector<pollfd> fds;
        if (out.isOpen()) {
            fds.push_back({out.get(), POLLIN, 0});
        }
        if (err.isOpen()) {
            fds.push_back({err.get(), POLLIN, 0});
        }
        if (input.fd.isOpen()) {
            fds.push_back({input.fd.get(), POLLOUT, 0});
        }
        const bool watchExit = !status_ && processFd_.isOpen();
        if (watchExit) {
            fds.push_back({processFd_.get(), POLLIN, 0});
        }
        const auto remaining =
            std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        int wait = static_cast<int>(std::clamp<long long>(remaining, 0, 60'000));
        if (!status_ && !watchExit) {
            wait = std::min(wait, exitCheckMilliseconds);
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
                } else if (p.fd == input.fd.get()) {
                    input.writeSome();
                }
            }
        }
        reap(false);
    }

private:
    pid_t pid_;
    pid_t group_;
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
    pointers.reserve(items.size() + 1);
    for (QByteArray& item : items) {
        pointers.push_back(item.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

ChildProcessOutcome outcomeFromStatus(int status)
{
    ChildProcessOutcome outcome;
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.terminatingSignal = WTERMSIG(status);
        outcome.exitCode = 128 + WTERMSIG(status);
    } else {
        outcome.exitCode = -1;
    }
    return outcome;
}

// What posix_spawn is given for the request's program: descriptors this process opened
// without close-on-exec (libraries do) stay here; the child gets a group of its own, so that a
// time-out ends what it started too, and default signal handling with an empty mask, whatever
// this process has set up for itself.
struct SpawnPlan {
    explicit SpawnPlan(const ChildProcessRequest& request, posix_spawn_file_actions_t& actions)
        : path(QFile::encodeName(request.executablePath)),
          // argv[0] is the program's name, as a shell would give it; tools name themselves by it.
          argumentBytes(encodedList(QStringList{QFileInfo(request.executablePath).fileName()} +
                                    request.arguments)),
          environmentBytes(encodedList(request.environment)), argv(pointerList(argumentBytes)),
          envp(pointerList(environmentBytes))
    {
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        posix_spawnattr_init(&attributes);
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
    }
    ~SpawnPlan() { posix_spawnattr_destroy(&attributes); }
    SpawnPlan(const SpawnPlan&) = delete;
    SpawnPlan& operator=(const SpawnPlan&) = delete;

    QByteArray path;
    std::vector<QByteArray> argumentBytes;
    std::vector<QByteArray> environmentBytes;
    std::vector<char*> argv;
    std::vector<char*> envp;
    posix_spawnattr_t attributes;
};

std::expected<pid_t, ChildProcessError> spawnInOwnGroup(const ChildProcessRequest& request,
                                                        posix_spawn_file_actions_t& actions)
{
    SpawnPlan plan(request, actions);
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, plan.path.constData(), &actions, &plan.attributes,
                                         plan.argv.data(), plan.envp.data());
    if (spawnError != 0) {
        return std::unexpected(ChildProcessError::spawnFailed(spawnError));
    }
    return pid;
}

// The groups of the runs going on now, so that the program's end can stop them; once it has,
// no run starts any more.
struct RunningGroups {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<pid_t> groups;
    bool stopping = false;
};

RunningGroups& runningGroups()
{
    static RunningGroups* groups = new RunningGroups; // used until the very end, never destroyed
    return *groups;
}

class RegisteredGroup {
public:
    explicit RegisteredGroup(pid_t group) : group_(group) {}
    ~RegisteredGroup()
    {
        RunningGroups& running = runningGroups();
        {
            const std::lock_guard lock(running.mutex);
            running.groups.erase(group_);
        }
        running.changed.notify_all();
    }
    RegisteredGroup(const RegisteredGroup&) = delete;
    RegisteredGroup& operator=(const RegisteredGroup&) = delete;

private:
    pid_t group_;
};

void closeAllDescriptors()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 0U, ~0U, 0U) == 0) {
        return;
    }
#endif
    for (int fd = 0; fd < 65536; ++fd) {
        ::close(fd);
    }
}

// The process between this program and the program it runs. The program leads a process
// group of its own, as `spawnInOwnGroup` makes it; the reaper stays outside that group, waits
// for the program and ends the way the program ended. It dies with this program's thread that
// started it, however that ends (a crash and SIGKILL included): the kernel tells it, and it
// takes the program's whole group with it, so nothing the program started is left running.
// It runs in a copy of this multithreaded process and so only makes system calls; everything
// it uses was prepared before the copy was made.
struct ReaperReport {
    int spawnError = 0;
    pid_t program = -1;
};

[[noreturn]] void runReaper(pid_t parent, int parentGoneSignal, int reportPipe, const char* path,
                            const posix_spawn_file_actions_t* actions,
                            const posix_spawnattr_t* attributes, char* const* argv,
                            char* const* envp)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, parentGoneSignal);
    if (::getppid() != parent) {
        ::_exit(127);
    }
    ReaperReport report;
    report.spawnError = ::posix_spawn(&report.program, path, actions, attributes, argv, envp);
    (void)!::write(reportPipe, &report, sizeof report);
    if (report.spawnError != 0) {
        ::_exit(127);
    }
    // This copy holds every descriptor of the program; none of them may stay open here, the
    // output pipes (whose end tells this program that the run is over) least of all.
    closeAllDescriptors();
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    sigaddset(&waited, parentGoneSignal);
    for (;;) {
        siginfo_t info;
        const int signal = ::sigwaitinfo(&waited, &info);
        if (signal == parentGoneSignal) {
            ::kill(-report.program, SIGKILL);
            ::_exit(128 + SIGKILL);
        }
        if (signal != SIGCHLD) {
            continue;
        }
        int status = 0;
        if (::waitpid(report.program, &status, WNOHANG) != report.program) {
            continue;
        }
        if (WIFEXITED(status)) {
            ::_exit(WEXITSTATUS(status));
        }
        if (WIFSIGNALED(status)) {
            // Ends by the same signal, so that the run reports it as the program's.
            const int by = WTERMSIG(status);
            struct sigaction standard {};
            standard.sa_handler = SIG_DFL;
            ::sigaction(by, &standard, nullptr);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, by);
            ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
            ::kill(::getpid(), by);
            ::_exit(128 + by);
        }
    }
}

struct ReapedProgram {
    pid_t reaper = -1; // this program's child: waited for, its end is the program's end
    pid_t group = -1;  // the program, leader of the group that signals go to
};

// Starts the request's program as `spawnInOwnGroup` does, under a reaper (above).
std::expected<ReapedProgram, ChildProcessError>
spawnUnderReaper(const ChildProcessRequest& request, posix_spawn_file_actions_t& actions)
{
    SpawnPlan plan(request, actions);
    const int parentGoneSignal = SIGRTMIN + 2;
    const pid_t parent = ::getpid();

    std::optional<Pipe> reports = makePipe();
    if (!reports) {
        return std::unexpected(ChildProcessError::spawnFailed(errno));
    }
    RunningGroups& running = runningGroups();
    std::unique_lock lock(running.mutex);
    if (running.stopping) {
        return std::unexpected(ChildProcessError::spawnFailed(ECANCELED));
    }
    // The reaper starts with every signal blocked: no handler of this program runs in it, and
    // it takes the two it waits for when it asks.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t reaper = ::_Fork();
    if (reaper == 0) {
        runReaper(parent, parentGoneSignal, reports->writeEnd.get(), plan.path.constData(),
                  &actions, &plan.attributes, plan.argv.data(), plan.envp.data());
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (reaper < 0) {
        return std::unexpected(ChildProcessError::spawnFailed(forkError));
    }
    reports->writeEnd.reset();
    ReaperReport report;
    ssize_t got;
    do {
        got = ::read(reports->readEnd.get(), &report, sizeof report);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof report) || report.spawnError != 0) {
        int status = 0;
        while (::waitpid(reaper, &status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(
            ChildProcessError::spawnFailed(report.spawnError != 0 ? report.spawnError : EIO));
    }
    // Registered before the lock goes: a stop that comes now finds it.
    running.groups.insert(report.program);
    return ReapedProgram{reaper, report.program};
}

} // namespace

std::expected<ChildProcessOutcome, ChildProcessError>
ChildProcessRunner::run(const ChildProcessRequest& request)
{
    std::optional<PrivateWorkingDirectory> privateDirectory;
    QString workingDirectory;
    if (request.workingDirectory) {
        workingDirectory = *request.workingDirectory;
    } else {
        privateDirectory.emplace();
        if (privateDirectory->path().isEmpty()) {
            return std::unexpected(ChildProcessError::spawnFailed(errno));
        }
        workingDirectory = privateDirectory->path();
    }

    std::optional<Pipe> out = makePipe();
    std::optional<Pipe> err = makePipe();
    std::optional<Pipe> in;
    if (request.standardInput) {
        in = makePipe();
    }
    if (!out || !err || (request.standardInput && !in)) {
        return std::unexpected(ChildProcessError::spawnFailed(errno));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in) {
        posix_spawn_file_actions_adddup2(&actions, in->readEnd.get(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out->writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->writeEnd.get(), STDERR_FILENO);
    const QByteArray directoryBytes = QFile::encodeName(workingDirectory);
    posix_spawn_file_actions_addchdir_np(&actions, directoryBytes.constData());

    const auto spawned = spawnUnderReaper(request, actions);
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) {
        return std::unexpected(spawned.error());
    }
    const RegisteredGroup registered(spawned->group);
    out->writeEnd.reset();
    err->writeEnd.reset();

    const BrokenPipeSignalBlock brokenPipeBlock;
    InputFeed input;
    if (in) {
        in->readEnd.reset();
        input.fd = std::move(in->writeEnd);
        input.bytes = *request.standardInput;
        ::fcntl(input.fd.get(), F_SETFL, ::fcntl(input.fd.get(), F_GETFL) | O_NONBLOCK);
        input.writeSome();
    }

    Child child(spawned->reaper, spawned->group);
    QByteArray outBytes;
    QByteArray errBytes;
    const Clock::time_point deadline = Clock::now() + request.timeout;
    std::optional<Clock::time_point> exitedAt;
    for (;;) {
        const bool pipesOpen = out->readEnd.isOpen() || err->readEnd.isOpen();
        if (child.status()) {
            if (!exitedAt) {
                exitedAt = Clock::now();
                // Nobody reads the input any more; what was not taken is lost.
                if (input.fd.isOpen()) {
                    input.error = EPIPE;
                    input.fd.reset();
                }
            }
            if (!pipesOpen) {
                break;
            }
            if (Clock::now() >= *exitedAt + drainAfterExit) {
                // What is left of the group still holds the pipes; it goes with the run.
                child.signalGroup(SIGKILL);
                break;
            }
        } else if (Clock::now() >= deadline) {
            child.signalGroup(SIGTERM);
            const Clock::time_point graceEnd = Clock::now() + request.terminationGrace;
            while (!child.status() && Clock::now() < graceEnd) {
                child.pump(out->readEnd, outBytes, err->readEnd, errBytes, input, graceEnd);
            }
            child.signalGroup(SIGKILL);
            child.reap(true);
            return std::unexpected(ChildProcessError::timedOut(request.timeout));
        }
        const Clock::time_point until = child.status() ? *exitedAt + drainAfterExit : deadline;
        child.pump(out->readEnd, outBytes, err->readEnd, errBytes, input, until);
    }

    ChildProcessOutcome outcome = outcomeFromStatus(*child.status());
    outcome.standardOutput = std::move(outBytes);
    outcome.standardError = std::move(errBytes);
    outcome.standardInputError = input.error;
    return outcome;
}

} // namespace rezuror::platform

namespace rezuror::platform {

std::expected<pid_t, ChildProcessError>
ChildProcessRunner::startDetached(const ChildProcessRequest& request)
{
    const QByteArray directoryBytes =
        QFile::encodeName(request.workingDirectory.value_or(QDir::homePath()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directoryBytes.constData());
    const auto spawned = spawnInOwnGroup(request, actions);
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) {
        return spawned;
    }
    const pid_t pid = *spawned;
    // Nothing else in this program waits for this child; without this wait its end would
    // leave a zombie until this program exits.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

} // namespace rezuror::platform

namespace rezuror::platform {

void ChildProcessRunner::stopAllRuns(std::chrono::milliseconds grace)
{
    RunningGroups& running = runningGroups();
    std::unique_lock lock(running.mutex);
    running.stopping = true;
    for (const pid_t group : running.groups) {
        ::kill(-group, SIGTERM);
    }
    // Each run reaps its own child and then leaves the list.
    if (!running.changed.wait_for(lock, grace, [&] { return running.groups.empty(); })) {
        for (const pid_t group : running.groups) {
            ::kill(-group, SIGKILL);
        }
    }
}

} // namespace rezuror::platform
