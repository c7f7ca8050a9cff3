/*
 * Checks how repeated corrections turn a word into a learnt glossary entry, and how entries are
 * activated, disabled and removed. The learner itself keeps nothing: each call takes a document
 * and returns a changed one with an outcome. The fixture closes the circle by loading the document
 * from disk, passing it to the learner and saving the result, so a test reads as a sequence of
 * corrections at rising times. Tests that need a state this path would not produce, or no storage,
 * call the learner directly.
 */
#include "delivery/EditFeedbackLearner.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "refinement/UserDefaultsGlossaryTermsStore.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using LearningOutcome = EditFeedbackLearningOutcome;
using Status = LearnedGlossaryEntryStatus;

const QString learnerMailApp = QStringLiteral("org.kde.kmail2");
const QString editor = QStringLiteral("org.kde.kate");

// A fixed clock in UTC: tests pass small offsets, so creation and update times can be compared
// exactly and do not depend on the machine.
QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + seconds, QTimeZone::utc());
}

EditFeedbackLearningCandidate candidate(const QString& value,
                                        const QString& application = learnerMailApp)
{
    return {value, application};
}

// The learner's documents go through the real glossary store and a real settings file, read
// back as the next launch would: every step starts from what was stored.
class EditFeedbackLearnerTest : public testing::Test {
protected:
    QString path() const { return folder.filePath("defaults.json"); }

    GlossaryLearningDocumentV2 stored()
    {
        // Writes pending settings to disk first; the second object below reads the file itself and
        // would otherwise see an older state.
        defaults->flush();
        platform::JsonFileUserDefaults reread(path());
        return UserDefaultsGlossaryTermsStore(reread).loadGlossaryLearningDocument();
    }

    // Saves the returned document whatever the outcome, so a rejected correction that altered the
    // document would show up in the next stored().
    LearningOutcome step(const EditFeedbackLearningResult& result)
    {
        store->saveGlossaryLearningDocument(result.document);
        return result.outcome;
    }

    LearningOutcome learn(const QString& value, int seconds,
                          const QString& application = learnerMailApp,
                          const QStringList& manualTerms = {})
    {
        return step(EditFeedbackLearner::apply(candidate(value, application), stored(), manualTerms,
                                               at(seconds)));
    }

    struct Expected {
        QString value;
        double confidence;
        qint64 evidence;
        Status status;
    };
    // The size is asserted because front() on an empty list is undefined. A failed assertion
    // leaves only this helper, not the calling test.
    void expectOnlyEntry(const Expected& expected)
    {
        const GlossaryLearningDocumentV2 document = stored();
        ASSERT_EQ(document.entries.size(), 1u);
        const LearnedGlossaryEntryV2& entry = document.entries.front();
        EXPECT_EQ(document.version, 2);
        EXPECT_EQ(entry.value, expected.value);
        EXPECT_DOUBLE_EQ(entry.confidence, expected.confidence);
        EXPECT_EQ(entry.evidenceCount, expected.evidence);
        EXPECT_EQ(entry.status, expected.status);
    }

    // The order of these three members matters. The settings file lies in the folder and the store
    // is built on the settings, so each needs the one before it, and destruction in reverse order
    // removes the folder last.
    QTemporaryDir folder;
    std::unique_ptr<platform::JsonFileUserDefaults> defaults =
        std::make_unique<platform::JsonFileUserDefaults>(path());
    std::unique_ptr<UserDefaultsGlossaryTermsStore> store =
        std::make_unique<UserDefaultsGlossaryTermsStore>(*defaults);
};

// The first correction is only a suspicion at 0.5, the second makes the entry active at 0.9 and
// the third brings it to 1.0. From then on only the evidence count and the update time move, since
// confidence does not pass 1.0.
TEST_F(EditFeedbackLearnerTest, RepeatedCorrectionsGoFromPendingToActiveToCertain)
{
    EXPECT_EQ(learn("Postgres", 1), LearningOutcome::recordedPending);
    expectOnlyEntry({"Postgres", 0.5, 1, Status::pending});
    // Copied by value, because the document returned by stored() is gone at the end of the
    // statement and a reference into it would dangle.
    const LearnedGlossaryEntryV2 first = stored().entries.front();
    EXPECT_EQ(first.createdAt, at(1));
    EXPECT_EQ(first.updatedAt, at(1));

    EXPECT_EQ(learn("Postgres", 2), LearningOutcome::activated);
    expectOnlyEntry({"Postgres", 0.9, 2, Status::active});
    EXPECT_EQ(learn("Postgres", 3), LearningOutcome::evidenceIncremented);
    expectOnlyEntry({"Postgres", 1.0, 3, Status::active});
    EXPECT_EQ(learn("Postgres", 4), LearningOutcome::evidenceIncremented);
    expectOnlyEntry({"Postgres", 1.0, 4, Status::active});

    const LearnedGlossaryEntryV2 last = stored().entries.front();
    EXPECT_EQ(last.id, first.id);
    EXPECT_EQ(last.createdAt, at(1));
    EXPECT_EQ(last.updatedAt, at(4));
}

