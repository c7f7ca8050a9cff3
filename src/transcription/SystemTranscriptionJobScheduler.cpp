/*
 * Turns a recording, a realtime transcript or a precomputed transcript into one transcription
 * result on a pool of worker threads, and delivers it through the application's event loop. The
 * worker loads settings and keys, then picks a route: usable realtime text first, otherwise the
 * recording through the cloud provider or the local model. Text is translated where the request
 * asks for it, then either rewritten for notes or cleaned and formatted. Failure kinds gathered on
 * the way travel in the result's metadata. A result handler must be set before the first delivery,
 * since a result that finds none is dropped.
 */
#include "transcription/SystemTranscriptionJobScheduler.h"

#include "cloud/CloudSpeechToTextTranscriberResolving.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/foundation/Uuid.h"
#include "refinement/CLIAgentDetecting.h"
#include "refinement/CLIAgentRewriter.h"
#include "refinement/CLIAgentSettingsStoring.h"
#include "refinement/CLIAppRuleResolver.h"
#include "refinement/CLIAppRuleStoring.h"
#include "storage/ObservabilitySignalLogging.h"
#include "transcription/KoreanTranscriptReadabilityFormatter.h"
#include "transcription/NotesRewriteInstruction.h"
#include "transcription/SemanticTranscriptCleaning.h"
#include "transcription/TranscriptionContentGuard.h"
#include "transcription/TranscriptionFailureClassification.h"
#include "transcription/WhisperAudioConverter.h"
#include "transcription/WhisperModelTranscribing.h"
#include "translation/TranscriptTranslating.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>

#include <cmath>

