/*
 * Checks two readers of recorded events: the CSV export of observability signals and the summary
 * of offline dictation latency. Exported text is written to a file and parsed by Python's csv
 * module, and the tests then look up cells by column number, so the order of the header is part of
 * what they check. The cell table compares both the written form and what a reader gets back. The
 * latency tests build log entries in memory and cover the median, the choice of entries and the
 * comparison with the target.
 */
#include "StorageTestTools.h"

#include "storage/ObservabilitySignalEventCSVExporter.h"
#include "storage/OfflineLatencyBenchmarkSummary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rezuror;

namespace {

// The adjacent pieces join into one line of 40 names. Tests address cells by zero-based position
// in this list: microphone columns are 20 to 28 and dictation columns 29 to 37. Moving or
// inserting a name therefore means adjusting those indexes.
const QString expectedHeader = QStringLiteral(
    "timestamp,kind,rewrite_operation,rewrite_backend,rewrite_status,rewrite_latency_ms,rewrite_"
    "error_case,"
    "rewrite_timeout_seconds,session_action,session_source,local_transcription_backend,local_"
    "transcription_status,"
    "local_transcription_latency_ms,local_transcription_conversion_latency_ms,"
    "local_transcription_server_startup_latency_ms,local_transcription_model_load_latency_ms,"
    "local_transcription_inference_latency_ms,local_transcription_did_start_server,"
    "local_transcription_did_load_model,local_transcription_error_case,microphone_action,"
    "microphone_status,"
    "microphone_reason,microphone_preferred_input_id,microphone_active_input_id,microphone_target_"
    "input_id,"
    "microphone_is_bluetooth,microphone_did_switch_default_input_device,microphone_warning_message,"
    "dictation_utterance_id,dictation_stage,dictation_monotonic_elapsed_ms,dictation_source,"
    "dictation_fallback,"
    "dictation_queue_count,dictation_drop_count,dictation_status,dictation_reason,shadow_"
    "validation_stage,"
    "shadow_validation_count");

// Parses CSV text with Python's csv module, a reader written independently of ours.
QList<QStringList> parsedByPython(const QString& csvText)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("signals.csv"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(csvText.toUtf8());
    // Must come before Python starts, since closing is what flushes the text to disk.
    file.close();
    QProcess python;
    // newline='' hands line breaks inside quoted cells to the parser unchanged, and strict=True
    // turns malformed quoting into an error instead of a guess. The rows come back as JSON, so
    // cells with commas or line breaks survive the trip through standard output.
    python.start(rezuror::test::python3Program(),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  path});
    EXPECT_TRUE(python.waitForFinished(30000));
    // A parse error in strict mode ends Python with a nonzero code, and its error text is added to
    // the test's report.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray()) {
            cells.append(cell.toString());
        }
        rows.append(cells);
    }
    return rows;
}

// Fills the microphone fields and leaves the three input ids and the other groups unset, so tests
// can also check for empty cells. The two arguments land in columns 22 and 28.
ObservabilitySignalEvent microphoneEvent(const QString& reason, const QString& warning)
{
    ObservabilitySignalEvent event;
    event.id = QUuid::createUuid();
    // The extra 600 ms show that the export cuts fractions: the cell must end in :40Z, where
    // rounding would give :41Z.
    event.timestamp = QDateTime::fromMSecsSinceEpoch(1'765'000'000'600, Qt::UTC);
    event.kind = ObservabilitySignalKind::microphone;
    event.microphoneAction = MicrophoneObservabilityAction::routeRefresh;
    event.microphoneStatus = MicrophoneObservabilityStatus::failed;
    event.microphoneReason = reason;
    // Set to false on purpose: it must be written as the word false, while an unset value leaves
    // its cell empty.
    event.microphoneIsBluetooth = false;
    event.microphoneDidSwitchDefaultInputDevice = true;
    event.microphoneWarningMessage = warning;
    return event;
}

TEST(ObservabilitySignalEventCSVExporterTest, noEventsGiveTheHeaderAlone)
{
    // The header carries no line break at its end, so even the empty export compares equal to the
    // bare list of names.
    EXPECT_EQ(ObservabilitySignalEventCSVExporter::csv({}), expectedHeader);
}

