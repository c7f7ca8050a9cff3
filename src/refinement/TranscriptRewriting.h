#pragma once

#include "refinement/TranscriptRewriteError.h"

#include <QString>

#include <chrono>
#include <expected>

namespace rezuror {

// Rewrites a transcript by an instruction. Blocking: callers run it off the GUI thread.
class TranscriptRewriting {
public:
    virtual ~TranscriptRewriting() = default;
    virtual std::expected<QString, TranscriptRewriteError>
    rewrite(const QString& transcript, const QString& instruction,
            std::chrono::milliseconds timeout) = 0;
};

} // namespace rezuror