// Manual terms are compared more loosely than learnt spellings: case, accents and surrounding
// blanks are all ignored, so even an accented manual term shields the plain word. Nothing is
// stored in any round, which lets every round start from an empty document.
TEST_F(EditFeedbackLearnerTest, ManualTermsAreProtectedWhateverTheirCasingAccentsOrBlanks)
{
    for (const QString& term : {QStringLiteral("postgres"), QStringLiteral(" POSTGRES \n"),
                                QStringLiteral("P\u00f3stgres")}) {
        SCOPED_TRACE(term.toStdString());
        EXPECT_EQ(learn("Postgres", 1, learnerMailApp, {"Kubernetes", term}),
                  LearningOutcome::manualTermProtected);
        EXPECT_TRUE(stored().entries.empty());
    }
    EXPECT_EQ(learn("  \n", 1), LearningOutcome::rejected);
    EXPECT_TRUE(stored().entries.empty());
}

// A new casing of a pending entry replaces its spelling but adds no evidence: the count stays at
// 1, the id and creation time are kept, and only the update time moves from 1 to 5. The same
// casing must come again, at 6, to activate the entry. After that another casing is rejected and
// the document stays equal in every field, update time included.
TEST_F(EditFeedbackLearnerTest, AnotherCasingRespellsAPendingEntryButNotAnActiveOne)
{
    ASSERT_EQ(learn("PostGres", 1), LearningOutcome::recordedPending);
    const LearnedGlossaryEntryV2 pending = stored().entries.front();
    EXPECT_EQ(learn("Postgres", 5), LearningOutcome::recordedPending);
    expectOnlyEntry({"Postgres", 0.5, 1, Status::pending});
    EXPECT_EQ(stored().entries.front().id, pending.id);
    EXPECT_EQ(stored().entries.front().createdAt, at(1));
    EXPECT_EQ(stored().entries.front().updatedAt, at(5));

    ASSERT_EQ(learn("Postgres", 6), LearningOutcome::activated);
    const GlossaryLearningDocumentV2 before = stored();
    EXPECT_EQ(learn("POSTGRES", 7), LearningOutcome::rejected);
    EXPECT_EQ(stored(), before);
}

// The outcome tells the two cases apart: had the decomposed form counted as another spelling, the
// second correction would have been recordedPending again.
TEST_F(EditFeedbackLearnerTest, PrecomposedAndDecomposedSpellingsAreTheSameSpelling)
{
    ASSERT_EQ(learn(QStringLiteral("Bj\u00f6rk"), 1), LearningOutcome::recordedPending);
    EXPECT_EQ(learn(QStringLiteral("Bjo\u0308rk"), 2), LearningOutcome::activated);
}

TEST_F(EditFeedbackLearnerTest, DisabledEntriesAreNeverLearnedAgainUntilActivated)
{
    ASSERT_EQ(learn("Postgres", 1), LearningOutcome::recordedPending);
    const QUuid id = stored().entries.front().id;
    EXPECT_EQ(step(EditFeedbackLearner::deactivate(id, stored(), at(2))),
              LearningOutcome::disabled);
    expectOnlyEntry({"Postgres", 0.5, 1, Status::disabled});
    EXPECT_EQ(learn("Postgres", 3), LearningOutcome::rejected);
    EXPECT_EQ(learn("postgres", 3), LearningOutcome::rejected);
    expectOnlyEntry({"Postgres", 0.5, 1, Status::disabled});

    // Activation by hand lifts the confidence from 0.5 to 0.9 but leaves the evidence at 1. The
    // next correction then reaches 1.0 with a count of 2, whereas two plain corrections give 0.9,
    // so confidence follows from the entry's state and not from the count alone.
    EXPECT_EQ(step(EditFeedbackLearner::activate(id, stored(), at(4))),
              LearningOutcome::explicitlyActivated);
    expectOnlyEntry({"Postgres", 0.9, 1, Status::active});
    EXPECT_EQ(learn("Postgres", 5), LearningOutcome::evidenceIncremented);
    expectOnlyEntry({"Postgres", 1.0, 2, Status::active});
}

