/*
 * Checks the dictation event log from an appended event to the JSON kept in user defaults and
 * back. The fixture joins an in-memory defaults object, the real store, a clock that the test
 * moves by hand and a retention switch, so times and stored bytes can be predicted. Tests append
 * entries or plant a document under the log's key, then look at the entries in memory, at the raw
 * JSON or at what the store reads back. A planted document needs a call to load() before the log
 * sees it. The last table feeds in documents that must be rejected as a whole.
 */
#include "storage/DictationEventLog.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "storage/UserDefaultsDictationEventLogStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace rezuror;
using namespace std::chrono_literals;

namespace {

// Spelled out here instead of taken from the store, so a changed key, which would orphan logs
// already saved, makes these tests fail.
const QString logKey = QStringLiteral("dictation.observability.events");
const QString corruptKey = QStringLiteral("dictation.observability.events.corrupt");

// Time stands still until a test adds to current. The starting second is 2025-12-06T05:46:40Z,
// which the timestamp checks below build on.
struct SteppedClock final : DictationEventLogDateProviding {
    EventLogTime current = EventLogTime(std::chrono::seconds(1'765'000'000));
    EventLogTime now() const override { return current; }
};

class DictationEventLogTest : public ::testing::Test {
protected:
    // Reads the raw JSON without the store's own decoding, so tests can check key names and text
    // forms. A missing value or unreadable JSON gives an empty array.
    QJsonArray storedArray() const
    {
        return QJsonDocument::fromJson(defaults_.dataValue(logKey).value_or(QByteArray())).array();
    }

    platform::InMemoryUserDefaults defaults_;
    UserDefaultsDictationEventLogStore store_{defaults_};
    SteppedClock clock_;
    bool retention_ = true;
    // Declared last because it uses the store, the clock and the switch above. The callback reads
    // retention_ when it is called, so a test can turn retention off after the log has been built.
    DictationEventLog log_{store_, clock_, [this] {
                               return retention_;
                           }};
};

struct LatencyCase {
    std::chrono::microseconds elapsed;
    qint64 expected;
};

void PrintTo(const LatencyCase& testCase, std::ostream* out)
{
    *out << testCase.elapsed.count() << " us";
}

// Adds the parameter through WithParamInterface because the shared fixture already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class DictationEventLatencyTest : public DictationEventLogTest,
                                  public ::testing::WithParamInterface<LatencyCase> {};

TEST_P(DictationEventLatencyTest, roundsHalvesAwayFromZeroAndNeverGoesNegative)
{
    const EventLogTime start = clock_.current;
    // The job starts at the old time and finishes at the moved one, so the latency is exactly the
    // step from the table. A negative step acts like a clock that was set back during the job.
    clock_.current += GetParam().elapsed;
    const auto entry = log_.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                                   DictationProcessingMode::offline, start);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->latencyMilliseconds, GetParam().expected);
    // Checks the stored number as well as the returned one, since both must hold the rounded
    // value.
    EXPECT_EQ(
        storedArray().at(0).toObject().value(QStringLiteral("latencyMilliseconds")).toInteger(),
        GetParam().expected);
}

// 2500 us is 2.5 ms and must give 3; rounding halves to the even number would give 2. 1234567 us
// is 1234.567 ms and gives 1235, while -5000 us is held at 0.
INSTANTIATE_TEST_SUITE_P(Latencies, DictationEventLatencyTest,
                         ::testing::Values(LatencyCase{1500us, 2}, LatencyCase{1499us, 1},
                                           LatencyCase{2500us, 3}, LatencyCase{-5000us, 0},
                                           LatencyCase{0us, 0}, LatencyCase{1234567us, 1235}));

TEST_F(DictationEventLogTest, newestEntryComesFirstAndAbsentFieldsLeaveNoKeys)
{
    log_.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                DictationProcessingMode::offline, clock_.current);
    // Moves the clock on, so the second entry's timestamp ends in :41 while the first one's ends
    // in :40.
    clock_.current += 1s;
    log_.appendFinishedJobEntry(DictationEventStatus::failure,
                                DictationEventFailureReason::emptyTranscription,
                                DictationProcessingMode::cloud, clock_.current - 20ms);

