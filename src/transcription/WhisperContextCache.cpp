/*
 * Loads whisper.cpp contexts on demand, transcribes with them and frees them when idle.
 * `transcribe` and `prewarm` take the mutex, get a context from `resolveCachedContext` and renew
 * its idle time with `touch`. Each renewal gives the entry a new token and schedules a callback
 * carrying it; the callback frees the context only if that token is still current.
 * `resolveCachedContext` and `touch` rely on the caller's lock, and the methods that lock must not
 * call one another, because the mutex is not recursive.
 */
#include "transcription/WhisperContextCache.h"

#include "transcription/IdleEvictionTimer.h"
#include "transcription/WhisperModelFileCheck.h"
#include "transcription/WhisperTranscriptText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <whisper.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <limits>

namespace rezuror {

namespace {

// whisper.cpp and ggml report every load step on stderr; only their errors are worth it.
void quietEngineLog(enum ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR) {
        std::fputs(text, stderr);
    }
}

void installEngineLogOnce()
{
    // The engine's log hook is process-wide, so all caches share one installation, and threads
    // that get here together wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set(quietEngineLog, nullptr); });
}

} // namespace

WhisperContextCache::Configuration WhisperContextCache::Configuration::defaultConfiguration()
{
    Configuration configuration;
    configuration.fileExists = [](const QString& path) {
        return QFileInfo::exists(path);
    };
    configuration.contextFactory = [](const QString& modelFilePath,
                                      bool useGPU) -> whisper_context* {
        // Runs before the engine parses the file. The reason for a refusal goes only to the log;
        // the caller sees null, which `resolveCachedContext` turns into an error.
        if (const auto check = checkWhisperModelFile(modelFilePath); !check) {
            qWarning("Refusing the model file %s: %s", qUtf8Printable(modelFilePath),
                     qUtf8Printable(check.error()));
            return nullptr;
        }
        whisper_context_params params = whisper_context_default_params();
        // Set explicitly, because the library's default may be on. The value is the outcome of the
        // Core ML lookup, so it is false whenever `supportsCoreML` is.
        params.use_gpu = useGPU;
        return whisper_init_from_file_with_params(QFile::encodeName(modelFilePath).constData(),
                                                  params);
    };
    configuration.contextDestroyer = [](whisper_context* context) {
        whisper_free(context);
#ifdef __GLIBC__
        // The allocator keeps what a context freed in its arenas (the engine allocates on
        // whichever worker thread loads it), so a program that unloads its model when idle
        // grew by a context at every load; this gives the freed pages back to the system.
        malloc_trim(0);
#endif
    };
    return configuration;
}

WhisperContextCache::WhisperContextCache(Configuration configuration)
    : configuration_(std::move(configuration))
{
    installEngineLogOnce();
    if (!configuration_.scheduleEviction) {
        // Created only when no scheduler was supplied; otherwise `timer_` stays null. The lambda
        // keeps a raw pointer, which holds because the cache owns the timer until its destructor.
        timer_ = std::make_unique<IdleEvictionTimer>();
        configuration_.scheduleEviction = [timer = timer_.get()](std::chrono::milliseconds delay,
                                                                 std::function<void()> callback) {
            timer->runAfter(delay, std::move(callback));
        };
    }
}

WhisperContextCache::~WhisperContextCache()
{
    // Done without holding the mutex, since an eviction already under way needs it to finish.
    timer_.reset(); // no eviction runs from here on
    unloadAll();
}

WhisperContextCache& WhisperContextCache::shared()
{
    static WhisperContextCache cache;
    return cache;
}

QString WhisperContextCache::whisperLanguage(const LiveTranslationMode& liveTranslationMode,
                                             const std::optional<QString>& dictationLanguageCode)
{
    const QString automatic = QStringLiteral("auto");
    // With translation on, the dictation language is ignored even if the source has no code;
    // detection is used then.
    if (liveTranslationMode.isEnabled) {
        const QString code = localeCode(liveTranslationMode.sourceLanguage);
        return liveTranslationMode.sourceLanguage == LiveTranslationLanguage::automatic ||
                       code.isEmpty()
                   ? automatic
                   : code;
    }
    // A blank code counts as absent, and outer spaces are cut: " ko " becomes "ko".
    if (dictationLanguageCode && !dictationLanguageCode->trimmed().isEmpty()) {
        return dictationLanguageCode->trimmed();
    }
    return automatic;
}

