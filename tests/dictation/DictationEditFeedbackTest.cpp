// The controller's watch of an inserted text: what starts it, what an observed correction
// does to the event log, the learned entries and analytics, and what drops it. The watch
// reads the in-memory desktop through the real accessibility client and observer.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "delivery/SystemEditFeedbackObserver.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <ostream>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;
using Status = LearnedGlossaryEntryStatus;

// The application that the in-memory desktop is expected to have in front. Learned entries are
// tied to this identifier.
const QString feedbackEditor = QStringLiteral("org.example.Editor");

class DictationEditFeedbackTest : public testing::Test {
protected:
    // Runs before makeController() in each test, so the controller is built with learning turned
    // on and with the fixture's short-wait observer in its dependencies.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        stores->retentionStore.saveDebugArtifactRetentionEnabled(true);
        stores->editFeedbackSettingsStore.saveEditFeedbackSettings({true});
        // Only a pointer is handed over. A test that wants another wait replaces it before it
        // calls makeController().
        stores->editFeedbackObserver = &observer;
    }
    void makeController()
    {
        controller = std::make_unique<DictationMenuController>(stores->dependencies(registrar));
    }
    // The field as the press found it (empty, caret at 0), then the delivered text in it.
    SmartInsertionTargetSnapshot deliver(const QString& text)
    {
        auto& desktop = stores->resultDesktop;
        desktop.accessibility->setText(desktop.line, {});
        desktop.select(desktop.line, 0, 0);
        // The snapshot has to be taken between the two setText() calls: it describes the field
        // before the insertion, as a real press would have found it.
        const SmartInsertionTargetSnapshot captured = captor.captureTarget();
        EXPECT_TRUE(captured.isEligibleTextTarget());
        desktop.accessibility->setText(desktop.line, text);
        // Puts the caret behind the inserted text with nothing selected, as it stands after a real
        // insertion.
        desktop.select(desktop.line, text.size(), 0);
        return captured;
    }
    // Replaces the whole content of the field in one step instead of sending keys, so the argument
    // is the complete corrected text and not just the changed word.
    void userTypes(const QString& text)
    {
        auto& desktop = stores->resultDesktop;
        desktop.accessibility->setText(desktop.line, text);
        desktop.select(desktop.line, text.size(), 0);
    }
    // A receipt that qualifies for a watch. Tests change a single field of it, or pass another
    // strategy, to see what that alone does.
    static TranscriptionDeliveryReceipt
    completed(TranscriptionDeliveryStrategy strategy =
                  TranscriptionDeliveryStrategy::selectionReplacement)
    {
        return {strategy, TranscriptionDeliveryStatus::completed, SmartInsertionReason::none, true,
                QDateTime::currentDateTimeUtc()};
    }
    // The count grows over the whole test, so a caller notes it before starting a watch and
    // compares afterwards.
    int learningEvents() const
    {
        return static_cast<int>(stores->analytics.events.count("edit_feedback_learning"));
    }
    // Waits for the watch to report and returns its analytics properties.
    QVariantMap nextReport(int before)
    {
        // The 20 seconds are only an upper limit for a busy machine; the wait ends as soon as the
        // count rises above before.
        EXPECT_TRUE(test::waitUntil([&] { return learningEvents() > before; }, 20s));
        EXPECT_FALSE(controller->isEditFeedbackObservationRunning());
        // The properties are those of the last event recorded. After a timeout an empty map is
        // returned, so the caller's comparison fails instead of matching an earlier report.
        return learningEvents() > before ? stores->analytics.eventProperties.back() : QVariantMap{};
    }
    // The expected properties of one report. Maps are compared as a whole, so an added property,
    // for example the corrected text itself, would make the tests fail.
    static QVariantMap report(const char* classification, const char* outcome, qint64 evidence,
                              const char* status = "observed")
    {
        return {{"classification", classification},
                {"candidate_outcome", outcome},
                {"evidence_count", evidence},
                {"status", status}};
    }
    // Flushes and then reads the file through a new defaults object, so the result shows what was
    // really saved and not what the running stores hold in memory.
    std::vector<LearnedGlossaryEntryV2> storedLearnedEntries()
    {
        stores->defaults.flush();
        platform::JsonFileUserDefaults reread(stores->defaults.path());
        return UserDefaultsGlossaryTermsStore(reread).loadGlossaryLearningDocument().entries;
    }
    // Reads the saved file anew like storedLearnedEntries(). An id that is not in the log gives no
    // value, which callers assert before they look at the flags.
    std::optional<DictationEventLogEntry> storedEventLogEntry(const QUuid& id)
    {
        stores->defaults.flush();
        platform::JsonFileUserDefaults reread(stores->defaults.path());
        for (const auto& entry : UserDefaultsDictationEventLogStore(reread).loadEventLogEntries())
            if (entry.id == id)
                return entry;
        return std::nullopt;
    }

    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    // The captor and the observer both use the desktop client owned by the stores, so they are
    // declared after the stores and destroyed before them.
    SystemSmartInsertionTargetCaptor captor{stores->resultDesktop.client, 2s};
    // A short wait and a roomy read budget: the machine may be busy.
    SystemEditFeedbackObserver observer{stores->resultDesktop.client, 50ms, 2s};
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    // Declared last and so destroyed first, while the stores, the fixture's observer and the
    // registrar it was given still exist.
    std::unique_ptr<DictationMenuController> controller;
};

