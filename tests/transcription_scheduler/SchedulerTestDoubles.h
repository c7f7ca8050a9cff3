/*
 * Gives a scheduler test in-memory collaborators whose answers are set beforehand and whose
 * received requests are inspected afterwards. The scripted doubles append the request to a public
 * vector and then take their answer from an OutcomeQueue, while the fakes keep plain public values
 * that the test sets and the load methods return. OutcomeQueue takes a lock, but the call vectors,
 * maps and counters do not, so a test should read them after the job that fills them has delivered
 * its result. At least one outcome must be pushed before the first call that asks for one.
 */
#pragma once

// Scripted stand-ins for the services the job scheduler calls. Each records what it was
// given; outcomes are queued per call (the last one repeats).

#include "cloud/CloudSpeechToTextTranscriberResolving.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "refinement/CLIAgentDetecting.h"
#include "refinement/CLIAgentSettingsStoring.h"
#include "refinement/CLIAppRuleStoring.h"
#include "refinement/TranscriptRewriting.h"
#include "storage/ObservabilitySignalLogging.h"
#include "transcription/WhisperModelTranscribing.h"
#include "translation/TranscriptTranslating.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"

#include <QFile>

#include <deque>
#include <map>
#include <mutex>

namespace rezuror::test {

// Outcomes are handed out in order; once they run out, the last one repeats.
template <typename Outcome> class OutcomeQueue {
public:
    void push(Outcome outcome)
    {
        const std::lock_guard guard(mutex_);
        outcomes_.push_back(std::move(outcome));
    }
    // Moves the front outcome into last_ and returns a copy of it, so the value is still there
    // when the queue is empty. After pushing A and B, successive calls return A, B, B. Something
    // must have been pushed before the first call, because until then last_ holds no value to
    // dereference.
    Outcome next()
    {
        const std::lock_guard guard(mutex_);
        if (!outcomes_.empty()) {
            last_ = std::move(outcomes_.front());
            outcomes_.pop_front();
        }
        return *last_;
    }

private:
    // Guards both outcomes_ and last_, so a test may push further outcomes while a job on another
    // thread is taking one.
    std::mutex mutex_;
    std::deque<Outcome> outcomes_;
    // Empty until the first next(); from then on it holds the outcome handed out most recently.
    std::optional<Outcome> last_;
};

class FakeProviderAPIKeyStore final : public ProviderAPIKeyStoring {
public:
    std::map<CloudSTTProvider, QString> keys;
    int loads = 0;
    std::optional<QString> loadProviderAPIKey(CloudSTTProvider provider) override
    {
        ++loads;
        const auto found = keys.find(provider);
        // A provider missing from the map gives nullopt, which is how clearing `keys` simulates a
        // user without a key. A stored empty string would still come back as a value.
        return found == keys.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    std::expected<void, platform::KeyringError>
    saveProviderAPIKey(const QString& key, CloudSTTProvider provider) override
    {
        keys[provider] = key;
        return {};
    }
    void removeProviderAPIKey(CloudSTTProvider provider) override { keys.erase(provider); }
};

struct CloudCall {
    CloudSTTProvider provider;
    CloudSTTModel model;
    QStringList keyterms;
    QString wavPath;
    // The upload file is gone by the time a test can look, so this copy is the evidence of what
    // was in it. It stays empty if the file could not be opened.
    QByteArray wavHeader; // the first 44 bytes, read while the file existed
    QString apiKey;
    std::optional<QString> language;
    bool translateToEnglish = false;
};

class ScriptedCloudResolver final : public CloudSpeechToTextTranscriberResolving {
public:
    OutcomeQueue<std::expected<QString, CloudTranscriptionFailure>> outcomes;
    std::vector<CloudCall> calls;

