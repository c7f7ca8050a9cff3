/*
 * Runs the transcription path with the real whisper.cpp engine on a small generated model. A
 * recording becomes samples, the context cache supplies or creates an engine context for the model
 * path, and the transcriber returns text or an error and logs one signal. The fixture wraps the
 * cache's factory and destroyer with counters and replaces its timer with a manual clock, so tests
 * can tell reuse from reloading and step through idle release without waiting. Damaged models,
 * unreadable or empty recordings, concurrent calls and the choice of language are covered too.
 */
#include "support/SpeechSamples.h"
#include "support/TestWhisperModel.h"
#include "transcription/SystemExternalCommandExecutor.h"
#include "transcription/WhisperAudioSamplesLoader.h"
#include "transcription/WhisperContextCache.h"
#include "transcription/WhisperCppModelTranscriber.h"
#include "transcription/WhisperModelFileCheck.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Eviction callbacks run only when the test moves this clock past their due time.
class ManualEvictionClock {
public:
    // The returned function holds a pointer to this clock, so the clock must outlive any cache
    // that schedules through it. Delays count from the clock's time when the cache asks, not from
    // zero.
    WhisperContextCache::EvictionScheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            pending_.emplace(now_ + delay, std::move(callback));
        };
    }

    void advanceTo(std::chrono::milliseconds time)
    {
        // The time moves first, so a callback that schedules again measures its delay from the new
        // time.
        now_ = time;
        while (!pending_.empty() && pending_.begin()->first <= now_) {
            // Taken out of the map before it runs, so the callback may add entries freely and
            // cannot be run twice.
            auto callback = std::move(pending_.begin()->second);
            pending_.erase(pending_.begin());
            callback();
        }
    }

private:
    std::chrono::milliseconds now_{0};
    // A multimap, since several uses at one clock time give the same due time and each must keep
    // its own callback. Ordering by time puts the next due entry first.
    std::multimap<std::chrono::milliseconds, std::function<void()>> pending_;
};

class RecordingSignalLogger final : public LocalTranscriptionSignalLogging {
public:
    void logLocalTranscriptionEvent(const LocalTranscriptionSignal& signal) override
    {
        // Concurrent transcriptions may log at once. Tests read the list without the lock, after
        // their calls have returned.
        std::lock_guard lock(mutex);
        signals_.push_back(signal);
    }
    std::vector<LocalTranscriptionSignal> signals_;
    std::mutex mutex;
};

// The real engine on the generated model, with counted context creation and release.
class WhisperEngineTest : public testing::Test {
protected:
    // Speech synthesis is done once per suite and the recording is then only read. The
    // parameterised suites derived from this fixture inherit this pair of functions, so each of
    // them makes its own directory and replaces the shared pointer.
    static void SetUpTestSuite()
    {
        speechDirectory = new QTemporaryDir;
        const QString wav = speechDirectory->filePath("speech.wav");
        const auto synthesized = test::synthesizeSpeechWav(
            "Please write this down for me, it is a short dictation.", 48000, 2, wav);
        ASSERT_TRUE(synthesized) << synthesized.error().toStdString();
        // The recorder's container.
        SystemExternalCommandExecutor executor;
        const auto made =
            executor.run("/usr/bin/sox", {wav, speechDirectory->filePath("speech.caf")});
        ASSERT_TRUE(made && made->exitCode == 0);
    }
    static void TearDownTestSuite() { delete speechDirectory; }

    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        const QString generated = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(generated.isEmpty());
        modelPath = directory.filePath("model.bin");
        // Each test works on its own copy, so it can place files beside the model or derive
        // damaged ones without touching the cached original.
        ASSERT_TRUE(QFile::copy(generated, modelPath));
    }

    // The default factory and destroyer are kept and still do the work; the wrappers only count
    // around them. Both wrappers capture the fixture, so a cache made from this must not outlive
    // the test.
    WhisperContextCache::Configuration countingConfiguration()
    {
        auto configuration = WhisperContextCache::Configuration::defaultConfiguration();
        auto factory = configuration.contextFactory;
        auto destroyer = configuration.contextDestroyer;
        configuration.contextFactory = [this, factory](const QString& path, bool useGPU) {
            // Counted before the call, so a creation that fails is counted as well. The damaged
            // model test relies on this to see that a second attempt was made.
            ++created;
            lastGPUFlag = useGPU;
            return factory(path, useGPU);
        };
        configuration.contextDestroyer = [this, destroyer](whisper_context* context) {
            ++destroyed;
            destroyer(context);
        };
        configuration.scheduleEviction = clock.scheduler();
        return configuration;
    }

    static QString speechCaf() { return speechDirectory->filePath("speech.caf"); }

    static inline QTemporaryDir* speechDirectory = nullptr;
    QTemporaryDir directory;
    QString modelPath;
    // The clock and counters are fixture members because the cache's callbacks refer to them, and
    // a cache local to a test body is destroyed before the fixture is.
    ManualEvictionClock clock;
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
    std::atomic<bool> lastGPUFlag{false};
    RecordingSignalLogger logger;
};