// The same correction is made twice. The first round leaves the word pending with evidence 1; the
// second raises the evidence to 2 and activates it.
TEST_F(DictationEditFeedbackTest, ARepeatedJoinIsLearnedPendingThenActive)
{
    makeController();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const int before = learningEvents();
        const auto captured = deliver("meet me at post gres");
        controller->beginEditFeedbackObservation("meet me at post gres", captured, completed(),
                                                 std::nullopt);
        EXPECT_TRUE(controller->isEditFeedbackObservationRunning());
        // The correction comes after the watch has begun and before nextReport() starts waiting,
        // so it is what the observer finds in the field.
        userTypes("meet me at Postgres");
        EXPECT_EQ(nextReport(before),
                  report("minor_correction", round == 1 ? "recordedPending" : "activated", round));
    }
    const auto stored = storedLearnedEntries();
    // The second round must strengthen the existing entry. Two entries here would mean that the
    // repeated correction was not recognised as the same one.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value, "Postgres");
    EXPECT_EQ(stored[0].appIdentifier, feedbackEditor);
    EXPECT_EQ(stored[0].status, Status::active);
    EXPECT_DOUBLE_EQ(stored[0].confidence, 0.9);
    EXPECT_EQ(stored[0].evidenceCount, 2);
    // The controller's list in memory has to equal the one read back from the file.
    EXPECT_EQ(controller->learnedGlossaryEntries(), stored);
    // The learned word joins the glossary of that application only.
    EXPECT_TRUE(controller->effectiveGlossaryTerms(feedbackEditor).contains("Postgres"));
    EXPECT_FALSE(controller->effectiveGlossaryTerms(QStringLiteral("org.example.Other"))
                     .contains("Postgres"));
}

TEST_F(DictationEditFeedbackTest, TheClassificationIsWrittenOnceIntoTheEventLog)
{
    makeController();
    // Appends a real entry so that the watch has an id to write its result to. The other tests
    // pass no id and look only at analytics and learning.
    const auto entry = stores->eventLog.appendFinishedJobEntry(
        DictationEventStatus::success, std::nullopt, DictationProcessingMode::offline,
        std::chrono::system_clock::now());
    ASSERT_TRUE(entry);

    int before = learningEvents();
    controller->beginEditFeedbackObservation("ship it on friday", deliver("ship it on friday"),
                                             completed(), entry->id);
    // Nothing was typed after the delivery, so the field still holds the inserted text: no_edit,
    // nothing to learn, and evidence 0.
    EXPECT_EQ(nextReport(before), report("no_edit", "rejected", 0));
    auto stored = storedEventLogEntry(entry->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->usedWithoutManualEditing, true);
    EXPECT_EQ(stored->majorCorrectionRequired, false);

    // A later, major correction of the same dictation changes no flag.
    before = learningEvents();
    // Uses the same log id again, and the commandV strategy, which shows that a pasted text is
    // watched as well as a replaced selection.
    controller->beginEditFeedbackObservation("ship it on friday", deliver("ship it on friday"),
                                             completed(TranscriptionDeliveryStrategy::commandV),
                                             entry->id);
    userTypes("totally different");
    // Analytics still receives the new classification. Only the flags in the log stay at their
    // first values.
    EXPECT_EQ(nextReport(before), report("major_correction", "rejected", 0));
    stored = storedEventLogEntry(entry->id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->usedWithoutManualEditing, true);
    EXPECT_EQ(stored->majorCorrectionRequired, false);
    // Neither an unchanged text nor a complete rewrite is a correction to learn from.
    EXPECT_TRUE(storedLearnedEntries().empty());
}

