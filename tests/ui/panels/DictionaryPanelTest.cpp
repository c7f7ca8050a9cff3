// The Dictionary panel over the real controller and its settings document: the filtering,
// counting and detail rules as tables, then terms added, searched and removed, learned
// entries used, paused, removed and cleared, and learning switched, each read back from the
// document the controller saved.
#include "ui/panels/DictionaryPanel.h"

#include "PanelTestFixture.h"
#include "ui/kit/ZanCalmDesign.h"
#include "refinement/GlossaryDocumentV1.h"
#include "refinement/UserDefaultsGlossaryTermsStore.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

namespace rezuror {
namespace {

// One row of the filter table. The expected positions refer to the unfiltered list, so a row pins
// both which terms survive and where each one sits in the full glossary.
struct VisibleTermsCase {
    const char* name;
    QStringList terms;
    QString query;
    std::vector<qsizetype> indexes;
    QString countLabel;
};

class DictionaryVisibleTermsTest : public testing::TestWithParam<VisibleTermsCase> {};

// Calls the panel's static functions directly, so neither a widget nor a controller is built. The
// search is expected to ignore letter case while the returned terms keep their stored spelling.
TEST_P(DictionaryVisibleTermsTest, FiltersByLowerCasedSubstringKeepingPositions)
{
    const VisibleTermsCase& c = GetParam();
    std::vector<qsizetype> indexes;
    for (const auto& pair : DictionaryPanel::visibleGlossaryTerms(c.terms, c.query)) {
        // Each result must carry the untouched term from its claimed position: a lower-cased copy,
        // or a position counted within the filtered rows, fails here.
        EXPECT_EQ(pair.term, c.terms[pair.index]);
        indexes.push_back(pair.index);
    }
    // Comparing whole vectors checks order and length together, so a missing, extra or reordered
    // match fails.
    EXPECT_EQ(indexes, c.indexes);
    EXPECT_EQ(DictionaryPanel::dictionaryCountLabel(c.terms, c.query), c.countLabel);
}

// Two terms share "kube" at the separated positions 0 and 3, which tells full-list positions from
// filtered ones, where the second match would be 1. "Ada Lovelace" supplies the inner space that
// trimming must leave alone.
const QStringList someTerms{QStringLiteral("Kubernetes"), QStringLiteral("gRPC"),
                            QStringLiteral("Ada Lovelace"), QStringLiteral("kubectl")};

// The query is trimmed at its ends before matching: " a l " becomes "a l", found inside "ada
// lovelace", and "  \n " becomes empty, which counts as no search and gives the plain total. While
// a search is in force the label reads "matches of total", even for an empty glossary ("0 of 0
// terms").
INSTANTIATE_TEST_SUITE_P(
    Cases, DictionaryVisibleTermsTest,
    testing::Values(
        VisibleTermsCase{"NoSearch", someTerms, QString(), {0, 1, 2, 3}, QStringLiteral("4 terms")},
        VisibleTermsCase{"SpacesOnlyIsNoSearch",
                         someTerms,
                         QStringLiteral("  \n "),
                         {0, 1, 2, 3},
                         QStringLiteral("4 terms")},
        VisibleTermsCase{"CapitalsFindLowerCase",
                         someTerms,
                         QStringLiteral("KUBE"),
                         {0, 3},
                         QStringLiteral("2 of 4 terms")},
        VisibleTermsCase{"LowerCaseFindsCapitals",
                         someTerms,
                         QStringLiteral("grpc"),
                         {1},
                         QStringLiteral("1 of 4 terms")},
        VisibleTermsCase{"OuterSpacesTrimmedInnerKept",
                         someTerms,
                         QStringLiteral(" a l "),
                         {2},
                         QStringLiteral("1 of 4 terms")},
        VisibleTermsCase{
            "NoMatch", someTerms, QStringLiteral("zz"), {}, QStringLiteral("0 of 4 terms")},
        VisibleTermsCase{"InnerSpaceKept",
                         someTerms,
                         QStringLiteral("ada lo"),
                         {2},
                         QStringLiteral("1 of 4 terms")},
        VisibleTermsCase{
            "OneTermIsSingular", {QStringLiteral("Zed")}, QString(), {0}, QStringLiteral("1 term")},
        VisibleTermsCase{"EmptyGlossaryWhileSearching",
                         {},
                         QStringLiteral("x"),
                         {},
                         QStringLiteral("0 of 0 terms")},
        VisibleTermsCase{"EmptyGlossary", {}, QString(), {}, QStringLiteral("0 terms")}),
    [](const testing::TestParamInfo<VisibleTermsCase>& info) {
        // The case name becomes the suffix of the test name, so it must be unique within the suite
        // and made of letters and digits.
        return std::string(info.param.name);
    });

// Builds an entry with a fresh id and the current time. The result of make() is dereferenced
// unchecked, so pass only values it accepts. Mind the order: this helper takes evidence before
// confidence, while make() takes confidence first, and swapped numbers would still compile through
// implicit conversion.
LearnedGlossaryEntryV2 learned(const QString& value, LearnedGlossaryEntryStatus status,
                               qint64 evidence = 2, double confidence = 0.5,
                               const QString& app = QStringLiteral("com.example.editor"))
{
    return *LearnedGlossaryEntryV2::make(QUuid::createUuid(), value, app, confidence, evidence,
                                         status, QDateTime::currentDateTimeUtc(),
                                         QDateTime::currentDateTimeUtc());
}

// One row of the details table: the status, evidence and confidence that vary, and the full line
// they must produce. The value and the application are fixed by the test.
struct DetailsCase {
    const char* name;
    LearnedGlossaryEntryStatus status;
    qint64 evidence;
    double confidence;
    QString details;
};

class DictionaryLearnedDetailsTest : public testing::TestWithParam<DetailsCase> {};

TEST_P(DictionaryLearnedDetailsTest, StatusScopeEvidenceAndWholePercent)
{
    const DetailsCase& c = GetParam();
    EXPECT_EQ(DictionaryPanel::learnedEntryDetails(learned(QStringLiteral("Zanzibar"), c.status,
                                                           c.evidence, c.confidence,
                                                           QStringLiteral("B"))),
              c.details);
}

// Confidence is shown as a whole percent: 0.875 gives 87.5 and rounds up to 88, while 0.004 gives
// 0.4 and rounds down to 0. "evidence" is singular for exactly 1, so 0 takes the plural. The
// disabled status is worded "Paused".
INSTANTIATE_TEST_SUITE_P(
    Cases, DictionaryLearnedDetailsTest,
    testing::Values(
        DetailsCase{"ActiveRoundsHalfUp", LearnedGlossaryEntryStatus::active, 3, 0.875,
                    QStringLiteral("Active • App scope: B • 3 evidences • 88% confidence")},
        DetailsCase{"PendingOneEvidence", LearnedGlossaryEntryStatus::pending, 1, 0.004,
                    QStringLiteral("Pending • App scope: B • 1 evidence • 0% confidence")},
        DetailsCase{"PausedNoEvidence", LearnedGlossaryEntryStatus::disabled, 0, 1.0,
                    QStringLiteral("Paused • App scope: B • 0 evidences • 100% confidence")},
        DetailsCase{"TwoEvidences", LearnedGlossaryEntryStatus::active, 2, 0.5,
                    QStringLiteral("Active • App scope: B • 2 evidences • 50% confidence")}),
    [](const testing::TestParamInfo<DetailsCase>& info) { return std::string(info.param.name); });

// The colour depends on the position alone and repeats every five: position 5 gets the colour of
// position 0. Since it goes by full-list position, a term keeps its colour while a search hides
// its neighbours.
TEST(DictionaryRowAccentTest, FiveColoursByPositionInTheFullList)
{
    using namespace ZanCalmDesign;
    EXPECT_EQ(DictionaryPanel::rowAccent(0), Palette::accentBlue());
    EXPECT_EQ(DictionaryPanel::rowAccent(1), Palette::accentPlum());
    EXPECT_EQ(DictionaryPanel::rowAccent(2), Palette::accentOrange());
    EXPECT_EQ(DictionaryPanel::rowAccent(3), Palette::accentGreen());
    EXPECT_EQ(DictionaryPanel::rowAccent(4), QColor::fromRgbF(0.48f, 0.76f, 0.90f, 1.0f));
    EXPECT_EQ(DictionaryPanel::rowAccent(5), DictionaryPanel::rowAccent(0));
}

// Both entries carry the helper's default application, "com.example.editor", so a search for
// "example" would return two entries if the application were matched. "ZAN" finds just Zanzibar,
// and a query of spaces counts as no search.
TEST(DictionaryLearnedSearchTest, FindsByValueOnlyNotByApplication)
{
    const std::vector<LearnedGlossaryEntryV2> entries{
        learned(QStringLiteral("Zanzibar"), LearnedGlossaryEntryStatus::active),
        learned(QStringLiteral("Quokka"), LearnedGlossaryEntryStatus::pending)};
    EXPECT_EQ(DictionaryPanel::visibleLearnedGlossaryEntries(entries, QStringLiteral("ZAN")).size(),
              1u);
    EXPECT_TRUE(
        DictionaryPanel::visibleLearnedGlossaryEntries(entries, QStringLiteral("example")).empty());
    EXPECT_EQ(DictionaryPanel::visibleLearnedGlossaryEntries(entries, QStringLiteral("  ")).size(),
              2u);
}

// Drives the panel through its labelled controls and checks the outcome in the settings. Stored
// entries and the learning flag are seeded before makeController(), and the controller must exist
// before showPanel(), which dereferences it.
class DictionaryPanelTest : public test::PanelTest {
protected:
    // The fixture owns the panel. The returned reference ends with the next show() or when the
    // views are released.
    DictionaryPanel& showPanel() { return show<DictionaryPanel>(*controller); }

