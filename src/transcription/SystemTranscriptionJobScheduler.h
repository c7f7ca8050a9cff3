#pragma once

#include "transcription/TranscriptionJobScheduling.h"

#include <QString>

#include <chrono>
#include <memory>

class QThreadPool;

namespace rezuror {

class CLIAgentDetecting;
class CLIAgentSettingsStoring;
class CLIAppRuleStoring;
class CloudSpeechToTextTranscriberResolving;
class ExternalCommandExecuting;
class ObservabilitySignalLogging;
class ProviderAPIKeyStoring;
class SemanticTranscriptCleaning;
class TranscriptRewriting;
class TranscriptTranslating;
class TranscriptTranslationAPIKeyProviding;
class WhisperModelTranscribing;

// Turns each request into exactly one result: the realtime final, the user's cloud provider
// with fallback to the local Whisper model, a precomputed transcript, or the local model;
// then optional translation and the text pipeline of the mode (clean-up and formatting for
// dictation, a command-line agent rewrite for notes). It never fails to its caller: every
// failure becomes a `failure` result with a short sentence and the kinds met on the way.
//
// Threads: settings and keys are read on the GUI thread when the job is scheduled; the
// transcription, conversion, translation and rewrite run on a worker thread; the rewrite
// signal and the result handler run on the GUI thread again. Jobs run concurrently and
// results arrive in completion order. The recording and every temporary WAV file a job made
// are removed whatever the outcome, also when the scheduler is gone before the job ends.
class SystemTranscriptionJobScheduler final : public TranscriptionJobScheduling {
public:
    struct Services {
        std::shared_ptr<SemanticTranscriptCleaning> transcriptCleaner;
        std::shared_ptr<WhisperModelTranscribing> modelTranscriber;
        std::shared_ptr<ProviderAPIKeyStoring> providerAPIKeyStore;
        std::shared_ptr<CloudSpeechToTextTranscriberResolving> cloudSpeechToTextTranscriberResolver;
        std::shared_ptr<TranscriptTranslating> transcriptTranslator;
        std::shared_ptr<TranscriptTranslationAPIKeyProviding> transcriptTranslationAPIKeyProvider;
        std::shared_ptr<ExternalCommandExecuting> commandExecutor;
        // When set, every notes rewrite uses it instead of the configured agent.
        std::shared_ptr<TranscriptRewriting> transcriptRewriter;
        // Used when no application rule and no default instruction apply.
        QString notesRewriteInstruction;
        // Time-out of a rewrite through `transcriptRewriter`.
        std::chrono::milliseconds rewriteTimeout{std::chrono::seconds(30)};
        std::shared_ptr<CLIAgentSettingsStoring> cliAgentSettingsStore;
        std::shared_ptr<CLIAgentDetecting> cliAgentDetector;
        std::shared_ptr<CLIAppRuleStoring> cliAppRuleStore;
        std::shared_ptr<ObservabilitySignalLogging> observabilitySignalLogger;
    };

    explicit SystemTranscriptionJobScheduler(Services services);
    // Jobs not yet started are dropped (their recordings removed); running ones finish
    // first, and their results are dropped.
    ~SystemTranscriptionJobScheduler() override;
    SystemTranscriptionJobScheduler(const SystemTranscriptionJobScheduler&) = delete;
    SystemTranscriptionJobScheduler& operator=(const SystemTranscriptionJobScheduler&) = delete;

    void setTranscriptionResultHandler(ResultHandler handler) override;
    void scheduleTranscriptionJob(const TranscriptionJobRequest& request) override;

private:
    std::shared_ptr<const Services> services_;
    std::shared_ptr<ResultHandler> resultHandler_;
    std::unique_ptr<QThreadPool> jobThreads_;
};

} // namespace rezuror