TEST_F(WhisperEngineTest, TranscribesACafRecordingAndReusesTheCachedContext)
{
    WhisperContextCache cache(countingConfiguration());
    WhisperCppModelTranscriber transcriber(logger, 2, cache);

    const auto first = transcriber.transcribe(speechCaf(), modelPath,
                                              LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_TRUE(first.has_value()) << description(first.error()).toStdString();
    EXPECT_FALSE(first->isEmpty());
    EXPECT_EQ(*first, first->trimmed());
    // The engine's markers (timestamps, tokens without text) never reach the transcript.
    EXPECT_FALSE(first->contains(QStringLiteral("[_"))) << first->toStdString();
    EXPECT_EQ(created, 1);

    // Asking for Korean changes nothing in the text because the generated model knows English
    // alone.
    const auto second =
        transcriber.transcribe(speechCaf(), modelPath, LiveTranslationMode::disabled(), "ko");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first); // greedy decoding of the same samples on the same weights
    EXPECT_EQ(created, 1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(cache.cachedModelPaths(), QStringList{modelPath});

    ASSERT_EQ(logger.signals_.size(), 2u);
    for (const LocalTranscriptionSignal& signal : logger.signals_) {
        EXPECT_TRUE(signal.succeeded);
        EXPECT_TRUE(signal.conversionLatencyMilliseconds.has_value());
        EXPECT_TRUE(signal.inferenceLatencyMilliseconds.has_value());
        // The total covers the inference, so it cannot be the smaller of the two.
        EXPECT_GE(signal.latencyMilliseconds, *signal.inferenceLatencyMilliseconds);
        EXPECT_FALSE(signal.errorCase.has_value());
        // Empty for both signals, including the first, whose call did create the context.
        EXPECT_FALSE(signal.modelLoadLatencyMilliseconds.has_value());
    }
}

TEST_F(WhisperEngineTest, DiagnosticsTellACreatedFromACachedContext)
{
    WhisperContextCache cache(countingConfiguration());
    const auto samples = WhisperAudioSamplesLoader::loadRecordingSamples(speechCaf());
    ASSERT_TRUE(samples.has_value());
    const auto first =
        cache.transcribe(*samples, modelPath, 2, LiveTranslationMode::disabled(), "ko");
    ASSERT_TRUE(first.has_value());
    // The first flag is isCached: false when the call had to create the context, true when it
    // found one.
    EXPECT_EQ(first->diagnostics, (WhisperContextCache::Diagnostics{false, false}));
    EXPECT_EQ(first->language, "en"); // the generated model is English-only
    const auto second = cache.transcribe(*samples, modelPath, 2, LiveTranslationMode::disabled());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->diagnostics, (WhisperContextCache::Diagnostics{true, false}));
}

