// The controller's actions on the glossary, the learned entries, the learning switch, the
// writing style and the paste checklist, against the real stores over one settings document.
// What an action stored is read back from the document as the next launch would.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;
using Status = LearnedGlossaryEntryStatus;

// Default app for the entries that learned() builds; these tests do not depend on which app it is.
const QString glossaryEditor = QStringLiteral("org.example.Editor");

// Builds a learned entry with a new random id on each call, so tests must keep the returned object
// if they want to address the entry later. The result of make() is dereferenced directly, so
// callers have to pass values it accepts.
LearnedGlossaryEntryV2 learned(const QString& value, Status status, double confidence = 0.5,
                               qint64 evidence = 1, const QString& app = glossaryEditor)
{
    // A fixed whole second in UTC keeps the entries independent of the clock and the local time
    // zone, and leaves no fraction to lose when they are written out and read back.
    const QDateTime then = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    return *LearnedGlossaryEntryV2::make(QUuid::createUuid(), value, app, confidence, evidence,
                                         status, then, then);
}

// Each test seeds the stores, makes the controller, acts on it and then compares two views: what
// the controller publishes and what a fresh open of the document contains.
class DictationGlossaryActionsTest : public testing::Test {
protected:
    // Called by the tests rather than in SetUp(), so that they can fill the stores first. To
    // replace a controller, reset the old one beforehand; the assignment alone would build the new
    // one while the old still lived.
    void makeController()
    {
        controller = std::make_unique<DictationMenuController>(stores->dependencies(registrar));
    }
    // A fresh open of the settings document, as the next launch reads it.
    struct Reread {
        // The comma expression flushes the live document first and then yields its path, so the
        // file is up to date before defaults opens it.
        explicit Reread(ControllerStores& stores)
            : defaults((stores.defaults.flush(), stores.defaults.path()))
        {
        }
        // Declared first because the stores below are built on it; members are initialised in the
        // order of declaration.
        platform::JsonFileUserDefaults defaults;
        UserDefaultsGlossaryTermsStore glossary{defaults};
        UserDefaultsWritingStyleSettingsStore writingStyle{defaults};
        UserDefaultsEditFeedbackSettingsStore editFeedback{defaults};
        UserDefaultsPasteTestMatrixStore pasteMatrix{defaults};
    };
    // Opens the document anew on each call and returns the entries by value, so the result stays
    // valid after the temporary Reread is gone.
    std::vector<LearnedGlossaryEntryV2> storedLearnedEntries()
    {
        return Reread(*stores).glossary.loadGlossaryLearningDocument().entries;
    }
    QStringList storedTerms()
    {
        return Reread(*stores).glossary.loadGlossaryDocumentOutcome().document().phase1Terms();
    }
    // Needs at least one recorded event, since back() on an empty container is undefined;
    // expectLastEvent() checks this before calling it.
    const QVariantMap& lastEvent() const { return stores->analytics.eventProperties.back(); }
    // Compares the complete property map, so an additional property, such as the learned word
    // itself, fails as surely as a wrong value.
    void expectLastEvent(const QString& outcome, qint64 evidence, const QString& status)
    {
        ASSERT_FALSE(stores->analytics.events.isEmpty());
        EXPECT_EQ(stores->analytics.events.last(), "edit_feedback_learning");
        const QVariantMap expected{{"classification", "none"},
                                   {"candidate_outcome", outcome},
                                   {"evidence_count", evidence},
                                   {"status", status}};
        EXPECT_EQ(lastEvent(), expected);
    }

    // The members are ordered by dependency. The controller comes last and is therefore destroyed
    // first, while the stores and the registrar it uses still exist.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
};

