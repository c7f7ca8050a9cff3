/*
 * Runs the edit feedback observer against an in-memory desktop and checks what one watch returns:
 * the corrected text, or the reason it stopped. Each fixture test starts with a simulated delivery
 * that captures the target, inserts the text and builds the request from that capture. The test
 * then edits the field, the desktop or the request and calls observe, which compares the request
 * with what it finds. The capture has to come before the insertion, because the request's start
 * position is the caret as it stood then. The last test checks the text bound of the request type
 * without a desktop.
 */
#include "InMemorySmartInsertionDesktop.h"

#include "delivery/SystemEditFeedbackObserver.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"

#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using StopReason = EditFeedbackObservationStopReason;
using Result = EditFeedbackObservationResult;
using Desktop = test::InMemorySmartInsertionDesktop;

// The field holds `before`; the dictation inserts `inserted` at the caret (as a delivery
// would) and the request is made from the capture taken at the press, as the controller
// makes it.
class SystemEditFeedbackObserverTest : public testing::Test {
protected:
    // With "Note: " (6 units) before the caret and 20 units inserted, the capture sees the caret
    // at 6, which becomes insertedRangeStart, and the caret ends at 26.
    EditFeedbackObservationRequest deliver(const QString& inserted, const QString& before = {})
    {
        desktop.accessibility->setText(desktop.line, before);
        desktop.select(desktop.line, before.size(), 0);
        const SmartInsertionTargetSnapshot captured = captor.captureTarget();
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void.
        // After a failed capture the value_or fallbacks below still let the helper return.
        EXPECT_TRUE(captured.isEligibleTextTarget());
        desktop.accessibility->setText(desktop.line, before + inserted);
        desktop.select(desktop.line, before.size() + inserted.size(), 0);

        EditFeedbackObservationRequest request;
        request.id = QUuid::createUuid();
        request.insertedText = inserted;
        request.insertedRangeStart =
            captured.selectionRange.value_or(SmartInsertionSelectionRange{}).location;
        request.expectedLength = inserted.size();
        request.targetIdentity = captured.identity.value_or(SmartInsertionTargetIdentity{});
        request.appIdentifier = request.targetIdentity.applicationIdentifier;
        request.fingerprint = SmartInsertionSelectedTextFingerprint::bounded(inserted, 4096);
        // The fallback is the same empty fingerprint the NoDocument case sets, and observe answers
        // that with expired.
        request.documentFingerprint =
            captured.documentFingerprint.value_or(SmartInsertionSelectedTextFingerprint{});
        request.expiry = SmartInsertionClock::now() + 10s;
        return request;
    }
    // The user's edit: the field's text from the insertion on, and the caret after it.
    void userTypes(const QString& before, const QString& text, qint64 caretFromStart = -1)
    {
        desktop.accessibility->setText(desktop.line, before + text);
        // A negative caretFromStart puts the caret at the end of the new text; any other value
        // counts from the start of the insertion, not of the field.
        desktop.select(desktop.line,
                       before.size() + (caretFromStart < 0 ? text.size() : caretFromStart), 0);
    }
    // Also covers a test that a failed ASSERT ended before it released the editor itself.
    void TearDown() override { desktop.accessibility->setHung(Desktop::editorProcess, false); }

    // Must stay the first member: the captor and the observer are built from desktop.client, and
    // members are initialised in the order they are declared.
    Desktop desktop;
    SystemSmartInsertionTargetCaptor captor{desktop.client, 2s};
    // A short delay and a roomy read budget: the machine may be busy.
    SystemEditFeedbackObserver observer{desktop.client, 20ms, 2s};
};

// The result starts at the insertion (6), so "Note: " is left out, and runs to the caret at 27.
// The spaces at both ends must survive, so the text is not trimmed.
TEST_F(SystemEditFeedbackObserverTest, ReadsTheCorrectedTextExactlyAsItStands)
{
    const EditFeedbackObservationRequest request = deliver("meet me at post gres", "Note: ");
    ASSERT_TRUE(request.isValid());
    userTypes("Note: ", " meet me at Postgres ");
    EXPECT_EQ(observer.observe(request, {}), Result::corrected(" meet me at Postgres "));
    // Nothing is ever written into the target.
    EXPECT_EQ(desktop.accessibility->writeCount(), 0);
}