TEST_F(WhisperEngineTest, ReleasesAContextIdleTimeoutAfterItsLatestUse)
{
    auto configuration = countingConfiguration();
    configuration.idleTimeout = 300ms;
    WhisperContextCache cache(std::move(configuration));
    const auto samples = WhisperAudioSamplesLoader::loadRecordingSamples(speechCaf());
    ASSERT_TRUE(samples.has_value());

    // This use, at time 0, schedules a release for 300 ms. The next one, at 200 ms, schedules
    // another for 500 ms.
    ASSERT_TRUE(cache.transcribe(*samples, modelPath, 2, LiveTranslationMode::disabled()));
    clock.advanceTo(200ms);
    ASSERT_TRUE(cache.transcribe(*samples, modelPath, 2, LiveTranslationMode::disabled()));
    // The callback due now must compare against the latest use: only 100 ms have passed since
    // then, less than the 300 ms timeout, so the context stays.
    clock.advanceTo(300ms); // the first use's release finds a newer use
    EXPECT_EQ(cache.cachedModelPaths(), QStringList{modelPath});
    EXPECT_EQ(destroyed, 0);
    // One millisecond before the second release is due, which pins the timeout to the latest use
    // exactly.
    clock.advanceTo(499ms);
    EXPECT_EQ(destroyed, 0);
    clock.advanceTo(500ms);
    EXPECT_TRUE(cache.cachedModelPaths().isEmpty());
    EXPECT_EQ(destroyed, 1);

    // The next use loads the model again.
    const auto again = cache.transcribe(*samples, modelPath, 2, LiveTranslationMode::disabled());
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->diagnostics.isCached);
    EXPECT_EQ(created, 2);
}

TEST_F(WhisperEngineTest, OwnTimerReleasesAnIdleContext)
{
    // The configuration is taken without the fixture's clock, so the cache's built-in scheduler
    // runs in real time.
    auto configuration = WhisperContextCache::Configuration::defaultConfiguration();
    configuration.idleTimeout = 20ms;
    WhisperContextCache cache(std::move(configuration));
    ASSERT_TRUE(cache.prewarm(modelPath));
    // The 30 seconds are a ceiling for a slow machine, not a wait: the loop ends as soon as the
    // context is gone.
    QDeadlineTimer bound(30000);
    while (!cache.cachedModelPaths().isEmpty() && !bound.hasExpired()) {
        QThread::msleep(5);
    }
    EXPECT_TRUE(cache.cachedModelPaths().isEmpty());
}

TEST_F(WhisperEngineTest, PrewarmAndUnload)
{
    WhisperContextCache cache(countingConfiguration());
    cache.unload(modelPath); // not cached: nothing happens
    EXPECT_EQ(destroyed, 0);

    EXPECT_TRUE(cache.prewarm(modelPath));
    // The second call succeeds by finding the context of the first, so the factory runs once.
    EXPECT_TRUE(cache.prewarm(modelPath));
    EXPECT_EQ(created, 1);
    cache.unload(modelPath);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(cache.cachedModelPaths().isEmpty());
    clock.advanceTo(10min); // the pending releases find nothing
    // A release that did not check whether the entry still exists would destroy the context a
    // second time.
    EXPECT_EQ(destroyed, 1);

    // A failed load returns false and leaves no entry behind.
    EXPECT_FALSE(cache.prewarm(directory.filePath("absent.bin")));
    EXPECT_TRUE(cache.cachedModelPaths().isEmpty());
}

