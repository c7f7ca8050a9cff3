// The Clipboard panel over the real controller and its settings document: the search,
// filter, grouping, counting and covering rules as tables, then the three empty situations,
// pinning, the Pinned filter, revealing bodies and copying an entry back to the clipboard.
#include "ui/panels/ClipboardPanel.h"

#include "PanelTestFixture.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace rezuror {
namespace {

using Filter = ClipboardPanel::ClipboardFilter;

// Each call makes a new id, so entries with equal text and time are still distinct. The delivery
// fields keep their defaults, as in an entry whose way was not recorded.
ClipboardHistoryEntry entry(const QString& text, const QDateTime& at, bool pinned = false)
{
    ClipboardHistoryEntry e;
    e.id = QUuid::createUuid();
    e.text = text;
    e.timestamp = at;
    e.isPinned = pinned;
    return e;
}

// QDateTime built from a date and a time is in local time, so an entry made here belongs to the
// given local day whatever time zone the tests run in.
QDateTime localAt(const QDate& day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute));
}

// One text with the word count label and the number of covering bars it should give.
struct WordsCase {
    const char* name;
    QString text;
    QString label;
    // One bar per word, but at least 1 and at most 6, as the cases below show.
    int bars;
};

class ClipboardWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(ClipboardWordsTest, CountsWhitespaceSeparatedWordsAndAtMostSixBars)
{
    const ClipboardHistoryEntry e = entry(GetParam().text, QDateTime::currentDateTime());
    EXPECT_EQ(ClipboardPanel::wordCountLabel(e), GetParam().label);
    EXPECT_EQ(ClipboardPanel::hiddenBarCount(e), GetParam().bars);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardWordsTest,
    testing::Values(WordsCase{"Empty", QString(), QStringLiteral("0 words"), 1},
                    WordsCase{"Blank", QStringLiteral(" \n\t "), QStringLiteral("0 words"), 1},
                    WordsCase{"One", QStringLiteral(" hello "), QStringLiteral("1 word"), 1},
                    WordsCase{"NewlinesSeparate", QStringLiteral("a\nb\u00a0c  d"),
                              QStringLiteral("4 words"), 4},
                    WordsCase{"Forty", QStringLiteral("w ").repeated(40),
                              QStringLiteral("40 words"), 6}),
    [](const testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

TEST(ClipboardHiddenBarsTest, WidthsComeFromTheFixedTable)
{
    std::vector<int> widths;
    for (int i = 0; i < 6; ++i)
        widths.push_back(ClipboardPanel::hiddenBarWidth(i));
    EXPECT_EQ(widths, (std::vector<int>{19, 30, 42, 51, 17, 31}));
    // Index 10 gives the width of index 0 again, so an index may go beyond the six read above.
    EXPECT_EQ(ClipboardPanel::hiddenBarWidth(10), 19);
}

TEST(ClipboardSectionTitleTest, TodayYesterdayOrTheMediumDateWithTheCount)
{
    // The current day is passed in as an argument, so the titles can be checked against a fixed
    // date whatever the clock says.
    const QDate today(2026, 3, 14);
    // The date part is built with the panel's own monthDayText(), so the expected title holds in
    // any locale. What is tested is the word in front, the separators and the count.
    EXPECT_EQ(ClipboardPanel::sectionTitle(today, 3, today),
              QStringLiteral("Today  ") + ClipboardPanel::monthDayText(today) +
                  QStringLiteral("  ·  3 items"));
    EXPECT_EQ(ClipboardPanel::sectionTitle(today.addDays(-1), 1, today),
              QStringLiteral("Yesterday  ") + ClipboardPanel::monthDayText(today.addDays(-1)) +
                  QStringLiteral("  ·  1 item"));
    // Two days back there is no word in front any more: the title starts with dayText(), and the
    // count follows as before.
    EXPECT_EQ(ClipboardPanel::sectionTitle(today.addDays(-2), 2, today),
              ClipboardPanel::dayText(today.addDays(-2)) + QStringLiteral("  ·  2 items"));
}

TEST(ClipboardGroupingTest, DaysLatestFirstAndEqualTimesKeepTheirOrder)
{
    // Read once and used both for the entries and for the grouping, so a run that crosses midnight
    // still compares against the same day.
    const QDate today = QDate::currentDate();
    const QDateTime same = localAt(today, 10, 0);
    // The entries at 23:59 yesterday and 00:01 today are only two minutes apart but belong to
    // different groups. They are given out of order, so the order checked below has to come from
    // the sorting.
    const QList<ClipboardHistoryEntry> entries{
        entry(QStringLiteral("late evening"), localAt(today.addDays(-1), 23, 59)),
        entry(QStringLiteral("first equal"), same),
        entry(QStringLiteral("just after midnight"), localAt(today, 0, 1)),
        entry(QStringLiteral("second equal"), same)};
    // Grouping works on the list that the filter step has already sorted, so the two calls are
    // chained here. An empty query with the filter "all" drops nothing.
    const auto visible =
        ClipboardPanel::visibleClipboardHistoryEntries(entries, QString(), Filter::all);
    const auto groups = ClipboardPanel::groupedClipboardEntries(visible, today);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, today);
    QStringList texts;
    for (const ClipboardHistoryEntry& e : groups[0].entries)
        texts << e.text;
    // The two entries of 10:00 keep the order they were given in, which needs a stable sort; 00:01
    // comes last because the latest goes first.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("first equal"), QStringLiteral("second equal"),
                                  QStringLiteral("just after midnight")}));
    EXPECT_EQ(groups[1].entries.size(), 1);
    EXPECT_TRUE(groups[1].title.startsWith(QStringLiteral("Yesterday  ")));
    EXPECT_TRUE(groups[1].title.endsWith(QStringLiteral("  ·  1 item")));
}