namespace rezuror {
namespace {

using Kinds = std::vector<TranscriptionFailureKind>;
using std::chrono::milliseconds;

constexpr qint64 defaultRewriteTimeoutSeconds = 30;
// Jobs wait on the network, child processes and the engine's one inference at a time, so
// many may be in flight; this only keeps a burst from exhausting threads.
constexpr int maximumConcurrentJobs = 32;

// Whether the raw text counts as local-model output (which the deterministic clean-up is
// made for) or comes from a provider that formats its own text.
enum class TranscriptSource { cloud, local };

struct ResolvedRewriteConfiguration {
    std::shared_ptr<TranscriptRewriting> rewriter;
    milliseconds timeout;
};

// What the job needs from settings and key stores, read on the GUI thread when the job is
// scheduled (the stores are GUI-thread objects). Only what the request's route and mode can
// use is read, so a dictation never touches the keyring for a cloud key it will not use.
struct JobSettings {
    // Absence is not checked when settings are loaded: transcribeCloudRecording reports it as a
    // cloud failure, so a precomputed transcript or the local model can still save the job.
    std::optional<QString> providerAPIKey;
    std::optional<QString> translationAPIKey;
    // True only for notes mode with the master toggle on. It also switches off clean-up and
    // formatting in transcriptionResult, even when no rewriter turns out to be available.
    bool notesRewriteApplies = false;
    // Set while loading only when the services carry a ready-made rewriter; otherwise run() fills
    // it from agentSettings. If it is still empty when notesRewriteApplies is true, the raw text
    // is returned with a warning.
    std::optional<ResolvedRewriteConfiguration> rewrite;
    // The saved engine choice, when the rewriter is built from it. Finding an installed agent
    // may start login shells, so it happens on the job's worker thread, not here.
    std::optional<CLIAgentSettings> agentSettings;
    // Used only for the signal that says no agent is configured; a rewrite that ran reports the
    // timeout it was given.
    qint64 storedAgentTimeoutSeconds = defaultRewriteTimeoutSeconds;
    QString rewriteInstruction;
};

// Measurements of one notes rewrite for the observability log. It exists only once a non-empty
// transcript reached the rewrite step, so jobs that fail earlier log nothing.
struct RewriteSignal {
    RewriteObservabilityStatus status = RewriteObservabilityStatus::failure;
    qint64 latencyMilliseconds = 0;
    qint64 timeoutSeconds = defaultRewriteTimeoutSeconds;
    std::optional<QString> errorCase;
};

// Carries the signal beside the result so that it is logged at delivery on the application's
// thread, not on the worker.
struct JobOutcome {
    TranscriptionJobResult result;
    std::optional<RewriteSignal> rewriteSignal;
};

// Decides both whether the provider key is loaded and which route the recording takes, so the two
// cannot disagree. Notes mode counts as cloud here: with cloudSTTEnabled off, cloud and notes
// requests both go to the local route, and offline requests go there in either case.
bool cloudRouteApplies(const TranscriptionJobRequest& request)
{
    return (request.mode == DictationProcessingMode::cloud ||
            request.mode == DictationProcessingMode::notes) &&
           request.cloudSTTEnabled;
}

QString recordingPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// Collects settings in the order the job may need them and returns early when no rewrite applies,
// which leaves the agent settings and app rules unread. Everything is copied into the result, so
// the job itself no longer asks these stores.
JobSettings loadJobSettings(const SystemTranscriptionJobScheduler::Services& services,
                            const TranscriptionJobRequest& request)
{
    JobSettings settings;
    if (cloudRouteApplies(request)) {
        settings.providerAPIKey =
            services.providerAPIKeyStore->loadProviderAPIKey(request.cloudSTTProvider);
    }
    if (request.liveTranslationMode.isEnabled) {
        settings.translationAPIKey = services.transcriptTranslationAPIKeyProvider->loadAPIKey();
    }
    // The mode is tested first, so the toggle is read only for notes requests.
    settings.notesRewriteApplies = request.mode == DictationProcessingMode::notes &&
                                   services.cliAppRuleStore->loadMasterToggle();
    if (!settings.notesRewriteApplies) {
        return settings;
    }
    // A rewriter supplied with the services wins over the user's agent choice and brings its own
    // timeout; the saved agent settings are then not read at all.
    if (services.transcriptRewriter) {
        settings.rewrite =
            ResolvedRewriteConfiguration{services.transcriptRewriter, services.rewriteTimeout};
    } else {
        const CLIAgentSettings agentSettings =
            services.cliAgentSettingsStore->loadCLIAgentSettings();
        // A stored timeout of zero or less counts as unset: 0 becomes 30 seconds, while 1 is kept.
        // configuredRewrite applies the same rule, and the two must stay in step for the logged
        // value to match the one used.
        settings.storedAgentTimeoutSeconds = agentSettings.timeoutSeconds >= 1
                                                 ? agentSettings.timeoutSeconds
                                                 : defaultRewriteTimeoutSeconds;
        settings.agentSettings = agentSettings;
    }
    // The rules and the default instruction are resolved for the foreground app; the services'
    // built-in instruction is used only when that yields nothing.
    const QString instruction =
        CLIAppRuleResolver::resolveInstruction(request.foregroundAppIdentifier,
                                               services.cliAppRuleStore->loadRules(),
                                               services.cliAppRuleStore->loadDefaultInstruction())
            .value_or(services.notesRewriteInstruction);
    // The request's app, selected text and writing style are handed over together with the chosen
    // instruction, whichever source it came from.
    settings.rewriteInstruction = NotesRewriteInstruction::appendRewriteContextIfNeeded(
        instruction, request.foregroundAppIdentifier, request.selectedTextSnippet,
        request.writingStyleContext);
    return settings;
}

// The description is joined to the closing sentence with only a space, so it has to bring its own
// full stop: "Timed out." gives "CLI rewrite failed: Timed out. Raw transcript was copied."
QString rewriteFallbackWarningMessage(const TranscriptRewriteError& error)
{
    const QString description = error.description().trimmed();
    if (description.isEmpty()) {
        return QStringLiteral("CLI rewrite failed. Raw transcript was copied.");
    }
    return QStringLiteral("CLI rewrite failed: ") + description +
           QStringLiteral(" Raw transcript was copied.");
}

// Gives the log a short code instead of message text. Errors that did not come from the agent
// carry no code of their own and are grouped as "unknown".
QString rewriteErrorCase(const TranscriptRewriteError& error)
{
    if (!error.agentError) {
        return QStringLiteral("unknown");
    }
    return error.agentError->caseCode();
}

// Puts the cloud warning in front of a warning the result already has, so a notes job whose
// rewrite failed too shows both messages. Text and metadata stay as they were. A failure passes
// through unchanged because it already has a message of its own.
TranscriptionJobResult withCloudFallbackWarning(TranscriptionJobResult result)
{
    static const QString warning = QStringLiteral("Cloud STT failed — used local transcription.");
    if (auto* success = std::get_if<TranscriptionJobResult::Success>(&result.value)) {
        return TranscriptionJobResult::successWithWarning(success->text, warning,
                                                          success->metadata);
    }
    if (auto* warned = std::get_if<TranscriptionJobResult::SuccessWithWarning>(&result.value)) {
        return TranscriptionJobResult::successWithWarning(
            warned->text, warning + QLatin1Char(' ') + warned->warningMessage, warned->metadata);
    }
    return result;
}

// Removes a file when the last holder lets go of it.
std::shared_ptr<const QString> fileRemovedWhenReleased(const QString& path)
{
    // The managed object is the path string itself, so copies of the pointer count the users of
    // the file, and the deleter still has the path when the last one goes.
    return std::shared_ptr<const QString>(new QString(path), [](const QString* removed) {
        QFile::remove(*removed); // a file that is already gone is fine
        delete removed;
    });
}

// One job from route choice to result; runs on a worker thread and touches no store.
class TranscriptionJob {
public:
    // Services and request are only borrowed and must outlive the job; the scheduling lambda holds
    // both while run() executes. The settings are copied because run() adds the rewriter to them.
    TranscriptionJob(const SystemTranscriptionJobScheduler::Services& services,
                     const TranscriptionJobRequest& request, const JobSettings& settings)
        : services_(services), request_(request), settings_(settings)
    {
    }

