/*
 * Checks the snapshot the target captor takes of the focused field on an in-memory desktop:
 * complete for a plain text field, reduced for password fields, unnamed applications and long
 * selections, and empty when nothing can be read in time. Tests set the focus, selection or
 * frontmost application, call captureTarget and compare the parts of the snapshot. Two tests block
 * the application to check that the caller gets back at its deadline, or at once when the worker
 * is still held. Because captors share that worker, the fixture drains it after each test. The
 * classification rules are tested directly, without a desktop.
 */
#include "InMemorySmartInsertionDesktop.h"

#include "delivery/SystemSmartInsertionTargetCaptor.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Classification = SmartInsertionTargetClassification;

class SystemSmartInsertionTargetCaptorTest : public ::testing::Test {
protected:
    test::InMemorySmartInsertionDesktop desktop;
    // Generous for memory; the real budget is for the bus.
    SystemSmartInsertionTargetCaptor captor{desktop.client, 2s};

    // Captors over the system client share one worker: wait until an operation a test left
    // behind has ended, so that the next test starts with an idle worker.
    void TearDown() override
    {
        // The hang is lifted first, since the loop below could never get an identity from a hung
        // editor. Frontmost application and focus are put back for the same reason: some tests
        // take them away.
        desktop.accessibility->setHung(test::InMemorySmartInsertionDesktop::editorProcess, false);
        desktop.setFrontmost(QStringLiteral("org.example.Editor"));
        desktop.select(desktop.line, 0, 0);
        // A capture made while the worker is still held returns the empty snapshot, which has no
        // identity, so the loop goes on until one really gets through.
        while (!captor.captureTarget().identity) {
            std::this_thread::yield();
        }
    }
};