std::expected<WhisperContextCache::Transcription, WhisperModelTranscriptionError>
WhisperContextCache::transcribe(const std::vector<float>& samples, const QString& modelFilePath,
                                int threadCount, const LiveTranslationMode& liveTranslationMode,
                                const std::optional<QString>& dictationLanguageCode)
{
    // Held until the text is copied out, because the segments and tokens read after inference live
    // in the context, and another call would overwrite or free them.
    std::lock_guard lock(mutex_);
    const auto resolved = resolveCachedContext(modelFilePath);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    whisper_context* context = resolved->first->context;
    const Diagnostics diagnostics = resolved->second;

    // The engine takes the sample count as an int, which at 16000 Hz is about 37 hours. The
    // context is already resolved here, so a refused call renews its idle time too.
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        touch(modelFilePath);
        return std::unexpected(WhisperModelTranscriptionError::audioConversionFailed(
            QStringLiteral("The recording is too long to transcribe in one pass.")));
    }

    // An English-only model has no language tokens; asking it to detect one would only cost
    // an extra encoder pass.
    const QString language = whisper_is_multilingual(context)
                                 ? whisperLanguage(liveTranslationMode, dictationLanguageCode)
                                 : QStringLiteral("en");
    const QByteArray languageBytes = language.toLatin1(); // outlives whisper_full below

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    // A count of 0 or less becomes one thread.
    params.n_threads = std::max(1, threadCount);
    // Stays off even in live translation: that mode only chooses the source language here, and the
    // text stays in the spoken language.
    params.translate = false;
    // The context is reused between recordings; without this, text from the previous one could
    // prompt the next.
    params.no_context = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.language = languageBytes.constData();

    const int status =
        whisper_full(context, params, samples.data(), static_cast<int>(samples.size()));
    // Renewed after the run, failed or not, so idle time counts from its end. An eviction that
    // fires during a long run waits for the mutex and then finds its token outdated.
    touch(modelFilePath);
    if (status != 0) {
        return std::unexpected(WhisperModelTranscriptionError::transcriptionFailed(
            QStringLiteral("whisper.cpp returned %1.").arg(status)));
    }
    std::vector<WhisperOutputToken> tokens;
    const int segments = whisper_full_n_segments(context);
    for (int segment = 0; segment < segments; ++segment) {
        const int count = whisper_full_n_tokens(context, segment);
        // Kept as bytes, because one character can be split over several tokens; decoding each
        // token alone would break, say, a three-byte Korean syllable.
        for (int i = 0; i < count; ++i) {
            const char* tokenText = whisper_full_get_token_text(context, segment, i);
            tokens.push_back({whisper_full_get_token_id(context, segment, i),
                              QByteArray(tokenText != nullptr ? tokenText : "")});
        }
    }
    const QString text = whisperTranscriptText(tokens, whisper_token_eot(context));
    if (text.isEmpty()) {
        return std::unexpected(WhisperModelTranscriptionError::emptyTranscript());
    }
    return Transcription{text, diagnostics, language};
}

bool WhisperContextCache::prewarm(const QString& modelFilePath)
{
    std::lock_guard lock(mutex_);
    if (!resolveCachedContext(modelFilePath)) {
        return false;
    }
    // A context created just now was already scheduled once; this renewal outdates that token, so
    // only the later callback can evict.
    touch(modelFilePath);
    return true;
}

void WhisperContextCache::unload(const QString& modelFilePath)
{
    std::lock_guard lock(mutex_);
    const auto entry = cachedContextByModelPath_.find(modelFilePath);
    if (entry == cachedContextByModelPath_.end()) {
        return;
    }
    // Copied first, because erasing destroys the entry that holds the pointer. Callbacks still
    // pending for this path then find no entry or another token.
    whisper_context* context = entry->second.context;
    cachedContextByModelPath_.erase(entry);
    configuration_.contextDestroyer(context);
}

void WhisperContextCache::unloadAll()
{
    std::lock_guard lock(mutex_);
    for (auto& [path, entry] : cachedContextByModelPath_) {
        // The entries hold freed pointers until the map is cleared; the lock keeps other threads
        // from seeing them.
        configuration_.contextDestroyer(entry.context);
    }
    cachedContextByModelPath_.clear();
}