    // Prepares the rewriter before any routing, since every route that yields text may end in a
    // rewrite. Meant to be called once per job: the rewrite signal is moved out of nothing but the
    // state that route() leaves behind.
    JobOutcome run()
    {
        if (settings_.notesRewriteApplies && settings_.agentSettings) {
            settings_.rewrite = configuredRewrite(*settings_.agentSettings);
        }
        TranscriptionJobResult result = route();
        return {std::move(result), rewriteSignal_};
    }

private:
    // Builds a rewriter from the saved agent choice, or returns nothing when that choice gives no
    // usable agent, which later becomes the "agent_not_configured" signal.
    std::optional<ResolvedRewriteConfiguration>
    configuredRewrite(const CLIAgentSettings& agent) const
    {
        // Agents are looked up only when a named one is selected. An empty choice, "none" and
        // "custom" pass an empty list instead, which spares them the slow detection.
        const QString selection = agent.selectedAgentID.trimmed();
        const bool knownAgent = !selection.isEmpty() && selection != QLatin1String("none") &&
                                selection != QLatin1String("custom");
        std::optional<CLIAgentRewriter> rewriter = CLIAgentRewriter::configured(
            agent, knownAgent ? services_.cliAgentDetector->detectAvailableAgents()
                              : std::vector<CLIAgentDetectedAgent>{});
        if (!rewriter) {
            return std::nullopt;
        }
        const qint64 seconds =
            agent.timeoutSeconds > 0 ? agent.timeoutSeconds : defaultRewriteTimeoutSeconds;
        return ResolvedRewriteConfiguration{
            std::make_shared<CLIAgentRewriter>(std::move(*rewriter)),
            std::chrono::seconds(seconds)};
    }

