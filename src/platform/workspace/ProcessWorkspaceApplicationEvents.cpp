/*
 * Derives launch and end signals by comparing successive process scans. Each timer tick calls
 * scan(true), which sets the new list against the previous one in running_, matching by process
 * id. Starting takes a silent first scan as the baseline, so programs already running are not
 * announced as launches; stopping discards it.
 */
#include "platform/workspace/ProcessWorkspaceApplicationEvents.h"

#include "platform/workspace/ProcessApplicationScan.h"

#include <QTimer>

namespace rezuror::platform {

ProcessWorkspaceApplicationEvents::ProcessWorkspaceApplicationEvents(std::chrono::milliseconds interval,
                                                                     QObject* parent)
    : WorkspaceApplicationEvents(parent), timer_(new QTimer(this))
{
    timer_->setInterval(interval);
    connect(timer_, &QTimer::timeout, this, [this] { scan(true); });
}

ProcessWorkspaceApplicationEvents::~ProcessWorkspaceApplicationEvents() = default;

void ProcessWorkspaceApplicationEvents::startWatching()
{
    // A second start must not replace the baseline, or changes since the last tick would go
    // unreported.
    if (timer_->isActive())
        return;
    running_.clear();
    scan(false);
    timer_->start();
}

void ProcessWorkspaceApplicationEvents::stopWatching()
{
    timer_->stop();
    running_.clear();
}

bool ProcessWorkspaceApplicationEvents::isWatching() const
{
    return timer_->isActive();
}

std::vector<RunningApplication> ProcessWorkspaceApplicationEvents::runningApplications()
{
    // Scans anew and leaves running_ alone, so asking works without watching and does not disturb
    // the next comparison.
    return wellKnownRunningProcesses();
}

void ProcessWorkspaceApplicationEvents::scan(bool report)
{
    QHash<qint64, RunningApplication> now;
    for (const RunningApplication& process : wellKnownRunningProcesses())
        now.insert(process.processIdentifier, process);
    // The new state is stored before any signal goes out, and the loops use local copies, so a
    // slot that stops watching cannot upset them.
    const QHash<qint64, RunningApplication> before = std::exchange(running_, now);
    if (!report)
        return;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!before.contains(it.key()))
            emit applicationLaunched(it.value());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!now.contains(it.key()))
            emit applicationTerminated(it.value());
    }
}

} // namespace rezuror::platform
