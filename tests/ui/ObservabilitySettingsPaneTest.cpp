// The Observability settings pane over the controller the composition root builds, in a
// temporary home: the retention switches store through the controller, the copy actions put
// their text on the clipboard, and the latency card reads the stored dictation event log.
#include "ui/ObservabilitySettingsPane.h"

#include "ui/kit/ZanCalmDesign.h"
#include "storage/UserDefaultsDictationEventLogStore.h"
#include "support/EventLoopWait.h"
#include "ui/ComposedControllerFixture.h"
#include "ui/CompositionRoot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace rezuror {
namespace {

// Adds the pane and ways to read it to the composed controller. Tests call makePane themselves, so
// they can prepare the stored data first.
class ObservabilitySettingsPaneTest : public test::ComposedControllerFixture {
protected:
    // The controller is not built during set-up: the latency tests have to save their log before
    // the controller and the pane exist.
    ObservabilitySettingsPaneTest() : ComposedControllerFixture(AtSetUp::leaveController) {}
    // The pane was built on a reference to the controller, so it must be released before the
    // controller goes.
    void releaseViews() override { pane.reset(); }

    void makePane()
    {
        // The order matters: the pane takes *controller, which exists only after this call.
        makeController();
        pane = std::make_unique<ObservabilitySettingsPane>(*controller);
    }

    // The texts the pane shows now, in order.
    QStringList shownTexts() const
    {
        QStringList texts;
        // isHidden asks whether a label was hidden explicitly. The pane is never shown here, so
        // isVisible would be false for every label.
        for (const QLabel* label : pane->findChildren<QLabel*>())
            if (!label->isHidden())
                texts << label->text();
        return texts;
    }
    // Finds a button by its whole text. A miss is recorded as a failure that does not stop the
    // test and gives nullptr, so callers assert the result before they use it more than once.
    QAbstractButton* control(const QString& title) const
    {
        for (QAbstractButton* button : pane->findChildren<QAbstractButton*>())
            if (button->text() == title)
                return button;
        ADD_FAILURE() << "no control " << title.toStdString();
        return nullptr;
    }