    // Reads through a new store over the same settings, so a change held just in the controller's
    // memory and never saved would be noticed.
    QStringList storedTerms()
    {
        return UserDefaultsGlossaryTermsStore(defaults).loadGlossaryTerms();
    }
    GlossaryLearningDocumentV2 storedLearning() const
    {
        return UserDefaultsGlossaryTermsStore(defaults).loadGlossaryLearningDocument();
    }
    // Saves a new document holding just these entries, with its other members at their defaults.
    void storeLearning(std::vector<LearnedGlossaryEntryV2> entries)
    {
        GlossaryLearningDocumentV2 document;
        document.entries = std::move(entries);
        UserDefaultsGlossaryTermsStore(defaults).saveGlossaryLearningDocument(document);
    }
    // Looks a field up by its exact placeholder, hidden or not, unlike findButton(), which skips
    // hidden controls. ADD_FAILURE does not end the test, so the null result still reaches the
    // caller.
    QLineEdit* field(const QString& placeholder) const
    {
        for (QLineEdit* edit : panelWidget->findChildren<QLineEdit*>())
            if (edit->placeholderText() == placeholder)
                return edit;
        ADD_FAILURE() << "no field " << placeholder.toStdString();
        return nullptr;
    }
    QLineEdit* addField() const
    {
        return field(QStringLiteral("Add a product name, person, acronym, or phrase"));
    }
    QLineEdit* searchField() const { return field(QStringLiteral("Search dictionary terms")); }
    // Replaces the whole text, then sends the characters one by one, so the panel reacts to each
    // partial query on the way to the final one.
    void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
};

TEST_F(DictionaryPanelTest, ReturnAddsTheTrimmedTermToTheStoredGlossaryAndEmptiesTheField)
{
    makeController();
    DictionaryPanel& panel = showPanel();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("No terms yet")));
    // The grid is absent altogether, not merely hidden, while there are no terms: findChild()
    // would return a hidden one as well.
    EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("dictionaryTermGrid")));

    type(addField(), QStringLiteral("  Kubernetes "));
    QTest::keyClick(addField(), Qt::Key_Return);
    EXPECT_EQ(storedTerms(), QStringList{QStringLiteral("Kubernetes")});
    EXPECT_TRUE(addField()->text().isEmpty());
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Kubernetes")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("1 term")));

    // The add button does the same; a duplicate in other letter case is the controller's
    // to refuse, and the field still empties.
    type(addField(), QStringLiteral("gRPC"));
    press(QStringLiteral("Add dictionary term"));
    type(addField(), QStringLiteral("kubernetes"));
    QTest::keyClick(addField(), Qt::Key_Return);
    EXPECT_TRUE(addField()->text().isEmpty());
    // The refused duplicate changes neither the order nor the first spelling, "Kubernetes".
    EXPECT_EQ(storedTerms(), (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("gRPC")}));
    EXPECT_EQ(panel.dictionaryCountLabel(), QStringLiteral("2 terms"));
}

