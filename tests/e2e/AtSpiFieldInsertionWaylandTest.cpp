// The field insertion of a Wayland session against real Qt windows of the headless Wayland
// desktop (sway), through the real accessibility bus: the field that has focus is found
// with no X display from the bus's focus events, the text lands in it whole at the caret (Qt
// counts its length in UTF-16 units), and a password field, a window gone and a focus moved
// to another window since the capture leave every field alone.
#include "delivery/AtSpiFieldInsertion.h"
#include "e2e/EndToEndSession.h"
#include "platform/accessibility/AtSpiAccessibility.h"
#include "platform/workspace/AtSpiWorkspace.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <functional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Outcome = AtSpiFieldInsertion::Outcome;
using test::TargetWindowProcess;

class AtSpiFieldInsertionWaylandTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_WAYLAND();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_ATSPI();
        // The text windows inherit these: native Wayland clients of the test desktop.
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("WAYLAND_DISPLAY", test::waylandDisplayPath().toUtf8());
        // As the program does from its start: the windows' focus is followed from before
        // they open.
        ASSERT_TRUE(accessibility->followFocus(QDeadlineTimer(30s)))
            << "the accessibility bus could not be reached";
        target = std::make_unique<TargetWindowProcess>();
        other = std::make_unique<TargetWindowProcess>(QStringLiteral("rezuror-e2e-other-app"));
        ASSERT_TRUE(target->isReady() && other->isReady()) << "the text windows did not start";
        const auto shown = test::waitForWaylandWindows({target->pid(), other->pid()});
        ASSERT_TRUE(shown.has_value()) << shown.error().toStdString();
    }

    // The field with focus, captured as at a press, once the bus shows it focused.
    std::optional<AtSpiFieldTarget> captured(TargetWindowProcess& window, const QString& field)
    {
        const auto focused = test::focusOnWaylandDesktop(window, field);
        if (!focused) {
            ADD_FAILURE() << focused.error().toStdString();
            return std::nullopt;
        }
        std::optional<AtSpiFieldTarget> found;
        test::waitUntil(
            [&] {
                found = insertion.captureFocusedField();
                return found && found->processIdentifier == window.pid();
            },
            30s);
        return found && found->processIdentifier == window.pid() ? found : std::nullopt;
    }

    std::shared_ptr<platform::AtSpiAccessibility> accessibility =
        std::make_shared<platform::AtSpiAccessibility>();
    AtSpiFieldInsertion insertion{accessibility};
    std::unique_ptr<TargetWindowProcess> target;
    std::unique_ptr<TargetWindowProcess> other;
};

TEST_F(AtSpiFieldInsertionWaylandTest, TheFocusedWindowIsTheFrontmostApplication)
{
    platform::AtSpiWorkspace workspace(accessibility);
    // The frontmost application once the compositor gave the window the focus.
    const auto frontmostWith = [&](TargetWindowProcess& window) {
        std::optional<platform::RunningApplication> frontmost;
        if (!test::focusOnWaylandDesktop(window, QStringLiteral("line")))
            return frontmost;
        test::waitUntil(
            [&] {
                frontmost = workspace.frontmostApplication();
                return frontmost && frontmost->processIdentifier == window.pid();
            },
            30s);
        return frontmost;
    };
    const auto first = frontmostWith(*target);
    const auto second = frontmostWith(*other);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->processIdentifier, target->pid());
    EXPECT_EQ(second->processIdentifier, other->pid());
    // Two applications, told apart by what names them and by their windows.
    EXPECT_FALSE(first->applicationId.isEmpty());
    EXPECT_NE(first->applicationId, second->applicationId);
    EXPECT_NE(first->windowId, 0U);
    EXPECT_NE(first->windowId, second->windowId);
}

// The press reads what the focus events said then; the field is asked about it later, off
// the GUI thread, by when a window mapped since (the recording panel) may have taken the focus.
// The field the events named at the press is still the one captured, and a press made after
// the focus moved captures where it went.
TEST_F(AtSpiFieldInsertionWaylandTest, TheFieldFocusedAtThePressIsCapturedAfterItLostTheFocus)
{
    const auto before = captured(*target, QStringLiteral("line"));
    ASSERT_TRUE(before.has_value());
    const AtSpiFieldInsertion::FocusAtPress press = insertion.focusAtPress(QDeadlineTimer(30s));
    ASSERT_TRUE(press.moment.has_value());

    ASSERT_TRUE(test::focusOnWaylandDesktop(*other, QStringLiteral("line")).has_value());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto states = accessibility->states(before->field, QDeadlineTimer(10s));
            return states && !states->contains(platform::AccessibilityState::focused);
        },
        30s))
        << "the field of the press kept the focus";

    const auto atThePress = insertion.captureFocusedField(press, QDeadlineTimer(30s));
    ASSERT_TRUE(atThePress.target.has_value());
    EXPECT_FALSE(atThePress.timedOut);
    EXPECT_EQ(atThePress.target->field, before->field);
    EXPECT_EQ(atThePress.target->processIdentifier, target->pid());
    EXPECT_EQ(atThePress.target->windowActivationsAtCapture, press.moment->activationCount);

    std::optional<AtSpiFieldTarget> later;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            later = insertion
                        .captureFocusedField(insertion.focusAtPress(QDeadlineTimer(30s)),
                                             QDeadlineTimer(30s))
                        .target;
            return later && later->processIdentifier == other->pid();
        },
        30s))
        << "a press after the focus moved did not capture where it went";
}

