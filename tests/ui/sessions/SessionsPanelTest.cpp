// The Sessions tab over the controller the composition root builds, with sessions saved in
// the real session database of a temporary home: the frame and its previews preference, the
// history list's order, filters, search and rows, a meeting's details with its editable
// names (read back with sqlite3) and its transcript copied to the clipboard, and a
// translation's panes side by side.
#include "ui/sessions/SessionsPanel.h"

#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationMenuController.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"
#include "support/StoredSessionFixtures.h"
#include "support/TemporaryHome.h"
#include "ui/CompositionRoot.h"
#include "ui/sessions/SessionDetailsView.h"
#include "ui/sessions/SessionHistoryRow.h"
#include "ui/sessions/TranslationSideBySideSection.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace rezuror {
namespace {

// Stands in for the settings window, which the controller's dependencies ask for and these tests
// do not open.
class NoWindowOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override {}
};

// Shortens the stored segment fixture: it stamps the segment with the current time and takes the
// source before the speaker, the order in which the meetings below are written.
TranscriptSegment segment(int index, TranscriptAudioSource source, const QString& speaker, const QString& text)
{
    return test::storedSegment(index, source, speaker, text, QDateTime::currentDateTimeUtc());
}

using test::storedSpeaker;

// Tells whether the widget and its parents up to the window are free of hiding, whether or not the
// window itself is on screen. Null counts as not shown, so the result of a failed lookup can be
// passed in directly.
bool isShown(const QWidget* widget)
{
    return widget && widget->isVisibleTo(widget->window());
}