// Blank text is blocked on both paths, the button and Return. The field keeps its three spaces,
// which shows that nothing was submitted, since a submitted term empties the field even when it is
// refused as a duplicate.
TEST_F(DictionaryPanelTest, BlankInputCannotBeSubmitted)
{
    makeController();
    showPanel();
    type(addField(), QStringLiteral("   "));
    EXPECT_FALSE(button(QStringLiteral("Add dictionary term"))->isEnabled());
    QTest::keyClick(addField(), Qt::Key_Return);
    EXPECT_EQ(addField()->text(), QStringLiteral("   "));
    EXPECT_TRUE(storedTerms().isEmpty());
}

// The search leaves full-list positions 0 and 2 showing. "alphabet" is the second visible row but
// stands at position 2, so removing by visible row, position 1, would delete "Beta" instead.
TEST_F(DictionaryPanelTest, RemovingFromAFilteredListRemovesTheTermAtItsFullListPosition)
{
    makeController();
    for (const char* term : {"alpha", "Beta", "alphabet", "Gamma"})
        controller->addGlossaryTerm(QLatin1String(term));
    DictionaryPanel& panel = showPanel();
    type(searchField(), QStringLiteral("ALPHA"));
    EXPECT_EQ(panel.dictionaryCountLabel(), QStringLiteral("2 of 4 terms"));
    EXPECT_FALSE(findButton(QStringLiteral("Remove Beta")));
    ASSERT_TRUE(findButton(QStringLiteral("Clear")));

    press(QStringLiteral("Remove alphabet"));
    EXPECT_EQ(storedTerms(), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"),
                                          QStringLiteral("Gamma")}));
    // The filter outlives the removal: "alpha" alone still matches, out of the three terms left.
    EXPECT_EQ(panel.dictionaryCountLabel(), QStringLiteral("1 of 3 terms"));

    type(searchField(), QStringLiteral("zzz"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("No matching terms")));
    press(QStringLiteral("Clear search"));
    EXPECT_TRUE(searchField()->text().isEmpty());
    EXPECT_EQ(panel.dictionaryCountLabel(), QStringLiteral("3 terms"));
    EXPECT_FALSE(findButton(QStringLiteral("Clear")));
}