TEST_F(SystemSmartInsertionTargetCaptorTest, ReadsTheFocusedFieldInFull)
{
    desktop.select(desktop.line, 6, 5); // "world"
    const SmartInsertionTargetSnapshot snapshot = captor.captureTarget();
    // ASSERT, because the identity is dereferenced right below.
    ASSERT_TRUE(snapshot.isEligibleTextTarget());
    EXPECT_EQ(snapshot.classification, Classification::text);
    const SmartInsertionTargetIdentity& identity = *snapshot.identity;
    EXPECT_EQ(identity.processIdentifier, test::InMemorySmartInsertionDesktop::editorProcess);
    EXPECT_EQ(identity.applicationIdentifier, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(identity.role, QStringLiteral("AXTextField"));
    EXPECT_FALSE(identity.subrole);
    EXPECT_EQ(identity.elementIdentifier, desktop.line.identifier());
    EXPECT_EQ(identity.windowIdentifier, desktop.window.derivedWindowNumber());
    EXPECT_EQ(snapshot.selectionRange, (SmartInsertionSelectionRange{6, 5}));
    EXPECT_EQ(snapshot.selectedTextFingerprint,
              SmartInsertionSelectedTextFingerprint::bounded(QStringLiteral("world"), 4096));
    EXPECT_EQ(snapshot.documentFingerprint, SmartInsertionSelectedTextFingerprint::bounded(
                                                QStringLiteral("notes.txt - Editor"), 1024));
    // The prefix is the single unit before the selection, here the one at position 5.
    EXPECT_EQ(snapshot.prefix, QStringLiteral(" "));
    EXPECT_FALSE(snapshot.suffix); // the selection ends the text
}

TEST_F(SystemSmartInsertionTargetCaptorTest, APasswordFieldIsClassifiedSecureAndItsTextNeverRead)
{
    // Seven units are selected, so there is something the captor could have read; the snapshot
    // must still carry neither range nor fingerprint.
    desktop.select(desktop.password, 0, 7);
    const SmartInsertionTargetSnapshot snapshot = captor.captureTarget();
    EXPECT_EQ(snapshot.classification, Classification::secure);
    ASSERT_TRUE(snapshot.identity);
    EXPECT_EQ(snapshot.identity->role, QStringLiteral("AXSecureTextField"));
    EXPECT_FALSE(snapshot.identity->elementIdentifier);
    EXPECT_FALSE(snapshot.identity->windowIdentifier);
    EXPECT_FALSE(snapshot.selectionRange);
    EXPECT_FALSE(snapshot.selectedTextFingerprint);
    // A recorded call starts with the operation and ends with the element's identifier. For the
    // password field only role and states may appear, which is enough to classify it.
    for (const QString& call : desktop.accessibility->calls()) {
        if (call.endsWith(desktop.password.identifier())) {
            EXPECT_TRUE(call.startsWith(QStringLiteral("role ")) ||
                        call.startsWith(QStringLiteral("states ")))
                << call.toStdString();
        }
    }
}

// Unlike the empty snapshot, this one still has an identity, because the field itself was found.
// It is incomplete without an application identifier, and that alone makes the target ineligible.
TEST_F(SystemSmartInsertionTargetCaptorTest, AnApplicationWithoutIdentityGivesAnIncompleteIdentity)
{
    desktop.setFrontmost(QString());
    desktop.select(desktop.line, 0, 5);
    const SmartInsertionTargetSnapshot snapshot = captor.captureTarget();
    ASSERT_TRUE(snapshot.identity);
    EXPECT_EQ(snapshot.identity->applicationIdentifier, QString());
    EXPECT_FALSE(snapshot.identity->isComplete());
    EXPECT_FALSE(snapshot.isEligibleTextTarget());
}

TEST_F(SystemSmartInsertionTargetCaptorTest,
       NothingFocusedOrNoFrontmostApplicationGivesTheEmptySnapshot)
{
    desktop.accessibility->clearFocus(desktop.application);
    EXPECT_EQ(captor.captureTarget(), SmartInsertionTargetSnapshot::empty());
    // Focus is given back so that the missing frontmost application is the only cause of the
    // second empty snapshot.
    desktop.accessibility->focus(desktop.line);
    desktop.workspace->setFrontmostApplication(std::nullopt);
    EXPECT_EQ(captor.captureTarget(), SmartInsertionTargetSnapshot::empty());
}

// At position 0 there is no unit before the caret, so the prefix is absent rather than empty, and
// that does not make the target ineligible.
TEST_F(SystemSmartInsertionTargetCaptorTest, ACaretAtTheStartHasNoPrefixAndIsStillFull)
{
    desktop.select(desktop.area, 0, 0);
    const SmartInsertionTargetSnapshot snapshot = captor.captureTarget();
    ASSERT_TRUE(snapshot.isEligibleTextTarget());
    EXPECT_EQ(snapshot.identity->role, QStringLiteral("AXTextArea"));
    EXPECT_FALSE(snapshot.prefix);
    EXPECT_EQ(snapshot.suffix, QStringLiteral("f"));
}

TEST_F(SystemSmartInsertionTargetCaptorTest, SelectionsLongerThan512UnitsAreNotRead)
{
    // 600 units leave room for both selections, so 513 fails for its length and not for running
    // past the end of the text.
    desktop.accessibility->setText(desktop.area, QString(600, QLatin1Char('x')));
    desktop.select(desktop.area, 0, 512);
    EXPECT_TRUE(captor.captureTarget().selectedTextFingerprint);
    desktop.select(desktop.area, 0, 513);
    // One unit over the limit costs the fingerprint and the text classification, although the
    // field is still a text area. Range and identity are kept.
    const SmartInsertionTargetSnapshot partial = captor.captureTarget();
    EXPECT_EQ(partial.classification, Classification::unclassifiable);
    EXPECT_EQ(partial.selectionRange, (SmartInsertionSelectionRange{0, 513}));
    EXPECT_FALSE(partial.selectedTextFingerprint);
    EXPECT_TRUE(partial.identity && partial.identity->isComplete());
}

TEST_F(SystemSmartInsertionTargetCaptorTest, AHungApplicationGivesTheEmptySnapshotWithinTheBudget)
{
    // A captor of its own with a short budget, as the fixture's 2 s would outlast the one-second
    // bound checked below.
    SystemSmartInsertionTargetCaptor quick(desktop.client, 30ms);
    desktop.accessibility->setHung(test::InMemorySmartInsertionDesktop::editorProcess, true);
    const auto started = SmartInsertionClock::now();
    EXPECT_EQ(quick.captureTarget(), SmartInsertionTargetSnapshot::empty());
    // The caller is back at its deadline; the 2 s default of an unprepared call is far off.
    EXPECT_LT(SmartInsertionClock::now() - started, 1s);
    desktop.accessibility->setHung(test::InMemorySmartInsertionDesktop::editorProcess, false);
}

TEST_F(SystemSmartInsertionTargetCaptorTest, ACaptureWhileTheLastOneIsStuckReturnsEmptyAtOnce)
{
    SystemSmartInsertionTargetCaptor quick(desktop.client, 20ms);
    std::promise<void> release;
    // Shared so that the callback can hold its own copy of the future while the test keeps the
    // promise.
    std::shared_future<void> released = release.get_future().share();
    // The first capture's first call to the application blocks until the test lets go.
    std::promise<void> enter;
    std::future<void> entered = enter.get_future();
    desktop.accessibility->onNextCall(test::InMemorySmartInsertionDesktop::editorProcess,
                                      [released, &enter] {
                                          enter.set_value();
                                          released.wait();
                                      });
    // Empty because the 20 ms budget runs out; the worker stays blocked in the callback after this
    // returns.
    EXPECT_EQ(quick.captureTarget(), SmartInsertionTargetSnapshot::empty());
    // On a loaded machine the budget can run out before the worker reaches the application;
    // the second capture must meet a call that is really stuck, not make the first call itself.
    if (entered.wait_for(60s) != std::future_status::ready) {
        // FAIL leaves the test at once, and with the worker still blocked the loop in TearDown
        // would never end.
        release.set_value();
        FAIL() << "the first capture never reached the application";
    }
    // The worker is held from here until the release, so a higher count could only come from the
    // second capture reaching the application itself.
    const std::size_t callsBefore = desktop.accessibility->calls().size();
    // A budget of an hour would hang the test if this capture waited for anything.
    SystemSmartInsertionTargetCaptor patient(desktop.client, 1h);
    desktop.select(desktop.line, 0, 5);
    EXPECT_EQ(patient.captureTarget(), SmartInsertionTargetSnapshot::empty());
    EXPECT_EQ(desktop.accessibility->calls().size(), callsBefore);
    // Frees the worker, which TearDown needs for its own capture.
    release.set_value();
}

// The flag comes before the role: a text field with it set is protectedContent, not text. A secure
// role or subrole comes before the plain text roles, and a role that matches none of them is
// unclassifiable.
TEST(SmartInsertionClassification, RulesApplyInOrder)
{
    using Captor = SystemSmartInsertionTargetCaptor;
    EXPECT_EQ(Captor::classification(QStringLiteral("AXTextField"), std::nullopt, true),
              Classification::protectedContent);
    EXPECT_EQ(Captor::classification(QStringLiteral("AXSecureTextField"), std::nullopt, false),
              Classification::secure);
    // The role alone would give text; the secure subrole overrides it.
    EXPECT_EQ(Captor::classification(QStringLiteral("AXTextField"),
                                     QStringLiteral("AXSecureTextField"), false),
              Classification::secure);
    for (const char* role : {"AXTextField", "AXTextArea", "AXComboBox"}) {
        EXPECT_EQ(Captor::classification(QString::fromLatin1(role), std::nullopt, false),
                  Classification::text)
            << role;
    }
    EXPECT_EQ(Captor::classification(QStringLiteral("AXUnknown"), std::nullopt, false),
              Classification::unclassifiable);
}

} // namespace
} // namespace rezuror
