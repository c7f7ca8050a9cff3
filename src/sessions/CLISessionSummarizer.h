#pragma once

#include "sessions/SessionRecordingSummaryStoring.h"
#include "sessions/SessionSummarizing.h"
#include "sessions/SessionSummaryAgentWorkspaceManaging.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace rezuror {

class CLIAgentDetecting;
class CLIAgentSettingsStoring;
class CLIAppRuleStoring;
class ObservabilitySignalLogging;
class TranscriptRewriting;

// Summarises a finished meeting through the user's command-line agent, inside a
// meeting-summary workspace of its own, and saves the session with or without the summary.
// Every run saves exactly one record and records exactly one rewrite event; a missing
// engine or a failing agent costs only the summary, and a failed save is reported.
class CLISessionSummarizer final : public SessionSummarizing {
public:
    using Clock = std::function<QDateTime()>;

    struct Dependencies {
        std::shared_ptr<SessionRecordingSummaryStoring> sessionStore;
        // When set, replaces the engine choice (no settings read, no workspace).
        std::shared_ptr<TranscriptRewriting> transcriptRewriter;
        std::chrono::milliseconds rewriteTimeout{std::chrono::seconds(30)};
        std::shared_ptr<CLIAgentSettingsStoring> cliAgentSettingsStore;
        std::shared_ptr<CLIAgentDetecting> cliAgentDetector;
        std::shared_ptr<CLIAppRuleStoring> cliAppRuleStore;
        std::shared_ptr<SessionSummaryAgentWorkspaceManaging> workspaceManager;
        std::shared_ptr<ObservabilitySignalLogging> observabilitySignalLogger;
        Clock now;
    };

    explicit CLISessionSummarizer(Dependencies dependencies);

    SessionSummarizationResult summarizeAndPersist(const SessionTranscript& sessionTranscript,
                                                   const QString& source,
                                                   const std::optional<QString>& notes = std::nullopt) override;

    static const QString notConfiguredWarning;
    static QString rewriteFallbackWarningMessage(const QString& errorDescription);

private:
    Dependencies d_;
};

} // namespace rezuror
