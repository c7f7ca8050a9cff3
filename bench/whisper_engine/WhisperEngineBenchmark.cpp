// Times one transcription of the same 16 kHz file with the same model and decoding
// parameters through our engine wrapper and through whisper.cpp's own whisper-cli, run
// alternately, and prints the medians and their ratio. The wrapper is timed cold (a fresh
// context cache, so the model is loaded each run, as whisper-cli loads it) and, for
// reference, warm (the cached context of consecutive dictations).
//
// Usage: bench_whisper_engine [runs]
//   REZUROR_TEST_WHISPER_MODEL  a ggml model to use instead of the generated test model
//   REZUROR_BENCH_AUDIO         a 16 kHz mono WAV file instead of generated speech
//   REZUROR_BENCH_THREADS       decoding threads (default: the program's own choice)
//
// Then the same warm dictation on a loaded machine: busy processes, two per core, started
// and stopped by the benchmark itself, with several thread counts beside the program's own
// choice. Target: loaded at most 3x idle for the program's choice, idle and loaded measured
// in the same run.

#include "CpuHog.h"

#include "support/SpeechSamples.h"
#include "support/TestWhisperModel.h"
#include "transcription/LocalTranscriptionSignalLogging.h"
#include "transcription/OpenMPWaitPolicy.h"
#include "transcription/SystemExternalCommandExecutor.h"
#include "transcription/WhisperContextCache.h"
#include "transcription/WhisperCppModelTranscriber.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace rezuror;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double millisecondsOf(const std::function<bool()>& run, bool& ok)
{
    const Clock::time_point start = Clock::now();
    ok = run() && ok;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// whisper-cli prints one "[00:00:00.000 --> 00:00:04.000]  text" line per segment; the
// wrapper joins the segment texts. Compared without whitespace.
QString segmentTexts(const QString& cliOutput)
{
    static const QRegularExpression stamp(
        QStringLiteral("^\\[\\d+:\\d\\d:\\d\\d\\.\\d{3} --> \\d+:\\d\\d:\\d\\d\\.\\d{3}\\]"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return QString(cliOutput).remove(stamp).remove(whitespace);
}

QString environment(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Transcriptions of the same file after one untimed run (the context cached, as between
// consecutive dictations); the median in ms. A run slower than `patience` ms ends the
// series early: a starved configuration could take minutes.
std::optional<double> warmMedian(WhisperCppModelTranscriber& transcriber, const QString& audio,
                                 const QString& model, int runs, double patience)
{
    const auto transcribe = [&] {
        return transcriber
            .transcribe(audio, model, LiveTranslationMode::disabled(), QStringLiteral("en"))
            .has_value();
    };
    if (!transcribe())
        return std::nullopt;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        bool ok = true;
        times.push_back(millisecondsOf(transcribe, ok));
        if (!ok)
            return std::nullopt;
        if (times.back() > patience)
            break;
    }
    return median(times);
}

// The same dictation with every core wanted twice over by other processes, for the program's
// own thread count and a few others, idle and loaded in the same run.
bool loadedMachine(const WhisperContextCache::Configuration& configuration, const QString& audio,
                   const QString& model, int programThreads, int runs)
{
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::set<int> counts = {1, 2, programThreads, cores};
    WhisperContextCache cache(configuration);
    NoOpLocalTranscriptionSignalLogger logger;
    std::vector<std::pair<int, double>> idle;
    for (const int count : counts) {
        WhisperCppModelTranscriber transcriber(logger, count, cache);
        const auto time = warmMedian(transcriber, audio, model, runs, 60000);
        if (!time) {
            std::fprintf(stderr, "transcription failed with %d threads\n", count);
            return false;
        }
        idle.emplace_back(count, *time);
    }
    bench::CpuHog hog;
    if (!hog.start(2 * cores)) {
        std::fprintf(stderr, "cannot start the busy processes\n");
        return false;
    }
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    const QByteArray before =
        loadAverage.open(QIODevice::ReadOnly) ? loadAverage.readAll().trimmed() : QByteArray();
    std::printf("\nloaded machine: %d busy processes on %d cores (load about %d more); "
                "load average before: %s\n",
                hog.running(), cores, 2 * cores, before.constData());
    std::printf("threads  idle median  loaded median  loaded/idle\n");
    bool metTarget = true;
    for (const auto& [count, idleTime] : idle) {
        WhisperCppModelTranscriber transcriber(logger, count, cache);
        const auto loaded = warmMedian(transcriber, audio, model, runs, 20 * idleTime + 2000);
        if (!loaded) {
            std::fprintf(stderr, "transcription failed with %d threads under load\n", count);
            return false;
        }
        const double ratio = *loaded / idleTime;
        const bool isProgramChoice = count == programThreads;
        if (isProgramChoice)
            metTarget = ratio <= 3.0;
        std::printf("%7d  %8.1f ms  %10.1f ms  %10.2f%s\n", count, idleTime, *loaded, ratio,
                    isProgramChoice ? "  <- the program's choice (target <= 3.00)" : "");
    }
    hog.stop();
    std::printf("loaded target met: %s\n", metTarget ? "yes" : "no");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does: the engine's workers wait passively unless the caller chose.
    OpenMPWaitPolicy::applyBeforeRuntimeStarts(argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int programThreads = WhisperCppModelTranscriber::defaultThreadCount();
    const int threads = environment("REZUROR_BENCH_THREADS").isEmpty()
                            ? programThreads
                            : environment("REZUROR_BENCH_THREADS").toInt();
    QTemporaryDir scratch;

    QString model = environment("REZUROR_TEST_WHISPER_MODEL");
    if (model.isEmpty()) {
        model = scratch.filePath("generated-model.bin");
        if (const auto written = test::writeTestWhisperModel(model); !written) {
            std::fprintf(stderr, "cannot write the test model: %s\n", qPrintable(written.error()));
            return 1;
        }
    }
    QString audio = environment("REZUROR_BENCH_AUDIO");
    if (audio.isEmpty()) {
        audio = scratch.filePath("speech-16k.wav");
        const auto made = test::synthesizeSpeechWav(
            "This is the benchmark recording. It has a few sentences of ordinary dictation, "
            "so that the encoder and the decoder both do real work on it.",
            16000, 1, audio);
        if (!made) {
            std::fprintf(stderr, "cannot synthesize speech: %s\n", qPrintable(made.error()));
            return 1;
        }
    }

    const QString cli = QStringLiteral(REZUROR_WHISPER_CLI_PATH);
    // The wrapper's decoding parameters: greedy, language "en" here (English-only models get
    // it anyway), CPU only, library defaults for everything else. ("-nt" would not only hide
    // the timestamps but decode without timestamp tokens, which the wrapper does not do.)
    const QStringList cliArguments = {"-m",  model, "-f", audio, "-t",  QString::number(threads),
                                      "-bs", "1",   "-l", "en",  "-np", "-ng"};
    SystemExternalCommandExecutor executor({std::chrono::minutes(30), std::chrono::seconds(2),
                                            SystemExternalCommandExecutor::minimalEnvironment()});
    NoOpLocalTranscriptionSignalLogger logger;
    auto configuration = WhisperContextCache::Configuration::defaultConfiguration();
    configuration.supportsCoreML = false;

    QString wrapperText;
    QString cliText;
    auto runCli = [&] {
        const auto result = executor.run(cli, cliArguments);
        if (!result || result->exitCode != 0) {
            std::fprintf(
                stderr, "whisper-cli failed: %s\n",
                qPrintable(result ? result->combinedOutput() : result.error().description()));
            return false;
        }
        cliText = segmentTexts(result->standardOutput);
        return true;
    };
    auto runWrapperCold = [&] {
        WhisperContextCache cache(configuration);
        WhisperCppModelTranscriber transcriber(logger, threads, cache);
        const auto text = transcriber.transcribe(audio, model, LiveTranslationMode::disabled(),
                                                 QStringLiteral("en"));
        if (!text) {
            std::fprintf(stderr, "wrapper failed: %s\n", qPrintable(description(text.error())));
            return false;
        }
        wrapperText = QString(*text).remove(QRegularExpression(QStringLiteral("\\s+")));
        return true;
    };

    bool ok = true;
    // One untimed round of each, so that file caches are warm for both.
    runCli();
    runWrapperCold();
    std::vector<double> cliTimes;
    std::vector<double> wrapperTimes;
    for (int i = 0; i < runs && ok; ++i) {
        if (i % 2 == 0) {
            cliTimes.push_back(millisecondsOf(runCli, ok));
            wrapperTimes.push_back(millisecondsOf(runWrapperCold, ok));
        } else {
            wrapperTimes.push_back(millisecondsOf(runWrapperCold, ok));
            cliTimes.push_back(millisecondsOf(runCli, ok));
        }
    }

    WhisperContextCache warmCache(configuration);
    WhisperCppModelTranscriber warm(logger, threads, warmCache);
    const std::optional<double> warmTime =
        ok ? warmMedian(warm, audio, model, runs, std::numeric_limits<double>::infinity())
           : std::nullopt;
    ok = ok && warmTime.has_value();
    if (!ok) {
        return 1;
    }

    const double cliMedian = median(cliTimes);
    const double wrapperMedian = median(wrapperTimes);
    std::printf("%s=%s\n", OpenMPWaitPolicy::variable,
                qgetenv(OpenMPWaitPolicy::variable).constData());
    std::printf("model: %s (%.1f MB), audio: %s, threads: %d, runs: %d each\n",
                qPrintable(QFileInfo(model).fileName()), QFileInfo(model).size() / 1e6,
                qPrintable(QFileInfo(audio).fileName()), threads, runs);
    std::printf("whisper-cli (process, load, decode):   median %8.1f ms\n", cliMedian);
    std::printf("engine wrapper, cold (load, decode):   median %8.1f ms\n", wrapperMedian);
    std::printf("engine wrapper, warm (cached context): median %8.1f ms\n", *warmTime);
    std::printf("ratio wrapper cold / whisper-cli: %.3f (target <= 1.05)\n",
                wrapperMedian / cliMedian);
    std::printf("same text: %s\n", wrapperText == cliText ? "yes" : "no");
    if (wrapperText != cliText) {
        std::printf("  wrapper: %s\n  cli:     %s\n", qPrintable(wrapperText.left(200)),
                    qPrintable(cliText.left(200)));
    }
    return loadedMachine(configuration, audio, model, programThreads, runs) ? 0 : 1;
}
