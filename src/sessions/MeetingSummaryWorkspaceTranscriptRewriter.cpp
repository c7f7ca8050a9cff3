/*
 * Gives one agent call its own folder and log paths, then chooses between the summary file left
 * there and the printed answer. The workspace prepares the invocation, a configured copy of the
 * base rewriter makes the call, and the workspace is asked for the result afterwards. A failure to
 * prepare ends the rewrite before an agent runs.
 */
#include "sessions/MeetingSummaryWorkspaceTranscriptRewriter.h"

namespace rezuror {

MeetingSummaryWorkspaceTranscriptRewriter::MeetingSummaryWorkspaceTranscriptRewriter(
    CLIAgentRewriter baseRewriter, std::shared_ptr<SessionSummaryAgentWorkspace> workspace,
    Mode mode)
    : baseRewriter_(std::move(baseRewriter)), workspace_(std::move(workspace)), mode_(mode)
{
}

std::expected<QString, TranscriptRewriteError> MeetingSummaryWorkspaceTranscriptRewriter::rewrite(
    const QString& transcript, const QString& instruction, std::chrono::milliseconds timeout)
{
    const auto invocation = workspace_->prepareInvocation(transcript, instruction);
    if (!invocation) {
        return std::unexpected(TranscriptRewriteError::other(invocation.error()));
    }
    // The base rewriter is const and serves later calls too, so the paths of this invocation are
    // set on a copy.
    CLIAgentRewriter call = baseRewriter_;
    call.currentDirectoryPath = invocation->workingDirectoryPath;
    call.standardOutputLogPath = invocation->stdoutLogPath;
    call.standardErrorLogPath = invocation->stderrLogPath;
    const QString payload = mode_ == Mode::workspacePromptArgument
                                ? invocation->promptPayload
                                : CLIAgentRewriter::promptPayload(instruction, transcript);
    const auto printed = call.rewrite(payload, timeout);
    // Both copies come before the failure check, so the logs of a failed call are copied too.
    SessionSummaryAgentWorkspace::copyFileIfPresent(invocation->stdoutLogPath,
                                                    invocation->latestStdoutLogPath);
    SessionSummaryAgentWorkspace::copyFileIfPresent(invocation->stderrLogPath,
                                                    invocation->latestStderrLogPath);
    if (!printed) {
        return printed;
    }
    if (auto written = workspace_->loadInvocationSummary(*invocation)) {
        return *written;
    }
    return printed;
}

} // namespace rezuror
