/*
 * Checks how observability events become stored JSON records, how they are read back and how many
 * are kept. A test logs through one logger, which writes by way of an event store into in-memory
 * defaults; the test then inspects the raw JSON under the signals key or loads the events again.
 * The clock, the on/off switch and the elapsed time come from the fixture, so a test sets those
 * fields before the call they should affect. Parameterised tests cover the cutting of durations to
 * milliseconds and stored documents that can't be decoded.
 */
#include "storage/PersistentObservabilitySignalLogger.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace rezuror;
using namespace std::chrono_literals;

namespace {

// The tests read and overwrite this key directly, so it must match the one the store uses.
// Undecodable bytes are expected under the same name with ".corrupt" added.
const QString loggerSignalsKey = QStringLiteral("dictation.observability.signals");

// Gives the same instant on each call, so the stored timestamp can be compared as exact text:
// 1'765'000'000 seconds after the epoch is 2025-12-06T05:46:40Z.
struct FixedDate final : ObservabilitySignalDateProviding {
    QDateTime date = QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC);
    QDateTime now() const override { return date; }
};

class SignalLoggerTest : public ::testing::Test {
protected:
    // An unset key, or bytes that are not a JSON array, yields an empty array, so a record that
    // was not written shows up as failed expectations on its fields.
    QJsonArray storedArray() const
    {
        return QJsonDocument::fromJson(defaults_.dataValue(loggerSignalsKey).value_or(QByteArray()))
            .array();
    }
    // Records are stored newest first, so index 0 is the one just logged.
    QJsonObject newest() const { return storedArray().at(0).toObject(); }

    platform::InMemoryUserDefaults defaults_;
    UserDefaultsObservabilitySignalEventStore store_{defaults_};
    FixedDate date_;
    // The logger sees this and elapsed_ through lambdas that read them when called, so a change
    // made in the middle of a test takes effect on the next event.
    bool enabled_ = true;
    std::chrono::nanoseconds elapsed_{0};
    // Declared last because members are built in order: the store and the date must exist before
    // the logger is handed them. The second lambda ignores the start instant it receives, so
    // elapsed_ alone decides the measured time.
    PersistentObservabilitySignalLogger logger_{store_, date_, [this] { return enabled_; },
                                                [this](ContinuousInstant) {
                                                    return elapsed_;
                                                }};
};

TEST_F(SignalLoggerTest, rewriteRecordIsNormalised)
{
    // Out-of-range input is corrected, not rejected: -5 and 0 come out as a latency of 0 and a
    // timeout of 1, and an error text made of blanks is trimmed to an empty string.
    logger_.logRewriteEvent(RewriteObservabilityOperation::sessionSummary,
                            RewriteObservabilityBackend::cli, RewriteObservabilityStatus::failure,
                            -5, 0, QStringLiteral("  \n"));
    const QJsonObject record = newest();
    EXPECT_EQ(record.value(QStringLiteral("kind")).toString(), QStringLiteral("rewrite"));
    EXPECT_EQ(record.value(QStringLiteral("rewriteOperation")).toString(),
              QStringLiteral("session_summary"));
    EXPECT_EQ(record.value(QStringLiteral("rewriteLatencyMilliseconds")).toInteger(), 0);
    EXPECT_EQ(record.value(QStringLiteral("rewriteTimeoutSeconds")).toInteger(), 1);
    // Presence is asserted separately because a missing key would also read as an empty string in
    // the next check.
    ASSERT_TRUE(record.contains(QStringLiteral("rewriteErrorCase")));
    EXPECT_EQ(record.value(QStringLiteral("rewriteErrorCase")).toString(), QString());
    EXPECT_EQ(record.value(QStringLiteral("timestamp")).toString(),
              QStringLiteral("2025-12-06T05:46:40Z"));
}

TEST_F(SignalLoggerTest, localTranscriptionKeepsAbsentLatenciesAbsent)
{
    // Values passed as nullopt must leave no key at all, so that "not measured" stays distinct
    // from zero. The conversion latency of 12 is kept, while the -3 reads back as 0.
    logger_.logLocalTranscriptionEvent(LocalTranscriptionObservabilityBackend::whisperCpp,
                                       LocalTranscriptionObservabilityStatus::success, 840, 12,
                                       std::nullopt, std::nullopt, -3, false, true, std::nullopt);
    const QJsonObject record = newest();
    EXPECT_FALSE(record.contains(QStringLiteral("localTranscriptionModelLoadLatencyMilliseconds")));
    EXPECT_FALSE(
        record.contains(QStringLiteral("localTranscriptionServerStartupLatencyMilliseconds")));
    EXPECT_FALSE(record.contains(QStringLiteral("localTranscriptionErrorCase")));
    EXPECT_EQ(
        record.value(QStringLiteral("localTranscriptionInferenceLatencyMilliseconds")).toInteger(),
        0);
    EXPECT_EQ(
        record.value(QStringLiteral("localTranscriptionConversionLatencyMilliseconds")).toInteger(),
        12);
    EXPECT_EQ(record.value(QStringLiteral("localTranscriptionBackend")).toString(),
              QStringLiteral("whisper_cpp"));
    // Compared as a JSON value because toBool() would also give false for a missing key.
    EXPECT_EQ(record.value(QStringLiteral("localTranscriptionDidStartServer")), QJsonValue(false));
}