QStringList WhisperContextCache::cachedModelPaths() const
{
    // Waits for a running transcription, which holds the same mutex. Paths come in the map's
    // sorted order, not by use.
    std::lock_guard lock(mutex_);
    QStringList paths;
    for (const auto& [path, entry] : cachedContextByModelPath_) {
        paths << path;
    }
    return paths;
}

bool WhisperContextCache::usesCoreML(const QString& modelFilePath) const
{
    std::lock_guard lock(mutex_);
    const auto entry = cachedContextByModelPath_.find(modelFilePath);
    return entry != cachedContextByModelPath_.end() && entry->second.usesCoreML;
}

std::optional<QString> WhisperContextCache::resolvedCoreMLPath(const QString& modelFilePath) const
{
    if (!configuration_.supportsCoreML) {
        return std::nullopt;
    }
    const QFileInfo model(modelFilePath);
    // Cuts only the last suffix: "base.en.bin" gives "base.en", so the candidate is
    // "base.en-encoder.mlmodelc".
    const QString baseName = model.completeBaseName();
    if (baseName.isEmpty()) {
        return std::nullopt;
    }
    const QString candidate = model.dir().filePath(baseName + QStringLiteral("-encoder.mlmodelc"));
    if (!configuration_.fileExists(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

std::expected<std::pair<WhisperContextCache::CachedContext*, WhisperContextCache::Diagnostics>,
              WhisperModelTranscriptionError>
WhisperContextCache::resolveCachedContext(const QString& modelFilePath)
{
    const auto existing = cachedContextByModelPath_.find(modelFilePath);
    if (existing != cachedContextByModelPath_.end()) {
        // A hit does not renew the idle time; that is left to the caller's `touch`.
        return std::pair{&existing->second, Diagnostics{true, existing->second.usesCoreML}};
    }
    const bool withCoreML = resolvedCoreMLPath(modelFilePath).has_value();
    whisper_context* context = configuration_.contextFactory(modelFilePath, withCoreML);
    // A failed load is not remembered, so the next call tries again.
    if (!context) {
        return std::unexpected(WhisperModelTranscriptionError::transcriptionFailed(
            QStringLiteral("whisper.cpp failed to initialize the model context.")));
    }
    // A new token for each load also stops a callback left over from an earlier context of this
    // path from freeing the new one.
    const QUuid token = QUuid::createUuid();
    auto [inserted, ignored] =
        cachedContextByModelPath_.emplace(modelFilePath, CachedContext{context, withCoreML, token});
    scheduleIdleEviction(modelFilePath, token);
    // Map nodes do not move, so this pointer survives the loading of other models, but not the
    // erasing of its own entry.
    return std::pair{&inserted->second, Diagnostics{false, withCoreML}};
}

void WhisperContextCache::touch(const QString& modelFilePath)
{
    const auto entry = cachedContextByModelPath_.find(modelFilePath);
    if (entry == cachedContextByModelPath_.end()) {
        return;
    }
    // Outdates the callbacks scheduled before. With a 300 s timeout and uses at 0 s and 200 s, the
    // callback at 300 s does nothing and the one at 500 s evicts.
    entry->second.evictionToken = QUuid::createUuid();
    scheduleIdleEviction(modelFilePath, entry->second.evictionToken);
}

void WhisperContextCache::scheduleIdleEviction(const QString& modelFilePath, const QUuid& token)
{
    // The callback captures `this`, so it must not run once the cache is gone; path and token are
    // copied because the caller's may not last that long.
    configuration_.scheduleEviction(configuration_.idleTimeout, [this, modelFilePath, token] {
        evictIfIdle(modelFilePath, token);
    });
}

void WhisperContextCache::evictIfIdle(const QString& modelFilePath, const QUuid& token)
{
    std::lock_guard lock(mutex_);
    const auto entry = cachedContextByModelPath_.find(modelFilePath);
    // A missing entry means the model was unloaded meanwhile; a different token means it was used
    // or loaded again.
    if (entry == cachedContextByModelPath_.end() || entry->second.evictionToken != token) {
        return;
    }
    whisper_context* context = entry->second.context;
    cachedContextByModelPath_.erase(entry);
    configuration_.contextDestroyer(context);
}

} // namespace rezuror
