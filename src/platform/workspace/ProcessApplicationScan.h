#pragma once

#include "platform/workspace/RunningApplication.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace rezuror::platform {

// The live processes of the system whose program name (argv[0]'s file name, else the
// kernel's short name) is one the desktop's identifier table knows, read from /proc.
// Zombies and kernel threads (no command line) are left out: they no longer run anything.
std::vector<RunningApplication> wellKnownRunningProcesses();

// A variable of the process's environment as it started; none when unset or when the process
// is not ours to read (another user's).
std::optional<QByteArray> processEnvironmentVariable(qint64 processIdentifier, QByteArrayView name);

// Whether the process still runs (not ended, not a zombie waiting to be reaped).
bool isProcessRunning(qint64 processIdentifier);

} // namespace rezuror::platform
