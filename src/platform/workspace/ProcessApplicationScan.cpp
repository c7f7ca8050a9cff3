/*
 * Answers questions about processes by reading /proc afresh on each call, keeping nothing between
 * calls. A process may end between being listed and being read, so a file that cannot be opened is
 * taken as no answer, not as an error.
 */
#include "platform/workspace/ProcessApplicationScan.h"

#include "platform/workspace/LinuxApplicationIdentifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rezuror::platform {

namespace {

QByteArray readProcFile(qint64 pid, const char* name, qint64 limit)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

} // namespace

std::optional<QByteArray> processEnvironmentVariable(qint64 processIdentifier, QByteArrayView name)
{
    if (processIdentifier <= 0)
        return std::nullopt;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(processIdentifier));
    if (!environ.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        // Requiring "=" right after the name keeps "PATH" from matching "PATHEXT=x". The size test
        // comes first so that at() stays in range. A variable set to nothing yields an empty
        // value, not nullopt.
        if (entry.size() > name.size() && entry.startsWith(name) && entry.at(name.size()) == '=')
            return entry.mid(name.size() + 1);
    }
    return std::nullopt;
}

bool isProcessRunning(qint64 processIdentifier)
{
    if (processIdentifier <= 0)
        return false;
    // "pid (comm) S ...": the state follows the last parenthesis, as comm may hold any byte.
    const QByteArray stat = readProcFile(processIdentifier, "stat", 1024);
    const qsizetype close = stat.lastIndexOf(')');
    // In "42 (sh) S 1" the parenthesis is at index 6 and the state at 8. An unreadable file gives
    // -1 and counts as not running.
    if (close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}

std::vector<RunningApplication> wellKnownRunningProcesses()
{
    std::vector<RunningApplication> result;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Skips the folders of /proc that are not processes, such as "sys".
        if (!numeric || pid <= 0)
            continue;
        const QByteArray commandLine = readProcFile(pid, "cmdline", 4096);
        if (commandLine.isEmpty())
            continue;
        QString name = QFileInfo(QString::fromLocal8Bit(commandLine.left(commandLine.indexOf('\0')))).fileName();
        // A script may show its interpreter as argv[0], for example "python3", while comm holds
        // the script's own name, so comm gets a second try.
        if (!name.isEmpty() && !wellKnownDesktopId(name))
            name = QString::fromLocal8Bit(readProcFile(pid, "comm", 64)).trimmed();
        if (name.isEmpty() || !wellKnownDesktopId(name))
            continue;
        RunningApplication application;
        application.processIdentifier = pid;
        // Keeps the name as found, not the table's id: a process "kgx" stays "kgx".
        application.applicationId = name;
        application.localizedName = name;
        result.push_back(application);
    }
    return result;
}

} // namespace rezuror::platform