TEST(ObservabilitySignalEventCSVExporterTest, microphoneRowFillsOnlyItsColumns)
{
    const QString text = ObservabilitySignalEventCSVExporter::csv(
        {microphoneEvent(QStringLiteral("manual-refresh"), QStringLiteral("Low level"))});
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    const QList<QStringList> rows = parsedByPython(text);
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(rows[1].size(), 40);
    // Joining with commas restores the original line because none of the names contains a comma or
    // a quote.
    EXPECT_EQ(rows[0].join(QLatin1Char(',')), expectedHeader);
    EXPECT_EQ(rows[1][0], QStringLiteral("2025-12-06T05:46:40Z"));
    EXPECT_EQ(rows[1][1], QStringLiteral("microphone"));
    // Columns 2 to 19 belong to the rewrite, session and transcription groups. The message adds
    // one so that it counts columns from 1.
    for (int column = 2; column < 20; ++column) {
        EXPECT_EQ(rows[1][column], QString()) << "column " << column + 1;
    }
    // Takes the nine cells 20 to 28. The three empty strings in the middle are the input ids that
    // the event leaves unset.
    EXPECT_EQ(rows[1].mid(20, 9),
              (QStringList{QStringLiteral("route_refresh"), QStringLiteral("failed"),
                           QStringLiteral("manual-refresh"), QString(), QString(), QString(),
                           QStringLiteral("false"), QStringLiteral("true"),
                           QStringLiteral("Low level")}));
    for (int column = 29; column < 40; ++column) {
        EXPECT_EQ(rows[1][column], QString()) << "column " << column + 1;
    }
}

// One cell value with both of its expected forms. They differ where quoting is needed, because a
// reader removes the quotes again.
struct CellCase {
    const char* name;
    QString value;
    QString written;  // the cell as it stands in the line
    QString readBack; // what an independent CSV reader sees
};

void PrintTo(const CellCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class CsvCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CsvCellTest, quotesAndNeutralisesFormulas)
{
    const CellCase& cell = GetParam();
    // Checks the cell function alone first, then the same value inside a complete export, where it
    // is the warning message in column 28.
    EXPECT_EQ(ObservabilitySignalEventCSVExporter::csvField(cell.value), cell.written);
    const QList<QStringList> rows = parsedByPython(ObservabilitySignalEventCSVExporter::csv(
        {microphoneEvent(QStringLiteral("r"), cell.value)}));
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(rows[1].size(), 40);
    EXPECT_EQ(rows[1][28], cell.readBack);
}

// A value starting with =, +, - or @ gets a leading apostrophe so that a spreadsheet takes it as
// text; the apostrophe is real content and is still there after reading. It is added before
// quoting, so it stands inside the quotes in the formula case. A plain negative number such as -42
// is left alone, while -cmd|x is not a number and gets the mark.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvCellTest,
    ::testing::Values(CellCase{"plain", QStringLiteral("plain words"),
                               QStringLiteral("plain words"), QStringLiteral("plain words")},
                      CellCase{"commaAndQuotedWord", QStringLiteral("a, \"b\""),
                               QStringLiteral("\"a, \"\"b\"\"\""), QStringLiteral("a, \"b\"")},
                      CellCase{"quoteWithoutComma", QStringLiteral("say \"hi\""),
                               QStringLiteral("\"say \"\"hi\"\"\""), QStringLiteral("say \"hi\"")},
                      CellCase{"lineFeed", QStringLiteral("two\nlines"),
                               QStringLiteral("\"two\nlines\""), QStringLiteral("two\nlines")},
                      CellCase{"formula", QStringLiteral("=HYPERLINK(\"x\")"),
                               QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\""),
                               QStringLiteral("'=HYPERLINK(\"x\")")},
                      CellCase{"plusSign", QStringLiteral("+1 555"), QStringLiteral("'+1 555"),
                               QStringLiteral("'+1 555")},
                      CellCase{"minusText", QStringLiteral("-cmd|x"), QStringLiteral("'-cmd|x"),
                               QStringLiteral("'-cmd|x")},
                      CellCase{"atSign", QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)"),
                               QStringLiteral("'@SUM(A1)")},
                      CellCase{"negativeNumber", QStringLiteral("-42"), QStringLiteral("-42"),
                               QStringLiteral("-42")},
                      CellCase{"empty", QString(), QString(), QString()}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

TEST(ObservabilitySignalEventCSVExporterTest, rowsFollowTheGivenOrderWithRawValues)
{
    ObservabilitySignalEvent stage;
    // This is 100 seconds later than the microphone event, yet it is passed first and must stay
    // first: the export does not sort by time.
    stage.timestamp = QDateTime::fromSecsSinceEpoch(1'765'000'100, Qt::UTC);
    stage.kind = ObservabilitySignalKind::dictationStage;
    // Given in lower case and expected in upper case without braces, the form the export writes.
    stage.dictationUtteranceID = QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    stage.dictationStage = DictationStage::schedulerCommitted;
    stage.dictationMonotonicElapsedMilliseconds = 1234;
    stage.dictationReason = DictationStageReason::killSwitch;
    const QList<QStringList> rows = parsedByPython(ObservabilitySignalEventCSVExporter::csv(
        {stage, microphoneEvent(QStringLiteral("x"), QStringLiteral("y"))}));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1][1], QStringLiteral("dictation_stage"));
    EXPECT_EQ(rows[1][29], QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(rows[1][30], QStringLiteral("scheduler_committed"));
    EXPECT_EQ(rows[1][31], QStringLiteral("1234"));
    // Reasons keep their own spelling, here in camel case, while the stage names above are written
    // with underscores.
    EXPECT_EQ(rows[1][37], QStringLiteral("killSwitch"));
    EXPECT_EQ(rows[2][1], QStringLiteral("microphone"));
}