TEST_F(AtSpiFieldInsertionWaylandTest, TheTextGoesIntoTheCapturedFieldWholeAtTheCaret)
{
    ASSERT_EQ(target->command(QStringLiteral("set line %3Eab")), QStringLiteral("ok"));
    ASSERT_EQ(target->command(QStringLiteral("select line 2 0")), QStringLiteral("ok"));
    const auto field = captured(*target, QStringLiteral("line"));
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(field->editable);

    const QString text = QStringLiteral("na\u00efve \u2713 \U0001F44D");
    EXPECT_EQ(insertion.insert(text, *field), Outcome::inserted);
    EXPECT_EQ(target->fieldText(QStringLiteral("line")).toStdString(),
              (QStringLiteral(">a") + text + QStringLiteral("b")).toStdString());
    EXPECT_TRUE(other->fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_FALSE(other->pasteTimes(QStringLiteral("line")).changed.has_value());
}

TEST_F(AtSpiFieldInsertionWaylandTest, AFieldThatMustNotOrCannotTakeTheTextIsLeftAlone)
{
    struct Case {
        const char* name;
        const char* field;
        std::function<void()> afterCapture;
        Outcome outcome;
    };
    const Case cases[] = {
        {"a password field", "password", [] {}, Outcome::passwordField},
        {"a window closed since the press", "line", [this] { target.reset(); },
         Outcome::targetGone},
        {"the focus moved to another window since the press", "line",
         [this] {
             const auto moved = test::focusOnWaylandDesktop(*other, QStringLiteral("line"));
             ASSERT_TRUE(moved.has_value()) << moved.error().toStdString();
         },
         Outcome::focusMoved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!target)
            target = std::make_unique<TargetWindowProcess>();
        ASSERT_TRUE(target->isReady());
        const auto field = captured(*target, QString::fromLatin1(c.field));
        ASSERT_TRUE(field.has_value());
        c.afterCapture();
        EXPECT_EQ(insertion.insert(QStringLiteral("dictated"), *field), c.outcome);
        if (target) {
            EXPECT_TRUE(target->fieldText(QString::fromLatin1(c.field)).isEmpty());
        }
        EXPECT_TRUE(other->fieldText(QStringLiteral("line")).isEmpty());
    }
}

// Paste keys go wherever the focus is: before they are sent, the field of the press must
// still hold the focus in the window of the press.
TEST_F(AtSpiFieldInsertionWaylandTest, TheFieldOfThePressKeepsTheFocusUntilTheUserGoesElsewhere)
{
    using FocusCheck = AtSpiFieldInsertion::FocusCheck;
    struct Case {
        const char* name;
        std::function<void()> afterCapture;
        FocusCheck check;
    };
    const auto focus = [](TargetWindowProcess& window, const char* field) {
        const auto moved = test::focusOnWaylandDesktop(window, QString::fromLatin1(field));
        ASSERT_TRUE(moved.has_value()) << moved.error().toStdString();
    };
    const Case cases[] = {
        {"nothing moved since the press", [] {}, FocusCheck::stillFocused},
        {"another field of the same window took the focus",
         [&] { focus(*target, "area"); }, FocusCheck::notFocusedNow},
        {"another window took the focus", [&] { focus(*other, "line"); },
         FocusCheck::focusMoved},
        {"the window closed since the press", [this] { target.reset(); },
         FocusCheck::targetGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!target)
            target = std::make_unique<TargetWindowProcess>();
        ASSERT_TRUE(target->isReady());
        const auto field = captured(*target, QStringLiteral("line"));
        ASSERT_TRUE(field.has_value());
        c.afterCapture();
        EXPECT_EQ(insertion.checkStillFocused(*field), c.check);
    }
}

} // namespace
} // namespace rezuror
