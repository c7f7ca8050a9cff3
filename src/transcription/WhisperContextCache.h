#pragma once

#include "transcription/LiveTranslationMode.h"
#include "transcription/WhisperModelTranscriptionError.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The engine's context type stays opaque here: only the cache's implementation includes
// the engine's header.
struct whisper_context;

namespace rezuror {

class IdleEvictionTimer;

// The one owner of whisper.cpp contexts, one per model file path (compared exactly as
// given). A context is created on first use, kept for `idleTimeout` after its latest use,
// and freed then or on `unload`. All operations are serialised on one mutex, inference
// included: two transcriptions (of one model or of two) never run at the same time, and a
// context is never freed while whisper.cpp uses it. Every operation blocks; call it off the
// GUI thread.
class WhisperContextCache {
public:
    using ContextFactory =
        std::function<whisper_context*(const QString& modelFilePath, bool useGPU)>;
    using ContextDestroyer = std::function<void(whisper_context*)>;
    // Runs the callback once, after the delay, on any thread.
    using EvictionScheduler =
        std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;

    struct Configuration {
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(300)};
        std::function<bool(const QString& path)> fileExists;
        // Whether an accelerated encoder package beside a model may be used. This build's
        // engine runs on the CPU only, so the default is false and every context is a CPU
        // context; the probe stays for builds that have such an encoder.
        bool supportsCoreML = false;
        ContextFactory contextFactory;
        ContextDestroyer contextDestroyer;
        // Empty: the cache's own timer thread.
        EvictionScheduler scheduleEviction;

        // whisper.cpp's default context parameters with only the GPU flag set, and
        // whisper_free; the file system's view of existence; the cache's own timer.
        static Configuration defaultConfiguration();
    };

    struct Diagnostics {
        bool isCached = false; // the context existed before the call
        bool usesCoreML = false;
        friend bool operator==(const Diagnostics&, const Diagnostics&) = default;
    };

    struct Transcription {
        QString text;
        Diagnostics diagnostics;
        QString language; // the language code whisper.cpp was given
    };

    explicit WhisperContextCache(
        Configuration configuration = Configuration::defaultConfiguration());
    ~WhisperContextCache();
    WhisperContextCache(const WhisperContextCache&) = delete;
    WhisperContextCache& operator=(const WhisperContextCache&) = delete;

    // The process-wide cache every on-device transcription and warm-up shares; created on
    // first use, lives until the process ends.
    static WhisperContextCache& shared();

    // Transcribes 16 kHz mono float samples with greedy sampling. The language is the
    // translation source when translation is on, else the dictation language ("en", "ko"),
    // else automatic detection; English-only models always get "en".
    std::expected<Transcription, WhisperModelTranscriptionError>
    transcribe(const std::vector<float>& samples, const QString& modelFilePath, int threadCount,
               const LiveTranslationMode& liveTranslationMode,
               const std::optional<QString>& dictationLanguageCode = std::nullopt);

    // Creates the model's context if needed and renews its idle time; true when a context is
    // cached afterwards.
    bool prewarm(const QString& modelFilePath);
    void unload(const QString& modelFilePath);
    void unloadAll();
    QStringList cachedModelPaths() const;
    bool usesCoreML(const QString& modelFilePath) const;
    // "<dir>/<model base name>-encoder.mlmodelc" when it exists and the encoder is supported.
    std::optional<QString> resolvedCoreMLPath(const QString& modelFilePath) const;

    // The language code given to whisper.cpp for a multilingual model: the translation
    // source's code when translation is on, else the dictation language, with "auto" for
    // automatic detection (whisper.cpp knows no "multi").
    static QString whisperLanguage(const LiveTranslationMode& liveTranslationMode,
                                   const std::optional<QString>& dictationLanguageCode);

private:
    struct CachedContext {
        whisper_context* context = nullptr;
        bool usesCoreML = false;
        QUuid evictionToken;
    };

    std::expected<std::pair<CachedContext*, Diagnostics>, WhisperModelTranscriptionError>
    resolveCachedContext(const QString& modelFilePath);
    void touch(const QString& modelFilePath);
    void scheduleIdleEviction(const QString& modelFilePath, const QUuid& token);
    void evictIfIdle(const QString& modelFilePath, const QUuid& token);

    Configuration configuration_;
    mutable std::mutex mutex_;
    std::map<QString, CachedContext> cachedContextByModelPath_;
    std::unique_ptr<IdleEvictionTimer> timer_; // stopped first when the cache goes
};

} // namespace rezuror