TEST_F(DictionaryPanelTest, TheSearchStaysInForceWhileItsBarIsAway)
{
    makeController();
    controller->addGlossaryTerm(QStringLiteral("Solo"));
    DictionaryPanel& panel = showPanel();
    // Taken once and used through several redraws, so the bar has to be hidden and shown again,
    // not deleted and rebuilt.
    QWidget* bar = searchField()->parentWidget();
    EXPECT_TRUE(bar->isVisibleTo(&panel));
    type(searchField(), QStringLiteral("SO"));
    press(QStringLiteral("Remove Solo"));
    EXPECT_FALSE(bar->isVisibleTo(&panel));
    // An empty glossary shows its empty state, never the no-match one, during a search.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("No terms yet")));
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("No matching terms")));
    EXPECT_EQ(panel.dictionaryCountLabel(), QStringLiteral("0 of 0 terms"));
    // Added through the controller, not the panel's field, so the panel must follow the
    // controller's changes. The bar is checked with no settle() between, so it has to return at
    // once.
    controller->addGlossaryTerm(QStringLiteral("Next"));
    EXPECT_TRUE(bar->isVisibleTo(&panel));
    EXPECT_EQ(searchField()->text(), QStringLiteral("SO"));
    // "Next" does not contain "so", so nothing matches. The noun follows the total, not the
    // matches: "0 of 1 term".
    EXPECT_EQ(panel.dictionaryCountLabel(), QStringLiteral("0 of 1 term"));
}

