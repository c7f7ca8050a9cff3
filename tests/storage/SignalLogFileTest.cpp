// The signal log as the program keeps it: a file in the channel's folder that grows by one
// line a record, read back as the list, capped, newest first; the settings' old document
// moved into it once; what a kill or a damaged line leaves still read.
#include "platform/defaults/JsonFileUserDefaults.h"
#include "storage/JsonLinesObservabilitySignalEventStore.h"
#include "storage/PersistentObservabilitySignalLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace rezuror;

namespace {

const QString earlierSignalsKey = QStringLiteral("dictation.observability.signals");

struct LogDates final : ObservabilitySignalDateProviding {
    QDateTime now() const override { return QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC); }
};

void logStagesInto(PersistentObservabilitySignalLogger& logger, int count, DictationStage stage)
{
    for (int index = 0; index < count; ++index) {
        logger.recordDictationStage(QUuid::createUuid(), stage, std::chrono::steady_clock::now(),
                                    DictationTelemetrySource::local,
                                    DictationTelemetryFallback::none, index, std::nullopt,
                                    std::nullopt, std::nullopt);
    }
}

QList<QByteArray> logFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.pop_back();
    }
    return lines;
}

class SignalLogFileTest : public ::testing::Test {
protected:
    QString logPath() const { return QDir(folder.path()).filePath(QStringLiteral("channel/") + JsonLinesObservabilitySignalEventStore::fileName); }
    QString settingsPath() const { return QDir(folder.path()).filePath(QStringLiteral("defaults.json")); }

    QTemporaryDir folder;
    LogDates dates;
};