TEST_F(WhisperEngineTest, MissingModelFailsBeforeAnyAudioIsRead)
{
    WhisperContextCache cache(countingConfiguration());
    WhisperCppModelTranscriber transcriber(logger, 1, cache);
    const QString missing = directory.filePath("gone.bin");
    const auto result =
        transcriber.transcribe(speechCaf(), missing, LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(std::get<WhisperModelTranscriptionError>(result.error()),
              WhisperModelTranscriptionError::modelFileMissing(missing));
    EXPECT_EQ(description(result.error()), "Selected model file is missing at " + missing +
                                               ". Re-download the model in Settings.");
    // The factory was not reached, and the empty conversion latency further down shows that the
    // audio was not loaded either: the model's existence is checked first.
    EXPECT_EQ(created, 0);
    ASSERT_EQ(logger.signals_.size(), 1u);
    EXPECT_FALSE(logger.signals_[0].succeeded);
    EXPECT_EQ(logger.signals_[0].errorCase, "model_file_missing");
    EXPECT_FALSE(logger.signals_[0].conversionLatencyMilliseconds.has_value());
    EXPECT_FALSE(logger.signals_[0].inferenceLatencyMilliseconds.has_value());
}

struct DamagedModelCase {
    const char* name;
    // Writes a damaged copy of the source to the target, or returns why it could not. It runs
    // inside the test, because the model copy does not exist yet when the cases are registered.
    std::function<std::expected<void, QString>(const QString& source, const QString& target)> make;
    const char* reason; // part of the file check's explanation
};

// Without this, GoogleTest would print the bytes of the struct in its messages.
void PrintTo(const DamagedModelCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedModelTest : public WhisperEngineTest,
                         public testing::WithParamInterface<DamagedModelCase> {};

TEST_P(DamagedModelTest, IsRefusedAsAContextFailureAndNothingIsCached)
{
    const QString damaged = directory.filePath("damaged.bin");
    const auto made = GetParam().make(modelPath, damaged);
    ASSERT_TRUE(made) << made.error().toStdString();
    // The check is called directly because the transcriber reports one general message for every
    // kind of damage, and the precise reason shows only here.
    const auto check = checkWhisperModelFile(damaged);
    ASSERT_FALSE(check.has_value());
    EXPECT_TRUE(check.error().contains(QLatin1String(GetParam().reason)))
        << check.error().toStdString();

    WhisperContextCache cache(countingConfiguration());
    WhisperCppModelTranscriber transcriber(logger, 1, cache);
    const auto result =
        transcriber.transcribe(speechCaf(), damaged, LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(description(result.error()),
              "Model transcription failed. whisper.cpp failed to initialize the model context.");
    EXPECT_TRUE(cache.cachedModelPaths().isEmpty());
    ASSERT_EQ(logger.signals_.size(), 1u);
    EXPECT_EQ(logger.signals_[0].errorCase, "transcription_failed");
    // The recording is loaded before the context is created, so this latency exists although no
    // inference began. With a missing model file neither would.
    EXPECT_TRUE(logger.signals_[0].conversionLatencyMilliseconds.has_value());
    EXPECT_FALSE(logger.signals_[0].inferenceLatencyMilliseconds.has_value());

    // A failed creation leaves no entry: the next use tries again.
    EXPECT_FALSE(cache.prewarm(damaged));
    // One attempt by the transcriber and one by the prewarm above. A remembered failure would have
    // left the count at 1.
    EXPECT_EQ(created, 2);
}

// The place where the tensors begin. Cutting exactly there leaves none of them, and cutting 300
// bytes earlier lands in the vocabulary.
const qint64 tensorListOffset = test::testWhisperModelTensorListOffset();

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedModelTest,
    testing::Values(DamagedModelCase{"bad magic",
                                     [](const QString& s, const QString& t) {
                                         return test::writeCorruptCopy(s, t);
                                     },
                                     "not a ggml model"},
                    DamagedModelCase{"cut in the tensors",
                                     [](const QString& s, const QString& t) {
                                         return test::writeTruncatedCopy(s, t);
                                     },
                                     "ends inside the tensor"},
                    DamagedModelCase{"cut inside the last tensor",
                                     [](const QString& s, const QString& t) {
                                         // All but the last 100 bytes are present, so only a check
                                         // that compares the last tensor's size with the file's
                                         // end can notice the loss.
                                         return test::writeTruncatedCopy(s, t,
                                                                         QFile(s).size() - 100);
                                     },
                                     "ends inside the tensor data"},
                    DamagedModelCase{"cut inside the header",
                                     [](const QString& s, const QString& t) {
                                         // Thirty bytes get past the start of the header but not
                                         // through the hyper-parameters.
                                         return test::writeTruncatedCopy(s, t, 30);
                                     },
                                     "ends inside the hyper-parameters"},
                    DamagedModelCase{"cut inside the vocabulary",
                                     [](const QString& s, const QString& t) {
                                         return test::writeTruncatedCopy(s, t,
                                                                         tensorListOffset - 300);
                                     },
                                     "ends inside the vocabulary"},
                    DamagedModelCase{"no tensors at all",
                                     [](const QString& s, const QString& t) {
                                         // The cut falls on a boundary, so no read stops half-way.
                                         // The file must be refused for having no weights rather
                                         // than for ending early.
                                         return test::writeTruncatedCopy(s, t, tensorListOffset);
                                     },
                                     "holds no weights"},
                    DamagedModelCase{"empty file",
                                     [](const QString& s, const QString& t) {
                                         return test::writeTruncatedCopy(s, t, 0);
                                     },
                                     "ends inside the header"}),
    [](const testing::TestParamInfo<DamagedModelCase>& info) {
        std::string name = info.param.name;
        // GoogleTest accepts letters, digits and underscores in parameter names, so "bad magic"
        // becomes "bad_magic".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

class AlteredModelTest : public WhisperEngineTest,
                         public testing::WithParamInterface<test::TestWhisperModelDamage> {};

// Every header field of a sound model altered, and cuts everywhere: the file check refuses
// each one, so the engine is never asked to load it and the process lives on.
TEST_P(AlteredModelTest, IsRefusedBeforeTheEngineLoadsIt)
{
    const QString damaged = directory.filePath("altered.bin");
    const auto made = GetParam().write(modelPath, damaged);
    ASSERT_TRUE(made) << made.error().toStdString();
    const auto check = checkWhisperModelFile(damaged);
    // An expectation rather than an assertion, so the test goes on to the engine even when the
    // check misses the damage.
    EXPECT_FALSE(check.has_value()) << "the check accepted the damaged model";

    WhisperContextCache cache; // the engine's own context factory: a missed damage aborts here
    WhisperCppModelTranscriber transcriber(logger, 1, cache);
    const auto result =
        transcriber.transcribe(speechCaf(), damaged, LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(description(result.error()),
              "Model transcription failed. whisper.cpp failed to initialize the model context.");
    EXPECT_TRUE(cache.cachedModelPaths().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Fields, AlteredModelTest,
                         testing::ValuesIn(test::testWhisperModelDamages()),
                         [](const testing::TestParamInfo<test::TestWhisperModelDamage>& info) {
                             // Used unchanged, so each name must be unique and free of spaces.
                             return info.param.name;
                         });

// The counterpart to the damaged models: a check that refused everything would pass those tests
// and fail here.
TEST_F(WhisperEngineTest, TheGeneratedModelPassesTheFileCheck)
{
    const auto check = checkWhisperModelFile(modelPath);
    // The error is read only when the expectation fails, which matters because a successful result
    // holds none.
    EXPECT_TRUE(check.has_value()) << check.error().toStdString();
}

TEST_F(WhisperEngineTest, UnreadableOrSilentRecordings)
{
    WhisperContextCache cache(countingConfiguration());
    WhisperCppModelTranscriber transcriber(logger, 1, cache);

    const QString garbage = directory.filePath("garbage.caf");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("definitely not audio");
    file.close();
    const auto unreadable =
        transcriber.transcribe(garbage, modelPath, LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_FALSE(unreadable.has_value());
    ASSERT_TRUE(std::holds_alternative<AudioFileError>(unreadable.error()));
    EXPECT_EQ(std::get<AudioFileError>(unreadable.error()).path, garbage);
    EXPECT_FALSE(description(unreadable.error()).isEmpty());
    // An audio file error has no case name of its own in the log, unlike the empty transcript
    // below.
    EXPECT_EQ(logger.signals_.back().errorCase, "unknown_error");

    const QString empty = directory.filePath("empty.wav");
    ASSERT_TRUE(test::synthesizeSpeechWav("x", 16000, 1, empty));
    SystemExternalCommandExecutor executor;
    const QString noFrames = directory.filePath("no-frames.wav");
    // Trimming to a length of zero yields a WAV file that opens normally but holds no frames. Its
    // source merely has to be a valid recording; what it says does not matter.
    ASSERT_EQ(executor.run("/usr/bin/sox", {empty, noFrames, "trim", "0", "0"})->exitCode, 0);
    const auto silent =
        transcriber.transcribe(noFrames, modelPath, LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_FALSE(silent.has_value());
    EXPECT_EQ(std::get<WhisperModelTranscriptionError>(silent.error()),
              WhisperModelTranscriptionError::emptyTranscript());
    EXPECT_EQ(logger.signals_.back().errorCase, "empty_transcript");
    // Neither recording led to a model load, since both were turned down before a context was
    // requested.
    EXPECT_EQ(created, 0);
}

// Samples of a recording already in memory are what the engine hears: the file is not read
// (here it holds no audio at all) while it is there, and once it is gone the recording fails
// as an unreadable one.
TEST_F(WhisperEngineTest, SamplesInMemoryStandForTheirRecordingFile)
{
    WhisperContextCache cache(countingConfiguration());
    const auto speech = WhisperAudioSamplesLoader::loadRecordingSamples(speechCaf());
    ASSERT_TRUE(speech.has_value());
    const QString recording = directory.filePath("recording.caf");
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio: the samples are in memory");
    file.close();
    QStringList asked;
    WhisperCppModelTranscriber transcriber(
        logger, 2, cache, {}, [&](const QString& path) -> std::shared_ptr<const std::vector<float>> {
            // Recording each request lets the test see when the transcriber asks. A null answer
            // for another path sends it to the file.
            asked.push_back(path);
            return path == recording ? std::make_shared<const std::vector<float>>(*speech)
                                     : nullptr;
        });

    const auto fromMemory =
        transcriber.transcribe(recording, modelPath, LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_TRUE(fromMemory.has_value()) << description(fromMemory.error()).toStdString();
    const auto fromFile =
        transcriber.transcribe(speechCaf(), modelPath, LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_TRUE(fromFile.has_value()) << description(fromFile.error()).toStdString();
    // The samples in memory came from the same speech file, so both routes must give the same
    // text.
    EXPECT_EQ(*fromMemory, *fromFile);
    // One request per transcription, in order, and the speech file was asked for too before being
    // read.
    EXPECT_EQ(asked, (QStringList{recording, speechCaf()}));

    // The lookup would still return samples for this path, so the failure that follows comes from
    // the missing file.
    ASSERT_TRUE(QFile::remove(recording));
    const auto removed =
        transcriber.transcribe(recording, modelPath, LiveTranslationMode::disabled(), std::nullopt);
    ASSERT_FALSE(removed.has_value());
    EXPECT_TRUE(std::holds_alternative<AudioFileError>(removed.error()));
}

TEST_F(WhisperEngineTest, LoaderMixesDownAndResamplesTo16kMono)
{
    SystemExternalCommandExecutor executor;
    const QString tone = directory.filePath("tone.wav");
    ASSERT_EQ(executor
                  .run("/usr/bin/sox", {"-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth",
                                        "2", "sine", "440"})
                  ->exitCode,
              0);
    const auto samples = WhisperAudioSamplesLoader::loadRecordingSamples(tone);
    ASSERT_TRUE(samples.has_value());
    // Two seconds at 16 kHz are 32000 samples. Without the resampling there would be 96000 per
    // channel, and without the mix-down twice as many as expected. The tolerance of 2 allows for
    // rounding at the ends.
    EXPECT_NEAR(static_cast<double>(samples->size()), 32000.0, 2.0);
    float peak = 0;
    for (float sample : *samples) {
        peak = std::max(peak, std::abs(sample));
    }
    // Both channels carry the same tone, so averaging keeps its level, while adding them would go
    // well past 1.05. The small excess over 1 leaves room for overshoot from resampling.
    EXPECT_GT(peak, 0.5f);
    EXPECT_LE(peak, 1.05f);
}

TEST_F(WhisperEngineTest, SerialisesConcurrentTranscriptions)
{
    // All three threads share one cache and one transcriber, and so compete for the same context.
    WhisperContextCache cache(countingConfiguration());
    WhisperCppModelTranscriber transcriber(logger, 1, cache);
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            if (transcriber.transcribe(speechCaf(), modelPath, LiveTranslationMode::disabled(),
                                       std::nullopt)) {
                ++succeeded;
            }
        });
    }
    for (std::thread& thread : threads) {
        // The threads use locals of this test by reference, so they must finish before it returns
        // and before the counters are read.
        thread.join();
    }
    EXPECT_EQ(succeeded, 3);
    // A thread that arrives while the model is loading must wait for that context instead of
    // creating a second one.
    EXPECT_EQ(created, 1);
}

TEST_F(WhisperEngineTest, EncoderPackageBesideTheModelIsProbedOnlyWhenSupported)
{
    // The name is the model's without ".bin", followed by "-encoder.mlmodelc". An empty directory
    // is enough for the lookup.
    ASSERT_TRUE(QDir(directory.path()).mkdir("model-encoder.mlmodelc"));
    {
        WhisperContextCache cpuOnly(countingConfiguration());
        // The package exists, yet without support in the configuration it is not reported.
        EXPECT_EQ(cpuOnly.resolvedCoreMLPath(modelPath), std::nullopt);
        ASSERT_TRUE(cpuOnly.prewarm(modelPath));
        EXPECT_FALSE(lastGPUFlag);
        EXPECT_FALSE(cpuOnly.usesCoreML(modelPath));
    }
    auto configuration = countingConfiguration();
    configuration.supportsCoreML = true;
    WhisperContextCache probing(std::move(configuration));
    EXPECT_EQ(probing.resolvedCoreMLPath(modelPath), directory.filePath("model-encoder.mlmodelc"));
    // The lookup follows the given model's name: "other.bin" has no package of its own, so the one
    // beside it does not count.
    EXPECT_EQ(probing.resolvedCoreMLPath(directory.filePath("other.bin")), std::nullopt);
    ASSERT_TRUE(probing.prewarm(modelPath));
    // The flag was false after the first cache, so it is the changed configuration that asks the
    // factory for the GPU.
    EXPECT_TRUE(lastGPUFlag);
    EXPECT_TRUE(probing.usesCoreML(modelPath));
}

// While translation is on, its source language decides and the dictation language is ignored.
// While it is off, the dictation language decides, and an absent or blank one gives "auto".
TEST(WhisperLanguage, FollowsTranslationSourceThenDictationLanguage)
{
    struct Case {
        LiveTranslationMode mode;
        std::optional<QString> dictation;
        const char* expected;
    };
    const LiveTranslationMode off = LiveTranslationMode::disabled();
    const LiveTranslationMode koreanToEnglish{true, LiveTranslationLanguage::korean,
                                              LiveTranslationLanguage::english};
    const LiveTranslationMode automaticToEnglish{true, LiveTranslationLanguage::automatic,
                                                 LiveTranslationLanguage::english};
    // Translation is off but a source language is still set; the expected "auto" shows that the
    // leftover source has no effect.
    const LiveTranslationMode offKorean{false, LiveTranslationLanguage::korean,
                                        LiveTranslationLanguage::english};
    // The telling pairs: Korean to English with dictation "en" gives "ko", and an automatic source
    // with dictation "ko" gives "auto" rather than falling back to the dictation language.
    const Case cases[] = {
        {off, std::nullopt, "auto"},
        {off, "en", "en"},
        {off, "ko", "ko"},
        {offKorean, std::nullopt, "auto"},
        {koreanToEnglish, "en", "ko"},
        {koreanToEnglish, std::nullopt, "ko"},
        {automaticToEnglish, "ko", "auto"},
        {off, "  ", "auto"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WhisperContextCache::whisperLanguage(c.mode, c.dictation), c.expected);
    }
}

} // namespace
} // namespace rezuror
