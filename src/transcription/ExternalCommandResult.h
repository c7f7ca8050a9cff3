#pragma once

#include <QString>
#include <QtGlobal>

namespace rezuror {

// What a finished child process left behind.
struct ExternalCommandResult {
    qint32 exitCode = 0;    // the exit status, or 128 plus the signal that ended the process
    QString standardOutput; // decoded as UTF-8; invalid bytes become U+FFFD
    QString standardError;

    // Both outputs joined by a line feed and trimmed, for error details: "No diagnostic
    // output." when empty, else at most 600 characters followed by "…" when cut.
    QString combinedOutput() const;
};

} // namespace rezuror