    const QJsonArray stored = storedArray();
    ASSERT_EQ(stored.size(), 2);
    const QJsonObject newest = stored.at(0).toObject();
    EXPECT_EQ(newest.value(QStringLiteral("status")).toString(), QStringLiteral("failure"));
    EXPECT_EQ(newest.value(QStringLiteral("failureReason")).toString(),
              QStringLiteral("emptyTranscription"));
    EXPECT_EQ(newest.value(QStringLiteral("mode")).toString(), QStringLiteral("cloud"));
    EXPECT_EQ(newest.value(QStringLiteral("timestamp")).toString(),
              QStringLiteral("2025-12-06T05:46:41Z"));
    const QJsonObject oldest = stored.at(1).toObject();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical. A success without
    // a reason or edit feedback must leave those keys out altogether, not store them as null.
    EXPECT_EQ(oldest.keys(),
              (QStringList{QStringLiteral("id"), QStringLiteral("latencyMilliseconds"),
                           QStringLiteral("mode"), QStringLiteral("status"),
                           QStringLiteral("timestamp")}));
    // Ids are stored in upper case and without braces, unlike the default text form of QUuid,
    // which has both braces and lower case.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$"))
                    .match(oldest.value(QStringLiteral("id")).toString())
                    .hasMatch());
    EXPECT_EQ(log_.entries().front().failureReason,
              DictationEventFailureReason::emptyTranscription);
}

TEST_F(DictationEventLogTest, timestampFractionReadsBackAsWholeSeconds)
{
    // Three quarters of a second tells cutting from rounding: the stored time must stay at ...000
    // seconds, where rounding would give ...001.
    clock_.current += 750ms;
    log_.appendImmediateDictationFailureEvent(
        DictationEventFailureReason::microphonePermissionDenied, DictationProcessingMode::offline,
        std::nullopt);
    // Goes through the store, because the fraction is lost in the saved text.
    const auto loaded = store_.loadEventLogEntries();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].timestamp.toMSecsSinceEpoch(), 1'765'000'000'000);
    EXPECT_EQ(loaded[0].latencyMilliseconds, 0); // no start time given
}

TEST_F(DictationEventLogTest, retentionOffWritesNothing)
{
    // Planting a known value shows that the log leaves the stored bytes alone while retention is
    // off: an appended entry would change them.
    defaults_.setData(logKey, QByteArray("[]"));
    retention_ = false;
    EXPECT_FALSE(log_.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                             DictationProcessingMode::offline, clock_.current));
    EXPECT_FALSE(
        log_.appendImmediateDictationFailureEvent(DictationEventFailureReason::missingCloudAPIKey,
                                                  DictationProcessingMode::cloud, std::nullopt));
    EXPECT_TRUE(log_.entries().empty());
    EXPECT_EQ(defaults_.dataValue(logKey), QByteArray("[]"));
}

TEST_F(DictationEventLogTest, keepsTheNewestThousandEntries)
{
    std::vector<QUuid> ids;
    // One entry more than the limit. The ids are collected oldest first while the log keeps the
    // newest first, so ids[1000] must be at the front and ids[1], not ids[0], at the back.
    for (int index = 0; index < 1001; ++index) {
        clock_.current += 1s;
        ids.push_back(log_.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                                  DictationProcessingMode::offline, clock_.current)
                          ->id);
    }
    // The limit holds for the entries in memory as well as for the saved ones.
    EXPECT_EQ(log_.entries().size(), 1000u);
    const auto stored = store_.loadEventLogEntries();
    ASSERT_EQ(stored.size(), 1000u);
    EXPECT_EQ(stored.front().id, ids.back());
    EXPECT_EQ(stored.back().id, ids[1]); // the very first entry is gone
}

TEST_F(DictationEventLogTest, editFeedbackSetsOnlyAbsentFlagsAndWritesOnlyOnChange)
{
    const auto entry = log_.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                                   DictationProcessingMode::notes, clock_.current);
    ASSERT_TRUE(entry);
    // Sets the major correction flag to false. From then on it counts as decided, because false is
    // a value and not an absence.
    EXPECT_TRUE(log_.applyAutomaticEditFeedbackClassification(entry->id, false, std::nullopt));
    // Starts listening after the first write, so the count covers just the calls that follow.
    QSignalSpy writes(&defaults_, &platform::UserDefaults::valueChanged);
    EXPECT_FALSE(log_.applyAutomaticEditFeedbackClassification(entry->id, true, std::nullopt));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(log_.entries().front().majorCorrectionRequired, false);
    // Of the two values passed, only the second finds its flag still absent. The first flag stays
    // false, and the change costs a single write.
    EXPECT_TRUE(log_.applyAutomaticEditFeedbackClassification(entry->id, true, true));
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(store_.loadEventLogEntries().front().majorCorrectionRequired, false);
    EXPECT_EQ(store_.loadEventLogEntries().front().usedWithoutManualEditing, true);
    // An id that is not in the log is reported as no change.
    EXPECT_FALSE(log_.applyAutomaticEditFeedbackClassification(QUuid::createUuid(), true, true));
}

