// The road of a dictation in the real program, timed as the user feels it: ten utterances
// spoken into the pipe microphone while the shortcut is held, each timed from the key
// release to the text in the focused field, set beside the engine's own time from the
// program's signal log; and what the program costs while it waits: CPU, resident memory
// and wake-ups over an idle stretch after start (no model loaded yet) and after the
// utterances (model warm).
//
// Needs the test services: source scripts/test-services start. A real ggml model named by
// REZUROR_E2E_WHISPER_MODEL gives real engine times; without it the generated test model
// is served. REZUROR_BENCH_IDLE_SECONDS shortens the idle stretches (default 30).
//
// --utterances N (default 10) runs a longer series, for instance 150 to see whether the
// program gets slower with use; the overhead (release to text beyond the engine) and the
// time from key down to the first audio are then also printed per block of 20 utterances.

#include "ProcessUsage.h"

#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "storage/ObservabilitySignalEvent.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

using namespace rezuror;
using namespace std::chrono_literals;

constexpr std::size_t blockSize = 20;

namespace {

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::set<QUuid> signalIDs()
{
    std::set<QUuid> ids;
    for (const auto& event : test::RezurorUnderTest::signalEvents()) {
        ids.insert(event.id);
    }
    return ids;
}

// What the program logged of one utterance: the engine's own time (its local-transcription
// signal) and the time from key down to the first audio (its first-audio stage).
struct UtteranceSignals {
    std::optional<qint64> engineMilliseconds;
    std::optional<qint64> keyDownToFirstAudioMilliseconds;
};

UtteranceSignals newSignals(const std::set<QUuid>& before)
{
    UtteranceSignals found;
    for (const auto& event : test::RezurorUnderTest::signalEvents()) {
        if (before.contains(event.id)) {
            continue;
        }
        if (event.kind == ObservabilitySignalKind::localTranscription) {
            found.engineMilliseconds = event.localTranscriptionLatencyMilliseconds;
        } else if (event.kind == ObservabilitySignalKind::dictationStage &&
                   event.dictationStage == DictationStage::firstAudio) {
            found.keyDownToFirstAudioMilliseconds = event.dictationMonotonicElapsedMilliseconds;
        }
    }
    return found;
}

// The settings document is written behind the program's work: wait a little for the
// utterance's records to reach it.
UtteranceSignals waitForSignals(const std::set<QUuid>& before)
{
    UtteranceSignals found;
    test::waitUntil(
        [&] {
            found = newSignals(before);
            return found.engineMilliseconds && found.keyDownToFirstAudioMilliseconds;
        },
        5s);
    return found;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::vector<double> slice(const std::vector<double>& values, std::size_t from, std::size_t to)
{
    return {values.begin() + static_cast<std::ptrdiff_t>(std::min(from, values.size())),
            values.begin() + static_cast<std::ptrdiff_t>(std::min(to, values.size()))};
}

int utteranceCountArgument(const QStringList& arguments)
{
    const qsizetype index = arguments.indexOf(QStringLiteral("--utterances"));
    if (index < 0 || index + 1 >= arguments.size()) {
        return 10;
    }
    return std::max(1, arguments[index + 1].toInt());
}

std::optional<bench::IdleFigures> measureIdle(qint64 pid, double seconds)
{
    const auto start = bench::ProcessUsage::of(pid);
    QElapsedTimer clock;
    clock.start();
    test::EndToEndSession::pump(std::chrono::milliseconds(static_cast<qint64>(seconds * 1000)));
    const auto end = bench::ProcessUsage::of(pid);
    if (!start || !end) {
        return std::nullopt;
    }
    return bench::IdleFigures::between(*start, *end, static_cast<double>(clock.elapsed()) / 1000.0);
}

void printIdle(const char* label, const bench::IdleFigures& idle)
{
    std::printf("idle %-28s %5.1f s: CPU %5.2f %%  RSS %7.1f MB  wake-ups %6.1f /s\n", label,
                idle.seconds, idle.cpuPercent,
                static_cast<double>(idle.residentBytesAtEnd) / (1024.0 * 1024.0),
                idle.wakeUpsPerSecond);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "dictation_latency: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The text windows it starts inherit this; they must be on the display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication application(argc, argv);
    for (const auto service : {test::TestService::x11Display, test::TestService::microphoneFifo,
                               test::TestService::sessionBus, test::TestService::atspi}) {
        if (const QString missing = test::missingServiceReason(service); !missing.isEmpty()) {
            return fail(missing + QStringLiteral(" (source scripts/test-services start)"));
        }
    }
    const double idleSeconds = qEnvironmentVariableIsSet("REZUROR_BENCH_IDLE_SECONDS")
                                   ? qEnvironmentVariable("REZUROR_BENCH_IDLE_SECONDS").toDouble()
                                   : 30.0;
    const int utterances = utteranceCountArgument(QCoreApplication::arguments());

    test::EndToEndSession::Options options;
    options.modelPath = qEnvironmentVariable("REZUROR_E2E_WHISPER_MODEL");
    const bool realModel = !options.modelPath.isEmpty();
    if (!realModel) {
        options.modelPath = test::cachedTestWhisperModelPath();
    }
    options.installModel = false;
    auto opened = test::EndToEndSession::open(options);
    if (!opened) {
        return fail(opened.error());
    }
    test::EndToEndSession& session = **opened;
    const qint64 pid = session.program().processIdentifier();
    std::printf("model: %s (%s)\n", qPrintable(options.modelPath),
                realModel ? "REZUROR_E2E_WHISPER_MODEL" : "generated test model");

    // Idle begins once start-up is over: the main window shows the model list.
    test::AccessibleControls window(pid);
    if (!test::waitUntil([&] { return window.shows(QRegularExpression(QStringLiteral("^Local models$"))); },
                         60s)) {
        return fail(QStringLiteral("the main window did not show its model list"));
    }
    const auto coldIdle = measureIdle(pid, idleSeconds);
    if (auto installed = session.installModelAsAUser(); !installed) {
        return fail(installed.error());
    }

    std::vector<double> toText;
    std::vector<double> engine;
    std::vector<double> overhead;
    std::vector<double> firstAudio;
    std::printf("%-4s %14s %12s %12s %14s  %s\n", "#", "release→text", "engine", "overhead",
                "down→audio", "text");
    for (int index = 0; index < utterances; ++index) {
        if (auto cleared = session.clearTargetField(); !cleared) {
            return fail(cleared.error());
        }
        const auto before = signalIDs();
        const auto utterance = session.dictate(QStringLiteral("hello world, this is a test"));
        if (!utterance) {
            return fail(utterance.error());
        }
        const UtteranceSignals logged = waitForSignals(before);
        const double felt = static_cast<double>(utterance->releaseToText.count());
        toText.push_back(felt);
        if (logged.engineMilliseconds) {
            engine.push_back(static_cast<double>(*logged.engineMilliseconds));
            overhead.push_back(felt - static_cast<double>(*logged.engineMilliseconds));
        }
        if (logged.keyDownToFirstAudioMilliseconds) {
            firstAudio.push_back(static_cast<double>(*logged.keyDownToFirstAudioMilliseconds));
        }
        const auto figure = [](const std::optional<qint64>& value) {
            return value ? QString::number(*value) : QStringLiteral("?");
        };
        std::printf("%-4d %11.0f ms %9s ms %9s ms %11s ms  %s\n", index + 1, felt,
                    qPrintable(figure(logged.engineMilliseconds)),
                    logged.engineMilliseconds
                        ? qPrintable(QString::number(
                              felt - static_cast<double>(*logged.engineMilliseconds)))
                        : "?",
                    qPrintable(figure(logged.keyDownToFirstAudioMilliseconds)),
                    qPrintable(utterance->fieldText.left(40)));
        std::fflush(stdout);
    }
    const auto warmIdle = measureIdle(pid, idleSeconds);

    std::printf("\nmedian release→text %8.0f ms\n", median(toText));
    std::printf("median engine       %8.0f ms (%zu of %d utterances logged a signal)\n",
                median(engine), engine.size(), utterances);
    std::printf("median overhead     %8.0f ms (target < 100 ms)\n", median(overhead));
    std::printf("median down→audio   %8.0f ms\n", median(firstAudio));
    if (utterances > blockSize) {
        // Flat from the first block to the last: the program must not slow down with use.
        std::printf("\n%-10s %16s %16s %18s %16s\n", "block", "overhead median", "overhead p95",
                    "down→audio median", "down→audio max");
        for (std::size_t from = 0; from < static_cast<std::size_t>(utterances); from += blockSize) {
            const std::size_t to = from + blockSize;
            const auto blockOverhead = slice(overhead, from, to);
            const auto blockAudio = slice(firstAudio, from, to);
            std::printf(
                "%4zu-%-5zu %13.0f ms %13.0f ms %15.0f ms %13.0f ms\n", from + 1,
                std::min<std::size_t>(to, static_cast<std::size_t>(utterances)),
                median(blockOverhead), percentile(blockOverhead, 0.95), median(blockAudio),
                blockAudio.empty() ? 0.0 : *std::max_element(blockAudio.begin(), blockAudio.end()));
        }
        std::printf(
            "goal per block: overhead median < 30 ms and p95 < 80 ms, down→audio < 30 ms\n");
    }
    if (coldIdle) {
        printIdle("after start, no model", *coldIdle);
    }
    if (warmIdle) {
        printIdle("after the utterances, warm", *warmIdle);
    }
    std::printf("targets: overhead < 100 ms, idle CPU < 1 %%, no more than a few wake-ups per "
                "second per timer\n");
    if (auto quit = session.program().quit(); !quit) {
        return fail(quit.error());
    }
    return 0;
}
