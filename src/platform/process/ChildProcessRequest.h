#pragma once

#include "platform/process/ChildProcessEnvironment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace rezuror::platform {

// One run of a program: what to start, what it gets and how long it may take.
struct ChildProcessRequest {
    QString executablePath; // run as given, never looked up on a search path
    QStringList arguments;  // argv[1...]; argv[0] is the executable's file name
    // Written to the child's standard input within the time-out, then closed. Absent: the
    // child reads /dev/null.
    std::optional<QByteArray> standardInput;
    // "NAME=value" entries; the child gets exactly these.
    QStringList environment = ChildProcessEnvironment::minimal();
    // Absent: the child starts in a fresh, empty 0700 folder that is removed afterwards.
    std::optional<QString> workingDirectory;
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    // How long the process group has after SIGTERM before it gets SIGKILL.
    std::chrono::milliseconds terminationGrace{std::chrono::seconds(1)};
};

} // namespace rezuror::platform
