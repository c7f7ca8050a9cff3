// What one signal or event-log record costs the program, and what a kill leaves behind.
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "storage/DictationEventLog.h"
#include "storage/PersistentObservabilitySignalLogger.h"
#include "storage/UserDefaultsDictationEventLogStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace rezuror;

namespace {

const QString signalsKey = QStringLiteral("dictation.observability.signals");
const QString eventsKey = QStringLiteral("dictation.observability.events");

// Counts how often a key's stored value is read.
class CountingDefaults final : public platform::InMemoryUserDefaults {
public:
    std::optional<QVariant> object(const QString& key) const override
    {
        if (key == counted) {
            ++reads;
        }
        return InMemoryUserDefaults::object(key);
    }
    QString counted;
    mutable int reads = 0;
};

struct FixedDates final : ObservabilitySignalDateProviding {
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC); }
};

struct EventLogClock final : DictationEventLogDateProviding {
    EventLogTime now() const override
    {
        return EventLogTime(std::chrono::milliseconds(1'765'000'000'000));
    }
};

void logStages(PersistentObservabilitySignalLogger& logger, int count)
{
    for (int index = 0; index < count; ++index) {
        logger.recordDictationStage(
            QUuid::createUuid(), DictationStage::firstAudio, std::chrono::steady_clock::now(),
            DictationTelemetrySource::batch, DictationTelemetryFallback::none, std::nullopt,
            std::nullopt, std::nullopt, std::nullopt);
    }
}

} // namespace

// A full log of 1000 records is read from the settings once; each further record is an
// append in memory, not a decode of the whole stored list.
TEST(SignalRecordWriting, ARecordDoesNotReadTheStoredList)
{
    CountingDefaults defaults;
    defaults.counted = signalsKey;
    UserDefaultsObservabilitySignalEventStore store(defaults);
    FixedDates dates;
    PersistentObservabilitySignalLogger logger(store, dates, [] { return true; });
    logStages(logger, 1000);
    const int readsBefore = defaults.reads;
    logStages(logger, 30);
    EXPECT_EQ(defaults.reads - readsBefore, 0);
    EXPECT_LE(readsBefore, 1);

    // What is stored is still the whole capped list, newest first.
    UserDefaultsObservabilitySignalEventStore reader(defaults);
    const auto stored = reader.loadSignalEvents();
    ASSERT_EQ(stored.size(), 1000u);
    EXPECT_EQ(stored, logger.loadSignalEvents());
}

// The stored lists are encoded record by record and kept: whatever happened to the list
// (a record added at the front, one pushed out at the back, one changed in place), the
// document decodes to exactly the list in memory.
TEST(SignalRecordWriting, StoredEventLogFollowsEveryChangeOfTheList)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsDictationEventLogStore store(defaults);
    EventLogClock clock;
    DictationEventLog log(store, clock, [] { return true; });
    log.load();
    const auto reread = [&] {
        return UserDefaultsDictationEventLogStore(defaults).loadEventLogEntries();
    };

    for (int index = 0; index < 1005; ++index) {
        log.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                   DictationProcessingMode::offline, clock.now());
    }
    EXPECT_EQ(reread(), log.entries());
    EXPECT_EQ(reread().size(), DictationEventLogStoring::maximumEntryCount);

    const QUuid middle = log.entries()[500].id;
    ASSERT_TRUE(log.applyAutomaticEditFeedbackClassification(middle, true, false));
    const auto afterChange = reread();
    EXPECT_EQ(afterChange, log.entries());
    EXPECT_EQ(afterChange[500].majorCorrectionRequired, true);

    log.appendImmediateDictationFailureEvent(DictationEventFailureReason::emptyTranscription,
                                             DictationProcessingMode::offline, std::nullopt);
    EXPECT_EQ(reread(), log.entries());
}

