// The road of a dictation in the real program, timed as the user feels it: utterances spoken
// into the pipe microphone while the shortcut is held, each timed from the key release to the
// text in the focused field and set beside the engine's own time (its inference) from the
// program's signal log; where the rest of that time goes, stage by stage (see UtteranceTimeline.h); how much
// of a core the program's GUI thread takes while the user speaks; how long the program takes
// to start, to its main window and to a usable Home; and what it costs while it waits: CPU,
// resident memory and wake-ups over an idle stretch after start (no model loaded yet) and
// after the utterances (model warm). Each utterance's press is also timed from outside the
// program, to the microphone's first read (see OutsideFirstRead).
//
// Needs the test services: source scripts/test-services start. A real ggml model named by
// REZUROR_E2E_WHISPER_MODEL gives real engine times; without it the generated test model
// is served. REZUROR_BENCH_IDLE_SECONDS shortens the idle stretches (default 30).
//
//   --utterances N  utterances to time (default 10); beyond 20 the figures are also printed
//                   per block of 20, to see whether the program gets slower with use
//   --starts N      starts of the program timed after the utterances (default 5), beside the
//                   first one in a new home
//   --sentences N   sentences in each utterance (default 1, about 2 s of speech), for the
//                   stages that grow with the length of the recording

#include "ProcessUsage.h"
#include "UtteranceTimeline.h"

#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "e2e/EndToEndSession.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include "platform/hotkeys/X11ServerTime.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <expected>
#include <set>
#include <vector>

using namespace rezuror;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t blockSize = 20;
// What ctest counts as skipped.
constexpr int skippedForAMissingService = 77;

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

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::set<QUuid> signalIDs()
{
    std::set<QUuid> ids;
    for (const auto& event : test::RezurorUnderTest::signalEvents()) {
        ids.insert(event.id);
    }
    return ids;
}

// The settings document is written behind the program's work: wait a little for the
// utterance's records to reach it.
bench::UtteranceTimeline waitForTimeline(const std::set<QUuid>& before, double felt)
{
    bench::UtteranceTimeline timeline;
    test::waitUntil(
        [&] {
            timeline = bench::UtteranceTimeline::from(test::RezurorUnderTest::signalEvents(),
                                                      before, felt);
            return timeline.isComplete();
        },
        5s);
    return timeline;
}

// A moment the target window told, in ms after the benchmark's key release.
std::optional<double> afterRelease(const std::optional<Clock::time_point>& moment,
                                   Clock::time_point released)
{
    if (!moment)
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(*moment - released).count();
}

