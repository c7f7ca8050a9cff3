// The Home panel's figures and texts as plain rules over explicit inputs and moments.
#include "ui/home/ControlPanel.h"

#include "app/HotkeyModifiers.h"
#include "ui/kit/ZanCalmDesign.h"

#include <gtest/gtest.h>

#include <QUuid>

namespace rezuror {
namespace {

// Checks the Home panel's static rules for texts and figures without building a widget, a
// controller or a store. The small builders make timestamps, clipboard entries and event records
// from explicit values, and the tables and tests pass them to ControlPanel's static functions and
// compare the answers with literal texts, counts and colors. The moment taken as now is a fixed
// argument, so the results do not move with the day of the run. The figures for today come in two
// stages: a filter first cuts the list to the current day, and its output then goes into the count
// or the pace.
QDateTime at(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    // With no time zone given, Qt takes the date and time as local time, so midnight in these
    // tests is midnight in the zone of the machine that runs them.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The default text holds two words, and a test that cares about text or mode passes its own.
ClipboardHistoryEntry clip(const QDateTime& when, const QString& text = QStringLiteral("one two"),
                           DictationProcessingMode mode = DictationProcessingMode::offline)
{
    // The values are positional, so their order must follow the members of the entry. The fresh id
    // lets a test tell entries with the same text apart. Members not listed, such as the delivery
    // way, keep their defaults until a test sets them.
    return {QUuid::createUuid(), text, mode, when, false};
}

// Builds one log record with the three values the today figures depend on: the moment picks the
// day, the status decides whether it counts, and the latency feeds the pace.
DictationEventLogEntry event(const QDateTime& when, DictationEventStatus status, qint64 latency)
{
    DictationEventLogEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = when;
    entry.status = status;
    entry.latencyMilliseconds = latency;
    return entry;
}

// One hour and the greeting expected for it; the name becomes the suffix of the generated test.
struct GreetingCase {
    const char* name;
    int hour;
    const char* greeting;
};
class GreetingTest : public testing::TestWithParam<GreetingCase> {};
TEST_P(GreetingTest, FollowsTheHourOfTheDay)
{
    // The hour is tested at half past, so the greeting has to follow the hour and not just its
    // first minute. The text is turned into std::string because comparing that with a char pointer
    // compares characters, not addresses.
    EXPECT_EQ(ControlPanel::timeOfDayGreeting(at(2026, 3, 4, GetParam().hour, 30)).toStdString(),
              GetParam().greeting);
}
// The rows sit on both sides of each change: 4 and 5, 11 and 12, 16 and 17, 21 and 22. The late
// greeting wraps around midnight, so 22 and 4 give the same text.
INSTANTIATE_TEST_SUITE_P(Hours, GreetingTest,
                         testing::Values(GreetingCase{"FourIsLate", 4, "Working late"},
                                         GreetingCase{"FiveIsMorning", 5, "Good morning"},
                                         GreetingCase{"ElevenIsMorning", 11, "Good morning"},
                                         GreetingCase{"NoonIsAfternoon", 12, "Good afternoon"},
                                         GreetingCase{"SixteenIsAfternoon", 16, "Good afternoon"},
                                         GreetingCase{"SeventeenIsEvening", 17, "Good evening"},
                                         GreetingCase{"TwentyOneIsEvening", 21, "Good evening"},
                                         GreetingCase{"TwentyTwoIsLate", 22, "Working late"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An input text and the exact text expected from it.
struct TextCase {
    const char* name;
    QString input;
    QString expected;
};
class FirstNameTest : public testing::TestWithParam<TextCase> {};
TEST_P(FirstNameTest, IsTheFirstPieceOfTheFullName)
{
    EXPECT_EQ(ControlPanel::homeFirstName(GetParam().input), GetParam().expected);
}
// Leading spaces and line breaks are skipped before the first piece is taken, so a padded "Grace
// Hopper" gives "Grace". A name with no piece at all falls back to "there", which keeps the
// greeting a whole phrase.
INSTANTIATE_TEST_SUITE_P(
    Names, FirstNameTest,
    testing::Values(TextCase{"TwoNames", QStringLiteral("Ada Lovelace"), QStringLiteral("Ada")},
                    TextCase{"PaddedAndDoubleSpaced", QStringLiteral("  \n Grace   Hopper "),
                             QStringLiteral("Grace")},
                    TextCase{"Empty", QString(), QStringLiteral("there")},
                    TextCase{"OnlySpaces", QStringLiteral("   "), QStringLiteral("there")}),
    [](const auto& info) { return std::string(info.param.name); });

// A text and the number of words it must count as.
struct WordCase {
    const char* name;
    QString text;
    int words;
};
class WordCountTest : public testing::TestWithParam<WordCase> {};
TEST_P(WordCountTest, CountsRunsOfNonWhitespace)
{
    EXPECT_EQ(ControlPanel::wordCount(GetParam().text), GetParam().words);
}
// Only whitespace separates words. "yes - no" is 3 because the dash stands between spaces, "Hello,
// world." is 2 because punctuation sticks to its word, and the pair \r\n makes one gap, not an
// empty word. Text written without spaces counts as 1 however long it is.
INSTANTIATE_TEST_SUITE_P(
    Texts, WordCountTest,
    testing::Values(WordCase{"Empty", QString(), 0},
                    WordCase{"OnlyWhitespace", QStringLiteral(" \t\n "), 0},
                    WordCase{"PunctuationBelongsToItsWord", QStringLiteral("Hello, world."), 2},
                    WordCase{"ALoneDashIsAWord", QStringLiteral("yes - no"), 3},
                    WordCase{"AcrossLineBreaks", QStringLiteral("one\ntwo\r\nthree"), 3},
                    WordCase{"UnbrokenRunIsOneWord", QStringLiteral("日本語です"), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A word count and the time-saved text it must give.
struct SavedCase {
    const char* name;
    int words;
    const char* text;
};
class TimeSavedTest : public testing::TestWithParam<SavedCase> {};
TEST_P(TimeSavedTest, AssumesFortyWordsPerMinute)
{
    EXPECT_EQ(ControlPanel::estimatedTimeSavedText(GetParam().words).toStdString(),
              GetParam().text);
}
// The figure is words divided by 40, rounded with halves going up: 59 / 40 = 1.475 gives 1m, 60 /
// 40 = 1.5 gives 2m and 100 / 40 = 2.5 gives 3m. Below 40 the answer is "<1m", so 39 must not be
// rounded up to 1m, and zero has its own "--". Long times stay in minutes: 4800 / 40 = 120m.
INSTANTIATE_TEST_SUITE_P(
    Words, TimeSavedTest,
    testing::Values(SavedCase{"None", 0, "--"}, SavedCase{"ThirtyNine", 39, "<1m"},
                    SavedCase{"Forty", 40, "1m"}, SavedCase{"FiftyNine", 59, "1m"},
                    SavedCase{"SixtyRoundsHalfUp", 60, "2m"}, SavedCase{"Hundred", 100, "3m"},
                    SavedCase{"NoHourUnit", 4800, "120m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControlPanelTodayTest, StartsAtMidnightOfTheCurrentDay)
{
    const QDateTime now = at(2026, 5, 6, 15);
    // The two entries lie one second apart across midnight: 00:00:00 belongs to the day and
    // 23:59:59 of the day before does not.
    const QList<ClipboardHistoryEntry> entries{clip(at(2026, 5, 6, 0, 0, 0)),
                                               clip(at(2026, 5, 5, 23, 59, 59))};
    const auto today = ControlPanel::todayClipboardEntries(entries, now);
    // This has to stop the test on failure, since first() on an empty list is not allowed.
    ASSERT_EQ(today.size(), 1);
    EXPECT_EQ(today.first().id, entries.first().id);
}

// How many records of each kind to make, and the count for today expected from them.
struct CountCase {
    const char* name;
    int successes;
    int failures;
    int clipboard;
    int count;
};
class TodayCountTest : public testing::TestWithParam<CountCase> {};
TEST_P(TodayCountTest, IsTheLargerSourceNeverTheSum)
{
    const QDateTime now = at(2026, 5, 6, 15);
    std::vector<DictationEventLogEntry> events;
    // Records go back one minute at a time from 15:00, so even five of them reach only 14:56 and
    // all stay inside the same day.
    for (int i = 0; i < GetParam().successes; ++i)
        events.push_back(event(now.addSecs(-60 * i), DictationEventStatus::success, 500));
    for (int i = 0; i < GetParam().failures; ++i)
        events.push_back(event(now.addSecs(-60 * i), DictationEventStatus::failure, 500));
    QList<ClipboardHistoryEntry> clipboard;
    for (int i = 0; i < GetParam().clipboard; ++i)
        clipboard.append(clip(now.addSecs(-60 * i)));
    // The count takes lists already cut to today; it is given no moment of its own and so cannot
    // do that filtering itself.
    EXPECT_EQ(
        ControlPanel::todayDictationCount(ControlPanel::todayEvents(events, now),
                                          ControlPanel::todayClipboardEntries(clipboard, now)),
        GetParam().count);
}
// With 3 successes, 2 failures and 5 clipboard entries the answer is max(3, 5) = 5, where a sum
// would give 8 by counting one dictation in both sources. With an empty clipboard the answer is 3,
// not 5, because failures are left out.
INSTANTIATE_TEST_SUITE_P(Sources, TodayCountTest,
                         testing::Values(CountCase{"ClipboardIsLarger", 3, 2, 5, 5},
                                         CountCase{"OnlySuccessesCount", 3, 2, 0, 3},
                                         CountCase{"Nothing", 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlPanelTodayTest, DateLineKeepsThePluralForOne)
{
    // Only the end of the line is compared, which leaves the wording of the date in front of it
    // open. A count of one takes the singular "1 dictation".
    const QString line = ControlPanel::dateLine(at(2026, 5, 6, 15), 1);
    EXPECT_TRUE(line.endsWith(QStringLiteral(" \u00B7 1 dictation so far today")))
        << line.toStdString();
}

// Days before now on which an entry exists, repeats allowed, and the streak expected from them.
struct StreakCase {
    const char* name;
    std::vector<int> daysAgo;
    int streak;
};
class StreakTest : public testing::TestWithParam<StreakCase> {};
TEST_P(StreakTest, CountsConsecutiveDaysEndingToday)
{
    // In the zones meant below the clocks go forward on 29 March 2026, so yesterday, as seen from
    // this moment, lasts only 23 hours there.
    const QDateTime now = at(2026, 3, 30, 18);
    QList<ClipboardHistoryEntry> entries;
    // The day is found by calendar steps and then given 10:00. Taking off multiples of 24 hours
    // instead would shift the hour across a clock change.
    for (const int ago : GetParam().daysAgo)
        entries.append(clip(QDateTime(now.date().addDays(-ago), QTime(10, 0))));
    EXPECT_EQ(ControlPanel::dictationStreakDays(entries, now), GetParam().streak);
}
// Days are counted back from today until the first gap. {0, 1, 3} stops at the missing day 2 and
// gives 2, {1, 2} has nothing today and gives 0, and three entries on one day still make a streak
// of 1.
INSTANTIATE_TEST_SUITE_P(Days, StreakTest,
                         testing::Values(StreakCase{"TodayYesterdayAndThreeDaysAgo", {0, 1, 3}, 2},
                                         StreakCase{"NoneTodayIsZero", {1, 2}, 0},
                                         StreakCase{"SeveralEntriesOneDay", {0, 0, 0}, 1},
                                         StreakCase{"Empty", {}, 0},
                                         // Across the spring clock change of most European zones.
                                         StreakCase{"AcrossAClockChange", {0, 1, 2}, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlPanelPaceTest, DividesTodaysWordsByTodaysSuccessfulLatency)
{
    const QDateTime now = at(2026, 5, 6, 15);
    // Only the 20000 and 10000 ms successes make up the divisor. The failure of 90000 ms must stay
    // out, and the success with zero latency adds nothing to the sum.
    const std::vector<DictationEventLogEntry> events{
        event(now, DictationEventStatus::success, 20000),
        event(now, DictationEventStatus::success, 10000),
        event(now, DictationEventStatus::failure, 90000),
        event(now, DictationEventStatus::success, 0),
        event(now.addDays(-1), DictationEventStatus::success, 1)};
    const auto today = ControlPanel::todayEvents(events, now);
    // 20000 + 10000 ms is half a minute, so 150 words give 150 / 0.5 = 300. Were the failure
    // counted too, 120000 ms would give 75.
    EXPECT_EQ(ControlPanel::averageWordsPerMinuteText(today, 150), QStringLiteral("300"));
    // No words reads as no figure at all, not as a pace of 0.
    EXPECT_EQ(ControlPanel::averageWordsPerMinuteText(today, 0), QStringLiteral("--"));
    // With failures alone there is no latency to divide by, so the words given do not matter and
    // the placeholder is returned.
    EXPECT_EQ(ControlPanel::averageWordsPerMinuteText(
                  {event(now, DictationEventStatus::failure, 3000)}, 150),
              QStringLiteral("--"));
}

TEST(ControlPanelRecentTest, ShowsTheThreeNewestWithTheirWordsAndMode)
{
    QList<ClipboardHistoryEntry> entries;
    const QDateTime now = at(2026, 5, 6, 15);
    // The list is built newest first, and entry i holds i + 1 words, so each row can be recognized
    // by its word count. Only entry 1 has the cloud mode.
    for (int i = 0; i < 5; ++i)
        entries.append(
            clip(now.addSecs(-i * 60), QStringLiteral("word ").repeated(i + 1),
                 i == 1 ? DictationProcessingMode::cloud : DictationProcessingMode::notes));
    // The newest entry loses its text to show how an empty dictation reads with previews off and
    // on.
    entries[0].text.clear();

    // With previews off even the empty entry says that its preview is hidden, so the row does not
    // reveal that there was no text. The word count and the mode are still filled in.
    const auto hidden = ControlPanel::recentDictationRows(entries, false);
    ASSERT_EQ(hidden.size(), 3u);
    for (const auto& row : hidden)
        EXPECT_EQ(row.text, QStringLiteral("Dictation preview hidden"));
    EXPECT_EQ(hidden[1].words, QStringLiteral("2w"));
    EXPECT_EQ(hidden[1].app, QStringLiteral("Cloud"));
    EXPECT_EQ(hidden[2].app, QStringLiteral("Notes"));
    // Row ids are the entry's id in capitals and without braces, so code that looks up an entry by
    // its row has to use the same form.
    EXPECT_EQ(hidden[0].id, entries[0].id.toString(QUuid::WithoutBraces).toUpper());

    const auto shown = ControlPanel::recentDictationRows(entries, true);
    EXPECT_EQ(shown[0].text, QStringLiteral("Empty dictation"));
    EXPECT_EQ(shown[0].words, QStringLiteral("0w"));
    // The text is passed on as stored: entry 2 ends with a space, and the row keeps it.
    EXPECT_EQ(shown[2].text, entries[2].text);
    EXPECT_EQ(ControlPanel::viewAllClipboardLabel(5), QStringLiteral("View all 5"));
    // Entries kept before the way was known show none.
    for (const auto& row : shown) {
        EXPECT_TRUE(row.way.isEmpty());
        EXPECT_TRUE(row.wayDescription.isEmpty());
    }
    // With nothing to view the number is dropped, so the label never reads "View all 0".
    EXPECT_EQ(ControlPanel::viewAllClipboardLabel(0), QStringLiteral("View all"));
}

// A row names the way its text took in a few words and keeps the sentence for a screen
// reader; a code this build does not know shows nothing, not its sentence alone.
TEST(ControlPanelRecentTest, ARowNamesTheWayItsTextTook)
{
    const QDateTime now = at(2026, 5, 6, 15);
    QList<ClipboardHistoryEntry> entries{clip(now, QStringLiteral("into the field")),
                                         clip(now.addSecs(-60), QStringLiteral("kept aside")),
                                         clip(now.addSecs(-120), QStringLiteral("from later"))};
    entries[0].deliveryWay = QStringLiteral("inserted");
    entries[0].deliveryWayDescription =
        QStringLiteral("Inserted into the field that had the focus, through the accessibility bus.");
    entries[1].deliveryWay = QStringLiteral("leftOnClipboard");
    entries[1].deliveryWayDescription =
        QStringLiteral("Left on the clipboard: you went to another window before the text was ready.");
    entries[2].deliveryWay = QStringLiteral("sentByCarrierPigeon");
    entries[2].deliveryWayDescription = QStringLiteral("Sent some other way.");

    // Previews are off here, yet the way is filled in: hiding the dictated text does not hide how
    // it was delivered.
    const auto rows = ControlPanel::recentDictationRows(entries, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].way, QStringLiteral("Inserted"));
    EXPECT_EQ(rows[0].wayDescription, *entries[0].deliveryWayDescription);
    EXPECT_EQ(rows[1].way, QStringLiteral("Left on the clipboard"));
    EXPECT_EQ(rows[1].wayDescription, *entries[1].deliveryWayDescription);
    // The third entry has a description, but its code has no short name, so both parts are left
    // empty together.
    EXPECT_TRUE(rows[2].way.isEmpty());
    EXPECT_TRUE(rows[2].wayDescription.isEmpty());
}

// A tone and a recording state with the pill text and color they must give.
struct PillCase {
    const char* name;
    ReadinessTone tone;
    DictationRecordingState recording;
    const char* text;
    QColor color;
};
class ReadinessPillTest : public testing::TestWithParam<PillCase> {};
TEST_P(ReadinessPillTest, ReadsReadyUnlessAttentionIsNeeded)
{
    // The text depends on the tone alone, while the color also needs the recording state.
    EXPECT_EQ(ControlPanel::readinessPillText(GetParam().tone).toStdString(), GetParam().text);
    EXPECT_EQ(ControlPanel::statusPhaseColor(GetParam().tone, GetParam().recording),
              GetParam().color);
}
// Recording and transcribing share a tone and differ only in the recording state, which turns blue
// into red. Caveats and attention share the orange, so there the text is what tells them apart.
INSTANTIATE_TEST_SUITE_P(Tones, ReadinessPillTest,
                         testing::Values(PillCase{"Recording", ReadinessTone::inProgress,
                                                  DictationRecordingState::recording, "Ready",
                                                  QColor(Qt::red)},
                                         PillCase{"Transcribing", ReadinessTone::inProgress,
                                                  DictationRecordingState::idle, "Ready",
                                                  ZanCalmDesign::Palette::accentBlue()},
                                         PillCase{"Caveats", ReadinessTone::readyWithCaveats,
                                                  DictationRecordingState::idle, "Ready",
                                                  ZanCalmDesign::Palette::accentOrange()},
                                         PillCase{"Attention", ReadinessTone::needsAttention,
                                                  DictationRecordingState::idle, "Needs attention",
                                                  ZanCalmDesign::Palette::accentOrange()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlPanelHotkeyTest, NamesTheKeysAsTheDesktopDoes)
{
    DictationHotkey hotkey;
    hotkey.key = DictationHotkeyKey::space;
    // The modifier called option has to be shown as Alt, the name its key has on this desktop.
    hotkey.modifiers = HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::option);
    EXPECT_EQ(ControlPanel::homeHotkeyDisplay(hotkey), QStringLiteral("Ctrl+Alt+Space"));
}

TEST(ControlPanelReadyCheckTest, ListsWarningAndBlockedStepsInOrder)
{
    SetupCenterPresentation presentation;
    // The numbers here do not match the statuses below on purpose of the check: the label has to
    // repeat the summary as given and not count the steps again.
    presentation.summary =
        QStringLiteral("3 ready \u00B7 2 optional \u00B7 1 blocked \u00B7 1 skipped");
    const std::vector<SetupCenterStepStatus> statuses{
        SetupCenterStepStatus::ready,   SetupCenterStepStatus::blocked,
        SetupCenterStepStatus::active,  SetupCenterStepStatus::warning,
        SetupCenterStepStatus::skipped, SetupCenterStepStatus::disabled,
        SetupCenterStepStatus::warning};
    // Steps take their ids by position, so a status's place in the list above decides which step
    // carries it. The list must not grow longer than the table of ids.
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        SetupCenterStepPresentation step;
        step.id = allSetupCenterStepIDs[i];
        step.status = statuses[i];
        presentation.steps.push_back(step);
    }
    const auto listed = ControlPanel::readyCheckSteps(presentation);
    ASSERT_EQ(listed.size(), 3u);
    // Positions 1 (blocked), 3 and 6 (both warning) remain. Ready, active, skipped and disabled
    // steps are dropped, and the rest keep their order instead of putting the blocked one first by
    // rank.
    EXPECT_EQ(listed[0].id, SetupCenterStepID::localModel);
    EXPECT_EQ(listed[1].id, SetupCenterStepID::screenRecording);
    EXPECT_EQ(listed[2].id, SetupCenterStepID::analytics);
    EXPECT_EQ(ControlPanel::allClearAccessibilityLabel(presentation),
              QStringLiteral("Setup: you're all set. ") + presentation.summary);
}

} // namespace
} // namespace rezuror