// Each record is one more line, in the record's JSON form; the file is private to the user.
TEST_F(SignalLogFileTest, EachRecordAddsOneLineInTheRecordsOwnForm)
{
    platform::JsonFileUserDefaults settings(settingsPath());
    JsonLinesObservabilitySignalEventStore store(logPath(), &settings);
    PersistentObservabilitySignalLogger logger(store, dates, [] { return true; });
    logStagesInto(logger, 3, DictationStage::firstAudio);
    logger.logRewriteEvent(RewriteObservabilityOperation::notes, RewriteObservabilityBackend::cli,
                           RewriteObservabilityStatus::failure, 12, 0,
                           QStringLiteral("two\nlines"));
    ASSERT_TRUE(store.flush());

    const QList<QByteArray> lines = logFileLines(logPath());
    ASSERT_EQ(lines.size(), 4);
    const QJsonObject newest = QJsonDocument::fromJson(lines.back()).object();
    EXPECT_EQ(newest.value(QStringLiteral("kind")).toString(), QStringLiteral("rewrite"));
    EXPECT_EQ(newest.value(QStringLiteral("rewriteErrorCase")).toString(), QStringLiteral("two\nlines"));
    EXPECT_EQ(newest.value(QStringLiteral("rewriteTimeoutSeconds")).toInteger(), 1);
    EXPECT_EQ(newest.value(QStringLiteral("timestamp")).toString(), QStringLiteral("2025-12-06T05:46:40Z"));
    EXPECT_EQ(QJsonDocument::fromJson(lines.front()).object().value(QStringLiteral("dictationStage")).toString(),
              QStringLiteral("first_audio"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(logPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(settings.contains(earlierSignalsKey)) << "the settings hold no signals";

    // Read back, in a later run: the same list, newest first.
    const auto reread = JsonLinesObservabilitySignalEventStore::readLog(logPath());
    EXPECT_EQ(reread, logger.loadSignalEvents());
    ASSERT_EQ(reread.size(), 4u);
    EXPECT_EQ(reread.front().kind, ObservabilitySignalKind::rewrite);
}

// The log keeps the newest thousand, as the list did: past twice that many lines the file is
// made again of the newest, and a later run reads exactly the logger's list.
TEST_F(SignalLogFileTest, TheFileStaysBoundedAndReadsAsTheCappedList)
{
    std::vector<ObservabilitySignalEvent> kept;
    {
        JsonLinesObservabilitySignalEventStore store(logPath());
        PersistentObservabilitySignalLogger logger(store, dates, [] { return true; });
        for (int round = 0; round < 5; ++round) {
            logStagesInto(logger, 1000, DictationStage::release);
            QCoreApplication::processEvents();
            ASSERT_TRUE(store.flush());
            EXPECT_LE(logFileLines(logPath()).size(), 2000) << "round " << round;
        }
        EXPECT_EQ(logger.signalEvents().size(), PersistentObservabilitySignalLogger::maximumEventCount);
        kept = logger.loadSignalEvents();
    }
    JsonLinesObservabilitySignalEventStore later(logPath());
    EXPECT_EQ(later.loadSignalEvents(), kept);
}

// A document of records left in the settings by an earlier version is moved into the log at
// the first read, oldest first before the new records, and the key is gone; a second start
// moves nothing twice.
TEST_F(SignalLogFileTest, TheSettingsOldDocumentIsMovedIntoTheLogOnce)
{
    std::vector<ObservabilitySignalEvent> old;
    {
        platform::JsonFileUserDefaults settings(settingsPath());
        UserDefaultsObservabilitySignalEventStore legacy(settings);
        PersistentObservabilitySignalLogger earlier(legacy, dates, [] { return true; });
        logStagesInto(earlier, 25, DictationStage::hotkeyDown);
        old = earlier.loadSignalEvents();
        ASSERT_TRUE(settings.flush());
    }
    {
        platform::JsonFileUserDefaults settings(settingsPath());
        ASSERT_TRUE(settings.contains(earlierSignalsKey));
        JsonLinesObservabilitySignalEventStore store(logPath(), &settings);
        PersistentObservabilitySignalLogger logger(store, dates, [] { return true; });
        EXPECT_EQ(logger.loadSignalEvents(), old);
        EXPECT_FALSE(settings.contains(earlierSignalsKey));
        logStagesInto(logger, 2, DictationStage::insertionCompleted);
        ASSERT_TRUE(store.flush());
        ASSERT_TRUE(settings.flush());
    }
    platform::JsonFileUserDefaults settings(settingsPath());
    EXPECT_FALSE(settings.contains(earlierSignalsKey));
    JsonLinesObservabilitySignalEventStore store(logPath(), &settings);
    const auto events = store.loadSignalEvents();
    ASSERT_EQ(events.size(), old.size() + 2);
    EXPECT_EQ(events[0].dictationStage, DictationStage::insertionCompleted);
    EXPECT_EQ(std::vector(events.begin() + 2, events.end()), old);
    EXPECT_EQ(logFileLines(logPath()).size(), qsizetype(old.size() + 2));
}

// A move cut short after the log was written, before the key went: the next start finds the
// records in both and keeps each once.
TEST_F(SignalLogFileTest, AMoveCutShortKeepsEachRecordOnce)
{
    platform::JsonFileUserDefaults settings(settingsPath());
    UserDefaultsObservabilitySignalEventStore legacy(settings);
    PersistentObservabilitySignalLogger earlier(legacy, dates, [] { return true; });
    logStagesInto(earlier, 5, DictationStage::hotkeyDown);
    const auto old = earlier.loadSignalEvents();
    {
        JsonLinesObservabilitySignalEventStore first(logPath(), &settings);
        EXPECT_EQ(first.loadSignalEvents(), old);
    }
    legacy.saveSignalEvents(old); // as if the key had not gone
    JsonLinesObservabilitySignalEventStore again(logPath(), &settings);
    EXPECT_EQ(again.loadSignalEvents(), old);
    EXPECT_FALSE(settings.contains(earlierSignalsKey));
}

// An old document that does not decode moves nothing: its bytes stay under the ".corrupt" key
// (as its reading always kept them) and the log starts empty.
TEST_F(SignalLogFileTest, AnUndecodableOldDocumentIsKeptAsCorruptAndMovesNothing)
{
    platform::JsonFileUserDefaults settings(settingsPath());
    const QByteArray damaged = R"([{"id":"not a uuid","kind":"REWRITE"}])";
    settings.setData(earlierSignalsKey, damaged);
    JsonLinesObservabilitySignalEventStore store(logPath(), &settings);
    EXPECT_TRUE(store.loadSignalEvents().empty());
    EXPECT_FALSE(settings.contains(earlierSignalsKey));
    EXPECT_EQ(settings.dataValue(earlierSignalsKey + QStringLiteral(".corrupt")), damaged);
}

// A line cut short by a kill is skipped and the next record starts on a line of its own; a
// damaged line inside the file is skipped too, once the file's bytes are kept beside it.
TEST_F(SignalLogFileTest, CutAndDamagedLinesAreSkippedAndTheFileMadeWholeAgain)
{
    std::vector<ObservabilitySignalEvent> written;
    {
        JsonLinesObservabilitySignalEventStore store(logPath());
        PersistentObservabilitySignalLogger logger(store, dates, [] { return true; });
        logStagesInto(logger, 4, DictationStage::release);
        ASSERT_TRUE(store.flush());
        written = logger.loadSignalEvents();
    }
    QList<QByteArray> lines = logFileLines(logPath());
    ASSERT_EQ(lines.size(), 4);
    const QByteArray damagedBytes =
        lines[0] + '\n' + QByteArray("{\"kind\":\"nonsense\"}") + '\n' + lines[1] + '\n' +
        lines[2] + '\n' + lines[3] + '\n' + lines[3].left(lines[3].size() / 2);
    {
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damagedBytes);
    }
    EXPECT_EQ(JsonLinesObservabilitySignalEventStore::readLog(logPath()), written);

    JsonLinesObservabilitySignalEventStore store(logPath());
    PersistentObservabilitySignalLogger logger(store, dates, [] { return true; });
    EXPECT_EQ(logger.loadSignalEvents(), written);
    QFile kept(logPath() + QStringLiteral(".corrupt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damagedBytes);
    logStagesInto(logger, 1, DictationStage::asrFinal);
    ASSERT_TRUE(store.flush());
    const auto reread = JsonLinesObservabilitySignalEventStore::readLog(logPath());
    ASSERT_EQ(reread.size(), written.size() + 1);
    EXPECT_EQ(reread.front().dictationStage, DictationStage::asrFinal);
    EXPECT_EQ(logFileLines(logPath()).size(), qsizetype(written.size() + 1)) << "no damaged line is left";
}

// With logging off nothing is written: no file appears.
TEST_F(SignalLogFileTest, NothingIsWrittenWhileLoggingIsOff)
{
    JsonLinesObservabilitySignalEventStore store(logPath());
    PersistentObservabilitySignalLogger logger(store, dates, [] { return false; });
    logStagesInto(logger, 3, DictationStage::release);
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(QFileInfo::exists(logPath()));
    EXPECT_TRUE(logger.loadSignalEvents().empty());
}

// A program killed in the middle of a burst of records leaves a log that reads: every line
// but a cut last one decodes.
TEST_F(SignalLogFileTest, AKillDuringABurstLeavesALogThatReads)
{
    const QString self = QCoreApplication::applicationFilePath();
    for (int round = 0; round < 4; ++round) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("REZUROR_SIGNAL_LOG_WRITER_PATH"), logPath());
        writer.setProcessEnvironment(environment);
        writer.start(self, {QStringLiteral("--gtest_filter=SignalLogWriter.*"),
                            QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(writer.waitForStarted());
        QByteArray output;
        while (!output.contains("writing\n") && writer.waitForReadyRead(30000)) {
            output += writer.readAllStandardOutput();
        }
        ASSERT_TRUE(output.contains("writing\n")) << "round " << round << ": " << output.constData();
        QThread::msleep(static_cast<unsigned long>(30 * round));
        writer.kill();
        writer.waitForFinished();

        const QList<QByteArray> lines = logFileLines(logPath());
        int undecodable = 0;
        for (qsizetype index = 0; index < lines.size(); ++index) {
            if (!QJsonDocument::fromJson(lines[index]).isObject()) {
                ++undecodable;
                EXPECT_EQ(index, lines.size() - 1) << "round " << round << ": a damaged line inside";
            }
        }
        EXPECT_LE(undecodable, 1);
        const auto events = JsonLinesObservabilitySignalEventStore::readLog(logPath());
        EXPECT_GE(events.size(), 11u) << "round " << round;
        EXPECT_LE(events.size(), 1000u);
    }
}

// Runs only as the child of the test above: records in bursts until it is killed.
TEST(SignalLogWriter, DISABLED_RecordsUntilKilled)
{
    const QString path = qEnvironmentVariable("REZUROR_SIGNAL_LOG_WRITER_PATH");
    if (path.isEmpty()) {
        GTEST_SKIP();
    }
    LogDates dates;
    JsonLinesObservabilitySignalEventStore store(path);
    PersistentObservabilitySignalLogger logger(store, dates, [] { return true; });
    logStagesInto(logger, 11, DictationStage::firstAudio);
    store.flush();
    std::fputs("writing\n", stdout);
    std::fflush(stdout);
    for (;;) {
        logStagesInto(logger, 11, DictationStage::firstAudio);
        QCoreApplication::processEvents();
    }
}

} // namespace