TEST_F(DictationEditFeedbackTest, ACorrectionToAManualTermIsProtectedAndAStopIsReported)
{
    // The manual term is in lower case and the correction in upper case, so the protection has to
    // ignore case. It is saved before the controller is built.
    stores->glossaryStore.saveGlossaryTerms({"postgres"});
    makeController();
    int before = learningEvents();
    controller->beginEditFeedbackObservation(
        "meet me at post gres", deliver("meet me at post gres"), completed(), std::nullopt);
    userTypes("meet me at Postgres");
    // The edit is classified as usual, but the manual term wins: no evidence is counted and no
    // learned entry is stored.
    EXPECT_EQ(nextReport(before), report("minor_correction", "manualTermProtected", 0));
    EXPECT_TRUE(storedLearnedEntries().empty());

    before = learningEvents();
    controller->beginEditFeedbackObservation(
        "meet me at post gres", deliver("meet me at post gres"), completed(), std::nullopt);
    // Bringing another application to the front ends the watch early. The report then has the
    // status focusChanged and the classification none, since no edit could be judged.
    stores->resultDesktop.setFrontmost(QStringLiteral("org.example.Other"));
    EXPECT_EQ(nextReport(before), report("none", "rejected", 0, "focusChanged"));
    stores->resultDesktop.setFrontmost(feedbackEditor);
}

// Each case starts from arguments that would be accepted and spoils one of them. The parameters
// are references to optionals, so a case can change a field or remove the whole value.
struct StartCase {
    const char* name;
    std::function<void(QString&, std::optional<SmartInsertionTargetSnapshot>&,
                       std::optional<TranscriptionDeliveryReceipt>&)>
        change;
};

// GoogleTest finds this through the type's namespace and prints the case name; without it, a
// failure would show the struct's raw bytes.
void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class EditFeedbackStart : public DictationEditFeedbackTest,
                          public testing::WithParamInterface<StartCase> {};