// A query and a filter with the texts they should leave, in order, and the label that counts them.
struct VisibleCase {
    const char* name;
    QString query;
    Filter filter;
    QStringList texts;
    QString countLabel;
};

class ClipboardVisibleEntriesTest : public testing::TestWithParam<VisibleCase> {
protected:
    // The order is deliberately not by time: the pinned entry of 9:05 stands before the one of
    // 12:30 on the same day. Cases that list everything expect 12:30 first, so pinning marks an
    // entry but doesn't move it to the top.
    static QList<ClipboardHistoryEntry> history()
    {
        const QDate day(2025, 7, 4);
        return {entry(QStringLiteral("Ship the release today"), localAt(day, 9, 5), true),
                entry(QStringLiteral("Lunch with Ada"), localAt(day, 12, 30)),
                entry(QStringLiteral("Call the bank"), localAt(day.addDays(-3), 8, 0))};
    }
};

TEST_P(ClipboardVisibleEntriesTest, SearchesTextDateAndTimeThenFilters)
{
    const VisibleCase& c = GetParam();
    QStringList texts;
    for (const ClipboardHistoryEntry& e :
         ClipboardPanel::visibleClipboardHistoryEntries(history(), c.query, c.filter))
        texts << e.text;
    EXPECT_EQ(texts, c.texts);
    // The label is worked out from the whole history with the same query and filter, not from the
    // list above, so this checks that the two calls agree.
    EXPECT_EQ(ClipboardPanel::clipboardHistoryCountLabel(history(), c.query, c.filter),
              c.countLabel);
}

// The date and time queries are made with the panel's own dayText() and timeText(), so they match
// what is shown in any locale. PinnedAndSearch looks for "bank", which only an unpinned entry
// contains: search and filter must both hold, so nothing is left and the label reads "0 items".
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardVisibleEntriesTest,
    testing::Values(
        VisibleCase{"AllNoSearchCountsTotal",
                    QString(),
                    Filter::all,
                    {QStringLiteral("Lunch with Ada"), QStringLiteral("Ship the release today"),
                     QStringLiteral("Call the bank")},
                    QStringLiteral("3 items")},
        VisibleCase{"SpacesAreNoSearch",
                    QStringLiteral("   "),
                    Filter::all,
                    {QStringLiteral("Lunch with Ada"), QStringLiteral("Ship the release today"),
                     QStringLiteral("Call the bank")},
                    QStringLiteral("3 items")},
        VisibleCase{"CaseIgnored",
                    QStringLiteral("ADA"),
                    Filter::all,
                    {QStringLiteral("Lunch with Ada")},
                    QStringLiteral("1 item")},
        VisibleCase{"TodayMatchesTextOnly",
                    QStringLiteral("today"),
                    Filter::all,
                    {QStringLiteral("Ship the release today")},
                    QStringLiteral("1 item")},
        VisibleCase{"ByMediumDate",
                    ClipboardPanel::dayText(QDate(2025, 7, 1)),
                    Filter::all,
                    {QStringLiteral("Call the bank")},
                    QStringLiteral("1 item")},
        VisibleCase{"ByShownTime",
                    ClipboardPanel::timeText(localAt(QDate(2025, 7, 4), 12, 30)),
                    Filter::all,
                    {QStringLiteral("Lunch with Ada")},
                    QStringLiteral("1 item")},
        VisibleCase{"PinnedCountsPinned",
                    QString(),
                    Filter::pinned,
                    {QStringLiteral("Ship the release today")},
                    QStringLiteral("1 item")},
        VisibleCase{"PinnedAndSearch",
                    QStringLiteral("bank"),
                    Filter::pinned,
                    {},
                    QStringLiteral("0 items")}),
    [](const testing::TestParamInfo<VisibleCase>& info) { return std::string(info.param.name); });