// Builds the panel over real services, with the settings file and the session database inside a
// temporary home. Tests store their sessions first and call makePanel() afterwards, which waits
// for the details of the listed sessions.
class SessionsPanelTest : public testing::Test {
protected:
    // The paths were already derived from the home when the members were initialised, so nothing
    // may be built on them unless the home is valid.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        services = std::make_unique<DictationServices>(
            DictationServices::Inputs{defaults, hotKeys, support, {}, PlatformServices::system(), {}, std::nullopt,
                                      true});
    }
    // Takes things down in the reverse of the order in which they were built: the panel holds a
    // reference to the controller, and the controller works with what the services gave it.
    void TearDown() override
    {
        panel.reset();
        controller.reset();
        services.reset();
    }

    // A meeting of the user and two participants, started `minutesAgo` before now.
    SessionRecordingSummaryRecord storeMeeting(int minutesAgo, QString source = QStringLiteral("auto_zoom"),
                                               std::optional<QString> title = std::nullopt,
                                               std::optional<QString> summary = std::nullopt)
    {
        const QUuid id = QUuid::createUuid();
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        // The fixture's numbers return in the row tests: 2527 seconds is 42 minutes and 7 seconds,
        // shown as 42:07, and the full transcript below has 3 + 3 + 1 = 7 words.
        const SessionTranscript transcript(
            id, start, start.addSecs(2527),
            {segment(0, TranscriptAudioSource::microphone, QStringLiteral("you"), QStringLiteral("Shall we begin?")),
             segment(1, TranscriptAudioSource::system, QStringLiteral("speaker_1"), QStringLiteral("Yes, the budget.")),
             segment(2, TranscriptAudioSource::system, QStringLiteral("speaker_2"), QStringLiteral("Agreed."))},
            {storedSpeaker(id, QStringLiteral("you"), 0), storedSpeaker(id, QStringLiteral("speaker_1"), 8),
             storedSpeaker(id, QStringLiteral("speaker_2"), 16)},
            std::nullopt);
        const auto record = SessionRecordingSummaryRecord::make(
            id, start, start.addSecs(2527), 2527, 3, 3, title,
            QStringLiteral("Shall we begin? Yes, the budget. Agreed."), summary, std::nullopt, std::nullopt,
            std::nullopt, source, start);
        // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot be used
        // in a function that returns a record.
        EXPECT_TRUE(services->sessionRecordingStore->saveSessionRecording(record, transcript).saved);
        return record;
    }
    // A translation has no segments or speakers; its original and translated texts sit in the
    // record itself. The source "dictation_translation" is what sets it apart from a meeting.
    SessionRecordingSummaryRecord storeTranslation(int minutesAgo, QString original, std::optional<QString> translated,
                                                   std::optional<QString> sourceCode, std::optional<QString> targetCode)
    {
        const QUuid id = QUuid::createUuid();
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        const SessionTranscript transcript(id, start, start.addSecs(12), {}, {}, std::nullopt);
        const auto record = SessionRecordingSummaryRecord::make(
            id, start, start.addSecs(12), 12, 0, 1, std::nullopt, original, std::nullopt, translated, sourceCode,
            targetCode, QStringLiteral("dictation_translation"), start);
        EXPECT_TRUE(services->sessionRecordingStore->saveSessionRecording(record, transcript).saved);
        return record;
    }

    // Can be called again within a test to open a new panel over the same database and
    // preferences, as a restart would.
    void makePanel()
    {
        // The old panel must go first, because it refers to the controller that the next line
        // replaces.
        panel.reset();
        controller = std::make_unique<DictationMenuController>(services->controllerDependencies(opener));
        panel = std::make_unique<SessionsPanel>(*controller, defaults);
        panel->resize(900, 1400);
        panel->show();
        // Each listed row asks for its detail once the list is built.
        ASSERT_TRUE(test::waitUntil([&] {
            // Waits until there are as many details as summaries. With no sessions stored this is
            // 0 against 0, so the wait also ends for an empty history.
            return controller->sessionRecordingDetailsByID().size() == controller->sessionRecordingSummaries().size();
        }));
    }

    std::vector<SessionHistoryRow*> rows() const { return panel->historyRows(); }
    // Uses the accessible name of each row's button, the text in which a row names itself as a
    // whole.
    QStringList rowNames() const
    {
        QStringList names;
        for (SessionHistoryRow* row : rows())
            names << row->rowButton()->accessibleName();
        return names;
    }
    // Finds the first shown widget with exactly this accessible name, among buttons unless another
    // type is given. Hidden matches are passed over and a miss gives null, so a test can also use
    // it to check that a control is absent.
    template <typename Widget = QAbstractButton>
    Widget* named(const QString& name, QWidget* within = nullptr) const
    {
        for (Widget* widget : (within ? within : panel.get())->template findChildren<Widget*>())
            if (isShown(widget) && (widget->accessibleName() == name))
                return widget;
        return nullptr;
    }
    // Leaves out hidden and empty labels, so a text that is present but covered by a hidden parent
    // does not count as shown.
    QStringList shownTexts(QWidget* within) const
    {
        QStringList texts;
        for (const QLabel* label : within->findChildren<QLabel*>())
            if (isShown(label) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    SessionHistoryRow* rowOf(const SessionRecordingSummaryRecord& record) const
    {
        for (SessionHistoryRow* row : rows())
            if (row->rowButton()->accessibleName().contains(panel->sessionHeadline(record)))
                return row;
        return nullptr;
    }
    // Reads the database file with the sqlite3 command-line tool, which must be on the path. Being
    // another process, it sees only what has been committed. The result has one entry per
    // non-empty line, with columns joined by "|".
    QStringList sqlite(const QString& sql) const
    {
        QProcess process;
        process.start(QStringLiteral("sqlite3"),
                      {QDir(support).filePath(QStringLiteral("rezuror/local_storage.sqlite3")), sql});
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Replaces the field's content by key events, so that the field reacts as it does to a user,
    // which setText() would not fully imitate. An empty text leaves the field cleared, since
    // Backspace has already removed the selection.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // Must stay the first member: the paths of defaults and support are computed from it during
    // initialisation, and being destroyed last it outlives everything that uses those files.
    test::TemporaryHome home;
    platform::JsonFileUserDefaults defaults{QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json"))};
    platform::InMemoryGlobalHotKeys hotKeys;
    QString support = QDir(home.path()).filePath(QStringLiteral("support"));
    NoWindowOpener opener;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<DictationMenuController> controller;
    std::unique_ptr<SessionsPanel> panel;
};

TEST_F(SessionsPanelTest, WithoutSessionsThereIsNoToolbarAndTheEmptyStateOfAll)
{
    makePanel();
    EXPECT_EQ(panel->sessionStatusLabel(), QStringLiteral("Idle"));
    // Neither control may be shown while there is nothing to filter or search; the lookup gives
    // null for a missing widget as well as for a hidden one.
    EXPECT_FALSE(named<QWidget>(QStringLiteral("Session type")));
    EXPECT_FALSE(named<QLineEdit>(QStringLiteral("Search sessions")));
    const QStringList texts = shownTexts(panel.get());
    EXPECT_TRUE(texts.contains(QStringLiteral("No completed sessions yet")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Start a recording to see your transcription history here.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Idle")));
}

TEST_F(SessionsPanelTest, ThePreviewsPreferenceTurnsBothControlsAndTheSubtitleAndOutlivesThePanel)
{
    // The summary starts with a blank line and spaces and has a second line, so the preview below
    // can show which part of it is used.
    const auto titled = storeMeeting(5, QStringLiteral("manual"), QStringLiteral("Budget review"),
                                     QStringLiteral("\n  We agreed on the budget.\nNext: hire."));
    makePanel();
    EXPECT_TRUE(shownTexts(panel.get())
                    .contains(QStringLiteral("Past captures. Transcript bodies stay covered until you reveal them.")));
    ASSERT_TRUE(named(QStringLiteral("Reveal session previews")));
    // The accessible name is a list joined by ", " with the headline last, so section -1 picks the
    // headline out.
    EXPECT_EQ(rows().front()->rowButton()->accessibleName().section(QStringLiteral(", "), -1),
              QStringLiteral("Budget review"))
        << "covered: the title stands in for the transcript";

    named(QStringLiteral("Show Previews"))->click();
    EXPECT_TRUE(named(QStringLiteral("Hide Previews")));
    EXPECT_TRUE(named(QStringLiteral("Hide session previews")));
    EXPECT_TRUE(shownTexts(panel.get())
                    .contains(QStringLiteral("Past captures. Transcript previews are visible until you hide them.")));
    // Uncovered, the headline is the first line of the summary that has text, trimmed. It wins
    // over the title, which served while the previews were covered.
    EXPECT_TRUE(rows().front()->rowButton()->accessibleName().endsWith(QStringLiteral("We agreed on the budget.")));
    // The choice is written on the click itself, not when the panel closes.
    EXPECT_EQ(defaults.boolValue(SessionsPanel::showSessionPreviewsKey), true);

    makePanel();
    EXPECT_TRUE(panel->showSessionPreviews()) << "a new panel reads the stored preference";
    // Turns the preference off by the other of the two controls; both of them have to change their
    // names together.
    named(QStringLiteral("Hide session previews"))->click();
    EXPECT_EQ(defaults.boolValue(SessionsPanel::showSessionPreviewsKey), false);
    EXPECT_TRUE(named(QStringLiteral("Show Previews")));
    (void)titled;
}

TEST_F(SessionsPanelTest, RowsAreNewestFirstAndNameTheirKindDurationAndParticipants)
{
    // The older session is stored first, so a list that merely kept the order of storing would
    // fail.
    const auto older = storeMeeting(90, QStringLiteral("auto_zoom"), QStringLiteral("Older meeting"));
    // One language is given by name and the other by code; the row must show both by their English
    // names.
    const auto newer = storeTranslation(1, QStringLiteral("Hello there"), QStringLiteral("안녕하세요"),
                                        QStringLiteral("english"), QStringLiteral("ko"));
    makePanel();
    ASSERT_EQ(rows().size(), 2u);
    const QStringList first = shownTexts(rows().at(0)->rowButton());
    EXPECT_TRUE(first.contains(QStringLiteral("Translation")));
    EXPECT_TRUE(first.contains(QStringLiteral("English → Korean"))) << first.join(QLatin1Char('|')).toStdString();
    // Words are counted in the translation, which is one unbroken word, and not in the original,
    // which has two.
    EXPECT_TRUE(first.contains(QStringLiteral("Translation Mode • 1 word")));
    EXPECT_TRUE(first.contains(QStringLiteral("00:12")));
    EXPECT_TRUE(first.contains(QStringLiteral("1")));
    EXPECT_TRUE(first.at(0).startsWith(QStringLiteral("Today, ")));
    const QStringList second = shownTexts(rows().at(1)->rowButton());
    EXPECT_TRUE(second.contains(QStringLiteral("Meeting")));
    EXPECT_TRUE(second.contains(QStringLiteral("Older meeting")));
    // The transcript's 7 words follow the application's name, which is derived from the source
    // "auto_zoom".
    EXPECT_TRUE(second.contains(QStringLiteral("Zoom • 7 words")));
    EXPECT_TRUE(second.contains(QStringLiteral("42:07")));
    EXPECT_TRUE(second.contains(QStringLiteral("3 spk")));
    (void)older;
    (void)newer;
}

// One filter and search with the expected list. The query is typed as given, so spaces at its ends
// are part of the case.
struct FilterCase {
    const char* name;
    SessionsPanel::SessionTypeFilter filter;
    const char* query;
    QStringList headlines; // in list order; empty: the empty state below
    const char* emptyTitle;
};

// Adds the parameter by WithParamInterface, because the fixture already derives from testing::Test
// and TestWithParam would bring in a second copy of that base.
class SessionsPanelFilterTest : public SessionsPanelTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(SessionsPanelFilterTest, TheTypeFilterThenTheSearchNarrowTheList)
{
    storeMeeting(30, QStringLiteral("auto_zoom"), QStringLiteral("Zoom standup"));
    // A source of spaces alone still makes a meeting, and the meetings filter has to keep it.
    storeMeeting(20, QStringLiteral("  "), QStringLiteral("Notes on hiring"));
    // Without a source language the pair starts with "Multilingual", which gives the headline
    // "Multilingual → Korean" in the cases below.
    storeTranslation(10, QStringLiteral("Good morning, everyone"), QStringLiteral("좋은 아침"), std::nullopt,
                     QStringLiteral("korean"));
    makePanel();
    const FilterCase& c = GetParam();
    panel->setSessionTypeFilter(c.filter);
    auto* search = named<QLineEdit>(QStringLiteral("Search sessions"));
    ASSERT_TRUE(search);
    // The query goes through the real search field, so the field's connection to the list is
    // tested along with the matching.
    typeInto(search, QString::fromUtf8(c.query));
    QStringList headlines;
    for (SessionHistoryRow* row : rows())
        headlines << row->headlineText();
    EXPECT_EQ(headlines, c.headlines) << headlines.join(QLatin1Char('|')).toStdString();
    if (c.headlines.isEmpty()) {
        EXPECT_TRUE(shownTexts(panel.get()).contains(QString::fromUtf8(c.emptyTitle)));
    }
    // When there is no query the lookup gives null, which counts as not shown. Spaces alone are
    // treated like an empty query.
    EXPECT_EQ(isShown(named(QStringLiteral("Clear"))), !QString::fromUtf8(c.query).trimmed().isEmpty());
}

// The search ignores case and outer spaces and also covers transcript text that the rows do not
// show: "the budget" finds both meetings although no headline has it. The query is matched as a
// whole, so "begin yes" finds nothing in "begin? Yes". The last two cases search for a word that
// exists only in the other type, to show that the filter applies as well and picks the empty
// state's title.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionsPanelFilterTest,
    testing::Values(
        FilterCase{"AllNewestFirst", SessionsPanel::SessionTypeFilter::all, "",
                   {"Multilingual → Korean", "Notes on hiring", "Zoom standup"}, ""},
        FilterCase{"MeetingsKeepABlankSource", SessionsPanel::SessionTypeFilter::meetings, "",
                   {"Notes on hiring", "Zoom standup"}, ""},
        FilterCase{"Translations", SessionsPanel::SessionTypeFilter::translations, "", {"Multilingual → Korean"}, ""},
        FilterCase{"SpacesAloneShowNoClear", SessionsPanel::SessionTypeFilter::all, "   ",
                   {"Multilingual → Korean", "Notes on hiring", "Zoom standup"}, ""},
        FilterCase{"TheApplicationsName", SessionsPanel::SessionTypeFilter::all, " Zoom ", {"Zoom standup"}, ""},
        FilterCase{"TheLanguagePairInCapitals", SessionsPanel::SessionTypeFilter::all, "KOREAN",
                   {"Multilingual → Korean"}, ""},
        FilterCase{"CoveredTranscriptText", SessionsPanel::SessionTypeFilter::all, "the budget",
                   {"Notes on hiring", "Zoom standup"}, ""},
        FilterCase{"TheQueryIsOnePiece", SessionsPanel::SessionTypeFilter::all, "begin yes", {}, "No completed sessions yet"},
        FilterCase{"NothingUnderMeetings", SessionsPanel::SessionTypeFilter::meetings, "morning", {},
                   "No meeting recordings yet"},
        FilterCase{"NothingUnderTranslations", SessionsPanel::SessionTypeFilter::translations, "hiring", {},
                   "No translation sessions yet"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionsPanelTest, SessionsThatStartedTogetherListTheLargerIdFirst)
{
    const auto a = storeMeeting(7, QStringLiteral("manual"), QStringLiteral("A"));
    auto b = storeMeeting(8, QStringLiteral("manual"), QStringLiteral("B"));
    // Gives both sessions the same start and saves the second again under its own id. That
    // replaces the stored session, so the list checked below still has two entries.
    b.startedAt = a.startedAt;
    b = b.normalized();
    EXPECT_TRUE(services->sessionRecordingStore->saveSessionRecording(b, SessionTranscript(b.id, b.startedAt, b.endedAt, {}, {}, std::nullopt)).saved);
    makePanel();
    const auto ordered = panel->orderedSessionSummaries();
    ASSERT_EQ(ordered.size(), 2u);
    // The ids are random, so the expected order is worked out here: the ids are compared as
    // upper-case text without braces, and the greater one comes first.
    const bool aFirst = a.id.toString(QUuid::WithoutBraces).toUpper() > b.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(ordered.front().title, aFirst ? QStringLiteral("A") : QStringLiteral("B"));
}

TEST_F(SessionsPanelTest, AMeetingsDetailsRenameItsTitleAndSpeakerAndCopyItsTranscriptInTheChosenView)
{
    // Stored without a title or a summary, so that the blank title field and the placeholder text
    // can be checked.
    const auto meeting = storeMeeting(3, QStringLiteral("manual"));
    makePanel();
    ASSERT_EQ(rows().size(), 1u);
    rows().front()->rowButton()->click();
    SessionDetailsView* details = rows().front()->details();
    ASSERT_TRUE(isShown(details));
    const QStringList texts = shownTexts(details);
    EXPECT_TRUE(texts.contains(QStringLiteral("No structured summary available for this session.")));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString& t) { return t.contains(QStringLiteral("Duration 42:07")); }));
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains(QStringLiteral("via")); }))
        << "a manual meeting names no source";
    EXPECT_FALSE(named(QStringLiteral("Ask Agent"), details)) << "in-app meeting chat is unavailable";

    // The title: blank at first, spaces change nothing, a name is stored trimmed.
    auto* title = named<QLineEdit>(QStringLiteral("Session title"), details);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QString());
    QPushButton* saveTitle = nullptr;
    // The loop runs to its end, so saveTitle is the last button found beside the field.
    for (auto* button : title->parentWidget()->findChildren<QPushButton*>())
        saveTitle = button;
    ASSERT_TRUE(saveTitle);
    // Saving is offered only when the trimmed text differs from the stored title. Three spaces
    // trim to nothing, which equals having no title, so the button stays disabled for them too.
    EXPECT_FALSE(saveTitle->isEnabled());
    typeInto(title, QStringLiteral("   "));
    EXPECT_FALSE(saveTitle->isEnabled());
    typeInto(title, QStringLiteral(" Budget review "));
    ASSERT_TRUE(saveTitle->isEnabled());
    saveTitle->click();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT title FROM session_recordings")), QStringList{QStringLiteral("Budget review")});
    // The row and its field are looked up again after the save, but saveTitle is still used below,
    // so a save must refresh these widgets in place and not replace them.
    details = rows().front()->details();
    title = named<QLineEdit>(QStringLiteral("Session title"), details);
    EXPECT_EQ(title->text(), QStringLiteral("Budget review"));
    EXPECT_FALSE(saveTitle->isEnabled());

    // A speaker without a name shows its default label, ready to save as its name.
    auto* speakerField = named<QLineEdit>(QStringLiteral("Display name for Speaker 1"), details);
    ASSERT_TRUE(speakerField);
    EXPECT_EQ(speakerField->text(), QStringLiteral("Speaker 1"));
    QPushButton* saveSpeaker = speakerField->parentWidget()->findChildren<QPushButton*>().front();
    // The field shows a default label while nothing is stored, so "Speaker 1" already differs from
    // the stored state and can be saved without an edit.
    EXPECT_TRUE(saveSpeaker->isEnabled());
    typeInto(speakerField, QStringLiteral("Alice"));
    auto* otherField = named<QLineEdit>(QStringLiteral("Display name for Speaker 2"), details);
    // Leaves an edit open in the second field, to see what saving the first does to it.
    typeInto(otherField, QStringLiteral("Unsaved"));
    saveSpeaker->click();
    // Only one row may have a name, which shows that the other field's open edit was not saved
    // along with it.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT speaker_id, display_name FROM session_speakers WHERE display_name IS NOT NULL")),
              QStringList{QStringLiteral("speaker_1|Alice")});
    EXPECT_FALSE(saveSpeaker->isEnabled());
    EXPECT_EQ(otherField->text(), QStringLiteral("Speaker 2")) << "saving one name re-seeds the others";

    // The transcript by speaker, kept across a collapse, copied as shown.
    auto* bySpeaker = named(QStringLiteral("By Speaker"), details);
    ASSERT_TRUE(bySpeaker);
    bySpeaker->click();
    // Collapses the row and opens it again. The chosen view is kept by the panel under the
    // session's id, so it has to survive this.
    rows().front()->rowButton()->click();
    EXPECT_FALSE(isShown(rows().front()->details()));
    rows().front()->rowButton()->click();
    EXPECT_EQ(panel->transcriptViewMode(meeting.id), SessionsPanel::SessionTranscriptViewMode::groupedBySpeaker);
    EXPECT_TRUE(shownTexts(details).contains(QStringLiteral("Alice")));
    named(QStringLiteral("Copy Transcript"), details)->click();
    // In this view each speaker is a heading with dashed lines below it and a blank line between
    // groups. The name saved above is used, and the speaker without a name keeps its default
    // label.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("### You\n- Shall we begin?\n\n### Alice\n- Yes, the budget.\n\n### Speaker 2\n- Agreed."));
    // Limits the transcript to system audio, which drops the user's microphone line from the
    // copied text. The two lines that remain keep their own times, 8 and 16 seconds, and are not
    // counted from zero.
    named(QStringLiteral("System"), details)->click();
    named(QStringLiteral("Chronological"), details)->click();
    named(QStringLiteral("Copy Transcript"), details)->click();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("[00:08] Alice: Yes, the budget.\n[00:16] Speaker 2: Agreed."));
    // With no summary stored, the placeholder shown in its place is what gets copied.
    named(QStringLiteral("Copy Summary"), details)->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("No structured summary available for this session."));
}