TEST_F(SystemEditFeedbackObserverTest, TheCaretMayStandUpToThirtyTwoUnitsPastTheInsertion)
{
    // Ten units are inserted at 0, so the furthest accepted caret is 10 + 32 = 42. The field holds
    // 50 units but only 42 come back, which shows that the reading ends at the caret.
    const EditFeedbackObservationRequest request = deliver("0123456789");
    userTypes({}, QString(50, QLatin1Char('x')), 42);
    EXPECT_EQ(observer.observe(request, {}), Result::corrected(QString(42, QLatin1Char('x'))));
    userTypes({}, QString(50, QLatin1Char('x')), 43);
    EXPECT_EQ(observer.observe(request, {}), Result::stopped(StopReason::cursorChanged));
}

// One way to spoil a good delivery. The change runs after the delivery and before observe, and
// gets both desktop and request so that it can alter either or both.
struct StopCase {
    const char* name;
    std::function<void(Desktop&, EditFeedbackObservationRequest&)> change;
    StopReason reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StopCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class ObserverStops : public SystemEditFeedbackObserverTest,
                      public testing::WithParamInterface<StopCase> {};

TEST_P(ObserverStops, AnyDoubtEndsTheWatchWithItsReason)
{
    EditFeedbackObservationRequest request = deliver("meet me at post gres");
    GetParam().change(desktop, request);
    // Taken after the delivery, whose capture makes calls of its own.
    const QStringList callsBefore = desktop.accessibility->calls();
    EXPECT_EQ(observer.observe(request, {}), Result::stopped(GetParam().reason));
    if (GetParam().reason == StopReason::expired && !request.isValid()) {
        EXPECT_EQ(desktop.accessibility->calls(), callsBefore)
            << "an invalid request reads nothing";
    }
}

// The lambda at the end turns StopCase::name into the test's name, so names must be unique and
// hold only characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(
    SystemEditFeedbackObserver, ObserverStops,
    testing::Values(
        StopCase{"NoDocument",
                 [](Desktop&, EditFeedbackObservationRequest& r) { r.documentFingerprint = {}; },
                 StopReason::expired},
        StopCase{"TextLongerThan128",
                 [](Desktop&, EditFeedbackObservationRequest& r) {
                     // Length and fingerprint are changed along with the text, so that the 129th
                     // unit is the only thing wrong with the request.
                     r.insertedText = QString(129, QLatin1Char('a'));
                     r.expectedLength = 129;
                     r.fingerprint =
                         SmartInsertionSelectedTextFingerprint::bounded(r.insertedText, 4096);
                 },
                 StopReason::expired},
        StopCase{"FingerprintOfAnotherText",
                 [](Desktop&, EditFeedbackObservationRequest& r) {
                     r.fingerprint = SmartInsertionSelectedTextFingerprint::bounded("other", 4096);
                 },
                 StopReason::expired},
        StopCase{"AlreadyExpired",
                 [](Desktop&, EditFeedbackObservationRequest& r) {
                     // The clock has reached this moment by the time observe looks at it.
                     r.expiry = SmartInsertionClock::now();
                 },
                 StopReason::expired},
        StopCase{"SelectionInsteadOfCaret",
                 [](Desktop& d, EditFeedbackObservationRequest&) { d.select(d.line, 3, 4); },
                 StopReason::cursorChanged},
        StopCase{"CaretBeforeTheInsertion",
                 [](Desktop& d, EditFeedbackObservationRequest& r) {
                     // With the start moved to 5, a caret at 2 lies three units before the
                     // insertion.
                     r.insertedRangeStart = 5;
                     d.select(d.line, 2, 0);
                 },
                 StopReason::cursorChanged},
        StopCase{"AnotherApplicationInFront",
                 [](Desktop& d, EditFeedbackObservationRequest&) {
                     d.setFrontmost(QStringLiteral("org.example.Other"));
                 },
                 StopReason::focusChanged},
        StopCase{"AnotherFieldOfTheWindow",
                 [](Desktop& d, EditFeedbackObservationRequest&) { d.select(d.area, 0, 0); },
                 StopReason::documentChanged},
        StopCase{"PasswordField",
                 [](Desktop& d, EditFeedbackObservationRequest&) { d.select(d.password, 0, 0); },
                 StopReason::documentChanged},
        StopCase{"AnotherDocument",
                 [](Desktop& d, EditFeedbackObservationRequest&) {
                     // Field, caret and application stay as they were; only the document differs
                     // from the one fingerprinted at the press.
                     d.accessibility->setDocument(d.window, QStringLiteral("other.txt"));
                 },
                 StopReason::documentChanged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SystemEditFeedbackObserverTest, AStopDuringTheDelayCancelsAtOnce)
{
    // The delay is far longer than the 10 s allowed below, so a result within that time can only
    // come from the stop request, not from the delay running out.
    SystemEditFeedbackObserver slow{desktop.client, 60s, 2s};
    const EditFeedbackObservationRequest request = deliver("meet me at post gres");
    std::stop_source stop;
    auto observed =
        std::async(std::launch::async, [&] { return slow.observe(request, stop.get_token()); });
    EXPECT_EQ(observed.wait_for(100ms), std::future_status::timeout);
    stop.request_stop();
    ASSERT_EQ(observed.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(observed.get(), Result::stopped(StopReason::cancelled));
}

TEST_F(SystemEditFeedbackObserverTest, ASecondWatchWhileTheWorkerIsReadingIsBusy)
{
    const EditFeedbackObservationRequest request = deliver("meet me at post gres");
    // Set only after deliver, whose own capture has to read this same process.
    desktop.accessibility->setHung(Desktop::editorProcess, true);
    // The delivery itself made calls: the read has begun once there are more.
    const auto callsBefore = desktop.accessibility->calls().size();
    // No delay, so the read starts at once. The 3 s budget keeps it waiting on the hung editor
    // while the second watch is tried.
    SystemEditFeedbackObserver first{desktop.client, 0ms, 3s};
    auto hanging = std::async(std::launch::async, [&] { return first.observe(request, {}); });
    // The first read is waiting on the hung application.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (desktop.accessibility->calls().size() == callsBefore &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ASSERT_GT(desktop.accessibility->calls().size(), callsBefore);
    // A separate observer over the same client: its busy answer shows that the worker is shared
    // and not owned by one observer.
    SystemEditFeedbackObserver second{desktop.client, 0ms, 3s};
    EXPECT_EQ(second.observe(request, {}), Result::stopped(StopReason::busy));
    // Lets the stuck read go on. The first watch's result is not checked, only waited for, so that
    // no read is left running.
    desktop.accessibility->setHung(Desktop::editorProcess, false);
    hanging.wait();
}

TEST(EditFeedbackObservationRequest, BoundedTextKeepsWholeCharactersWithin128Units)
{
    // Two surrogate pairs that make one visible character. After 126 units it would end at 130,
    // and a cut at 128 would halve it, so it is dropped whole and 126 remain; after 124 it ends at
    // exactly 128 and stays.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA"); // four UTF-16 units
    EXPECT_EQ(EditFeedbackObservationRequest::boundedText(QString(128, QLatin1Char('a'))).size(),
              128);
    EXPECT_EQ(EditFeedbackObservationRequest::boundedText(QString(129, QLatin1Char('a'))).size(),
              128);
    EXPECT_EQ(EditFeedbackObservationRequest::boundedText(QString(126, QLatin1Char('a')) + flag),
              QString(126, QLatin1Char('a')));
    EXPECT_EQ(EditFeedbackObservationRequest::boundedText(QString(124, QLatin1Char('a')) + flag),
              QString(124, QLatin1Char('a')) + flag);
}

} // namespace
} // namespace rezuror
