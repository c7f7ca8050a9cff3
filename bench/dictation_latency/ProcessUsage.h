#pragma once

#include <QHash>
#include <QtGlobal>

#include <optional>

namespace rezuror::bench {

// What the kernel counts for a running process, read from /proc: CPU time of all its
// threads, resident memory, and context switches of all its threads. A thread that sleeps
// in poll or on a timer and wakes up switches in once per wake-up, so the switch count over
// an idle stretch is the number of wake-ups.
struct ProcessUsage {
    double cpuSeconds = 0;
    // The main thread alone: the GUI thread of a Qt program.
    double mainThreadCpuSeconds = 0;
    qint64 residentBytes = 0;
    // Context switches by thread id: threads come and go, and a stretch counts the switches
    // of each thread over the part of it that thread lived.
    QHash<qint64, qint64> contextSwitches;
    int threads = 0;

    static std::optional<ProcessUsage> of(qint64 processIdentifier);
};

// The change over a stretch of wall-clock time.
struct IdleFigures {
    double seconds = 0;
    double cpuPercent = 0;       // of one core
    double wakeUpsPerSecond = 0; // all threads together
    qint64 residentBytesAtEnd = 0;
    // How long the program took to come to rest before the stretch began.
    double secondsToRest = 0;

    static IdleFigures between(const ProcessUsage& start, const ProcessUsage& end, double seconds);
};

} // namespace rezuror::bench