TEST_F(SessionsPanelTest, ATranslationShowsItsOriginalAndTranslationSideBySideWhenWideEnough)
{
    // Uses awkward input on purpose: an original with blank lines around it, no translation, a
    // language name with spaces around it and a target that is not a known language.
    storeTranslation(2, QStringLiteral("\n\nGood morning, everyone.\n"), std::nullopt, QStringLiteral(" English "),
                     QStringLiteral("klingon"));
    makePanel();
    rows().front()->rowButton()->click();
    SessionDetailsView* details = rows().front()->details();
    ASSERT_TRUE(isShown(details));
    // The lookup gives null here, since a translation has no segments to show in different views.
    EXPECT_FALSE(named<QWidget>(QStringLiteral("Transcript view"), details)) << "no transcript section";
    auto* section = details->findChild<TranslationSideBySideSection*>();
    ASSERT_TRUE(isShown(section));
    const QStringList texts = shownTexts(section);
    for (const char* expected : {"Original", "English", "Good morning, everyone.", "Translation",
                                 "No translated transcript available."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // The original is copied as shown, without the blank lines it was stored with.
    named(QStringLiteral("Copy Original"), section)->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Good morning, everyone."));
    named(QStringLiteral("Copy Translation"), section)->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("No translated transcript available."));

    // Sets the width directly and reads the result before any event loop runs, so that no layout
    // pass can change it back. The panes stand side by side at 700 and not at 651, so the switch
    // lies between the two.
    section->resize(700, section->height());
    EXPECT_TRUE(section->isSideBySide());
    section->resize(651, section->height());
    EXPECT_FALSE(section->isSideBySide());
}

} // namespace
} // namespace rezuror
