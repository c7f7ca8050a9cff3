#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// Whether a finished session reached the database. A session that did not is kept in a
// recovery file until a later save succeeds, or, when even that file cannot be written, in
// the program's memory until a write succeeds.
struct SessionRecordingSaveOutcome {
    bool saved = false;
    std::optional<QString> recoveryFilePath; // set when the save failed and the file was written
    QString failureMessage;                  // the database's reason, for diagnostics

    bool operator==(const SessionRecordingSaveOutcome&) const = default;

    // The sentence shown to the user when the session was not saved.
    QString userMessage() const;
};

} // namespace rezuror