// The tests call storeHistory(), then makeController(), then showPanel(), so that the controller
// and the panel start out with the stored entries. A second showPanel() builds a new panel over
// the same controller.
class ClipboardPanelTest : public test::PanelTest {
protected:
    // Writes the history switch as well as the entries, so a test doesn't depend on the switch's
    // default.
    void storeHistory(const QList<ClipboardHistoryEntry>& entries, bool enabled = true)
    {
        defaults.setBool(QStringLiteral("dictation.output.clipboard.history.enabled"), enabled);
        UserDefaultsClipboardHistoryStore(defaults).saveClipboardHistoryEntries(entries);
    }
    ClipboardPanel& showPanel()
    {
        return show<ClipboardPanel>(*controller, defaults,
                                    [this](SettingsSection section) { opened.push_back(section); });
    }
    // Reads through a new store each time, so the checks see what was written to defaults and not
    // what the panel displays.
    QList<ClipboardHistoryEntry> storedHistory() const
    {
        return UserDefaultsClipboardHistoryStore(defaults).loadClipboardHistoryEntries();
    }
    // Looked up afresh on each call, because showPanel() replaces the widget and a kept pointer
    // would be left dangling.
    QLineEdit* searchField() const { return panelWidget->findChild<QLineEdit*>(); }

    // The settings sections the panel has asked to open, in order, recorded by the callback handed
    // over in showPanel().
    std::vector<SettingsSection> opened;
};

// Disabling hides the rows but deletes nothing: the entry is still counted in the header and still
// in the store.
TEST_F(ClipboardPanelTest, SwitchedOffHistoryKeepsItsHeaderAndCountsButShowsTheDisabledCard)
{
    storeHistory({entry(QStringLiteral("kept words"), QDateTime::currentDateTime())}, false);
    makeController();
    showPanel();
    EXPECT_TRUE(findButton(QStringLiteral("All")));
    EXPECT_TRUE(findButton(QStringLiteral("Reveal")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("1 item")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Clipboard history is disabled")));
    // A Copy button is named by its text when bodies are revealed and by its time when they are
    // covered. Both names are tried, so the row is absent whichever way the bodies stand.
    EXPECT_FALSE(findButton(QStringLiteral("Copy \u201Ckept words\u201D")));
    EXPECT_FALSE(findButton(QStringLiteral("Copy the clipboard item of ") +
                            ClipboardPanel::timeText(storedHistory().front().timestamp)));
    press(QStringLiteral("Open Dictation Settings"));
    EXPECT_EQ(opened, std::vector<SettingsSection>{SettingsSection::general});
}

TEST_F(ClipboardPanelTest, NoHistoryShowsNeitherFilterNorPillAndCountsNothing)
{
    // The history switch is on here, through the default argument, so the panel shows its empty
    // state and not the disabled card.
    storeHistory({});
    makeController();
    showPanel();
    EXPECT_FALSE(findButton(QStringLiteral("All")));
    EXPECT_FALSE(findButton(QStringLiteral("Reveal")));
    const QStringList texts = shownTexts();
    // "Bodies hidden" is among the expected texts though no choice was stored: covered is the
    // default.
    for (const char* text : {"0 items", "0 pinned", "Bodies hidden", "No clipboard history yet",
                             "Complete a transcription to populate this list."})
        EXPECT_TRUE(texts.contains(QLatin1String(text))) << text;
}

TEST_F(ClipboardPanelTest, BodiesAreCoveredUntilRevealedAndTheChoiceIsStored)
{
    storeHistory({entry(QStringLiteral("a private sentence"), QDateTime::currentDateTime())});
    makeController();
    showPanel();
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("a private sentence")));
    // The bars are found by object name, since they carry no text. Together with the word count
    // they stand in for the body: "a private sentence" shows as "3 words".
    EXPECT_TRUE(panelWidget->findChild<QWidget*>(QStringLiteral("clipboardRowHiddenBars")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("3 words")));
    press(QStringLiteral("Reveal"));
    EXPECT_EQ(defaults.boolValue(QLatin1String(ClipboardPanel::showClipboardPreviewsKey)), true);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("a private sentence")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Bodies revealed")));

    // A panel made anew reads the stored choice.
    showPanel();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("a private sentence")));
    // The button that read "Reveal" is now "Hide", and pressing it stores false instead of
    // removing the key.
    press(QStringLiteral("Hide"));
    EXPECT_EQ(defaults.boolValue(QLatin1String(ClipboardPanel::showClipboardPreviewsKey)), false);
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("a private sentence")));
}

