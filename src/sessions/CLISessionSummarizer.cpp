/*
 * Summarises a transcript with a command line agent and saves the session whether or not a summary
 * came about. An engine is chosen first: an injected rewriter, or one configured from the stored
 * settings together with a workspace. The rewrite is then timed and its output normalised. Each
 * path ends in the persist lambda, which stores the record and composes the warning; a failed
 * summary is logged first and leaves the record without one.
 */
#include "sessions/CLISessionSummarizer.h"

#include "refinement/CLIAgentDetecting.h"
#include "refinement/CLIAgentRewriter.h"
#include "refinement/CLIAgentSettingsStoring.h"
#include "refinement/CLIAppRuleStoring.h"
#include "sessions/MeetingSummarization.h"
#include "sessions/MeetingSummaryWorkspaceTranscriptRewriter.h"
#include "sessions/SpeakerLabeledTranscript.h"
#include "storage/ObservabilitySignalLogging.h"

#include <QElapsedTimer>

#include <cmath>

namespace rezuror {
namespace {

struct ResolvedRewriteConfiguration {
    std::shared_ptr<TranscriptRewriting> rewriter;
    std::chrono::milliseconds timeout;
    // Null for an injected rewriter, in which case no summary file is written.
    std::shared_ptr<SessionSummaryAgentWorkspace> workspace;
};

qint64 settingsTimeoutSeconds(const CLIAgentSettings& settings)
{
    // Zero and negative settings become 30 seconds; 1 and above are used as they are.
    return settings.timeoutSeconds < 1 ? 30 : settings.timeoutSeconds;
}

} // namespace

const QString CLISessionSummarizer::notConfiguredWarning = QStringLiteral(
    "Meeting summary requires a configured CLI rewrite engine. Session was saved with raw "
    "transcript only.");

QString CLISessionSummarizer::rewriteFallbackWarningMessage(const QString& errorDescription)
{
    const QString description = errorDescription.trimmed();
    // A blank description gets a sentence of its own, so the message never shows a colon with
    // nothing after it.
    if (description.isEmpty()) {
        return QStringLiteral(
            "Meeting summary rewrite failed. Session was saved with raw transcript only.");
    }
    return QStringLiteral("Meeting summary rewrite failed: ") + description +
           QStringLiteral(" Session was saved with raw transcript only.");
}

CLISessionSummarizer::CLISessionSummarizer(Dependencies dependencies) : d_(std::move(dependencies))
{
    // persist calls the clock for each record, so it must be callable from here on; an injected
    // one is kept.
    if (!d_.now) {
        d_.now = [] {
            return QDateTime::currentDateTimeUtc();
        };
    }
}

SessionSummarizationResult
CLISessionSummarizer::summarizeAndPersist(const SessionTranscript& transcript,
                                          const QString& source, const std::optional<QString>& notes)
{
    const QString rawTranscript = transcript.fullText().trimmed();
    // The labelled text is what the rewriter receives, while the raw text is what the record
    // stores.
    const QString labeled = SpeakerLabeledTranscript::build(transcript);

    // Does nothing without a logger. The latency is in milliseconds but the timeout in seconds.
    const auto logEvent = [this](RewriteObservabilityStatus status, qint64 latency, qint64 timeout,
                                 std::optional<QString> errorCase) {
        if (d_.observabilitySignalLogger) {
            d_.observabilitySignalLogger->logRewriteEvent(
                RewriteObservabilityOperation::sessionSummary, RewriteObservabilityBackend::cli,
                status, latency, timeout, std::move(errorCase));
        }
    };
    // Callers pass either a summary or a warning, never both.
    const auto persist = [&](std::optional<QString> summary, std::optional<QString> warning) {
        // Milliseconds to seconds with the fraction kept: 90500 ms become 90.5.
        const double duration =
            static_cast<double>(transcript.startedAt.msecsTo(transcript.endedAt)) / 1000.0;
        SessionSummarizationResult result;
        result.record = SessionRecordingSummaryRecord::make(
            transcript.sessionID, transcript.startedAt, transcript.endedAt, duration,
            static_cast<int>(transcript.segments.size()),
            static_cast<int>(transcript.speakers.size()), std::nullopt, rawTranscript, summary,
            std::nullopt, std::nullopt, std::nullopt, source, d_.now())
                            .withNotes(notes);
        result.saveOutcome = d_.sessionStore->saveSessionRecording(result.record, transcript);
        // A session that did not reach the database is what the user must hear about first.
        if (!result.saveOutcome.saved) {
            // Both warnings are kept, the save warning in front. A good summary that could not be
            // saved still ends with a warning.
            const QString saveWarning = result.saveOutcome.userMessage();
            warning = warning ? saveWarning + QLatin1Char(' ') + *warning : saveWarning;
        }
        result.warningMessage = warning;
        return result;
    };
    // Loads the settings again when a failure is logged, so the value can differ from the settings
    // read earlier if they changed in between.
    const auto freshSettingsTimeout = [this] {
        return d_.cliAgentSettingsStore
                   ? settingsTimeoutSeconds(d_.cliAgentSettingsStore->loadCLIAgentSettings())
                   : qint64(30);
    };

    // Resolving the engine.
    std::optional<ResolvedRewriteConfiguration> configuration;
    // An injected rewriter wins over the stored settings and brings its own timeout.
    if (d_.transcriptRewriter) {
        configuration =
            ResolvedRewriteConfiguration{d_.transcriptRewriter, d_.rewriteTimeout, nullptr};
    } else if (d_.cliAgentSettingsStore) {
        const CLIAgentSettings settings = d_.cliAgentSettingsStore->loadCLIAgentSettings();
        const QString selection = settings.selectedAgentID.trimmed();
        // Tested before the workspace is created, so a blank or "none" selection leaves no folder
        // behind and falls through to the not-configured outcome.
        if (!selection.isEmpty() && selection != QLatin1String("none")) {
            const QString instruction = d_.cliAppRuleStore
                                            ? d_.cliAppRuleStore->loadMeetingSummaryInstruction()
                                            : QString();
            // Needs d_.workspaceManager to be set whenever the engine comes from the settings; an
            // injected rewriter does not get here.
            const auto workspace =
                d_.workspaceManager->createWorkspace(transcript, source, instruction);
            if (!workspace) {
                // Latency is 0 because no rewrite was started. The workspace error is wrapped as a
                // rewrite error only to obtain the logged error case; the user sees its plain
                // text.
                logEvent(RewriteObservabilityStatus::failure, 0, freshSettingsTimeout(),
                         MeetingSummarizationError::rewriteFailed(
                             TranscriptRewriteError::other(workspace.error()))
                             .errorCase());
                return persist(std::nullopt, rewriteFallbackWarningMessage(workspace.error()));
            }
            const bool custom = selection == QLatin1String("custom");
            std::vector<CLIAgentDetectedAgent> detected;
            // Detection is skipped for a custom command, so configured then receives an empty
            // list, as it does without a detector.
            if (!custom && d_.cliAgentDetector) {
                detected = d_.cliAgentDetector->detectAvailableAgents();
            }
            // The workspace of a selection that cannot run stays on disk without invocations.
            if (auto base = CLIAgentRewriter::configured(settings, detected)) {
                const auto mode =
                    custom
                        ? MeetingSummaryWorkspaceTranscriptRewriter::Mode::fullPromptSTDIN
                        : MeetingSummaryWorkspaceTranscriptRewriter::Mode::workspacePromptArgument;
                // The rewriter and the configuration share one workspace, so the final summary
                // lands where the rewrite took place.
                configuration = ResolvedRewriteConfiguration{
                    std::make_shared<MeetingSummaryWorkspaceTranscriptRewriter>(*base, *workspace,
                                                                                mode),
                    std::chrono::seconds(settingsTimeoutSeconds(settings)), *workspace};
            }
        }
    }
    // Empty in three cases: neither a rewriter nor a settings store, a blank or "none" selection,
    // or settings from which no rewriter could be configured.
    if (!configuration) {
        logEvent(RewriteObservabilityStatus::failure, 0, freshSettingsTimeout(),
                 QStringLiteral("agent_not_configured"));
        return persist(std::nullopt, notConfiguredWarning);
    }

    // Used for logging only; the rewrite gets the full millisecond value. The cast truncates, so
    // 2500 ms is logged as 2, and 400 ms would be 0 but is raised to 1.
    const qint64 timeoutSeconds = std::max<qint64>(
        std::chrono::duration_cast<std::chrono::seconds>(configuration->timeout).count(), 1);
    QElapsedTimer elapsed;
    elapsed.start();
    // The clock started just above measures this call, so other work placed between them would
    // count as latency. The instruction is passed as a function and read when the helper calls it.
    const auto summary = MeetingSummarization::rewrittenMeetingSummary(
        labeled, *configuration->rewriter, configuration->timeout, [this] {
            return d_.cliAppRuleStore ? d_.cliAppRuleStore->loadMeetingSummaryInstruction()
                                      : QString();
        });
    // Nanoseconds to milliseconds, rounded to the nearest: 1,600,000 ns are logged as 2.
    const qint64 latency = std::max<qint64>(
        static_cast<qint64>(std::llround(static_cast<double>(elapsed.nsecsElapsed()) / 1e6)), 0);
    if (!summary) {
        logEvent(RewriteObservabilityStatus::failure, latency, timeoutSeconds,
                 summary.error().errorCase());
        return persist(std::nullopt, rewriteFallbackWarningMessage(summary.error().description()));
    }
    const QString normalized =
        MeetingSummarization::normalizedMeetingSummaryOutput(*summary, transcript);
    // The write's result is discarded on purpose: if it fails, the logged success and the saved
    // record stay the same.
    if (configuration->workspace) {
        (void)configuration->workspace->writeFinalSummary(normalized);
    }
    // Success describes the rewrite alone. It is logged before saving, so a failed save shows up
    // only in the result's outcome and warning.
    logEvent(RewriteObservabilityStatus::success, latency, timeoutSeconds, std::nullopt);
    return persist(normalized, std::nullopt);
}

} // namespace rezuror
