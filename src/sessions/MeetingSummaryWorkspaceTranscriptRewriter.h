#pragma once

#include "refinement/CLIAgentRewriter.h"
#include "refinement/TranscriptRewriting.h"
#include "sessions/SessionSummaryAgentWorkspace.h"

#include <memory>

namespace rezuror {

// Runs each agent call of a meeting summary inside a fresh invocation folder of the
// summary's workspace: the agent starts there, its logs are kept there and copied to the
// workspace's "logs", and its "summary.md" is preferred to what it printed.
class MeetingSummaryWorkspaceTranscriptRewriter final : public TranscriptRewriting {
public:
    enum class Mode {
        workspacePromptArgument, // the fixed workspace prompt, as the base rewriter passes it
        fullPromptSTDIN,         // instruction, "\n\nTranscript:\n", transcript
    };

    MeetingSummaryWorkspaceTranscriptRewriter(
        CLIAgentRewriter baseRewriter, std::shared_ptr<SessionSummaryAgentWorkspace> workspace,
        Mode mode);

    std::expected<QString, TranscriptRewriteError>
    rewrite(const QString& transcript, const QString& instruction,
            std::chrono::milliseconds timeout) override;

    const CLIAgentRewriter& baseRewriter() const { return baseRewriter_; }
    Mode mode() const { return mode_; }

private:
    const CLIAgentRewriter baseRewriter_;
    const std::shared_ptr<SessionSummaryAgentWorkspace> workspace_;
    const Mode mode_;
};

} // namespace rezuror
