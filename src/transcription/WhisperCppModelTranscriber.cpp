/*
 * Carries one recording through to text: the model file must exist, samples come from memory or
 * else from the recording file, and the shared context cache turns them into a transcript. Each
 * step that fails leaves through one local helper, which logs the failure signal before handing
 * the error back; the success path logs its own signal at the end. Clock readings taken along the
 * way supply the latencies in both signals.
 */
#include "transcription/WhisperCppModelTranscriber.h"

#include "transcription/TranscriptionSignalErrorCode.h"
#include "transcription/WhisperAudioSamplesLoader.h"
#include "transcription/WhisperContextCache.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace rezuror {

namespace {

using Clock = std::chrono::steady_clock;

qint64 millisecondsSince(Clock::time_point start)
{
    const double milliseconds =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return std::max<qint64>(0, std::llround(milliseconds));
}

} // namespace

QString description(const LocalTranscriptionFailure& failure)
{
    return std::visit([](const auto& error) { return error.description(); }, failure);
}

// hardware_concurrency() may return 0 when the count is unknown, which the clamp raises to 1; 2
// stays 2 and 16 becomes 4.
int WhisperCppModelTranscriber::defaultThreadCount()
{
    // Beyond four threads the small models gain little, and every extra thread is one more
    // that a busy machine must schedule before each step of the graph can end: with one per
    // logical CPU a loaded machine took a minute over what an idle one does in a second.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                      maximumDefaultThreadCount);
}

// An empty `fileExists` is replaced by a QFileInfo::isFile() test, so a directory at the model
// path counts as missing. An explicit thread count is raised to at least 1 but not capped at four:
// 0 becomes 1, 8 stays 8. The logger and the cache are kept as references and must outlive this
// object.
WhisperCppModelTranscriber::WhisperCppModelTranscriber(
    LocalTranscriptionSignalLogging& observabilitySignalLogger, std::optional<int> threadCount,
    WhisperContextCache& contextCache, std::function<bool(const QString&)> fileExists,
    RecordedSamples recordedSamples)
    : fileExists_(fileExists ? std::move(fileExists)
                             : [](const QString& path) { return QFileInfo(path).isFile(); }),
      recordedSamples_(std::move(recordedSamples)),
      observabilitySignalLogger_(observabilitySignalLogger),
      threadCount_(std::max(1, threadCount.value_or(defaultThreadCount()))),
      contextCache_(contextCache)
{
}

std::expected<QString, LocalTranscriptionFailure>
WhisperCppModelTranscriber::transcribe(const QString& recordingPath, const QString& modelFilePath,
                                       const LiveTranslationMode& liveTranslationMode,
                                       const std::optional<QString>& dictationLanguageCode)
{
    const Clock::time_point start = Clock::now();
    std::optional<qint64> audioMilliseconds;
    // Captures by reference, so the signal carries `audioMilliseconds` as it stands at the moment
    // of failure: absent while the samples are not ready, set once inference has begun. The error
    // code is read before `failure` is moved out.
    auto fail = [&](LocalTranscriptionFailure failure)
        -> std::expected<QString, LocalTranscriptionFailure> {
        LocalTranscriptionSignal signal;
        signal.succeeded = false;
        signal.latencyMilliseconds = millisecondsSince(start);
        signal.conversionLatencyMilliseconds = audioMilliseconds;
        signal.errorCase =
            std::visit([](const auto& error) { return signalErrorCode(error); }, failure);
        observabilitySignalLogger_.logLocalTranscriptionEvent(signal);
        return std::unexpected(std::move(failure));
    };

    if (!fileExists_(modelFilePath)) {
        return fail(WhisperModelTranscriptionError::modelFileMissing(modelFilePath));
    }

    const Clock::time_point loadStart = Clock::now();
    // Samples in memory stand for the file only while it is there: a recording removed
    // meanwhile fails as its reading would.
    std::shared_ptr<const std::vector<float>> samples =
        recordedSamples_ ? recordedSamples_(recordingPath) : nullptr;
    if (samples && !QFileInfo::exists(recordingPath)) {
        samples.reset();
    }
    // A buffer that is present but empty ends here; only a null one falls through to reading the
    // file.
    if (samples && samples->empty()) {
        return fail(WhisperModelTranscriptionError::emptyTranscript());
    }
    if (!samples) {
        auto loaded = WhisperAudioSamplesLoader::loadRecordingSamples(recordingPath);
        if (!loaded) {
            // The loader's error is a variant of its own, so each alternative is rewrapped in this
            // method's failure type.
            return fail(
                std::visit([](auto error) { return LocalTranscriptionFailure(std::move(error)); },
                           loaded.error()));
        }
        samples = std::make_shared<const std::vector<float>>(std::move(*loaded));
    }
    audioMilliseconds = millisecondsSince(loadStart);

    const Clock::time_point inferenceStart = Clock::now();
    auto transcription = contextCache_.transcribe(*samples, modelFilePath, threadCount_,
                                                  liveTranslationMode, dictationLanguageCode);
    if (!transcription) {
        return fail(transcription.error());
    }

    LocalTranscriptionSignal signal;
    signal.succeeded = true;
    signal.latencyMilliseconds = millisecondsSince(start);
    signal.conversionLatencyMilliseconds = audioMilliseconds;
    signal.inferenceLatencyMilliseconds = millisecondsSince(inferenceStart);
    observabilitySignalLogger_.logLocalTranscriptionEvent(signal);
    return transcription->text;
}

} // namespace rezuror