int countArgument(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype index = arguments.indexOf(name);
    if (index < 0 || index + 1 >= arguments.size()) {
        return fallback;
    }
    return std::max(0, arguments[index + 1].toInt());
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// Waits for the program to come to rest: a second in which its threads were woken at most
// once. Its start-up goes on working for a while after Home can be used, and that work is
// no idle wake-up. Gives up after 30 s; returns the seconds it waited.
double waitForRest(qint64 pid)
{
    QElapsedTimer clock;
    clock.start();
    auto before = bench::ProcessUsage::of(pid);
    while (before && clock.elapsed() < 30000) {
        test::EndToEndSession::pump(1s);
        const auto now = bench::ProcessUsage::of(pid);
        if (!now || bench::IdleFigures::between(*before, *now, 1.0).wakeUpsPerSecond <= 1.0) {
            break;
        }
        before = now;
    }
    return static_cast<double>(clock.elapsed()) / 1000.0;
}

std::optional<bench::IdleFigures> measureIdle(qint64 pid, double seconds)
{
    const double secondsToRest = waitForRest(pid);
    const auto start = bench::ProcessUsage::of(pid);
    QElapsedTimer clock;
    clock.start();
    test::EndToEndSession::pump(std::chrono::milliseconds(static_cast<qint64>(seconds * 1000)));
    const auto end = bench::ProcessUsage::of(pid);
    if (!start || !end) {
        return std::nullopt;
    }
    auto figures =
        bench::IdleFigures::between(*start, *end, static_cast<double>(clock.elapsed()) / 1000.0);
    figures.secondsToRest = secondsToRest;
    return figures;
}

void printIdle(const char* label, const bench::IdleFigures& idle)
{
    std::printf("idle %-28s %5.1f s: CPU %5.2f %%  RSS %7.1f MB  wake-ups %6.1f /s  (at rest "
                "after %.0f s)\n",
                label, idle.seconds, idle.cpuPercent,
                static_cast<double>(idle.residentBytesAtEnd) / (1024.0 * 1024.0),
                idle.wakeUpsPerSecond, idle.secondsToRest);
}

// From the program's start to its main window on the screen (the window manager lists it
// viewable) and to a usable Home (its preset Preview button can be reached over the accessibility bus, which
// is looked at less often: every look walks the program's whole tree).
struct StartupFigures {
    double toWindow = 0;
    double toHome = 0;
};

const QRegularExpression homeIsUsable(QStringLiteral("^Preview$"));

std::expected<StartupFigures, QString> measureStartup(test::RezurorUnderTest& program)
{
    const Clock::time_point started = program.startedAt();
    const qint64 pid = program.processIdentifier();
    test::ClientWindows windows;
    StartupFigures figures;
    if (!test::waitUntil([&] { return windows.hasViewableWindowOf(pid); }, 60s)) {
        return std::unexpected(QStringLiteral("the program showed no window; its output:\n") +
                               QString::fromUtf8(program.errorOutput()));
    }
    figures.toWindow = millisecondsSince(started);
    test::AccessibleControls controls(pid);
    const QDeadlineTimer deadline(60s);
    while (!controls.shows(homeIsUsable)) {
        if (deadline.hasExpired()) {
            return std::unexpected(QStringLiteral("the main window shows no usable Home:\n") +
                                   controls.describe().join(QLatin1Char('\n')));
        }
        test::EndToEndSession::pump(20ms);
    }
    figures.toHome = millisecondsSince(started);
    return figures;
}

// How much of a core the program took while the user spoke: its GUI thread and all of it.
struct SpeakingShare {
    std::optional<bench::ProcessUsage> start;
    Clock::time_point startedAt;
    std::optional<double> guiThreadPercent;
    std::optional<double> processPercent;

    void watch(qint64 pid, test::EndToEndSession::Moment moment)
    {
        if (moment == test::EndToEndSession::Moment::pressed) {
            return;
        }
        const auto usage = bench::ProcessUsage::of(pid);
        if (moment == test::EndToEndSession::Moment::recording) {
            start = usage;
            startedAt = Clock::now();
            return;
        }
        const double seconds = millisecondsSince(startedAt) / 1000.0;
        if (!start || !usage || seconds <= 0) {
            return;
        }
        guiThreadPercent =
            (usage->mainThreadCpuSeconds - start->mainThreadCpuSeconds) / seconds * 100.0;
        processPercent = (usage->cpuSeconds - start->cpuSeconds) / seconds * 100.0;
    }
};

// From the shortcut's key going down to the microphone's first read, both seen from outside
// the program. The key's moment is the X server's own time stamp, read from property
// changes right before and right after the key was pressed through XTest (the server stamps
// its events with the monotonic clock this benchmark reads). The first read is the sound
// server's: the pipe source reads the microphone's FIFO only while a record stream runs on
// it, so with the FIFO full before the press (nothing recording), the first moment it takes
// from the FIFO again is the start of the program's record stream, and what it takes is
// the audio the program's first read gets, at once, since the full FIFO holds more than a
// fragment. The benchmark waits for that moment before it looks at anything else, so that
// its own polling of the sound server does not load the machine in between.
struct OutsideFirstRead {
    test::MicrophoneFeeder& microphone;
    Clock::time_point beforePress;
    bool microphoneWasIdle = false;
    std::optional<double> keyToRead;
    std::optional<double> stampBracket; // the server's ms between the stamps around the key

    void watch(test::EndToEndSession& session, test::EndToEndSession::Moment moment)
    {
        if (moment != test::EndToEndSession::Moment::pressed || !microphoneWasIdle) {
            return;
        }
        const auto times = session.lastShortcutPressTimes();
        if (!times) {
            return;
        }
        const auto keyDown = platform::steadyTimeOfX11ServerTime(times->before, Clock::now());
        std::optional<Clock::time_point> read;
        test::waitUntil(
            [&] {
                read = microphone.firstReadAfterFull(beforePress);
                return read.has_value();
            },
            10s);
        if (keyDown && read) {
            keyToRead = std::chrono::duration<double, std::milli>(*read - *keyDown).count();
            stampBracket = static_cast<double>(times->after - times->before);
        }
    }
};

QString figure(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 0) : QStringLiteral("?");
}