TEST_F(ClipboardPanelTest, PinningIsStoredAndThePinnedFilterShowsOnlyPinnedEntries)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A minute apart, so the two times fall in different minutes and the buttons named by time
    // below differ.
    storeHistory(
        {entry(QStringLiteral("newer"), now), entry(QStringLiteral("older"), now.addSecs(-60))});
    makeController();
    showPanel();
    // Nothing is pinned yet, so the filter leaves an empty list although the history has two
    // entries.
    press(QStringLiteral("Pinned"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("No pinned matches")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("0 items")));
    press(QStringLiteral("Show all"));
    // The cast is sound because showPanel() has just put a ClipboardPanel into panelWidget.
    auto* panel = static_cast<ClipboardPanel*>(panelWidget.get());
    EXPECT_EQ(panel->selectedFilter(), Filter::all);

    // With the bodies hidden each pin button names its entry by its time.
    const QString newest = QStringLiteral("the clipboard item of ") + ClipboardPanel::timeText(now);
    press(QStringLiteral("Pin ") + newest);
    // Fatal, because both elements are read next. Pinning changes the flag of one entry and keeps
    // the count and the order, so index 0 is still "newer".
    ASSERT_EQ(storedHistory().size(), 2);
    EXPECT_TRUE(storedHistory()[0].isPinned);
    EXPECT_FALSE(storedHistory()[1].isPinned);
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("1 pinned")));
    EXPECT_TRUE(findButton(QStringLiteral("Unpin ") + newest));
    press(QStringLiteral("Pinned"));
    // With the bodies revealed, "older" can only be missing because of the filter. While covered,
    // its text would have been missing in any case.
    press(QStringLiteral("Reveal"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("newer")));
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("older")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("1 item")));
}

TEST_F(ClipboardPanelTest, CopyPutsExactlyTheEntryTextOnTheClipboardWhileCovered)
{
    storeHistory({entry(QStringLiteral("copy me back"), QDateTime::currentDateTime())});
    makeController();
    showPanel();
    // Puts another text on the clipboard first, so the check below can't pass on something left
    // there earlier.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    press(QStringLiteral("Copy the clipboard item of ") +
          ClipboardPanel::timeText(storedHistory().front().timestamp));
    // Polls instead of reading once, so the test doesn't rely on the clipboard holding the new
    // text as soon as the click returns.
    EXPECT_TRUE(test::waitUntil(
        [] { return QGuiApplication::clipboard()->text() == QStringLiteral("copy me back"); }));
    // Copying an entry back doesn't add it to the history a second time.
    EXPECT_EQ(storedHistory().size(), 1);
}

// Every row's buttons used to read "Pin clipboard item" and "Copy clipboard item" alike.
TEST_F(ClipboardPanelTest, EachRowsButtonsNameTheItemTheyActOn)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString longText =
        QStringLiteral("a dictation long enough that its name is cut after forty characters");
    storeHistory({entry(QStringLiteral("first words"), now), entry(longText, now.addSecs(-120))});
    makeController();
    showPanel();
    // Hidden bodies stay out of the names: the rows' times tell them apart.
    const QString newerByTime =
        QStringLiteral("the clipboard item of ") + ClipboardPanel::timeText(now);
    const QString olderByTime =
        QStringLiteral("the clipboard item of ") + ClipboardPanel::timeText(now.addSecs(-120));
    // If both times read the same, the two rows couldn't be told apart and the loop below would
    // check one row twice.
    ASSERT_NE(newerByTime, olderByTime);
    for (const QString& item : {newerByTime, olderByTime}) {
        EXPECT_TRUE(findButton(QStringLiteral("Copy ") + item)) << item.toStdString();
        EXPECT_TRUE(findButton(QStringLiteral("Pin ") + item)) << item.toStdString();
    }
    // The name would give away the covered text to a screen reader, so it must not hold the body
    // until that is revealed.
    EXPECT_FALSE(findButton(QStringLiteral("Copy \u201Cfirst words\u201D")));

    press(QStringLiteral("Reveal"));
    EXPECT_TRUE(findButton(QStringLiteral("Copy \u201Cfirst words\u201D")));
    EXPECT_TRUE(findButton(QStringLiteral("Pin \u201Cfirst words\u201D")));
    // The first 40 characters end exactly after "is", so the name becomes "a dictation long enough
    // that its name is" with an ellipsis, inside curly quotes. "first words" has 11 characters and
    // is used whole, without an ellipsis.
    const QString cut =
        QStringLiteral("\u201C") + longText.left(40).trimmed() + QStringLiteral("\u2026\u201D");
    EXPECT_TRUE(findButton(QStringLiteral("Copy ") + cut)) << cut.toStdString();
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    press(QStringLiteral("Copy ") + cut);
    // Only the button's name is cut: the clipboard receives the full text.
    EXPECT_TRUE(test::waitUntil([&] { return QGuiApplication::clipboard()->text() == longText; }));
}