    std::unique_ptr<ObservabilitySettingsPane> pane;
};

struct LatencyCase {
    const char* name;
    qint64 input;
    QString shown;
};

class FormattedLatencyTest : public testing::TestWithParam<LatencyCase> {};

TEST_P(FormattedLatencyTest, SecondsFromOneSecondUpMillisecondsBelow)
{
    EXPECT_EQ(ObservabilitySettingsPane::formattedLatency(GetParam().input), GetParam().shown);
}

// Below 1000 the value stays in milliseconds; from there on it is seconds with two decimals, so
// 1234 gives 1.23s and 2499 rounds up to 2.50s. A negative input shows as zero. The names become
// part of the test names, where only letters, digits and underscores belong.
INSTANTIATE_TEST_SUITE_P(
    Values, FormattedLatencyTest,
    testing::Values(LatencyCase{"JustUnderASecond", 999, QStringLiteral("999ms")},
                    LatencyCase{"OneSecond", 1000, QStringLiteral("1.00s")},
                    LatencyCase{"RoundedDown", 1234, QStringLiteral("1.23s")},
                    LatencyCase{"RoundedUpToTheTarget", 2499, QStringLiteral("2.50s")},
                    LatencyCase{"Negative", -40, QStringLiteral("0ms")}),
    [](const testing::TestParamInfo<LatencyCase>& info) { return std::string(info.param.name); });

// age is in seconds before now, so a larger number means an older entry.
DictationEventLogEntry entry(DictationEventStatus status, DictationProcessingMode mode,
                             qint64 latency, int age)
{
    DictationEventLogEntry e;
    e.id = QUuid::createUuid();
    e.timestamp = QDateTime::currentDateTimeUtc().addSecs(-age);
    e.status = status;
    e.mode = mode;
    e.latencyMilliseconds = latency;
    if (status == DictationEventStatus::failure)
        e.failureReason = DictationEventFailureReason::emptyTranscription;
    return e;
}

// successes counts the recent offline successes, all with the given latency; the test adds ten
// older, slow ones to each case.
struct BenchmarkCase {
    const char* name;
    int successes;
    qint64 latency;
    QStringList rows; // after the target row
    bool withinTarget;
};

class OfflineLatencyCardTest : public ObservabilitySettingsPaneTest,
                               public testing::WithParamInterface<BenchmarkCase> {};

TEST_P(OfflineLatencyCardTest, ShowsTheMedianOfTheNewestOfflineSuccesses)
{
    const BenchmarkCase& c = GetParam();
    std::vector<DictationEventLogEntry> log;
    // Raised before each entry, so no two share an age and the log is written from newest to
    // oldest. The eighty distractors take ages 1 to 80 and are the newest of all.
    int age = 0;
    // Failures and other modes never count, however many and however slow or fast.
    for (int i = 0; i < 40; ++i) {
        // At 10 ms these entries would pull the median far down if they were counted.
        log.push_back(
            entry(DictationEventStatus::failure, DictationProcessingMode::offline, 10, ++age));
        log.push_back(
            entry(DictationEventStatus::success, DictationProcessingMode::cloud, 10, ++age));
    }
    for (int i = 0; i < c.successes; ++i)
        log.push_back(entry(DictationEventStatus::success, DictationProcessingMode::offline,
                            c.latency, ++age));
    // Older than the newest thirty: out of the evaluation.
    for (int i = 0; i < 10; ++i)
        log.push_back(
            entry(DictationEventStatus::success, DictationProcessingMode::offline, 90000, ++age));
    // Saved before makePane, so that the log is already stored when the controller and the pane
    // are built.
    UserDefaultsDictationEventLogStore(defaults).saveEventLogEntries(log);
    makePane();

    const QStringList texts = shownTexts();
    // The target sentence serves as an anchor, so labels of the cards above do not matter.
    const qsizetype target = texts.indexOf(QStringLiteral(
        "Tracks end-to-end latency for recent offline dictations. Target: P50 < 2.50s."));
    ASSERT_GE(target, 0) << texts.join('\n').toStdString();
    // Compares everything up to the last label, so the rows of the latency card must be the last
    // ones shown in the pane.
    EXPECT_EQ(texts.mid(target + 1), c.rows);
    // Three rows mean samples, median and status, and the last of them carries the verdict.
    if (c.rows.size() == 3) {
        const QLabel* status = nullptr;
        for (const QLabel* label : pane->findChildren<QLabel*>())
            if (label->text() == c.rows.last())
                status = label;
        ASSERT_NE(status, nullptr);
        // QColor::name gives the colour as #rrggbb, and the style sheet has to contain it in that
        // form.
        const QColor colour =
            c.withinTarget ? QColor(Qt::darkGreen) : ZanCalmDesign::Palette::accentOrange();
        EXPECT_TRUE(status->styleSheet().contains(colour.name()))
            << status->styleSheet().toStdString();
    }
}

// Samples are the recent successes plus the ten old ones, capped at thirty. With 19 there are 29,
// and the median is 1000 ms because the fast ones are the majority, yet the verdict is "Above
// target" as one sample is missing. With 30 the old ones drop out. 2499 and 2500 both read 2.50s,
// but only 2499 is within the target, so the verdict goes by the milliseconds and the limit itself
// is already too slow.
INSTANTIATE_TEST_SUITE_P(
    Logs, OfflineLatencyCardTest,
    testing::Values(BenchmarkCase{"OnlyOlderSlowSuccesses",
                                  0,
                                  0,
                                  {QStringLiteral("Samples collected: 10 / 30"),
                                   QStringLiteral("Current P50: 90.00s"),
                                   QStringLiteral("Status: Above target.")},
                                  false},
                    BenchmarkCase{"TooFewSamplesIsAboveTargetEvenWhenFast",
                                  19,
                                  1000,
                                  {QStringLiteral("Samples collected: 29 / 30"),
                                   QStringLiteral("Current P50: 1.00s"),
                                   QStringLiteral("Status: Above target.")},
                                  false},
                    BenchmarkCase{"JustUnderTheTarget",
                                  30,
                                  2499,
                                  {QStringLiteral("Samples collected: 30 / 30"),
                                   QStringLiteral("Current P50: 2.50s"),
                                   QStringLiteral("Status: Within target.")},
                                  true},
                    BenchmarkCase{"AtTheTargetIsAbove",
                                  30,
                                  2500,
                                  {QStringLiteral("Samples collected: 30 / 30"),
                                   QStringLiteral("Current P50: 2.50s"),
                                   QStringLiteral("Status: Above target.")},
                                  false}),
    [](const testing::TestParamInfo<BenchmarkCase>& info) { return std::string(info.param.name); });

TEST_F(ObservabilitySettingsPaneTest, AnEmptyLogAsksForThirtyOfflineSuccesses)
{
    // No log is saved beforehand, so the card has to cope without a single sample.
    makePane();
    const QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Samples collected: 0 / 30")))
        << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Need 30 more offline successes to compute P50.")));
    // The texts are joined so that the median row is ruled out whatever value it would show.
    EXPECT_FALSE(texts.join('\n').contains(QStringLiteral("Current P50")));
}

TEST_F(ObservabilitySettingsPaneTest, RetentionSwitchesStoreThroughTheControllerAndFollowIt)
{
    makePane();
    QAbstractButton* dictationAudio = control(QStringLiteral("Save last dictation audio locally"));
    QAbstractButton* meetingAudio =
        control(QStringLiteral("Save meeting audio recordings locally"));
    QAbstractButton* debug = control(QStringLiteral("Enable local debug retention"));
    // Stops the test if a switch is missing, since control has then returned nullptr.
    ASSERT_TRUE(dictationAudio && meetingAudio && debug);
    EXPECT_EQ(dictationAudio->isChecked(), controller->saveDictationAudioEnabled());
    EXPECT_EQ(meetingAudio->isChecked(), controller->saveMeetingAudioEnabled());
    EXPECT_EQ(debug->isChecked(), controller->debugArtifactRetentionEnabled());

    // The value before the click is remembered, so the test holds whichever way the switch starts.
    const bool dictationWas = controller->saveDictationAudioEnabled();
    dictationAudio->click();
    EXPECT_EQ(controller->saveDictationAudioEnabled(), !dictationWas);
    // Checks the stored key as well as the getter: a controller that only changed its own field
    // would fail here.
    EXPECT_EQ(defaults.boolValue(QStringLiteral("dictation.audio.retention.dictation.enabled")),
              !dictationWas);
    const bool debugWas = controller->debugArtifactRetentionEnabled();
    debug->click();
    EXPECT_EQ(controller->debugArtifactRetentionEnabled(), !debugWas);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("dictation.debug.retention.enabled")), !debugWas);

    // A change made elsewhere (an onboarding preset) shows at once.
    controller->setSaveMeetingAudioEnabled(!controller->saveMeetingAudioEnabled());
    // Compared without waiting: the switch must follow the controller by the time the setter
    // returns.
    EXPECT_EQ(meetingAudio->isChecked(), controller->saveMeetingAudioEnabled());
}