std::vector<double> present(const std::vector<std::optional<double>>& values, std::size_t from,
                            std::size_t to)
{
    std::vector<double> found;
    for (std::size_t index = from; index < std::min(to, values.size()); ++index) {
        if (values[index]) {
            found.push_back(*values[index]);
        }
    }
    return found;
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
            fail(missing + QStringLiteral(" (source scripts/test-services start)"));
            // Skipped as the tests skip, but never in CI, which starts them all.
            return test::runningInCI() ? 1 : skippedForAMissingService;
        }
    }
    const double idleSeconds = qEnvironmentVariableIsSet("REZUROR_BENCH_IDLE_SECONDS")
                                   ? qEnvironmentVariable("REZUROR_BENCH_IDLE_SECONDS").toDouble()
                                   : 30.0;
    const QStringList arguments = QCoreApplication::arguments();
    const int utterances =
        std::max(1, countArgument(arguments, QStringLiteral("--utterances"), 10));
    const int starts = countArgument(arguments, QStringLiteral("--starts"), 5);
    const int sentences =
        std::max(1, countArgument(arguments, QStringLiteral("--sentences"), 1));
    QStringList spoken;
    for (int index = 0; index < sentences; ++index) {
        spoken.push_back(QStringLiteral("hello world, this is a test"));
    }
    const QString speech = spoken.join(QStringLiteral(". "));
    std::printf("load average at the start: %s (%d CPUs)\n", loadAverage().constData(),
                QThread::idealThreadCount());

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
    std::printf("model: %s (%s)\n", qPrintable(options.modelPath),
                realModel ? "REZUROR_E2E_WHISPER_MODEL" : "generated test model");

    // Idle begins once start-up is over: Home can be used.
    const auto firstStart = measureStartup(session.program());
    if (!firstStart) {
        return fail(firstStart.error());
    }
    const qint64 pid = session.program().processIdentifier();
    QFile command(QStringLiteral("/proc/%1/comm").arg(pid));
    const QByteArray processName =
        command.open(QIODevice::ReadOnly) ? command.readAll().trimmed() : QByteArray("?");
    const auto coldIdle = measureIdle(pid, idleSeconds);
    if (auto installed = session.installModelAsAUser(); !installed) {
        return fail(installed.error());
    }
    test::ClientWindows windows;
    const std::size_t windowsBeforeDictating = windows.viewableWindowCountOf(pid);

    std::vector<bench::UtteranceTimeline> timelines;
    std::vector<std::optional<double>> guiShares;
    std::vector<std::optional<double>> processShares;
    std::vector<std::optional<double>> outsideFirstReads;
    std::vector<std::optional<double>> stampBrackets;
    std::printf("\nms after the key release to the text in the field (the stages: see "
                "UtteranceTimeline.h; \"seen\" is this benchmark's own polling, not in the "
                "overhead); CPU while speaking in %% of a core\n");
    std::printf("%-4s %7s %7s %8s %6s %6s %7s %6s %7s %5s %5s %5s %10s %8s %6s %6s  %s\n", "#",
                "felt", "engine", "overhead", "stop", "around", "samples", "paste", "outside",
                "keys", "fetch", "seen", "down→audio", "key→read", "GUI %", "all %", "text");
    for (int index = 0; index < utterances; ++index) {
        if (auto cleared = session.clearTargetField(); !cleared) {
            return fail(cleared.error());
        }
        const auto before = signalIDs();
        SpeakingShare share;
        OutsideFirstRead firstRead{session.microphone(), {}};
        // The microphone's FIFO fills again after the last recording, in about 0.7 s.
        firstRead.microphoneWasIdle =
            test::waitUntil([&] { return session.microphone().isFull(); }, 10s);
        firstRead.beforePress = Clock::now();
        const auto utterance = session.dictate(
            speech, test::EndToEndSession::Focus::stays,
            [&](test::EndToEndSession::Moment moment) {
                firstRead.watch(session, moment);
                share.watch(pid, moment);
            });
        if (!utterance) {
            return fail(utterance.error());
        }
        const auto pasteTimes = session.target().pasteTimes(QStringLiteral("line"));
        auto timeline =
            waitForTimeline(before, static_cast<double>(utterance->releaseToText.count()));
        timeline.pasteKeyInTarget = afterRelease(pasteTimes.pasteKey, utterance->releasedAt);
        timeline.targetTextChanged = afterRelease(pasteTimes.changed, utterance->releasedAt);
        timelines.push_back(timeline);
        guiShares.push_back(share.guiThreadPercent);
        processShares.push_back(share.processPercent);
        outsideFirstReads.push_back(firstRead.keyToRead);
        stampBrackets.push_back(firstRead.stampBracket);
        std::printf("%-4d %7.0f %7s %8s %6s %6s %7s %6s %7s %5s %5s %5s %10s %8s %6s %6s  %s\n",
                    index + 1, timeline.inField(), qPrintable(figure(timeline.engine)),
                    qPrintable(figure(timeline.overhead())), qPrintable(figure(timeline.stop())),
                    qPrintable(figure(timeline.around())), qPrintable(figure(timeline.samples)),
                    qPrintable(figure(timeline.paste())),
                    qPrintable(figure(timeline.outside())), qPrintable(figure(timeline.keys())),
                    qPrintable(figure(timeline.fetch())), qPrintable(figure(timeline.seen())),
                    qPrintable(figure(timeline.keyDownToFirstAudio)),
                    qPrintable(figure(firstRead.keyToRead)),
                    qPrintable(figure(share.guiThreadPercent)),
                    qPrintable(figure(share.processPercent)),
                    qPrintable(utterance->fieldText.left(40)));
        std::fflush(stdout);
    }
    // The last result stays in the recording panel for a few seconds; its going is the end
    // of the dictation, not a wake-up of an idle program.
    QElapsedTimer panelClock;
    panelClock.start();
    test::waitUntil(
        [&] { return windows.viewableWindowCountOf(pid) <= windowsBeforeDictating; }, 30s);
    const double secondsToPanelGone = static_cast<double>(panelClock.elapsed()) / 1000.0;
    const auto warmIdle = measureIdle(pid, idleSeconds);

    // Later starts, as a returning user's: the home now has a model and a history.
    std::vector<double> toWindow;
    std::vector<double> toHome;
    for (int index = 0; index < starts; ++index) {
        if (auto quit = session.program().quit(); !quit) {
            return fail(quit.error());
        }
        if (auto started = session.program().start(); !started) {
            return fail(started.error());
        }
        const auto figures = measureStartup(session.program());
        if (!figures) {
            return fail(QStringLiteral("a later start: ") + figures.error());
        }
        toWindow.push_back(figures->toWindow);
        toHome.push_back(figures->toHome);
    }

    std::printf("\nper stage (ms)   median      p95\n");
    const auto stageValues = [&](const bench::TimelineStage& stage) {
        std::vector<std::optional<double>> values;
        for (const auto& timeline : timelines) {
            values.push_back((timeline.*stage.figure)());
        }
        return values;
    };
    std::vector<std::optional<double>> engines;
    std::vector<std::optional<double>> felt;
    std::vector<std::optional<double>> firstAudio;
    for (const auto& timeline : timelines) {
        engines.push_back(timeline.engine);
        felt.push_back(timeline.inField());
        firstAudio.push_back(timeline.keyDownToFirstAudio);
    }
    const std::size_t count = timelines.size();
    const auto printRow = [&](const char* name, const std::vector<std::optional<double>>& values) {
        const auto found = present(values, 0, count);
        std::printf("%-12s %10.0f %8.0f   (%zu of %zu logged)\n", name, median(found),
                    percentile(found, 0.95), found.size(), count);
    };
    printRow("felt", felt);
    printRow("engine", engines);
    for (const auto& stage : bench::TimelineStage::all()) {
        printRow(stage.name, stageValues(stage));
    }
    printRow("down→audio", firstAudio);
    // The same road from outside the program: the X server's stamp of the key to the sound
    // server's first read of the microphone for the program.
    printRow("key→read", outsideFirstReads);
    printRow("(stamps ms)", stampBrackets);
    if (count > blockSize) {
        // Flat from the first block to the last: the program must not slow down with use.
        std::printf("\n%-10s", "block");
        for (const auto& stage : bench::TimelineStage::all()) {
            std::printf(" %9s", stage.name);
        }
        std::printf(" %9s %10s %9s\n", "ovh p95", "down→audio", "key→read");
        for (std::size_t from = 0; from < count; from += blockSize) {
            const std::size_t to = from + blockSize;
            std::printf("%4zu-%-5zu", from + 1, std::min(to, count));
            for (const auto& stage : bench::TimelineStage::all()) {
                std::printf(" %9.0f", median(present(stageValues(stage), from, to)));
            }
            const auto overhead = present(
                stageValues(bench::TimelineStage::all().back()), from, to);
            std::printf(" %9.0f %10.0f %9.0f\n", percentile(overhead, 0.95),
                        median(present(firstAudio, from, to)),
                        median(present(outsideFirstReads, from, to)));
        }
        std::printf("(block medians)\n");
    }

    std::printf("\nGUI thread while speaking: median %.1f %% of a core (whole program %.1f %%)\n",
                median(present(guiShares, 0, count)), median(present(processShares, 0, count)));
    std::printf("start-up, first in a new home: main window %.0f ms, usable Home %.0f ms\n",
                firstStart->toWindow, firstStart->toHome);
    if (starts > 0) {
        std::printf("start-up, median of %d later starts: main window %.0f ms, usable Home "
                    "%.0f ms\n",
                    starts, median(toWindow), median(toHome));
    }
    std::printf("process name: %s\n", processName.constData());
    if (coldIdle) {
        printIdle("after start, no model", *coldIdle);
    }
    if (warmIdle) {
        std::printf("(the recording panel went %.1f s after the last utterance)\n",
                    secondsToPanelGone);
        printIdle("after the utterances, warm", *warmIdle);
    }
    std::printf("load average at the end: %s\n", loadAverage().constData());
    std::printf("goals: overhead median < 30 ms and p95 < 80 ms, down→audio < 30 ms, key→read "
                "median < 30 ms and p95 < 50 ms, GUI thread "
                "< 5 %% while speaking, main window in about 300 ms, idle RSS before a model "
                "< 60 MB, idle wake-ups about 0 /s\n");
    if (auto quit = session.program().quit(); !quit) {
        return fail(quit.error());
    }
    return 0;
}
