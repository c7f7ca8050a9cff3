#include "ProcessUsage.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>

#include <unistd.h>

namespace rezuror::bench {

namespace {

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Name:\tvalue kB" line of a status file.
qint64 statusField(const QByteArray& status, const QByteArray& name)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':')) {
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

// User and system CPU time of a stat file (a process's or one thread's), in seconds.
std::optional<double> cpuSecondsOf(const QString& statPath)
{
    const QByteArray stat = readProcFile(statPath);
    // The command name is in parentheses and may hold spaces: count fields after it.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Fields 14 and 15 of the file (utime, stime) are 12 and 13 after the name and state.
    if (fields.size() < 13) {
        return std::nullopt;
    }
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

} // namespace

std::optional<ProcessUsage> ProcessUsage::of(qint64 processIdentifier)
{
    const QString root = QStringLiteral("/proc/%1").arg(processIdentifier);
    const std::optional<double> cpu = cpuSecondsOf(root + QStringLiteral("/stat"));
    const std::optional<double> mainThreadCpu =
        cpuSecondsOf(root + QStringLiteral("/task/%1/stat").arg(processIdentifier));
    if (!cpu || !mainThreadCpu) {
        return std::nullopt;
    }
    ProcessUsage usage;
    usage.cpuSeconds = *cpu;
    usage.mainThreadCpuSeconds = *mainThreadCpu;
    usage.residentBytes =
        statusField(readProcFile(root + QStringLiteral("/status")), "VmRSS") * 1024;
    const QStringList tasks =
        QDir(root + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        const QByteArray status = readProcFile(root + QStringLiteral("/task/") + task +
                                               QStringLiteral("/status"));
        usage.contextSwitches.insert(task.toLongLong(),
                                     statusField(status, "voluntary_ctxt_switches") +
                                         statusField(status, "nonvoluntary_ctxt_switches"));
    }
    usage.threads = static_cast<int>(tasks.size());
    return usage;
}

IdleFigures IdleFigures::between(const ProcessUsage& start, const ProcessUsage& end, double seconds)
{
    IdleFigures figures;
    figures.seconds = seconds;
    if (seconds > 0) {
        figures.cpuPercent = (end.cpuSeconds - start.cpuSeconds) / seconds * 100.0;
        // A thread that ended meanwhile takes its switches since the start along; one that
        // began counts from none.
        qint64 switches = 0;
        for (auto it = end.contextSwitches.cbegin(); it != end.contextSwitches.cend(); ++it)
            switches += it.value() - start.contextSwitches.value(it.key(), 0);
        figures.wakeUpsPerSecond = static_cast<double>(std::max<qint64>(0, switches)) / seconds;
    }
    figures.residentBytesAtEnd = end.residentBytes;
    return figures;
}

} // namespace rezuror::bench