    // Tries the realtime text first and falls back to the recording only if translating that text
    // fails. Once translation has succeeded the realtime answer is final, even if
    // transcriptionResult then reports a failure.
    TranscriptionJobResult route()
    {
        if (const std::optional<QString> final = validatedRealtimeFinal()) {
            // The source decides whether the deterministic clean-up runs. Realtime text counts as
            // local in offline mode or with cloud transcription off; in cloud or notes mode with
            // it on, it counts as cloud text and skips the cleaner.
            const TranscriptSource source =
                (request_.mode == DictationProcessingMode::offline || !request_.cloudSTTEnabled)
                    ? TranscriptSource::local
                    : TranscriptSource::cloud;
            if (const auto translated = translateTranscriptIfNeeded(*final)) {
                return transcriptionResult(*translated, source, request_.realtimeResultSource,
                                           TranscriptionFallbackTier::none, {});
            }
            if (!request_.recordingURL) {
                return failure(
                    QStringLiteral("Realtime transcript post-processing failed. Try again."),
                    request_.realtimeResultSource, TranscriptionFallbackTier::none,
                    {TranscriptionFailureKind::realtimePostProcessing});
            }
            // The realtime text is lost; the recording still holds the utterance.
            return transcribeRecording(recordingPath(*request_.recordingURL),
                                       TranscriptionFallbackTier::cloudReplay,
                                       {TranscriptionFailureKind::realtimePostProcessing});
        }
        if (request_.recordingURL) {
            return transcribeRecording(recordingPath(*request_.recordingURL),
                                       request_.initialFallbackTier, {});
        }
        // With neither usable realtime text nor a recording there is nothing left to try. The
        // result source names the route that would have handled the audio.
        return failure(QStringLiteral("No recorded audio was captured. Try again."),
                       cloudRouteApplies(request_) ? TranscriptionResultSource::cloudReplay
                                                   : TranscriptionResultSource::localWhisper,
                       request_.initialFallbackTier, {TranscriptionFailureKind::missingAudio});
    }

    // Returns the trimmed realtime text, or nothing when the fast path is off, no final text came,
    // or the text has no real content. These cases are not recorded as failures: route() simply
    // goes on to the recording with an empty list of kinds.
    std::optional<QString> validatedRealtimeFinal() const
    {
        if (!request_.useRealtimeFastPath || !request_.realtimeFinal) {
            return std::nullopt;
        }
        const QString trimmed = request_.realtimeFinal->trimmed();
        if (TranscriptionContentGuard::isEffectivelyEmpty(trimmed)) {
            return std::nullopt;
        }
        return trimmed;
    }

    // Picks one way to get text from the recording: cloud, then a precomputed transcript, then the
    // local model. `prior` holds the failure kinds of an earlier realtime attempt and is carried
    // into every result, successful or not.
    TranscriptionJobResult transcribeRecording(const QString& recording,
                                               TranscriptionFallbackTier tier, Kinds prior)
    {
        if (cloudRouteApplies(request_)) {
            return cloudRoute(recording, tier, std::move(prior));
        }
        // A precomputed transcript is used before the model is checked, so this path works even
        // when no model is selected. Success reports the tier as none, whereas a failure keeps the
        // tier that was passed in.
        if (request_.precomputedTranscript) {
            const auto translated = translateTranscriptIfNeeded(*request_.precomputedTranscript);
            if (translated) {
                return transcriptionResult(*translated, TranscriptSource::local,
                                           TranscriptionResultSource::legacyPrecomputed,
                                           TranscriptionFallbackTier::none, prior);
            }
            return failure(QStringLiteral("Model transcription failed. Try again."),
                           TranscriptionResultSource::localWhisper, tier,
                           withKind(prior, localStepKind(translated.error())));
        }
        if (!request_.modelFilePath) {
            return failure(QStringLiteral("No active model selected. Choose a model in Settings."),
                           TranscriptionResultSource::localWhisper, tier,
                           withKind(prior, TranscriptionFailureKind::missingModel));
        }
        const auto text = transcribeLocally(recording);
        if (!text) {
            return failure(QStringLiteral("Model transcription failed. Try again."),
                           TranscriptionResultSource::localWhisper, tier,
                           withKind(prior, text.error()));
        }
        // A replay tier that reaches this point was served by the local model, so it is reported
        // as such: a failed realtime translation on a local route arrives as cloudReplay and
        // leaves as localWhisper. Other tiers, such as none, stay as they are.
        const TranscriptionFallbackTier localTier = tier == TranscriptionFallbackTier::cloudReplay
                                                        ? TranscriptionFallbackTier::localWhisper
                                                        : tier;
        return transcriptionResult(*text, TranscriptSource::local,
                                   TranscriptionResultSource::localWhisper, localTier, prior);
    }