// A term is trimmed, then compared without regard to case. Only a term that is new after both
// steps is stored and announced.
TEST_F(DictationGlossaryActionsTest, AddedTermsAreTrimmedAndCaseInsensitivelyUnique)
{
    makeController();
    int changed = 0;
    QObject::connect(controller.get(), &DictationMenuController::glossaryChanged,
                     [&] { ++changed; });
    controller->addGlossaryTerm(QStringLiteral("  Postgres \n"));
    EXPECT_EQ(controller->glossaryTerms(), QStringList{"Postgres"});
    EXPECT_EQ(storedTerms(), QStringList{"Postgres"});
    EXPECT_EQ(changed, 1);

    // Three inputs that must change nothing: a duplicate in other letters, one that is empty after
    // trimming, and an empty one. The signal count stays at 1.
    const QStringList unchangedCases{"POSTGRES", " \t\n", ""};
    for (const QString& again : unchangedCases) {
        controller->addGlossaryTerm(again);
        EXPECT_EQ(controller->glossaryTerms(), QStringList{"Postgres"});
    }
    EXPECT_EQ(changed, 1);
    controller->addGlossaryTerm(QStringLiteral("Kubernetes"));
    // New terms go to the end, so the list keeps the order in which they were added.
    EXPECT_EQ(storedTerms(), (QStringList{"Postgres", "Kubernetes"}));
    // The legacy list beside the document follows it.
    EXPECT_EQ(Reread(*stores).glossary.loadGlossaryTerms(),
              (QStringList{"Postgres", "Kubernetes"}));
}

// Indexes refer to the published list, not the stored one. Four entries are stored but two are
// shown; removing index 0 deletes the stored entries "Postgres" and " postgres " together.
TEST_F(DictationGlossaryActionsTest, RemovingATermRemovesEveryStoredSpellingOfIt)
{
    // Written through the store because addGlossaryTerm() would refuse the blank and the second
    // spelling.
    stores->glossaryStore.saveGlossaryDocument(
        GlossaryDocumentV1::withTerms({"Postgres", " postgres ", "", "Kubernetes"}));
    makeController();
    ASSERT_EQ(controller->glossaryTerms(), (QStringList{"Postgres", "Kubernetes"}));
    // Index 2 exists in the stored list, where it is the blank entry, but not in the published
    // one, so it is ignored just like -1.
    controller->removeGlossaryTerm(2); // one past the end
    controller->removeGlossaryTerm(-1);
    EXPECT_EQ(controller->glossaryTerms(), (QStringList{"Postgres", "Kubernetes"}));

    controller->removeGlossaryTerm(0);
    EXPECT_EQ(controller->glossaryTerms(), QStringList{"Kubernetes"});
    const GlossaryDocumentV1 stored =
        Reread(*stores).glossary.loadGlossaryDocumentOutcome().document();
    // The blank entry stays; both spellings of the removed term are gone.
    EXPECT_EQ(stored, GlossaryDocumentV1::withTerms({"", "Kubernetes"}));
}

// A term the user adds takes the place of a learned entry for the same word, whatever its case:
// "Postgres" drops the learned "postgres", even though that one is active. Unrelated entries stay.
TEST_F(DictationGlossaryActionsTest, AddingATermDropsTheLearnedEntriesThatDuplicateIt)
{
    stores->glossaryStore.saveGlossaryLearningDocument(
        {2, {learned("postgres", Status::active, 0.9, 2), learned("Grafana", Status::pending)}});
    makeController();
    ASSERT_EQ(controller->learnedGlossaryEntries().size(), 2u);
    controller->addGlossaryTerm(QStringLiteral("Postgres"));
    // Asserted, not just expected, because front() on the next line needs an element.
    ASSERT_EQ(controller->learnedGlossaryEntries().size(), 1u);
    EXPECT_EQ(controller->learnedGlossaryEntries().front().value, "Grafana");
    const auto stored = storedLearnedEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().value, "Grafana");
}