TEST_F(DictionaryPanelTest, LearnedEntriesAreUsedPausedRemovedAndClearedThroughTheController)
{
    const LearnedGlossaryEntryV2 active =
        learned(QStringLiteral("Zanzibar"), LearnedGlossaryEntryStatus::active, 3, 0.875);
    const LearnedGlossaryEntryV2 pending =
        learned(QStringLiteral("Quokka"), LearnedGlossaryEntryStatus::pending, 1, 0.3);
    const LearnedGlossaryEntryV2 paused =
        learned(QStringLiteral("Wombat"), LearnedGlossaryEntryStatus::disabled, 2, 0.6);
    storeLearning({active, pending, paused});
    defaults.setBool(QStringLiteral("dictation.edit.feedback.enabled"), true);
    makeController();
    showPanel();
    EXPECT_TRUE(shownTexts().contains(
        QStringLiteral("Active • App scope: com.example.editor • 3 evidences • 88% confidence")));
    // An active entry offers Pause; pending and paused ones both offer Use, which makes them
    // active.
    EXPECT_TRUE(findButton(QStringLiteral("Pause learned term Zanzibar")));
    EXPECT_TRUE(findButton(QStringLiteral("Use learned term Quokka")));
    EXPECT_TRUE(findButton(QStringLiteral("Use learned term Wombat")));

    // Reads the saved document afresh on each call. An empty optional means the entry is gone,
    // which keeps removal distinct from every status.
    const auto statusOf = [this](const QString& value) {
        for (const LearnedGlossaryEntryV2& entry : storedLearning().entries)
            if (entry.value == value)
                return std::optional(entry.status);
        return std::optional<LearnedGlossaryEntryStatus>();
    };
    press(QStringLiteral("Pause learned term Zanzibar"));
    EXPECT_EQ(statusOf(QStringLiteral("Zanzibar")), LearnedGlossaryEntryStatus::disabled);
    EXPECT_TRUE(findButton(QStringLiteral("Use learned term Zanzibar")));
    press(QStringLiteral("Use learned term Quokka"));
    EXPECT_EQ(statusOf(QStringLiteral("Quokka")), LearnedGlossaryEntryStatus::active);
    press(QStringLiteral("Remove learned term Wombat"));
    EXPECT_EQ(statusOf(QStringLiteral("Wombat")), std::nullopt);
    EXPECT_EQ(storedLearning().entries.size(), 2u);

    // Clearing asks first; Cancel keeps everything.
    controller->addGlossaryTerm(QStringLiteral("Manual"));
    // The dialog has to open without blocking: press() must return before the test can find and
    // answer it.
    press(QStringLiteral("Clear learned"));
    auto* dialog = panelWidget->findChild<QMessageBox*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(
        dialog->text(),
        QStringLiteral(
            "This removes all learned terms. Manually added dictionary terms are unchanged."));
    dialog->button(QMessageBox::Cancel)->click();
    // Runs the deferred deletions, so that a closed dialog waiting to be deleted is not what the
    // next findChild() returns.
    settle();
    EXPECT_EQ(storedLearning().entries.size(), 2u);

    press(QStringLiteral("Clear learned"));
    dialog = panelWidget->findChild<QMessageBox*>();
    ASSERT_TRUE(dialog);
    // The confirming button is found by its text, which matches the panel's own button. Searching
    // the dialog's buttons alone keeps the two apart.
    for (QAbstractButton* choice : dialog->buttons())
        if (choice->text() == QStringLiteral("Clear learned"))
            choice->click();
    settle();
    EXPECT_TRUE(storedLearning().entries.empty());
    // The manual term survives, as the dialog's text promises.
    EXPECT_EQ(storedTerms(), QStringList{QStringLiteral("Manual")});
    EXPECT_TRUE(shownTexts().contains(QStringLiteral(
        "No learned terms yet. New candidates require repeated evidence or your confirmation.")));
    // The button stays visible but disabled once there is nothing to clear; button() would report
    // a failure if it were hidden.
    EXPECT_FALSE(button(QStringLiteral("Clear learned"))->isEnabled());
}

TEST_F(DictionaryPanelTest, TheLearningSwitchIsStoredAndTheOffNoteNeedsLearnedEntries)
{
    storeLearning({learned(QStringLiteral("Zanzibar"), LearnedGlossaryEntryStatus::active)});
    defaults.setBool(QStringLiteral("dictation.edit.feedback.enabled"), true);
    makeController();
    showPanel();
    const QString note = QStringLiteral(
        "Learning is off. Existing learned terms remain visible and can be removed or "
        "confirmed, but are not active in dictation.");
    EXPECT_FALSE(shownTexts().contains(note));
    // Each press flips the switch: on to off here, and back to on at the end. The saved setting,
    // the controller and the panel's note must all agree after the first flip.
    press(QStringLiteral("Learn proper nouns from corrections"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("dictation.edit.feedback.enabled")), false);
    EXPECT_FALSE(controller->editFeedbackLearningEnabled());
    EXPECT_TRUE(shownTexts().contains(note));
    // A search that hides every learned entry leaves "Clear learned" usable.
    type(searchField(), QStringLiteral("nothing"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("No matching learned terms")));
    EXPECT_TRUE(button(QStringLiteral("Clear learned"))->isEnabled());
    // The search has to go first: it hides Zanzibar's row, and press() finds just the controls
    // that are showing. The removal then runs with learning still off, as the note allows.
    press(QStringLiteral("Clear"));
    press(QStringLiteral("Remove learned term Zanzibar"));
    EXPECT_FALSE(findButton(QStringLiteral("Remove learned term Zanzibar")));
    press(QStringLiteral("Learn proper nouns from corrections"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("dictation.edit.feedback.enabled")), true);
}

} // namespace
} // namespace rezuror
