// Cost of the local stores' appends as they grow: 10 000 history rows in the SQLite store,
// and 1000 event-log entries in a persistent settings document, and signal records (a
// dictation logs a dozen of those) both in the program's append-only log and, beside it
// record by record, in a settings document as earlier versions kept them (each followed by
// the copy of the list the controller then made), then a read of the recent history. Prints the median cost per append over the first and the last stretch, so that
// growth with size shows at a glance.
//
//   bench_local_store [history rows, default 10000]

#include "platform/defaults/JsonFileUserDefaults.h"
#include "storage/DictationEventLog.h"
#include "storage/JsonLinesObservabilitySignalEventStore.h"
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
    JsonLinesObservabilitySignalEventStore fileStore(
        QDir(folder.path()).filePath(JsonLinesObservabilitySignalEventStore::fileName));
    PersistentObservabilitySignalLogger fileLog(fileStore, signalClock, [] { return true; });
    std::vector<double> signalCosts;
    std::vector<double> fileCosts;
    const QUuid utterance = QUuid::createUuid();
    const auto record = [&](PersistentObservabilitySignalLogger& logger) {
        logger.recordDictationStage(utterance, DictationStage::clipboardWritten,
                                    std::chrono::steady_clock::now(),
                                    DictationTelemetrySource::local,
                                    DictationTelemetryFallback::none, 1, 0, std::nullopt,
                                    std::nullopt);
    };
    // The log alone first: the settings document's writer, rewriting the whole document
    // behind each turn, takes a core of its own once the list is long and slows whatever runs
    // beside it.
    std::vector<double> aloneCosts;
    {
        JsonLinesObservabilitySignalEventStore aloneStore(
            QDir(folder.path()).filePath(QStringLiteral("alone-") +
                                         JsonLinesObservabilitySignalEventStore::fileName));
        PersistentObservabilitySignalLogger aloneLog(aloneStore, signalClock, [] { return true; });
        for (int index = 0; index < eventEntries; ++index) {
            const auto start = Clock::now();
            aloneLog.recordDictationStage(utterance, DictationStage::clipboardWritten,
                                          std::chrono::steady_clock::now(),
                                          DictationTelemetrySource::local,
                                          DictationTelemetryFallback::none, 1, 0, std::nullopt,
                                          std::nullopt);
            aloneCosts.push_back(microseconds(Clock::now() - start));
            if (index % 12 == 11)
                QCoreApplication::processEvents();
        }
    }
    // Then record by record, one store after the other, so that the machine's load falls on
    // both.
    std::size_t copied = 0;
    for (int index = 0; index < eventEntries; ++index) {
        auto start = Clock::now();
        record(signalLog);
        copied += signalLog.loadSignalEvents().size();
        signalCosts.push_back(microseconds(Clock::now() - start));
        start = Clock::now();
        record(fileLog);
        copied += fileLog.signalEvents().size();
        fileCosts.push_back(microseconds(Clock::now() - start));
        // The program's event loop turns between records: the settings are written behind.
        if (index % 12 == 11)
            QCoreApplication::processEvents();
    }
    report("signal settings", signalCosts, 0, 100);
    report("signal settings", signalCosts, 900, 100);
    report("signal settings", signalCosts, eventEntries - 100, 100);
    report("signal log alone", aloneCosts, 0, 100);
    report("signal log alone", aloneCosts, 900, 100);
    report("signal log alone", aloneCosts, eventEntries - 100, 100);
    report("signal log file", fileCosts, 0, 100);
    report("signal log file", fileCosts, 900, 100);
    report("signal log file", fileCosts, eventEntries - 100, 100);
    // A dictation logs about a dozen records: its cost with a full log against a short one.
    const auto perDictation = [](const std::vector<double>& costs, std::size_t from) {
        return 12 * median(std::vector<double>(costs.begin() + static_cast<long>(from),
                                               costs.begin() + static_cast<long>(from + 100)));
    };
    std::printf("per dictation (12 records), log of ~120 vs full: settings %.0f vs %.0f us, "
                "log file beside it %.0f vs %.0f us, log file alone %.0f vs %.0f us (goal: full "
                "within 2000 us of short)\n",
                perDictation(signalCosts, 70), perDictation(signalCosts, eventEntries - 100),
                perDictation(fileCosts, 70), perDictation(fileCosts, eventEntries - 100),
                perDictation(aloneCosts, 70), perDictation(aloneCosts, eventEntries - 100));
    if (!fileStore.flush() || copied == 0)
        std::fprintf(stderr, "the signal log file was not written\n");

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