TEST_F(SignalLoggerTest, microphoneRecordCarriesOnlyItsOwnFields)
{
    logger_.logMicrophoneEvent(MicrophoneObservabilityAction::routeRefresh,
                               MicrophoneObservabilityStatus::skipped,
                               QStringLiteral(" dictation-start\n"), QStringLiteral("usb-mic"),
                               std::nullopt, QStringLiteral(" "), true, std::nullopt, std::nullopt);
    const QJsonObject record = newest();
    // keys() returns the names sorted, so this list has to stay in alphabetical order. Comparing
    // it whole rules out fields of other record kinds and keys for the three nullopt arguments,
    // while the blank target ID still keeps its key.
    EXPECT_EQ(
        record.keys(),
        (QStringList{QStringLiteral("id"), QStringLiteral("kind"),
                     QStringLiteral("microphoneAction"), QStringLiteral("microphoneIsBluetooth"),
                     QStringLiteral("microphonePreferredInputID"),
                     QStringLiteral("microphoneReason"), QStringLiteral("microphoneStatus"),
                     QStringLiteral("microphoneTargetInputID"), QStringLiteral("timestamp")}));
    EXPECT_EQ(record.value(QStringLiteral("microphoneReason")).toString(),
              QStringLiteral("dictation-start"));
    EXPECT_EQ(record.value(QStringLiteral("microphoneTargetInputID")).toString(), QString());
    EXPECT_EQ(record.value(QStringLiteral("microphoneAction")).toString(),
              QStringLiteral("route_refresh"));
}

struct StageTimingCase {
    std::chrono::nanoseconds elapsed;
    qint64 expected;
};

// GoogleTest finds this overload through the namespace of the parameter type, so it must stay
// beside the struct for failures to show a readable duration.
void PrintTo(const StageTimingCase& testCase, std::ostream* out)
{
    *out << testCase.elapsed.count() << " ns";
}

class SignalStageTimingTest : public SignalLoggerTest,
                              public ::testing::WithParamInterface<StageTimingCase> {};

TEST_P(SignalStageTimingTest, elapsedTimeIsCutToWholeMilliseconds)
{
    elapsed_ = GetParam().elapsed;
    const QUuid utterance = QUuid::createUuid();
    logger_.recordDictationStage(
        utterance, DictationStage::asrFinal, std::chrono::steady_clock::now(),
        DictationTelemetrySource::realtime, DictationTelemetryFallback::none, -2, std::nullopt,
        DictationStageStatus::failure, DictationStageReason::killSwitch);
    const QJsonObject record = newest();
    EXPECT_EQ(record.value(QStringLiteral("dictationMonotonicElapsedMilliseconds")).toInteger(),
              GetParam().expected);
    // Reasons are stored in camel case, unlike snake-case values such as route_refresh; a decoding
    // case further down depends on the difference.
    EXPECT_EQ(record.value(QStringLiteral("dictationReason")).toString(),
              QStringLiteral("killSwitch"));
    EXPECT_EQ(record.value(QStringLiteral("dictationQueueCount")).toInteger(), 0);
    EXPECT_FALSE(record.contains(QStringLiteral("dictationDropCount")));
    // Identifiers are stored in upper case without braces, whereas QUuid::toString() gives lower
    // case with braces by default.
    EXPECT_EQ(record.value(QStringLiteral("dictationUtteranceID")).toString(),
              utterance.toString(QUuid::WithoutBraces).toUpper());
}

// Part milliseconds are dropped, not rounded: 1'999'900 ns is 1.9999 ms and gives 1, where
// rounding would give 2. A negative span gives 0.
INSTANTIATE_TEST_SUITE_P(Durations, SignalStageTimingTest,
                         ::testing::Values(StageTimingCase{1'999'900ns, 1},
                                           StageTimingCase{-4ms, 0}, StageTimingCase{0ns, 0},
                                           StageTimingCase{2500ms, 2500}));