// Each action must do two things: save the changed entries and send one event with its outcome.
// The stored list is reread after the actions, so a change held only in memory would not pass.
TEST_F(DictationGlossaryActionsTest, LearnedEntryActionsPersistAndReportTheirOutcome)
{
    // Keeps the defaults of learned(), confidence 0.5 and evidence 1, while the second entry has
    // evidence 3. The differing counts show which entry an event describes.
    const LearnedGlossaryEntryV2 postgres = learned("Postgres", Status::pending);
    const LearnedGlossaryEntryV2 grafana = learned("Grafana", Status::active, 0.9, 3);
    stores->glossaryStore.saveGlossaryLearningDocument({2, {postgres, grafana}});
    makeController();

    controller->activateLearnedGlossaryEntry(postgres.id);
    expectLastEvent("explicitlyActivated", 1, "explicitly_activated");
    auto stored = storedLearnedEntries();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].status, Status::active);
    // Activation by the user also lifts the confidence, here from 0.5 to 0.9.
    EXPECT_DOUBLE_EQ(stored[0].confidence, 0.9);
    EXPECT_EQ(controller->learnedGlossaryEntries(), stored);

    controller->deactivateLearnedGlossaryEntry(grafana.id);
    expectLastEvent("disabled", 3, "disabled");
    // Deactivating keeps the entry at its place in the list and changes its status; only removing
    // or clearing takes entries out.
    EXPECT_EQ(storedLearnedEntries()[1].status, Status::disabled);

    // An id that matches no entry is reported as rejected with evidence 0, since there is no entry
    // to count for. The status still names the action that was asked for, and the stored list
    // stays at two.
    const QUuid unknown = QUuid::createUuid();
    controller->activateLearnedGlossaryEntry(unknown);
    expectLastEvent("rejected", 0, "explicitly_activated");
    controller->deactivateLearnedGlossaryEntry(unknown);
    expectLastEvent("rejected", 0, "disabled");
    EXPECT_EQ(storedLearnedEntries().size(), 2u);

    controller->removeLearnedGlossaryEntry(postgres.id);
    // The event for a removal carries evidence 0, although the removed entry had 1.
    expectLastEvent("removed", 0, "removed");
    stored = storedLearnedEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, grafana.id);

    controller->clearLearnedGlossaryEntries();
    expectLastEvent("cleared", 0, "cleared");
    EXPECT_TRUE(storedLearnedEntries().empty());
    EXPECT_TRUE(controller->learnedGlossaryEntries().empty());
    // Analytics never carry a learned word.
    for (const QVariantMap& properties : stores->analytics.eventProperties)
        for (const QVariant& value : properties)
            EXPECT_FALSE(value.toString().contains("Postgres") ||
                         value.toString().contains("Grafana"));
}

// Signals come only from real changes of the switch, and only switching on reloads the entries
// from the store.
TEST_F(DictationGlossaryActionsTest, LearningSwitchPersistsAndReloadsTheEntriesWhenTurnedOn)
{
    stores->glossaryStore.saveGlossaryLearningDocument({2, {learned("Postgres", Status::active)}});
    makeController();
    // Learning is off until it is switched on, even when learned entries are already stored.
    EXPECT_FALSE(controller->editFeedbackLearningEnabled());
    int changed = 0;
    QObject::connect(controller.get(), &DictationMenuController::glossaryChanged,
                     [&] { ++changed; });

    controller->setEditFeedbackLearningEnabled(true);
    EXPECT_TRUE(controller->editFeedbackLearningEnabled());
    EXPECT_TRUE(Reread(*stores).editFeedback.loadEditFeedbackSettings().isLearningEnabled);
    // Repeating the current value must not announce anything, so the count remains 1.
    controller->setEditFeedbackLearningEnabled(true);
    EXPECT_EQ(changed, 1);

    // Another writer changed the stored entries; turning learning off keeps the listed ones,
    // turning it on again reads the store.
    stores->glossaryStore.saveGlossaryLearningDocument(
        {2, {learned("Postgres", Status::active), learned("Grafana", Status::pending)}});
    controller->setEditFeedbackLearningEnabled(false);
    EXPECT_FALSE(Reread(*stores).editFeedback.loadEditFeedbackSettings().isLearningEnabled);
    // One entry is listed although two are stored by now: switching off does not read the store.
    EXPECT_EQ(controller->learnedGlossaryEntries().size(), 1u);
    controller->setEditFeedbackLearningEnabled(true);
    // Switching on again picks up the second entry, which was saved without the controller's
    // knowledge.
    EXPECT_EQ(controller->learnedGlossaryEntries().size(), 2u);

    // The next launch starts with the stored switch.
    controller.reset();
    // Only the controller is new here; the stores stay. The switch must therefore come from
    // storage and not from the old controller.
    makeController();
    EXPECT_TRUE(controller->editFeedbackLearningEnabled());
}

