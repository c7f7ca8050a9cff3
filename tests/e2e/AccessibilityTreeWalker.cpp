// An accessibility client that reads the whole tree of every running copy of one program,
// again and again, as an eager screen reader does: each showing object's role and name, down
// to the leaves, a fresh walk starting every interval. It runs beside an end-to-end case so that
// the case's windows, sheets and dialogs come and go under a client that holds and asks for them.
//
//   rezuror_e2e_tree_walker PROGRAM [INTERVAL_MS [REPORT_FILE]]
//
// PROGRAM is the path of the program's executable; its processes are found afresh for every
// walk, so a program that is restarted is walked again. On SIGTERM or SIGINT the walker
// stops and writes "walks=<n> objects=<n> longest_ms=<n>" (walks that found the program, the
// objects they read, the longest walk) to REPORT_FILE, or to its output without one.
#include "e2e/AccessibleControls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// The processes whose executable is `program`.
QList<qint64> processesOf(const QString& program)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const QString executable =
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
        if (!executable.isEmpty() && executable == wanted)
            found << pid;
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [INTERVAL_MS [REPORT_FILE]]\n", argv[0]);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const std::chrono::milliseconds interval(argc > 2 ? std::max(1, std::atoi(argv[2])) : 100);
    const QString reportFile = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);

    qint64 walks = 0;
    qint64 objects = 0;
    std::chrono::milliseconds longest{0};
    while (stopRequested == 0) {
        const auto started = std::chrono::steady_clock::now();
        for (const qint64 pid : processesOf(program)) {
            const qsizetype read = rezuror::test::AccessibleControls(pid).describe().size();
            if (read > 0) {
                ++walks;
                objects += read;
            }
        }
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        longest = std::max(longest, took);
        // A walk starts every interval; one that took longer is followed after a breath.
        std::this_thread::sleep_for(std::max(interval - took, std::chrono::milliseconds(10)));
    }

    const QByteArray report = QStringLiteral("walks=%1 objects=%2 longest_ms=%3\n")
                                  .arg(walks)
                                  .arg(objects)
                                  .arg(longest.count())
                                  .toUtf8();
    if (reportFile.isEmpty()) {
        std::fputs(report.constData(), stdout);
        return 0;
    }
    QFile file(reportFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(report) < 0)
        return 1;
    return 0;
}