// Changes other than records added at the front and cut at the back, made to a list whose
// records the store has already encoded: the document must still decode to the new list.
namespace {

struct ListChange {
    const char* name;
    std::function<void(std::vector<DictationEventLogEntry>&)> apply;
};

void PrintTo(const ListChange& change, std::ostream* out)
{
    *out << change.name;
}

class StoredListChangeTest : public testing::TestWithParam<ListChange> {};

DictationEventLogEntry freshEntry()
{
    DictationEventLogEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = QDateTime::fromSecsSinceEpoch(1'765'000'100, Qt::UTC);
    entry.status = DictationEventStatus::failure;
    entry.mode = DictationProcessingMode::offline;
    entry.failureReason = DictationEventFailureReason::emptyTranscription;
    return entry;
}

} // namespace

TEST_P(StoredListChangeTest, TheDocumentDecodesToTheChangedList)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsDictationEventLogStore store(defaults);
    std::vector<DictationEventLogEntry> entries;
    for (int index = 0; index < 12; ++index) {
        DictationEventLogEntry entry;
        entry.id = QUuid::createUuid();
        entry.timestamp = QDateTime::fromSecsSinceEpoch(1'765'000'000 - index, Qt::UTC);
        entry.status = DictationEventStatus::success;
        entry.mode = DictationProcessingMode::offline;
        entry.latencyMilliseconds = 600 + index;
        entries.push_back(entry);
    }
    store.saveEventLogEntries(entries);

    GetParam().apply(entries);
    store.saveEventLogEntries(entries);
    EXPECT_EQ(UserDefaultsDictationEventLogStore(defaults).loadEventLogEntries(), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StoredListChangeTest,
    testing::Values(
        ListChange{"OneGoneFromTheMiddle", [](auto& list) { list.erase(list.begin() + 5); }},
        ListChange{"TheNewestGone", [](auto& list) { list.erase(list.begin()); }},
        ListChange{"OneGoneAndAnotherChanged",
                   [](auto& list) {
                       list.erase(list.begin() + 2);
                       list[7].usedWithoutManualEditing = false;
                   }},
        ListChange{"TheOrderReversed", [](auto& list) { std::reverse(list.begin(), list.end()); }},
        ListChange{"Emptied", [](auto& list) { list.clear(); }},
        ListChange{"OneAddedAndTheNextChanged",
                   [](auto& list) {
                       list.front().usedWithoutManualEditing = true;
                       list.insert(list.begin(), freshEntry());
                   }},
        ListChange{"OneAddedAndTheOldestChanged",
                   [](auto& list) {
                       list.back().majorCorrectionRequired = false;
                       list.insert(list.begin(), freshEntry());
                   }},
        ListChange{"OneAddedBehindTheNewest",
                   [](auto& list) { list.insert(list.begin() + 1, freshEntry()); }},
        ListChange{"AllReplaced",
                   [](auto& list) {
                       for (auto& entry : list) {
                           entry = freshEntry();
                       }
                   }}),
    [](const testing::TestParamInfo<ListChange>& info) { return std::string(info.param.name); });

// A program killed in the middle of a burst of records leaves a settings document that
// reads, with a log of at most 1000 records that decodes.
TEST(SignalRecordWriting, AKillDuringABurstOfRecordsLeavesAValidDocument)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("defaults.json"));
    const QString self = QCoreApplication::applicationFilePath();
    for (int round = 0; round < 6; ++round) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("REZUROR_SIGNAL_WRITER_PATH"), path);
        writer.setProcessEnvironment(environment);
        writer.start(self, {QStringLiteral("--gtest_filter=SignalRecordWriter.*"),
                            QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(writer.waitForStarted());
        // It prints once its first document is on disk.
        QByteArray output;
        while (!output.contains("writing\n") && writer.waitForReadyRead(30000)) {
            output += writer.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("writing\n"))
            << "round " << round << ": " << output.constData();
        QThread::msleep(static_cast<unsigned long>(40 * round));
        writer.kill();
        writer.waitForFinished();

        platform::JsonFileUserDefaults reader(path);
        ASSERT_EQ(reader.loadOutcome(), platform::JsonFileUserDefaults::LoadOutcome::loaded)
            << "round " << round;
        const auto events = UserDefaultsObservabilitySignalEventStore(reader).loadSignalEvents();
        EXPECT_LE(events.size(), 1000u);
        EXPECT_FALSE(reader.contains(signalsKey + QStringLiteral(".corrupt"))) << "round " << round;
        EXPECT_FALSE(reader.contains(eventsKey + QStringLiteral(".corrupt"))) << "round " << round;
    }
}

// Runs only as the child of the test above: records in bursts, as dictations do, with the
// event loop turning between them, until it is killed.
TEST(SignalRecordWriter, DISABLED_RecordsUntilKilled)
{
    const QString path = qEnvironmentVariable("REZUROR_SIGNAL_WRITER_PATH");
    if (path.isEmpty()) {
        GTEST_SKIP();
    }
    platform::JsonFileUserDefaults defaults(path);
    UserDefaultsObservabilitySignalEventStore store(defaults);
    UserDefaultsDictationEventLogStore eventStore(defaults);
    FixedDates dates;
    EventLogClock clock;
    PersistentObservabilitySignalLogger logger(store, dates, [] { return true; });
    DictationEventLog log(eventStore, clock, [] { return true; });
    log.load();
    // A first document is on disk before the kills begin.
    logStages(logger, 11);
    defaults.flush();
    std::fputs("writing\n", stdout);
    std::fflush(stdout);
    for (;;) {
        logStages(logger, 11);
        log.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                   DictationProcessingMode::offline, clock.now());
        QCoreApplication::processEvents();
    }
}