// Each setter changes one field of one category, yet the whole set of profiles is saved. Length
// and habits of email are set by separate calls and both must survive.
TEST_F(DictationGlossaryActionsTest, WritingStyleSettersStoreEveryCategoryOnlyOnChange)
{
    makeController();
    int changed = 0;
    QObject::connect(controller.get(), &DictationMenuController::settingsChanged,
                     [&] { ++changed; });
    controller->setWritingStyleTone(WritingTone::formal, WritingStyleCategory::casualMessages);
    controller->setWritingStyleLength(WritingLength::thorough, WritingStyleCategory::email);
    controller->setWritingStyleHabits(QStringLiteral("  Sign off with Cheers.\n"),
                                      WritingStyleCategory::email);
    // Three calls with three real changes, hence three signals.
    EXPECT_EQ(changed, 3);
    // All six categories are present, although only two of them were touched.
    EXPECT_EQ(controller->writingStyleProfiles().size(), 6u);

    const WritingStyleProfiles stored = Reread(*stores).writingStyle.loadWritingStyleProfiles();
    EXPECT_EQ(stored, controller->writingStyleProfiles());
    EXPECT_EQ(stored.at(WritingStyleCategory::casualMessages).tone, WritingTone::formal);
    EXPECT_EQ(stored.at(WritingStyleCategory::email).length, WritingLength::thorough);
    EXPECT_EQ(stored.at(WritingStyleCategory::email).customHabits, "Sign off with Cheers.");
    // An untouched category is stored with its default profile, not left out.
    EXPECT_EQ(stored.at(WritingStyleCategory::otherApps),
              writingStyleDefaultProfile(WritingStyleCategory::otherApps));

    // The same habits with other blanks, the same tone: nothing changes.
    controller->setWritingStyleHabits(QStringLiteral("Sign off with Cheers.   "),
                                      WritingStyleCategory::email);
    // Trimming comes before the comparison, so the habits with other trailing blanks equal the
    // stored text, and neither this call nor the one above raises the count of 3.
    controller->setWritingStyleTone(WritingTone::formal, WritingStyleCategory::casualMessages);
    EXPECT_EQ(changed, 3);
}

// Marking an app as tested or untested counts only if it alters the set of verified apps.
TEST_F(DictationGlossaryActionsTest, PasteChecklistStoresOnlyChanges)
{
    makeController();
    int changed = 0;
    QObject::connect(controller.get(), &DictationMenuController::settingsChanged,
                     [&] { ++changed; });
    // The app was never marked, so unmarking it is no change: no signal is sent and the key is not
    // even created.
    controller->setPasteTested(false, PasteTestTargetApp::slack);
    EXPECT_EQ(changed, 0);
    EXPECT_FALSE(stores->defaults.contains(UserDefaultsPasteTestMatrixStore::statusKey));
    // Four calls, three changes: slack is added, the terminal is added, the terminal again does
    // nothing, and slack is removed. The count ends at 3.
    controller->setPasteTested(true, PasteTestTargetApp::slack);
    controller->setPasteTested(true, PasteTestTargetApp::gnomeTerminal);
    controller->setPasteTested(true, PasteTestTargetApp::gnomeTerminal);
    controller->setPasteTested(false, PasteTestTargetApp::slack);
    EXPECT_EQ(changed, 3);
    const PasteTestMatrixStatus stored = Reread(*stores).pasteMatrix.loadPasteTestMatrixStatus();
    // Only the terminal is left in the reread document, so the removal of slack was saved as well
    // as the additions.
    EXPECT_EQ(stored.verifiedApps, std::set<PasteTestTargetApp>{PasteTestTargetApp::gnomeTerminal});
    EXPECT_EQ(stored.releaseLabel, "Current");
    EXPECT_EQ(controller->pasteTestMatrixStatus(), stored);
}

} // namespace
} // namespace rezuror
