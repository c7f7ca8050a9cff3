#pragma once

#include "refinement/WritingStyleContext.h"

#include <QString>

#include <optional>

namespace rezuror {

// What the job of one utterance learns about where the user dictated: captured once when
// the utterance starts, and empty while context capture is off.
struct RequestContext {
    std::optional<QString> foregroundAppIdentifier;
    // Trimmed and cut to the controller's snippet limit.
    std::optional<QString> selectedTextSnippet;
    std::optional<WritingStyleContext> writingStyleContext;

    bool operator==(const RequestContext&) const = default;
};

} // namespace rezuror
