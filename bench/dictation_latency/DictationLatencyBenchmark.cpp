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
#include <cstdio>
#include <set>
#include <vector>

using namespace rezuror;
using namespace std::chrono_literals;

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

std::set<QUuid> localTranscriptionSignalIDs()
{
    std::set<QUuid> ids;
    for (const auto& event : test::RezurorUnderTest::signalEvents()) {
        if (event.kind == ObservabilitySignalKind::localTranscription) {
            ids.insert(event.id);
        }
    }
    return ids;
}

// The engine's own time for the utterance: the local-transcription signal it added.
std::optional<qint64> newEngineMilliseconds(const std::set<QUuid>& before)
{
    for (const auto& event : test::RezurorUnderTest::signalEvents()) {
        if (event.kind == ObservabilitySignalKind::localTranscription && !before.contains(event.id)) {
            return event.localTranscriptionLatencyMilliseconds;
        }
    }
    return std::nullopt;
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
    constexpr int utterances = 10;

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
    std::printf("%-4s %14s %12s %12s  %s\n", "#", "release→text", "engine", "overhead", "text");
    for (int index = 0; index < utterances; ++index) {
        if (auto cleared = session.clearTargetField(); !cleared) {
            return fail(cleared.error());
        }
        const auto before = localTranscriptionSignalIDs();
        const auto utterance = session.dictate(QStringLiteral("hello world, this is a test"));
        if (!utterance) {
            return fail(utterance.error());
        }
        const auto engineMilliseconds = newEngineMilliseconds(before);
        const double felt = static_cast<double>(utterance->releaseToText.count());
        toText.push_back(felt);
        if (engineMilliseconds) {
            engine.push_back(static_cast<double>(*engineMilliseconds));
            overhead.push_back(felt - static_cast<double>(*engineMilliseconds));
        }
        std::printf("%-4d %11.0f ms %9s ms %9s ms  %s\n", index + 1, felt,
                    engineMilliseconds ? qPrintable(QString::number(*engineMilliseconds)) : "?",
                    engineMilliseconds
                        ? qPrintable(QString::number(felt - static_cast<double>(*engineMilliseconds)))
                        : "?",
                    qPrintable(utterance->fieldText.left(40)));
    }
    const auto warmIdle = measureIdle(pid, idleSeconds);

    std::printf("\nmedian release→text %8.0f ms\n", median(toText));
    std::printf("median engine       %8.0f ms (%zu of %d utterances logged a signal)\n",
                median(engine), engine.size(), utterances);
    std::printf("median overhead     %8.0f ms (target < 100 ms)\n", median(overhead));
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