    // Sends the recording to the provider and, only if that attempt fails, tries the precomputed
    // transcript and then the local model. A blank answer from the provider is not such a failure:
    // it passes through translation as empty text and ends as an empty transcript without a local
    // retry.
    TranscriptionJobResult cloudRoute(const QString& recording, TranscriptionFallbackTier tier,
                                      Kinds prior)
    {
        const auto cloudText = transcribeCloudRecording(recording);
        if (cloudText) {
            const auto translated = translateTranscriptIfNeeded(*cloudText);
            if (translated) {
                return transcriptionResult(*translated, TranscriptSource::cloud,
                                           TranscriptionResultSource::cloudReplay, tier, prior);
            }
            // The provider's text was good; translating it again locally would not help.
            return failure(QStringLiteral("Transcript translation failed. Try again."),
                           TranscriptionResultSource::cloudReplay, tier,
                           withKind(prior, TranscriptionFailureKind::translation));
        }

        // From here on the results carry the reason the cloud attempt failed, including those that
        // recover, so a success can still show that it was not the first choice.
        const Kinds kinds = appendedFailureKind(cloudFailureKind(cloudText.error()), prior);
        if (request_.precomputedTranscript) {
            // Recovery from a precomputed transcript is reported as at least a replay: none and
            // cloudReplay both become cloudReplay, and a different tier set by the caller is kept.
            const TranscriptionFallbackTier recoveredTier =
                (tier == TranscriptionFallbackTier::none ||
                 tier == TranscriptionFallbackTier::cloudReplay)
                    ? TranscriptionFallbackTier::cloudReplay
                    : tier;
            const auto translated = translateTranscriptIfNeeded(*request_.precomputedTranscript);
            if (translated) {
                return transcriptionResult(*translated, TranscriptSource::cloud,
                                           TranscriptionResultSource::legacyPrecomputed,
                                           recoveredTier, kinds);
            }
            return failure(QStringLiteral("Transcript recovery failed. Try again."),
                           TranscriptionResultSource::legacyPrecomputed, recoveredTier,
                           withKind(kinds, localStepKind(translated.error())));
        }
        // An empty optional means that no local model could be tried, so the cloud failure itself
        // is reported below. A local attempt that failed comes back as a filled optional and is
        // returned as it is.
        if (std::optional<TranscriptionJobResult> local =
                fallbackToLocalTranscription(recording, kinds)) {
            return std::move(*local);
        }
        return failure(QStringLiteral("Cloud transcription failed. Try again."),
                       TranscriptionResultSource::cloudReplay, tier, kinds);
    }

    // Converts the recording to a temporary WAV file and sends that to the provider. Each step's
    // error is wrapped in CloudRouteError, so cloudRoute can classify them all with one call to
    // cloudFailureKind.
    std::expected<QString, CloudRouteError> transcribeCloudRecording(const QString& recording)
    {
        // Checked before the conversion, so a job without a key starts no converter process and
        // writes no file.
        if (!settings_.providerAPIKey) {
            return std::unexpected(CloudRouteError(
                CloudSpeechToTextError::transcriptionFailed(QStringLiteral("Missing API key."))));
        }
        const std::expected<QString, QString> folder =
            platform::StandardLocations::privateTemporaryDirectory();
        if (!folder) {
            return std::unexpected(CloudRouteError(OtherCloudRouteError{folder.error()}));
        }
        // Several jobs can convert at the same time in this shared folder, so each attempt gets a
        // file name with a fresh UUID.
        const QString wavPath =
            QDir(*folder).filePath(QStringLiteral("rezuror-cloud-") +
                                   platform::newUpperUuidString() + QStringLiteral(".wav"));
        // Removed when this attempt ends, however it ends (a failed conversion may leave a
        // partial file).
        const auto wavFile = fileRemovedWhenReleased(wavPath);

        const auto converted = WhisperAudioConverter::convertRecordingToWhisperWAV(
            recording, wavPath, *services_.commandExecutor);
        if (!converted) {
            const QString description = std::visit(
                [](const auto& error) { return error.description(); }, converted.error());
            return std::unexpected(CloudRouteError(OtherCloudRouteError{description}));
        }
        const std::unique_ptr<CloudSpeechToTextTranscribing> transcriber =
            services_.cloudSpeechToTextTranscriberResolver->transcriber(
                request_.cloudSTTProvider, request_.cloudSTTModel, request_.glossaryTerms);
        // With live translation on, the spoken language is the translation's source language and
        // the dictation language is ignored; otherwise the dictation language is passed on, which
        // may be absent.
        const std::optional<QString> language =
            request_.liveTranslationMode.isEnabled
                ? std::optional<QString>(localeCode(request_.liveTranslationMode.sourceLanguage))
                : request_.dictationLanguageCode;
        auto text = transcriber->transcribeWAV(wavPath, *settings_.providerAPIKey, language, false);
        if (!text) {
            return std::unexpected(
                std::visit([](const auto& error) { return CloudRouteError(error); }, text.error()));
        }
        return *text;
    }

