#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/syscall.h>

namespace rezuror::test {

// Whether a process waits in the kernel's sleep call. A stand-in that has just become `sleep`
// still runs its loader and locale set-up for a moment, with descriptors of its own open
// (the C library, the gconv cache), which a busy machine stretches: what the stand-in was
// given is read once it sleeps.
inline bool sleepsInTheKernel(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray call = file.readAll();
    const QByteArray number = call.left(call.indexOf(' '));
    return number == QByteArray::number(SYS_clock_nanosleep) ||
           number == QByteArray::number(SYS_nanosleep);
}

} // namespace rezuror::test