// The same word in a second application starts over as its own pending entry instead of activating
// the first one.
TEST_F(EditFeedbackLearnerTest, EntriesAreKeptPerApplication)
{
    ASSERT_EQ(learn("Postgres", 1, learnerMailApp), LearningOutcome::recordedPending);
    EXPECT_EQ(learn("Postgres", 2, editor), LearningOutcome::recordedPending);
    const GlossaryLearningDocumentV2 document = stored();
    ASSERT_EQ(document.entries.size(), 2u);
    EXPECT_EQ(document.entries[0].appIdentifier, learnerMailApp);
    EXPECT_EQ(document.entries[1].appIdentifier, editor);
    EXPECT_NE(document.entries[0].id, document.entries[1].id);
    EXPECT_EQ(document.entries[1].status, Status::pending);
}

TEST_F(EditFeedbackLearnerTest, UnknownIdsChangeNothingAndRemoveKeepsTheOrder)
{
    ASSERT_EQ(learn("Postgres", 1), LearningOutcome::recordedPending);
    ASSERT_EQ(learn("Kubernetes", 2), LearningOutcome::recordedPending);
    ASSERT_EQ(learn("GitHub", 3), LearningOutcome::recordedPending);
    const GlossaryLearningDocumentV2 before = stored();
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(EditFeedbackLearner::activate(unknown, before, at(4)).outcome,
              LearningOutcome::rejected);
    EXPECT_EQ(EditFeedbackLearner::activate(unknown, before, at(4)).document, before);
    EXPECT_EQ(EditFeedbackLearner::deactivate(unknown, before, at(4)).outcome,
              LearningOutcome::rejected);
    EXPECT_EQ(EditFeedbackLearner::deactivate(unknown, before, at(4)).document, before);
    // Removing an unknown id still reports removed, unlike the two calls above, because the wanted
    // end state already holds.
    EXPECT_EQ(EditFeedbackLearner::remove(unknown, before).outcome, LearningOutcome::removed);
    EXPECT_EQ(EditFeedbackLearner::remove(unknown, before).document, before);

    EXPECT_EQ(step(EditFeedbackLearner::remove(before.entries[1].id, before)),
              LearningOutcome::removed);
    const GlossaryLearningDocumentV2 after = stored();
    ASSERT_EQ(after.entries.size(), 2u);
    EXPECT_EQ(after.entries[0].value, "Postgres");
    EXPECT_EQ(after.entries[1].value, "GitHub");
}

// Starts from an entry with high confidence but no evidence, which the steps of the fixture do not
// produce. Activation raises values to a floor and does not lower them: 0.95 stays above 0.9, and
// the evidence goes from 0 to 1.
TEST(EditFeedbackLearner, ActivationAndDeactivationClampWhatTheyKeep)
{
    const std::optional<LearnedGlossaryEntryV2> entry = LearnedGlossaryEntryV2::make(
        QUuid::createUuid(), "Postgres", learnerMailApp, 0.95, 0, Status::pending, at(0), at(0));
    ASSERT_TRUE(entry);
    const GlossaryLearningDocumentV2 document{2, {*entry}};
    const EditFeedbackLearningResult activated =
        EditFeedbackLearner::activate(entry->id, document, at(9));
    EXPECT_DOUBLE_EQ(activated.document.entries[0].confidence, 0.95);
    EXPECT_EQ(activated.document.entries[0].evidenceCount, 1);
    EXPECT_EQ(activated.document.entries[0].updatedAt, at(9));
    EXPECT_EQ(activated.document.entries[0].createdAt, at(0));

    // A pending entry with no evidence yet stays pending on its first correction.
    const EditFeedbackLearningResult counted =
        EditFeedbackLearner::apply(candidate("Postgres"), document, {}, at(3));
    EXPECT_EQ(counted.outcome, LearningOutcome::evidenceIncremented);
    EXPECT_EQ(counted.document.entries[0].status, Status::pending);
    // Recounted from the evidence, so the confidence falls from 0.95 to the 0.5 of a first
    // correction.
    EXPECT_DOUBLE_EQ(counted.document.entries[0].confidence, 0.5);
    EXPECT_EQ(counted.document.entries[0].evidenceCount, 1);
}

// The table is kept by hand, so a new outcome is covered only once it is added here.
TEST(EditFeedbackLearner, OutcomeNamesAreTheCaseNames)
{
    const std::vector<std::pair<LearningOutcome, const char*>> names{
        {LearningOutcome::rejected, "rejected"},
        {LearningOutcome::manualTermProtected, "manualTermProtected"},
        {LearningOutcome::recordedPending, "recordedPending"},
        {LearningOutcome::activated, "activated"},
        {LearningOutcome::evidenceIncremented, "evidenceIncremented"},
        {LearningOutcome::explicitlyActivated, "explicitlyActivated"},
        {LearningOutcome::disabled, "disabled"},
        {LearningOutcome::removed, "removed"},
        {LearningOutcome::cleared, "cleared"}};
    for (const auto& [outcome, name] : names)
        EXPECT_EQ(toRawValue(outcome), QString::fromLatin1(name));
}

} // namespace
} // namespace rezuror