    // Returns nothing only when no model is selected. Otherwise it returns a complete result,
    // which on failure lists the cloud kinds followed by the local one.
    std::optional<TranscriptionJobResult> fallbackToLocalTranscription(const QString& recording,
                                                                       const Kinds& kinds)
    {
        if (!request_.modelFilePath) {
            return std::nullopt;
        }
        const auto text = transcribeLocally(recording);
        if (!text) {
            return failure(
                QStringLiteral("Cloud transcription and local fallback both failed. Try again."),
                TranscriptionResultSource::localWhisper, TranscriptionFallbackTier::localWhisper,
                withKind(kinds, text.error()));
        }
        // The warning is added after post-processing because transcriptionResult may itself return
        // a warning, which has to be joined, or a failure for blank text, which has to stay a
        // failure.
        return withCloudFallbackWarning(transcriptionResult(
            *text, TranscriptSource::local, TranscriptionResultSource::localWhisper,
            TranscriptionFallbackTier::localWhisper, kinds));
    }

    // The local model's text, translated when translation is on; on failure the kind to add.
    std::expected<QString, TranscriptionFailureKind> transcribeLocally(const QString& recording)
    {
        // modelFilePath must be set here; both callers test it first, and a new caller has to do
        // the same.
        const auto text = services_.modelTranscriber->transcribe(recording, *request_.modelFilePath,
                                                                 request_.liveTranslationMode,
                                                                 request_.dictationLanguageCode);
        if (!text) {
            // The engine's own message reaches only its signal log.
            return std::unexpected(TranscriptionFailureKind::localEngine);
        }
        const auto translated = translateTranscriptIfNeeded(*text);
        if (!translated) {
            return std::unexpected(localStepKind(translated.error()));
        }
        return *translated;
    }

    // Separates the two error types a translation step can return: a TranscriptTranslationError is
    // counted as translation, anything else as a local engine failure.
    static TranscriptionFailureKind localStepKind(const TranscriptTranslationFailure& error)
    {
        return std::holds_alternative<TranscriptTranslationError>(error)
                   ? TranscriptionFailureKind::translation
                   : TranscriptionFailureKind::localEngine;
    }

    // Every route passes its text through here before transcriptionResult, so translation happens
    // before a notes rewrite or clean-up. With translation off the text comes back unchanged.
    std::expected<QString, TranscriptTranslationFailure>
    translateTranscriptIfNeeded(const QString& text)
    {
        // Tested before the key, so blank audio is reported as not understood and not as a missing
        // translation key, and no request is spent on it.
        if (TranscriptionContentGuard::isEffectivelyEmpty(text)) {
            return QString(); // the pipeline reports it as not understood
        }
        if (!request_.liveTranslationMode.isEnabled) {
            return text;
        }
        if (!settings_.translationAPIKey) {
            return std::unexpected(
                TranscriptTranslationFailure(TranscriptTranslationError::missingAPIKey()));
        }
        // The text is normalized before it is sent; the translated text is normalized again later,
        // unless it goes to a notes rewrite.
        return services_.transcriptTranslator->translate(
            KoreanTranscriptReadabilityFormatter::normalize(text), *settings_.translationAPIKey,
            localeCode(request_.liveTranslationMode.sourceLanguage),
            request_.liveTranslationMode.targetLanguage);
    }