    // Resolving a transcriber records nothing by itself; an entry reaches `calls` when
    // transcribeWAV runs. An empty `calls` therefore shows that no transcription was attempted,
    // not that no transcriber was requested.
    std::unique_ptr<CloudSpeechToTextTranscribing> transcriber(CloudSTTProvider provider,
                                                               CloudSTTModel model,
                                                               const QStringList& keyterms) override
    {
        class Transcriber final : public CloudSpeechToTextTranscribing {
        public:
            Transcriber(ScriptedCloudResolver& owner, CloudCall call)
                : owner_(owner), call_(std::move(call))
            {
            }
            std::expected<QString, CloudTranscriptionFailure>
            transcribeWAV(const QString& wavPath, const QString& apiKey,
                          const std::optional<QString>& language, bool translateToEnglish) override
            {
                call_.wavPath = wavPath;
                QFile wav(wavPath);
                // The header has to be read inside the call, while the caller still keeps the file
                // on disk.
                if (wav.open(QIODevice::ReadOnly)) {
                    call_.wavHeader = wav.read(44);
                }
                call_.apiKey = apiKey;
                call_.language = language;
                call_.translateToEnglish = translateToEnglish;
                // Records a copy before taking the outcome, so an attempt scripted to fail is
                // listed as well.
                owner_.calls.push_back(call_);
                return owner_.outcomes.next();
            }

        private:
            // A plain reference: the resolver must outlive the transcribers it hands out, since
            // they write to its `calls` and draw from its `outcomes`.
            ScriptedCloudResolver& owner_;
            CloudCall call_;
        };
        // The braces fill CloudCall by position, so reordering its fields means changing this line
        // too. Provider, model and key terms are known here; the remaining values are placeholders
        // that transcribeWAV overwrites.
        return std::make_unique<Transcriber>(
            *this, CloudCall{provider, model, keyterms, {}, {}, {}, {}, false});
    }
};

struct TranslationCall {
    QString transcript;
    QString apiKey;
    std::optional<QString> sourceLanguageCode;
    LiveTranslationLanguage targetLanguage;
};

class ScriptedTranslator final : public TranscriptTranslating {
public:
    OutcomeQueue<std::expected<QString, TranscriptTranslationFailure>> outcomes;
    std::vector<TranslationCall> calls;
    std::expected<QString, TranscriptTranslationFailure>
    translate(const QString& transcript, const QString& apiKey,
              const std::optional<QString>& sourceLanguageCode,
              LiveTranslationLanguage targetLanguage) override
    {
        // Recorded before the outcome is taken, so a failing translation still counts in `calls`.
        calls.push_back({transcript, apiKey, sourceLanguageCode, targetLanguage});
        return outcomes.next();
    }
};

class FakeTranslationKeyProvider final : public TranscriptTranslationAPIKeyProviding {
public:
    // Left empty, it stands for a user who has stored no translation key.
    std::optional<QString> key;
    std::optional<QString> loadAPIKey() const override { return key; }
};

struct ModelCall {
    QString recordingPath;
    QString modelFilePath;
    LiveTranslationMode mode;
    std::optional<QString> languageCode;
    // Sampled during the call, because the scheduler is expected to delete the recording before
    // the test can check it.
    bool recordingExisted = false;
};

class ScriptedModelTranscriber final : public WhisperModelTranscribing {
public:
    OutcomeQueue<std::expected<QString, LocalTranscriptionFailure>> outcomes;
    std::vector<ModelCall> calls;
    std::expected<QString, LocalTranscriptionFailure>
    transcribe(const QString& recordingPath, const QString& modelFilePath,
               const LiveTranslationMode& mode, const std::optional<QString>& languageCode) override
    {
        // The existence check runs on the path as received and at the moment of the call, which
        // shows that the recording had not been removed too early.
        calls.push_back(
            {recordingPath, modelFilePath, mode, languageCode, QFile::exists(recordingPath)});
        return outcomes.next();
    }
};

class FakeCLIAgentSettingsStore final : public CLIAgentSettingsStoring {
public:
    // Whatever is assigned here is what the next load returns; a save replaces it whole.
    CLIAgentSettings settings;
    CLIAgentSettings loadCLIAgentSettings() const override { return settings; }
    void saveCLIAgentSettings(const CLIAgentSettings& value) override { settings = value; }
};

class FakeCLIAgentDetector final : public CLIAgentDetecting {
public:
    std::vector<CLIAgentDetectedAgent> agents;
    std::vector<CLIAgentDetectedAgent> detectAvailableAgents() const override { return agents; }
};

class FakeCLIAppRuleStore final : public CLIAppRuleStoring {
public:
    std::vector<CLIAppRule> rules;
    // On by default, so a notes job reaches the rewrite step without further set-up; a test turns
    // it off to get plain dictation behaviour.
    bool masterToggle = true;
    QString defaultInstruction;
    bool meetingSummaryEnabled = true;
    QString meetingSummaryInstruction;
    std::vector<CLIAppRule> loadRules() const override { return rules; }
    void saveRules(const std::vector<CLIAppRule>& value) override { rules = value; }
    bool loadMasterToggle() const override { return masterToggle; }
    void saveMasterToggle(bool value) override { masterToggle = value; }
    QString loadDefaultInstruction() const override { return defaultInstruction; }
    void saveDefaultInstruction(const QString& value) override { defaultInstruction = value; }
    bool loadMeetingSummaryEnabled() const override { return meetingSummaryEnabled; }
    void saveMeetingSummaryEnabled(bool value) override { meetingSummaryEnabled = value; }
    QString loadMeetingSummaryInstruction() const override { return meetingSummaryInstruction; }
    void saveMeetingSummaryInstruction(const QString& value) override
    {
        meetingSummaryInstruction = value;
    }
};

struct RewriteCall {
    QString transcript;
    QString instruction;
    std::chrono::milliseconds timeout;
};

class ScriptedRewriter final : public TranscriptRewriting {
public:
    OutcomeQueue<std::expected<QString, TranscriptRewriteError>> outcomes;
    std::vector<RewriteCall> calls;
    std::expected<QString, TranscriptRewriteError>
    rewrite(const QString& transcript, const QString& instruction,
            std::chrono::milliseconds timeout) override
    {
        // The instruction is stored exactly as received, with any context already appended by the
        // caller, so tests can compare the complete text.
        calls.push_back({transcript, instruction, timeout});
        return outcomes.next();
    }
};

struct RewriteSignalRecord {
    RewriteObservabilityOperation operation;
    RewriteObservabilityBackend backend;
    RewriteObservabilityStatus status;
    qint64 latencyMilliseconds;
    qint64 timeoutSeconds;
    // Empty for a successful rewrite; for a failure it carries a short identifier such as
    // "timed_out".
    std::optional<QString> errorCase;
};

class RecordingSignalLogger final : public ObservabilitySignalLogging {
public:
    std::vector<RewriteSignalRecord> rewrites;
    // One counter shared by the five overrides that drop their arguments; rewrite events are kept
    // apart in `rewrites`.
    int otherSignals = 0;