TEST_F(SignalLoggerTest, shadowValidationSharesTheUtteranceField)
{
    const QUuid utterance = QUuid::createUuid();
    logger_.logShadowValidationEvent(utterance, ShadowValidationStage::flushTimeout, 3);
    const auto events = logger_.loadSignalEvents();
    ASSERT_EQ(events.size(), 1u);
    // Shadow validation has no utterance field of its own and reuses the dictation one, so the
    // empty dictationStage is what shows that this is not a stage record.
    EXPECT_EQ(events[0].dictationUtteranceID, utterance);
    EXPECT_EQ(events[0].shadowValidationStage, ShadowValidationStage::flushTimeout);
    EXPECT_EQ(events[0].shadowValidationCount, 3);
    EXPECT_FALSE(events[0].dictationStage);
}

TEST_F(SignalLoggerTest, disabledLoggingLeavesStoredBytesUntouched)
{
    logger_.logSessionLifecycleEvent(SessionLifecycleObservabilityAction::started,
                                     QStringLiteral("meeting"));
    // Taken after one event was logged while enabled, so the final comparison is against real
    // content and would catch a rewrite as well as an added record.
    const QByteArray before = defaults_.dataValue(loggerSignalsKey).value_or(QByteArray());
    enabled_ = false;
    logger_.logSessionLifecycleEvent(SessionLifecycleObservabilityAction::stopped,
                                     QStringLiteral("meeting"));
    logger_.logShadowValidationEvent(QUuid::createUuid(), ShadowValidationStage::cancelled,
                                     std::nullopt);
    EXPECT_EQ(defaults_.dataValue(loggerSignalsKey), before);
}

TEST_F(SignalLoggerTest, thousandAndFirstRecordPushesOutTheOldest)
{
    // Indexes 0 to 1000 make 1001 records against a limit of 1000. Record "0" is dropped, which
    // leaves "1000" at the front and "1" at the back.
    for (int index = 0; index < 1001; ++index) {
        logger_.logSessionLifecycleEvent(SessionLifecycleObservabilityAction::started,
                                         QString::number(index));
    }
    const auto events = logger_.loadSignalEvents();
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events.front().sessionSource, QStringLiteral("1000"));
    EXPECT_EQ(events.back().sessionSource, QStringLiteral("1"));
}

struct UndecodableCase {
    const char* name;
    QByteArray document;
};

void PrintTo(const UndecodableCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class SignalCorruptDocumentTest : public SignalLoggerTest,
                                  public ::testing::WithParamInterface<UndecodableCase> {};

TEST_P(SignalCorruptDocumentTest, bytesGoToTheCorruptKeyAndANewListStarts)
{
    // One bad record makes the whole document undecodable: loading returns nothing and copies the
    // bytes to the side key.
    defaults_.setData(loggerSignalsKey, GetParam().document);
    EXPECT_TRUE(logger_.loadSignalEvents().empty());
    EXPECT_EQ(defaults_.dataValue(loggerSignalsKey + QStringLiteral(".corrupt")),
              GetParam().document);
    // Loading alone leaves the main key as it was; the next logged event is what replaces it with
    // a new list, and the side copy must survive that.
    EXPECT_EQ(defaults_.dataValue(loggerSignalsKey), GetParam().document);

    logger_.logSessionLifecycleEvent(SessionLifecycleObservabilityAction::discarded,
                                     QStringLiteral("notes"));
    EXPECT_EQ(logger_.loadSignalEvents().size(), 1u);
    EXPECT_EQ(defaults_.dataValue(loggerSignalsKey + QStringLiteral(".corrupt")),
              GetParam().document);
}

// Each document has a single deviation, so a failure points at one decoding rule: exact letter
// case of the kind, camel-case reasons, no conversion from text to number or from number to bool,
// and a required timestamp.
INSTANTIATE_TEST_SUITE_P(
    Documents, SignalCorruptDocumentTest,
    ::testing::Values(
        UndecodableCase{
            "kindInOtherLetterCase",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","kind":"Rewrite"}])"},
        UndecodableCase{
            "reasonInSnakeCase",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","kind":"dictation_stage","dictationReason":"kill_switch"}])"},
        UndecodableCase{
            "countAsText",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","kind":"shadow_validation","shadowValidationCount":"3"}])"},
        UndecodableCase{
            "boolAsNumber",
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","timestamp":"2026-01-02T03:04:05Z","kind":"microphone","microphoneIsBluetooth":1}])"},
        UndecodableCase{"missingTimestamp",
                        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"microphone"}])"}),
    [](const ::testing::TestParamInfo<UndecodableCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, and the names must be
        // unique within the suite.
        return std::string(info.param.name);
    });

} // namespace