TEST_F(DictationEventLogTest, storedUsageEstimateAndUnknownKeysSurviveARoundTrip)
{
    const QByteArray document =
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z",
        "status":"success","mode":"cloud","latencyMilliseconds":412,"futureKey":[1,2],
        "cloudUsageEstimate":{"inputTokens":1200,"outputTokens":80,"estimatedCostUSD":0.0042}}])";
    // The log already exists at this point, so the planted document reaches it through load(). The
    // unfamiliar futureKey must not make the entry unreadable.
    defaults_.setData(logKey, document);
    log_.load();
    ASSERT_EQ(log_.entries().size(), 1u);
    ASSERT_TRUE(log_.entries()[0].cloudUsageEstimate);
    EXPECT_EQ(log_.entries()[0].cloudUsageEstimate->inputTokens, 1200);
    // Appending saves the whole list again, which forces the loaded entry through encoding. It
    // then sits at index 1, behind the new one.
    log_.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                DictationProcessingMode::offline, clock_.current);
    const QJsonObject kept =
        storedArray().at(1).toObject().value(QStringLiteral("cloudUsageEstimate")).toObject();
    // The keys come out in alphabetical order whatever the order in the source document, so the
    // estimated cost comes first here.
    EXPECT_EQ(QJsonDocument(kept).toJson(QJsonDocument::Compact),
              QByteArray(R"({"estimatedCostUSD":0.0042,"inputTokens":1200,"outputTokens":80})"));
}

// A document that must be refused, with a name that becomes part of the test's name.
struct CorruptCase {
    const char* name;
    QByteArray document;
};

void PrintTo(const CorruptCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class DictationEventLogCorruptTest : public DictationEventLogTest,
                                     public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(DictationEventLogCorruptTest, wholeDocumentIsCopiedAsideAndTheLogStartsEmpty)
{
    const QByteArray document = GetParam().document;
    defaults_.setData(logKey, document);
    // Loading is all or nothing: a single bad entry discards the list, as the first case shows by
    // placing a good entry before the bad one. The copy must match byte for byte, so nothing is
    // lost when a later save overwrites the log.
    log_.load();
    EXPECT_TRUE(log_.entries().empty());
    EXPECT_EQ(defaults_.dataValue(corruptKey), document);
    EXPECT_EQ(defaults_.dataValue(logKey), document); // replaced only by the next save
}

// Valid when it stands alone, so in the unknownStatus case the second entry is what causes the
// refusal.
const QByteArray goodEntry =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","status":"success","mode":"offline","latencyMilliseconds":5})";

// Apart from the last two, each document is a well-formed array with one flaw. Numbers must be
// whole and must not be text, and names outside the known sets are refused. The usage estimate may
// be missing, but once present it needs its cost.
INSTANTIATE_TEST_SUITE_P(
    Documents, DictationEventLogCorruptTest,
    ::testing::Values(
        CorruptCase{
            "unknownStatus",
            "[" + goodEntry +
                R"(,{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FE","timestamp":"2026-01-02T03:04:05Z","status":"partial","mode":"offline","latencyMilliseconds":5}])"},
        CorruptCase{
            "missingId",
            R"([{"timestamp":"2026-01-02T03:04:05Z","status":"success","mode":"offline","latencyMilliseconds":5}])"},
        CorruptCase{
            "latencyAsText",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","status":"success","mode":"offline","latencyMilliseconds":"5"}])"},
        CorruptCase{
            "fractionalLatency",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","status":"success","mode":"offline","latencyMilliseconds":5.5}])"},
        CorruptCase{
            "dateNotIso8601",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"02/01/2026","status":"success","mode":"offline","latencyMilliseconds":5}])"},
        CorruptCase{
            "unknownReason",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","status":"failure","mode":"offline","latencyMilliseconds":5,"failureReason":"gremlins"}])"},
        CorruptCase{
            "usageMissingCost",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","status":"success","mode":"cloud","latencyMilliseconds":5,"cloudUsageEstimate":{"inputTokens":1,"outputTokens":2}}])"},
        CorruptCase{"objectInsteadOfArray", "{}"}, CorruptCase{"notJson", "not json at all"}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

} // namespace
