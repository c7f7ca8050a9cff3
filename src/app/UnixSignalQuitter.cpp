/*
 * Carries a termination signal from the handler to the event loop over a socket pair. The handler
 * writes a byte into one end; a socket notifier on the other end drains it and ends the loop with
 * exit code 0. The pair is process-wide, since a signal handler receives no object, and it also
 * tells a second instance that one is already in place.
 */
#include "app/UnixSignalQuitter.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rezuror {

namespace {

// The handler writes to [0] and the notifier reads from [1], the reverse of pipe(2); this works
// because both ends of a socket pair can be written and read.
int signalPipe[2] = {-1, -1};
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe means a quit is pending anyway.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

UnixSignalQuitter::UnixSignalQuitter(QObject* parent) : QObject(parent)
{
    // On either early return notifier_ stays null, so isInstalled() is false, the signals keep
    // their dispositions and the destructor leaves the other instance's pair alone.
    if (signalPipe[0] != -1
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [] {
        char buffer[16];
        // Several signals may have queued several bytes. The loop ends because the sockets are
        // non-blocking: an empty one makes read() return -1 instead of holding the GUI thread.
        while (::read(signalPipe[1], buffer, sizeof buffer) > 0) {
        }
        // Not QCoreApplication::quit(): a shown main window refuses to close and would
        // cancel it.
        QCoreApplication::exit(0);
    });
    // The handlers come last, so that no signal can reach onSignal before the pair exists.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int quitSignal : quitSignals) {
        ::sigaction(quitSignal, &action, nullptr);
    }
}

UnixSignalQuitter::~UnixSignalQuitter()
{
    if (!notifier_) {
        return;
    }
    // The default dispositions return before the descriptors close; otherwise a late signal would
    // write to a closed or reused descriptor.
    for (int quitSignal : quitSignals) {
        std::signal(quitSignal, SIG_DFL);
    }
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

} // namespace rezuror