    std::vector<ObservabilitySignalEvent> loadSignalEvents() override { return {}; }
    // The interface returns a reference, so it has to point at an object that lives as long as the
    // logger. A local empty deque would dangle.
    const std::deque<ObservabilitySignalEvent>& signalEvents() override { return none_; }
    void logRewriteEvent(RewriteObservabilityOperation operation,
                         RewriteObservabilityBackend backend, RewriteObservabilityStatus status,
                         qint64 latencyMilliseconds, qint64 timeoutSeconds,
                         std::optional<QString> errorCase) override
    {
        rewrites.push_back(
            {operation, backend, status, latencyMilliseconds, timeoutSeconds, errorCase});
    }
    void logLocalTranscriptionEvent(LocalTranscriptionObservabilityBackend,
                                    LocalTranscriptionObservabilityStatus, qint64,
                                    std::optional<qint64>, std::optional<qint64>,
                                    std::optional<qint64>, std::optional<qint64>,
                                    std::optional<bool>, std::optional<bool>,
                                    std::optional<QString>) override
    {
        ++otherSignals;
    }
    void logSessionLifecycleEvent(SessionLifecycleObservabilityAction, const QString&) override
    {
        ++otherSignals;
    }
    void logMicrophoneEvent(MicrophoneObservabilityAction, MicrophoneObservabilityStatus,
                            const QString&, std::optional<QString>, std::optional<QString>,
                            std::optional<QString>, std::optional<bool>, std::optional<bool>,
                            std::optional<QString>) override
    {
        ++otherSignals;
    }
    void recordDictationStage(const QUuid&, DictationStage, ContinuousInstant,
                              DictationTelemetrySource, DictationTelemetryFallback,
                              std::optional<qint64>, std::optional<qint64>,
                              std::optional<DictationStageStatus>,
                              std::optional<DictationStageReason>) override
    {
        ++otherSignals;
    }
    void logShadowValidationEvent(const QUuid&, ShadowValidationStage,
                                  std::optional<qint64>) override
    {
        ++otherSignals;
    }
    QString exportSignalEventsCSV() override { return {}; }

private:
    // Stays empty; it exists to give signalEvents() something to refer to.
    std::deque<ObservabilitySignalEvent> none_;
};

} // namespace rezuror::test