    // Last step for every route that produced text: it rejects blank text, then takes either the
    // notes branch or the clean-up branch. In the notes branch a failed rewrite never loses the
    // transcript; the trimmed raw text is returned as a success with a warning.
    TranscriptionJobResult transcriptionResult(const QString& rawTranscript,
                                               TranscriptSource transcriptSource,
                                               TranscriptionResultSource resultSource,
                                               TranscriptionFallbackTier tier, const Kinds& kinds)
    {
        static const QString notUnderstood =
            QStringLiteral("Couldn't understand audio — try again.");
        const QString trimmed = rawTranscript.trimmed();
        if (TranscriptionContentGuard::isEffectivelyEmpty(trimmed)) {
            return failure(notUnderstood, resultSource, tier,
                           withKind(kinds, TranscriptionFailureKind::emptyTranscript));
        }
        const auto metadata = [&](const Kinds& list) {
            return TranscriptionResultMetadata(request_.utteranceID, resultSource, tier, list);
        };

        if (settings_.notesRewriteApplies) {
            // Notes are never cleaned or formatted: neither the agent's text nor the raw text
            // it falls back to.
            if (!settings_.rewrite) {
                // No rewrite ran, so latency is 0 and the timeout is the stored one, there being
                // no rewriter to take it from.
                rewriteSignal_ = RewriteSignal{RewriteObservabilityStatus::failure, 0,
                                               settings_.storedAgentTimeoutSeconds,
                                               QStringLiteral("agent_not_configured")};
                return TranscriptionJobResult::successWithWarning(
                    trimmed,
                    QStringLiteral("Notes mode requires a configured CLI rewrite engine. Raw "
                                   "transcript was copied."),
                    metadata(appendedFailureKind(TranscriptionFailureKind::rewriteWarning, kinds)));
            }
            const auto timeout = settings_.rewrite->timeout;
            // For the log only; the rewriter gets the exact timeout. The cast cuts off fractions
            // and the lower bound is 1, so 1500 ms is logged as 1 second, and 400 ms, cut to 0, as
            // 1 as well.
            const qint64 timeoutSeconds = std::max<qint64>(
                1, std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
            const auto started = std::chrono::steady_clock::now();
            const auto rewritten = settings_.rewrite->rewriter->rewrite(
                trimmed, settings_.rewriteInstruction, timeout);
            const double elapsed = std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now() - started)
                                       .count();
            // Rounded to the nearest millisecond: 12.6 ms is logged as 13.
            const qint64 latency = std::max<qint64>(0, std::llround(elapsed));

            std::optional<TranscriptRewriteError> error;
            if (!rewritten) {
                error = rewritten.error();
            } else if (TranscriptionContentGuard::isEffectivelyEmpty(rewritten->trimmed())) {
                // An agent that finishes but returns blank text is treated like one that failed,
                // so the user gets the raw transcript instead of nothing.
                error = TranscriptRewriteError::agent(CLIAgentError::emptyOutput());
            }
            if (error) {
                rewriteSignal_ = RewriteSignal{RewriteObservabilityStatus::failure, latency,
                                               timeoutSeconds, rewriteErrorCase(*error)};
                return TranscriptionJobResult::successWithWarning(
                    trimmed, rewriteFallbackWarningMessage(*error),
                    metadata(appendedFailureKind(TranscriptionFailureKind::rewriteWarning, kinds)));
            }
            rewriteSignal_ = RewriteSignal{RewriteObservabilityStatus::success, latency,
                                           timeoutSeconds, std::nullopt};
            return TranscriptionJobResult::success(rewritten->trimmed(), metadata(kinds));
        }

        // Only local-model text goes through the cleaner; the readability formatter below runs for
        // both sources.
        const QString prepared =
            transcriptSource == TranscriptSource::local
                ? services_.transcriptCleaner->clean(trimmed, request_.semanticCleanupProfile)
                : trimmed;
        const QString text = KoreanTranscriptReadabilityFormatter::normalize(prepared).trimmed();
        // Text that passed the first check can still end up blank after cleaning and formatting,
        // so it is tested again before it may count as a success.
        if (TranscriptionContentGuard::isEffectivelyEmpty(text)) {
            return failure(notUnderstood, resultSource, tier,
                           withKind(kinds, TranscriptionFailureKind::emptyTranscript));
        }
        return TranscriptionJobResult::success(text, metadata(kinds));
    }

    TranscriptionJobResult failure(const QString& message, TranscriptionResultSource source,
                                   TranscriptionFallbackTier tier, const Kinds& kinds) const
    {
        return TranscriptionJobResult::failure(
            message, TranscriptionResultMetadata(request_.utteranceID, source, tier, kinds));
    }