// Builds an entry without a timestamp, so the summary tests rely on the order of the list to say
// which entries are recent.
DictationEventLogEntry logEntry(qint64 latency,
                                DictationProcessingMode mode = DictationProcessingMode::offline,
                                DictationEventStatus status = DictationEventStatus::success)
{
    DictationEventLogEntry entry;
    entry.id = QUuid::createUuid();
    entry.status = status;
    entry.mode = mode;
    entry.latencyMilliseconds = latency;
    return entry;
}

// The sample as given, not necessarily sorted, with the expected median, which is absent for an
// empty sample.
struct PercentileCase {
    std::vector<qint64> values;
    std::optional<qint64> median;
};

void PrintTo(const PercentileCase& testCase, std::ostream* out)
{
    *out << testCase.values.size() << " values";
}

class PercentileTest : public ::testing::TestWithParam<PercentileCase> {};

TEST_P(PercentileTest, medianOfTheSample)
{
    EXPECT_EQ(OfflineLatencyBenchmarkSummary::percentile50(GetParam().values), GetParam().median);
}

// An even count averages the two middle values and rounds a half up: 100 and 201 give 150.5 and so
// 151. {4, 1, 3, 2} has to be sorted first; its middle values 2 and 3 give 2.5 and so 3.
INSTANTIATE_TEST_SUITE_P(Samples, PercentileTest,
                         ::testing::Values(PercentileCase{{}, std::nullopt},
                                           PercentileCase{{100, 201}, 151},
                                           PercentileCase{{100, 300, 200}, 200},
                                           PercentileCase{{7}, 7}, PercentileCase{{4, 1, 3, 2}, 3},
                                           PercentileCase{{10, 11}, 11},
                                           PercentileCase{{0, 0, 5, 5}, 3}));

TEST(OfflineLatencyBenchmarkSummaryTest, countsOnlyRecentSuccessfulOfflineEntries)
{
    const std::vector<DictationEventLogEntry> entries{
        logEntry(5, DictationProcessingMode::cloud), logEntry(6, DictationProcessingMode::notes),
        logEntry(7, DictationProcessingMode::offline, DictationEventStatus::failure), logEntry(900),
        logEntry(100)};
    // Zero for the sample count and the target are both raised to 1. Cloud, notes and failed
    // entries are passed over without using up the single place, so the first match, 900, is the
    // whole sample and 100 is never reached.
    const auto zeroRequired = OfflineLatencyBenchmarkSummary::evaluate(entries, 0, 0);
    EXPECT_EQ(zeroRequired.requiredSampleCount, 1);
    EXPECT_EQ(zeroRequired.targetP50LatencyMilliseconds, 1);
    EXPECT_EQ(zeroRequired.sampleCount, 1);
    EXPECT_EQ(zeroRequired.p50LatencyMilliseconds, 900);

    const auto none = OfflineLatencyBenchmarkSummary::evaluate(
        {logEntry(5, DictationProcessingMode::cloud)}, 30, 2500);
    EXPECT_EQ(none.sampleCount, 0);
    EXPECT_FALSE(none.p50LatencyMilliseconds);
    // Without a sample there is no median, and a missing median must not pass as a fast one.
    EXPECT_FALSE(none.isWithinTarget());
}

// A number of equal entries and whether they should meet a target of 2500 ms over 30 samples.
struct TargetCase {
    int samples;
    qint64 latency;
    bool within;
};

void PrintTo(const TargetCase& testCase, std::ostream* out)
{
    *out << testCase.samples << " x " << testCase.latency;
}

class BenchmarkTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(BenchmarkTargetTest, withinTargetNeedsEnoughSamplesAndAStrictlyLowerMedian)
{
    // All entries share one latency, so the median equals it and the outcome depends on the sample
    // count and the limit alone.
    std::vector<DictationEventLogEntry> entries(static_cast<std::size_t>(GetParam().samples),
                                                logEntry(GetParam().latency));
    const auto summary = OfflineLatencyBenchmarkSummary::evaluate(entries, 30, 2500);
    // More entries than required do not enlarge the sample: 45 entries still count as 30.
    EXPECT_EQ(summary.sampleCount, std::min(GetParam().samples, 30));
    EXPECT_EQ(summary.isWithinTarget(), GetParam().within);
}

// Pairs on both sides of each limit. 29 samples at 900 ms are fast enough but one too few; with 30
// samples, 2500 ms equals the target and fails, while 2499 ms passes.
INSTANTIATE_TEST_SUITE_P(Targets, BenchmarkTargetTest,
                         ::testing::Values(TargetCase{29, 900, false}, TargetCase{30, 2500, false},
                                           TargetCase{30, 2499, true}, TargetCase{45, 100, true}));

} // namespace
