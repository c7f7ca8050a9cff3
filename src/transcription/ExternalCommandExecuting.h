#pragma once

#include "transcription/ExternalCommandExecutionError.h"
#include "transcription/ExternalCommandResult.h"

#include <QString>
#include <QStringList>

#include <expected>

namespace rezuror {

// Runs a program with an argument list (never through a shell) and collects its output.
// A non-zero exit code is a result, not an error; callers inspect `exitCode`. Blocking:
// callers run it off the GUI thread. Several commands may run at once.
class ExternalCommandExecuting {
public:
    virtual ~ExternalCommandExecuting() = default;
    virtual std::expected<ExternalCommandResult, ExternalCommandExecutionError>
    run(const QString& executablePath, const QStringList& arguments) = 0;
};

} // namespace rezuror
