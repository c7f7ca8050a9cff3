// Times one transcription of the same 16 kHz file with the same model and decoding
// parameters through our engine wrapper and through whisper.cpp's own whisper-cli, run
// alternately, and prints the medians and their ratio. Like is set beside like: each run is
// a new process of its own (this benchmark started again to transcribe once with the
// wrapper, as whisper-cli is started), both under the same OpenMP wait policy (this
// process's, which the program's own rule gives it; see transcription/OpenMPWaitPolicy.h)
// and the same thread count. For reference it also prints the wrapper in this process, cold
// (a fresh context cache, the model loaded each run) and warm (the cached context of
// consecutive dictations).
//
// Usage: bench_whisper_engine [runs]
//   REZUROR_TEST_WHISPER_MODEL  a ggml model to use instead of the generated test model
//   REZUROR_BENCH_AUDIO         a 16 kHz mono WAV file instead of generated speech
//   REZUROR_BENCH_THREADS       decoding threads (default: the program's own choice)
//   OMP_WAIT_POLICY / GOMP_SPINCOUNT  another wait policy for every run (default: passive)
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
#include <cstring>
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

// One cold transcription with the wrapper in this process, its text on standard output: what
// a run of the benchmark started again with --transcribe-once does.
int transcribeOnce(const QString& model, const QString& audio, int threads)
{
    NoOpLocalTranscriptionSignalLogger logger;
    auto configuration = WhisperContextCache::Configuration::defaultConfiguration();
    configuration.supportsCoreML = false;
    WhisperContextCache cache(configuration);
    WhisperCppModelTranscriber transcriber(logger, threads, cache);
    const auto text =
        transcriber.transcribe(audio, model, LiveTranslationMode::disabled(), QStringLiteral("en"));
    if (!text) {
        std::fprintf(stderr, "wrapper failed: %s\n", qPrintable(description(text.error())));
        return 1;
    }
    std::printf("%s\n", qPrintable(*text));
    return 0;
}

// The children's environment: the runner's minimal one, and the wait policy this process
// runs under, so that both programs wait alike.
QStringList childEnvironment()
{
    QStringList entries = SystemExternalCommandExecutor::minimalEnvironment();
    for (const char* name : {OpenMPWaitPolicy::variable, OpenMPWaitPolicy::spinCountVariable}) {
        if (const char* value = std::getenv(name))
            entries << QStringLiteral("%1=%2").arg(QLatin1String(name), QString::fromLocal8Bit(value));
    }
    return entries;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--transcribe-once") == 0)
        return transcribeOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                              std::atoi(argv[4]));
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
    const QString self = QString::fromLocal8Bit(argv[0]);
    const QStringList wrapperArguments = {QStringLiteral("--transcribe-once"), model, audio,
                                          QString::number(threads)};
    SystemExternalCommandExecutor executor(
        {std::chrono::minutes(30), std::chrono::seconds(2), childEnvironment()});
    NoOpLocalTranscriptionSignalLogger logger;
    auto configuration = WhisperContextCache::Configuration::defaultConfiguration();
    configuration.supportsCoreML = false;

    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString wrapperText;
    QString cliText;
    auto runProcess = [&](const char* label, const QString& program, const QStringList& arguments,
                          const std::function<QString(const QString&)>& textOf, QString& text) {
        const auto result = executor.run(program, arguments);
        if (!result || result->exitCode != 0) {
            std::fprintf(
                stderr, "%s failed: %s\n", label,
                qPrintable(result ? result->combinedOutput() : result.error().description()));
            return false;
        }
        text = textOf(result->standardOutput);
        return true;
    };
    auto runCli = [&] { return runProcess("whisper-cli", cli, cliArguments, segmentTexts, cliText); };
    auto runWrapperProcess = [&] {
        return runProcess(
            "the wrapper's process", self, wrapperArguments,
            [](const QString& output) { return QString(output).remove(whitespace); }, wrapperText);
    };
    auto runWrapperCold = [&] {
        WhisperContextCache cache(configuration);
        WhisperCppModelTranscriber transcriber(logger, threads, cache);
        return transcriber
            .transcribe(audio, model, LiveTranslationMode::disabled(), QStringLiteral("en"))
            .has_value();
    };

    bool ok = true;
    // One untimed round of each, so that file caches are warm for all.
    runCli();
    runWrapperProcess();
    runWrapperCold();
    std::vector<double> cliTimes;
    std::vector<double> wrapperProcessTimes;
    std::vector<double> wrapperColdTimes;
    for (int i = 0; i < runs && ok; ++i) {
        // Alternating which goes first spreads a change of the machine's load over both.
        if (i % 2 == 0) {
            cliTimes.push_back(millisecondsOf(runCli, ok));
            wrapperProcessTimes.push_back(millisecondsOf(runWrapperProcess, ok));
        } else {
            wrapperProcessTimes.push_back(millisecondsOf(runWrapperProcess, ok));
            cliTimes.push_back(millisecondsOf(runCli, ok));
        }
        wrapperColdTimes.push_back(millisecondsOf(runWrapperCold, ok));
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
    const double wrapperMedian = median(wrapperProcessTimes);
    const auto shown = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? value : "(unset)";
    };
    std::printf("wait policy of every run: %s=%s %s=%s\n", OpenMPWaitPolicy::variable,
                shown(OpenMPWaitPolicy::variable), OpenMPWaitPolicy::spinCountVariable,
                shown(OpenMPWaitPolicy::spinCountVariable));
    std::printf("model: %s (%.1f MB), audio: %s, threads: %d, runs: %d each\n",
                qPrintable(QFileInfo(model).fileName()), QFileInfo(model).size() / 1e6,
                qPrintable(QFileInfo(audio).fileName()), threads, runs);
    std::printf("whisper-cli, a process (start, load, decode): median %8.1f ms\n", cliMedian);
    std::printf("wrapper, a process (start, load, decode):     median %8.1f ms\n", wrapperMedian);
    std::printf("wrapper in this process, cold (load, decode): median %8.1f ms\n",
                median(wrapperColdTimes));
    std::printf("wrapper in this process, warm (decode):       median %8.1f ms\n", *warmTime);
    std::printf("ratio wrapper process / whisper-cli process: %.3f (target <= 1.05)\n",
                wrapperMedian / cliMedian);
    std::printf("same text: %s\n", wrapperText == cliText ? "yes" : "no");
    if (wrapperText != cliText) {
        std::printf("  wrapper: %s\n  cli:     %s\n", qPrintable(wrapperText.left(200)),
                    qPrintable(cliText.left(200)));
    }
    return loadedMachine(configuration, audio, model, programThreads, runs) ? 0 : 1;
}
