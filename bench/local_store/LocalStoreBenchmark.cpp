// Cost of the local stores' appends as they grow: 10 000 history rows in the SQLite store,
// and 1000 event-log entries and 1000 signal records (a dictation logs a dozen of those) in a
// persistent settings document, then a read of the recent history. Prints the median cost per append over the first and the last stretch, so that
// growth with size shows at a glance.
//
//   bench_local_store [history rows, default 10000]

#include "platform/defaults/JsonFileUserDefaults.h"
#include "storage/DictationEventLog.h"
#include "storage/ObservabilitySignalEventStoring.h"
#include "storage/PersistentObservabilitySignalLogger.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "storage/UserDefaultsDictationEventLogStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace rezuror;
using Clock = std::chrono::steady_clock;

namespace {

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() * 95 / 100];
}

// Median and 95th percentile of the appends [from, from + count).
void report(const char* what, const std::vector<double>& costs, std::size_t from, std::size_t count)
{
    const std::vector<double> stretch(costs.begin() + static_cast<long>(from),
                                      costs.begin() + static_cast<long>(from + count));
    std::printf("%-18s appends %5zu-%5zu: median %8.1f us, p95 %8.1f us\n", what, from + 1,
                from + count, median(stretch), percentile95(stretch));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }

    SQLiteLocalStorageStore store(folder.path());
    std::vector<double> historyCosts;
    const int historyRows = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10'000;
    // The first and the last stretch of the appends, each a tenth of them up to 1000.
    const int stretch = std::min(1000, historyRows / 10);
    historyCosts.reserve(historyRows);
    for (int index = 0; index < historyRows; ++index) {
        LocalTranscriptionHistoryRecord record;
        record.id = QUuid::createUuid();
        record.timestamp = QDateTime::currentDateTimeUtc();
        record.inputDuration = 3.2;
        record.rawTranscript =
            QStringLiteral("um so the quarterly numbers look fine %1").arg(index);
        record.cleanedTranscript =
            QStringLiteral("So the quarterly numbers look fine %1.").arg(index);
        record.mode = DictationProcessingMode::offline;
        record.latencyMilliseconds = 640 + index % 300;
        record.appContext =
            QStringLiteral(R"({"version":1,"bundleIdentifier":"org.example.editor"})");
        const auto start = Clock::now();
        if (!store.insertTranscriptionHistoryRecord(record)) {
            std::fprintf(stderr, "append %d failed\n", index);
            return 1;
        }
        historyCosts.push_back(microseconds(Clock::now() - start));
    }
    report("history", historyCosts, 0, stretch);
    report("history", historyCosts, historyRows - stretch, stretch);

    platform::JsonFileUserDefaults defaults(
        QDir(folder.path()).filePath(QStringLiteral("defaults.json")));
    UserDefaultsDictationEventLogStore eventStore(defaults);
    SystemDictationEventLogDateProvider clock;
    DictationEventLog log(eventStore, clock, [] { return true; });
    log.load();
    std::vector<double> eventCosts;
    // The first 1000 fill the log up to its cap; the next 1000 show that the cost stops
    // growing there.
    constexpr int eventEntries = 2000;
    for (int index = 0; index < eventEntries; ++index) {
        const auto started = clock.now() - std::chrono::milliseconds(700);
        const auto start = Clock::now();
        log.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                   DictationProcessingMode::offline, started);
        eventCosts.push_back(microseconds(Clock::now() - start));
    }
    report("event log", eventCosts, 0, 100);
    report("event log", eventCosts, 900, 100);
    report("event log", eventCosts, eventEntries - 100, 100);
    std::printf("event log holds %zu entries after %d appends\n", log.entries().size(),
                eventEntries);

    UserDefaultsObservabilitySignalEventStore signalStore(defaults);
    SystemObservabilitySignalDateProvider signalClock;
    PersistentObservabilitySignalLogger signalLog(signalStore, signalClock, [] { return true; });
    std::vector<double> signalCosts;
    const QUuid utterance = QUuid::createUuid();
    for (int index = 0; index < eventEntries; ++index) {
        const auto start = Clock::now();
        signalLog.recordDictationStage(utterance, DictationStage::clipboardWritten,
                                     std::chrono::steady_clock::now(),
                                     DictationTelemetrySource::local,
                                     DictationTelemetryFallback::none, 1, 0, std::nullopt,
                                     std::nullopt);
        signalCosts.push_back(microseconds(Clock::now() - start));
    }
    report("signal log", signalCosts, 0, 100);
    report("signal log", signalCosts, 900, 100);
    report("signal log", signalCosts, eventEntries - 100, 100);

    const auto readStart = Clock::now();
    const auto recent = store.recentTranscriptionHistoryRecords(50);
    const double readCost = microseconds(Clock::now() - readStart);
    if (!recent || recent->size() != 50) {
        std::fprintf(stderr, "recent history read failed\n");
        return 1;
    }
    std::printf("%-22s 50 newest of %d rows: %8.1f us\n", "recent history read", historyRows,
                readCost);
    std::printf("history append median over all %d rows: %.1f us (target: under 1000 us)\n",
                historyRows, median(historyCosts));
    return 0;
}