// A row says in a few words how its text was delivered, in the row itself beside its Copy
// button, and a screen reader hears the whole sentence with its reason; an entry kept before
// the way was known has no such line.
TEST_F(ClipboardPanelTest, EachRowSaysTheWayItsTextTook)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString sentence =
        QStringLiteral("Left on the clipboard: you went to another window before the text was ready.");
    ClipboardHistoryEntry kept = entry(QStringLiteral("kept aside"), now);
    kept.deliveryWay = QStringLiteral("leftOnClipboard");
    kept.deliveryWayDescription = sentence;
    // The second entry has no delivery way, so the single label expected below also shows that
    // such a row gets no empty line.
    storeHistory({kept, entry(QStringLiteral("from before"), now.addSecs(-120))});
    makeController();
    showPanel();

    const QList<QLabel*> ways = panelWidget->findChildren<QLabel*>(QStringLiteral("clipboardRowDeliveryWay"));
    ASSERT_EQ(ways.size(), 1);
    QLabel* way = ways.front();
    EXPECT_EQ(way->text(), QStringLiteral("Left on the clipboard"));
    // The visible label holds only the short form. The sentence with its reason goes to both the
    // accessible name and the tooltip, so it can be heard as well as read.
    EXPECT_EQ(way->accessibleName(), sentence);
    EXPECT_EQ(way->toolTip(), sentence);
    EXPECT_TRUE(way->isVisibleTo(panelWidget.get()));
    // In the kept entry's row: its Copy button is a sibling.
    const QString item = QStringLiteral("Copy the clipboard item of ") + ClipboardPanel::timeText(now);
    bool besideItsCopy = false;
    // children() lists direct children only, so the Copy button must share the label's immediate
    // parent; one nested in a further container would not be found.
    for (const QObject* sibling : way->parent()->children())
        if (const auto* button = qobject_cast<const QAbstractButton*>(sibling))
            besideItsCopy = besideItsCopy || button->accessibleName() == item;
    EXPECT_TRUE(besideItsCopy);
}

TEST_F(ClipboardPanelTest, TheSearchTextLivesInTheControllerAndClearsWithItsButton)
{
    const QDateTime now = QDateTime::currentDateTime();
    storeHistory({entry(QStringLiteral("alpha words"), now),
                  entry(QStringLiteral("beta words"), now.addSecs(-5))});
    makeController();
    showPanel();
    // The field's clear button exists only while there is something to clear; it appears below
    // once "zzz" has been typed.
    EXPECT_FALSE(findButton(QStringLiteral("Clear search field")));
    searchField()->setFocus();
    QTest::keyClicks(searchField(), QStringLiteral("zzz"));
    // The query is kept in the controller, which outlives the panel. That is why it survives the
    // second showPanel() below, while the filter, held by the panel, goes back to "all".
    EXPECT_EQ(controller->clipboardHistorySearchQuery(), QStringLiteral("zzz"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("No matches")));
    EXPECT_TRUE(findButton(QStringLiteral("Clear search field")));

    // Leaving the tab and coming back keeps the search, not the filter.
    press(QStringLiteral("Pinned"));
    showPanel();
    EXPECT_EQ(searchField()->text(), QStringLiteral("zzz"));
    EXPECT_EQ(static_cast<ClipboardPanel*>(panelWidget.get())->selectedFilter(), Filter::all);
    press(QStringLiteral("Clear search"));
    EXPECT_TRUE(controller->clipboardHistorySearchQuery().isEmpty());
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("2 items")));

    searchField()->setFocus();
    QTest::keyClicks(searchField(), QStringLiteral("ALPHA"));
    // "ALPHA" finds "alpha words", so typing into the field ignores case just as the table of
    // queries does.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("1 item")));
    press(QStringLiteral("Clear search field"));
    // Clearing has to empty the field itself as well as bring both entries back, or the text shown
    // would no longer match the list.
    EXPECT_TRUE(searchField()->text().isEmpty());
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("2 items")));
}

} // namespace
} // namespace rezuror