    // Takes the list by value and returns the extended copy, so the caller's list stays as it was
    // for other branches. It appends without looking for duplicates.
    static Kinds withKind(Kinds kinds, TranscriptionFailureKind kind)
    {
        kinds.push_back(kind);
        return kinds;
    }

    const SystemTranscriptionJobScheduler::Services& services_;
    const TranscriptionJobRequest& request_;
    JobSettings settings_;
    // Written only in the notes branch of transcriptionResult; run() hands it out together with
    // the result.
    std::optional<RewriteSignal> rewriteSignal_;
};

} // namespace

// Services and handler sit behind shared pointers so that queued work can refer to them weakly,
// without extending their life beyond the scheduler's.
SystemTranscriptionJobScheduler::SystemTranscriptionJobScheduler(Services services)
    : services_(std::make_shared<const Services>(std::move(services))),
      resultHandler_(std::make_shared<ResultHandler>()),
      jobThreads_(std::make_unique<QThreadPool>())
{
    jobThreads_->setMaxThreadCount(maximumConcurrentJobs);
}

SystemTranscriptionJobScheduler::~SystemTranscriptionJobScheduler()
{
    // Dropping a queued job releases its recording, which removes the file.
    jobThreads_->clear();
    // Jobs already running still use the services, so destruction blocks until they end, which can
    // take as long as their slowest network call or child process.
    jobThreads_->waitForDone();
}

// Replaces the function inside the shared object, so jobs already scheduled deliver to the new
// handler too. No lock guards it: call this on the thread that delivers results.
void SystemTranscriptionJobScheduler::setTranscriptionResultHandler(ResultHandler handler)
{
    *resultHandler_ = std::move(handler);
}

void SystemTranscriptionJobScheduler::scheduleTranscriptionJob(
    const TranscriptionJobRequest& request)
{
    // Whoever lets go of the recording last removes it: the delivery on the GUI thread after
    // the handler ran, or a job that ends without delivering anything.
    std::shared_ptr<const QString> recording;
    // Without a recording the pointer stays null and there is no file to remove.
    if (request.recordingURL) {
        recording = fileRemovedWhenReleased(recordingPath(*request.recordingURL));
    }
    // Deliveries may still be waiting in the event loop when the scheduler goes away; the weak
    // handler then fails to lock and the result is dropped.
    const std::weak_ptr<const Services> weakServices = services_;
    const std::weak_ptr<ResultHandler> weakHandler = resultHandler_;

    jobThreads_->start([weakServices, weakHandler, request, recording]() mutable {
        // The locked pointer keeps the services alive for the whole job, because TranscriptionJob
        // holds only a reference to them.
        const std::shared_ptr<const Services> services = weakServices.lock();
        if (!services) {
            return;
        }
        // The keys are read here, on the job's thread: a keyring that is slow to answer holds
        // up this job, never the window that scheduled it.
        const JobSettings settings = loadJobSettings(*services, request);
        JobOutcome outcome = TranscriptionJob(*services, request, settings).run();
        // The application object is the target whose thread receives the result. Without it
        // nothing is delivered, and the recording is released along with this closure.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            return;
        }
        // Held strongly, unlike the handler, so a rewrite signal is still logged when the
        // scheduler is gone by the time of delivery.
        std::shared_ptr<ObservabilitySignalLogging> logger = services->observabilitySignalLogger;
        // The recording moves into the queued call, which keeps the file in place while the
        // handler runs. A handler that needs the audio afterwards must copy it before returning.
        QMetaObject::invokeMethod(
            application,
            [weakHandler, logger, outcome = std::move(outcome),
             recording = std::move(recording)]() mutable {
                if (outcome.rewriteSignal && logger) {
                    const RewriteSignal& signal = *outcome.rewriteSignal;
                    logger->logRewriteEvent(RewriteObservabilityOperation::notes,
                                            RewriteObservabilityBackend::cli, signal.status,
                                            signal.latencyMilliseconds, signal.timeoutSeconds,
                                            signal.errorCase);
                }
                if (const std::shared_ptr<ResultHandler> handler = weakHandler.lock();
                    handler && *handler) {
                    (*handler)(outcome.result);
                }
                recording.reset(); // the job ends here: its recording goes now
            },
            Qt::QueuedConnection);
    });
}

} // namespace rezuror