TEST_P(EditFeedbackStart, OnlyACompletedInsertionIntoAKnownFieldIsWatched)
{
    makeController();
    QString text = QStringLiteral("meet me at post gres");
    std::optional<SmartInsertionTargetSnapshot> captured = deliver(text);
    std::optional<TranscriptionDeliveryReceipt> receipt = completed();
    GetParam().change(text, captured, receipt);
    controller->beginEditFeedbackObservation(text, captured, receipt, std::nullopt);
    // The refusal must be visible as soon as the call returns, so no waiting is needed here.
    EXPECT_FALSE(controller->isEditFeedbackObservationRunning());
    EXPECT_EQ(learningEvents(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    DictationEditFeedback, EditFeedbackStart,
    testing::Values(StartCase{"ClipboardOnly",
                              [](auto&, auto&, auto& receipt) {
                                  receipt->strategy = TranscriptionDeliveryStrategy::clipboardOnly;
                              }},
                    StartCase{"NotCompleted",
                              [](auto&, auto&, auto& receipt) {
                                  receipt->status = TranscriptionDeliveryStatus::failed;
                              }},
                    StartCase{"NoReceipt",
                              [](auto&, auto&, auto& receipt) {
                                  receipt.reset();
                              }},
                    StartCase{"TextOf129Units",
                              [](auto& text, auto&, auto&) {
                                  // One unit over the limit; TextOf128UnitsIsWatched below covers
                                  // the longest text that is accepted. Change the two together.
                                  text = QString(129, QLatin1Char('a'));
                              }},
                    StartCase{"NoTarget",
                              [](auto&, auto& target, auto&) {
                                  target.reset();
                              }},
                    StartCase{"PasswordField",
                              [](auto&, auto& target, auto&) {
                                  // The rest of the target stays complete, so the secure
                                  // classification alone must prevent the watch.
                                  target->classification =
                                      SmartInsertionTargetClassification::secure;
                              }},
                    StartCase{"IncompleteIdentity",
                              [](auto&, auto& target, auto&) {
                                  // The identity itself is still there and lacks just the element,
                                  // so a partly known field must be refused like an unknown one.
                                  target->identity->elementIdentifier.reset();
                              }},
                    StartCase{"NoDocument",
                              [](auto&, auto& target, auto&) {
                                  target->documentFingerprint.reset();
                              }},
                    StartCase{"NoSelection",
                              [](auto&, auto& target, auto&) {
                                  target->selectionRange.reset();
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictationEditFeedbackTest, TextOf128UnitsIsWatched)
{
    makeController();
    const QString text(128, QLatin1Char('a'));
    controller->beginEditFeedbackObservation(text, deliver(text), completed(), std::nullopt);
    EXPECT_TRUE(controller->isEditFeedbackObservationRunning());
    // Zero is the right starting count because the fixture is new and no watch has reported yet.
    EXPECT_EQ(nextReport(0), report("no_edit", "rejected", 0));
}

TEST_F(DictationEditFeedbackTest, TurningLearningOffDuringTheWaitDropsTheResult)
{
    // The longer wait leaves time to turn learning off before the observer can deliver its result.
    SystemEditFeedbackObserver slow{stores->resultDesktop.client, 1500ms, 2s};
    stores->editFeedbackObserver = &slow;
    makeController();
    controller->beginEditFeedbackObservation(
        "meet me at post gres", deliver("meet me at post gres"), completed(), std::nullopt);
    userTypes("meet me at Postgres");
    // Must both end the running watch at once and keep its result from being used later, even
    // though the field already holds a correction that would be learned.
    controller->setEditFeedbackLearningEnabled(false);
    EXPECT_FALSE(controller->isEditFeedbackObservationRunning());
    // Well past the wait: nothing reported, nothing learned.
    test::waitUntil([] { return false; }, 2500ms);
    EXPECT_EQ(learningEvents(), 0);
    EXPECT_TRUE(storedLearnedEntries().empty());
}

TEST_F(DictationEditFeedbackTest, ANewerWatchSupersedesTheFirst)
{
    // With a wait of one second, the second watch is started while the first would still be
    // pending.
    SystemEditFeedbackObserver slow{stores->resultDesktop.client, 1000ms, 2s};
    stores->editFeedbackObserver = &slow;
    makeController();
    controller->beginEditFeedbackObservation(
        "meet me at post gres", deliver("meet me at post gres"), completed(), std::nullopt);
    // The first watch is ended explicitly here before the next begins, so this covers a cancel
    // followed by a new start.
    controller->cancelEditFeedbackObservation();
    controller->beginEditFeedbackObservation("ask github", deliver("ask github"), completed(),
                                             std::nullopt);
    userTypes("ask GitHub");
    // The report has to belong to the second text: "github" corrected to "GitHub" is a change of
    // case only and is recorded as a first, pending piece of evidence.
    EXPECT_EQ(nextReport(0), report("minor_correction", "recordedPending", 1));
    test::waitUntil([] { return false; }, 1500ms);
    // The extra 1500 ms exceed the one-second wait, so a late report from the cancelled watch
    // would have raised the count to 2.
    EXPECT_EQ(learningEvents(), 1);
    const auto stored = storedLearnedEntries();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].value, "GitHub");
}

} // namespace
} // namespace rezuror