TEST_F(ObservabilitySettingsPaneTest, MicrophoneCardShowsFiveSignalsAndCopiesEight)
{
    makePane();
    // Nine refreshes, more than the eight signals of the longer report, so that the reports of
    // five and eight can differ.
    for (int i = 0; i < 9; ++i)
        controller->refreshMicrophoneInputRouting(QStringLiteral("manual-refresh"));
    const auto* report =
        pane->findChild<QPlainTextEdit*>(QStringLiteral("microphoneRoutingReport"));
    ASSERT_NE(report, nullptr);
    // Polled, because the text may reach the pane after the refresh calls have returned.
    EXPECT_TRUE(test::waitUntil(
        [&] { return report->toPlainText() == controller->microphoneDiagnosticsReport(5); }));
    // Without this difference the clipboard check below could not tell the copied report from the
    // one on screen.
    EXPECT_NE(controller->microphoneDiagnosticsReport(5),
              controller->microphoneDiagnosticsReport(8));

    QAbstractButton* copy = control(QStringLiteral("Copy Microphone Diagnostics"));
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_TRUE(test::waitUntil([&] {
        // The button copies the longer report, not the text displayed in the card.
        return QGuiApplication::clipboard()->text() == controller->microphoneDiagnosticsReport(8);
    }));

    // control compares whole titles, so this cannot pick the microphone button, whose title also
    // ends in "Diagnostics".
    control(QStringLiteral("Copy Diagnostics"))->click();
    EXPECT_TRUE(test::waitUntil([&] {
        return QGuiApplication::clipboard()->text().startsWith(
            QStringLiteral("rezuror Diagnostics\n"));
    }));
    // The expected number is read from the controller, so the test does not fix how many signals
    // the steps above produce.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Signals captured: %1")
                                          .arg(controller->observabilitySignalEvents().size())));
}

} // namespace
} // namespace rezuror
