#include "platform/keyring/KeyringCallActivity.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <optional>

namespace rezuror::platform {

namespace {

struct ThreadStat {
    char state = '?';
    quint64 ticks = 0; // user and system time, in clock ticks
};

// One thread's line of /proc/<pid>/task/<tid>/stat. The command name may hold spaces and
// parentheses, so the fields are counted from its last ')'.
std::optional<ThreadStat> readThreadStat(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = file.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0) {
        return std::nullopt;
    }
    // After the name: state (field 3), …, utime (field 14), stime (field 15).
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    if (fields.size() < 13 || fields.at(0).isEmpty()) {
        return std::nullopt;
    }
    ThreadStat stat;
    stat.state = fields.at(0).at(0);
    stat.ticks = fields.at(11).toULongLong() + fields.at(12).toULongLong();
    return stat;
}

bool isAtWork(char state)
{
    // Running or waiting for the processor, or in an uninterruptible wait (the disk).
    return state == 'R' || state == 'D';
}

} // namespace

KeyringCallActivity::KeyringCallActivity(pid_t daemon, pid_t callingThread)
    : daemon_(daemon), callingThread_(callingThread)
{
}

KeyringCallActivity::Seen KeyringCallActivity::look()
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(daemon_);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty()) {
        return Seen::stopped;
    }
    bool atWork = false;
    quint64 ticks = 0;
    for (const QString& thread : threads) {
        const auto stat = readThreadStat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
        if (!stat) {
            continue; // a thread that ended between the listing and the read
        }
        if (stat->state == 'T' || stat->state == 't' || stat->state == 'Z' ||
            stat->state == 'X') {
            return Seen::stopped;
        }
        atWork = atWork || isAtWork(stat->state);
        ticks += stat->ticks;
    }
    const bool usedTime = looked_ && ticks > daemonTicks_;
    daemonTicks_ = ticks;
    looked_ = true;
    if (callingThread_ > 0) {
        // Our own end of the call: a starved caller keeps the daemon waiting for its next request.
        const auto ours = readThreadStat(QStringLiteral("/proc/self/task/%1/stat").arg(callingThread_));
        atWork = atWork || (ours && isAtWork(ours->state));
    }
    return atWork || usedTime ? Seen::working : Seen::idle;
}

} // namespace rezuror::platform
