#include "platform/accessibility/AtSpiAccessibility.h"
#include "delivery/targets/TextTargetProcess.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <csignal>

namespace rezuror::platform {
namespace {

using namespace std::chrono_literals;
using test::TextTargetProcess;
using test::waitUntil;

// "a😀b c": the emoji is one character but two UTF-16 units.
const QString emojiText = QStringLiteral("a\U0001F600b c");

class AtSpiAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_ATSPI();
    }

    // The focused element of the process once it is on the bus and answers with `role`.
    std::optional<AccessibilityElement> focusedWithRole(qint64 processIdentifier, quint32 role)
    {
        std::optional<AccessibilityElement> found;
        waitUntil([&] {
            const auto focused = accessibility.focusedElement(
                AccessibilityElement::application(processIdentifier), QDeadlineTimer(1000));
            if (!focused) {
                return false;
            }
            const auto focusedRole = accessibility.role(*focused, QDeadlineTimer(1000));
            if (!focusedRole || focusedRole->value != role) {
                return false;
            }
            found = *focused;
            return true;
        });
        return found;
    }

    // Both toolkits, whatever unit they count in, read and write in UTF-16 units here.
    void expectUtf16TextAcrossTheEdge(const AccessibilityElement& field)
    {
        const QDeadlineTimer deadline(5000);
        ASSERT_TRUE(accessibility.setSelectedRange(field, {3, 1}, deadline)); // "b"
        EXPECT_EQ(accessibility.selectedRange(field, deadline), (AccessibilityTextRange{3, 1}));
        EXPECT_EQ(accessibility.selectedText(field, deadline), QStringLiteral("b"));
        EXPECT_EQ(accessibility.text(field, {1, 2}, deadline), QStringLiteral("\U0001F600"));
        EXPECT_EQ(accessibility.text(field, {4, 16}, deadline),
                  QStringLiteral(" c")); // clipped at the end
        ASSERT_TRUE(
            accessibility.replaceText(field, {3, 1}, QStringLiteral("\u00e9\U0001F601"), deadline));
        EXPECT_EQ(accessibility.value(field, deadline),
                  QStringLiteral("a\U0001F600\u00e9\U0001F601 c"));
        // The caret ends after the inserted text, as after typing it.
        EXPECT_EQ(accessibility.selectedRange(field, deadline), (AccessibilityTextRange{6, 0}));
    }

    AtSpiAccessibility accessibility;
};

TEST_F(AtSpiAccessibilityTest, SessionHasAccessibilityEnabled)
{
    EXPECT_TRUE(accessibility.isEnabled(2s));
}

TEST_F(AtSpiAccessibilityTest, QtFieldsConvertOffsetsAndReportRolesAndWindows)
{
    const auto target = TextTargetProcess::startQtTarget();
    ASSERT_TRUE(target);
    target->command(QStringLiteral("activate"));
    target->command(QStringLiteral("set line ") + test::percentEncoded(emojiText));
    target->command(QStringLiteral("focus line"));
    const auto line = focusedWithRole(target->processIdentifier(), AccessibilityRole::text);
    ASSERT_TRUE(line) << "the Qt line edit never had focus on the bus";
    EXPECT_EQ(line->textConvention, AccessibilityTextConvention::utf16);
    EXPECT_EQ(accessibility.role(*line, QDeadlineTimer(2000))->name(),
              QStringLiteral("AXTextField"));
    expectUtf16TextAcrossTheEdge(*line);
    EXPECT_EQ(target->value(QStringLiteral("line")),
              QStringLiteral("a\U0001F600\u00e9\U0001F601 c"));

    const auto window = accessibility.window(*line, QDeadlineTimer(2000));
    ASSERT_TRUE(window);
    EXPECT_EQ(accessibility.window(*window, QDeadlineTimer(2000)), *window);
    EXPECT_EQ(accessibility.document(*window, QDeadlineTimer(2000)),
              QStringLiteral("Rezuror text target"));
    EXPECT_FALSE(accessibility.document(*line, QDeadlineTimer(2000)));

    target->command(QStringLiteral("focus area"));
    const auto area = focusedWithRole(target->processIdentifier(), AccessibilityRole::text);
    ASSERT_TRUE(area);
    waitUntil([&] {
        return accessibility.role(*area, QDeadlineTimer(1000))->name() ==
               QLatin1String("AXTextArea");
    });
    EXPECT_EQ(accessibility.role(*area, QDeadlineTimer(2000))->name(),
              QStringLiteral("AXTextArea"));
    EXPECT_EQ(accessibility.window(*area, QDeadlineTimer(2000)), *window);

    target->command(QStringLiteral("focus password"));
    const auto password =
        focusedWithRole(target->processIdentifier(), AccessibilityRole::passwordText);
    ASSERT_TRUE(password) << "the password field was not reported as one";
    EXPECT_EQ(accessibility.role(*password, QDeadlineTimer(2000))->name(),
              QStringLiteral("AXSecureTextField"));
}

// A field that takes only part of the new text (here a length limit) must not lose the
// user's selection: the replacement is undone and the range selected again, so that the
// caller's paste fallback still replaces it.
TEST_F(AtSpiAccessibilityTest, AReplacementTheFieldDoesNotTakeKeepsTheSelection)
{
    const auto target = TextTargetProcess::startQtTarget();
    ASSERT_TRUE(target);
    target->command(QStringLiteral("activate"));
    ASSERT_EQ(target->command(QStringLiteral("set line 0123456789")), QStringLiteral("ok"));
    ASSERT_EQ(target->command(QStringLiteral("maxlength line 10")), QStringLiteral("ok"));
    target->command(QStringLiteral("focus line"));
    const auto line = focusedWithRole(target->processIdentifier(), AccessibilityRole::text);
    ASSERT_TRUE(line);
    const QDeadlineTimer deadline(5000);
    ASSERT_TRUE(accessibility.setSelectedRange(*line, {2, 3}, deadline));

    const auto replaced =
        accessibility.replaceText(*line, {2, 3}, QStringLiteral("hello world"), deadline);
    ASSERT_FALSE(replaced) << "the field holds ten characters: the text cannot go in whole";
    EXPECT_EQ(replaced.error().kind, AccessibilityError::Kind::refused);
    EXPECT_EQ(target->value(QStringLiteral("line")), QStringLiteral("0123456789"));
    EXPECT_EQ(target->command(QStringLiteral("selection line")),
              QStringLiteral("selection line 2 3"));

    // With room for the new text beside the old, the same field is replaced as usual.
    ASSERT_EQ(target->command(QStringLiteral("maxlength line 20")), QStringLiteral("ok"));
    ASSERT_TRUE(accessibility.replaceText(*line, {2, 3}, QStringLiteral("ab"), deadline));
    EXPECT_EQ(target->value(QStringLiteral("line")), QStringLiteral("01ab56789"));
    EXPECT_EQ(accessibility.selectedRange(*line, deadline), (AccessibilityTextRange{4, 0}));
}

TEST_F(AtSpiAccessibilityTest, GtkEntryConvertsCharacterOffsets)
{
    const auto target = TextTargetProcess::startGtkEntry(emojiText);
    ASSERT_TRUE(target);
    const auto entry = focusedWithRole(target->processIdentifier(), AccessibilityRole::text);
    ASSERT_TRUE(entry) << "the GTK entry never had focus on the bus";
    EXPECT_EQ(entry->textConvention, AccessibilityTextConvention::codePoints);
    EXPECT_EQ(accessibility.role(*entry, QDeadlineTimer(2000))->name(),
              QStringLiteral("AXTextField"));
    // zenity starts with its whole entry selected.
    EXPECT_EQ(accessibility.selectedRange(*entry, QDeadlineTimer(2000)),
              (AccessibilityTextRange{0, 6}));
    expectUtf16TextAcrossTheEdge(*entry);
    const auto window = accessibility.window(*entry, QDeadlineTimer(2000));
    ASSERT_TRUE(window);
    EXPECT_EQ(accessibility.document(*window, QDeadlineTimer(2000)),
              QStringLiteral("Rezuror GTK target"));
}

TEST_F(AtSpiAccessibilityTest, AStoppedApplicationTimesOutByTheDeadline)
{
    const auto target = TextTargetProcess::startQtTarget();
    ASSERT_TRUE(target);
    target->command(QStringLiteral("activate"));
    target->command(QStringLiteral("set line ") + test::percentEncoded(QStringLiteral("stay")));
    target->command(QStringLiteral("focus line"));
    const auto line = focusedWithRole(target->processIdentifier(), AccessibilityRole::text);
    ASSERT_TRUE(line);

    ASSERT_EQ(::kill(static_cast<pid_t>(target->processIdentifier()), SIGSTOP), 0);
    const auto read = accessibility.value(*line, QDeadlineTimer(50));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, AccessibilityError::Kind::timedOut);
    // A write whose first message is never answered may still be applied later: it is
    // reported as unknown, never as done or as not done.
    const auto write =
        accessibility.replaceText(*line, {4, 0}, QStringLiteral(" gone"), QDeadlineTimer(50));
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().kind, AccessibilityError::Kind::indeterminate);
    // A replacement of a selection reads the text before it writes anything: unanswered,
    // nothing was sent that could change the text.
    const auto replacement =
        accessibility.replaceText(*line, {0, 4}, QStringLiteral("gone"), QDeadlineTimer(50));
    ASSERT_FALSE(replacement);
    EXPECT_EQ(replacement.error().kind, AccessibilityError::Kind::timedOut);
    // With no time left nothing is sent at all.
    const auto unsent =
        accessibility.replaceText(*line, {0, 4}, QStringLiteral("gone"), QDeadlineTimer(0));
    ASSERT_FALSE(unsent);
    EXPECT_EQ(unsent.error().kind, AccessibilityError::Kind::timedOut);
    ASSERT_EQ(::kill(static_cast<pid_t>(target->processIdentifier()), SIGCONT), 0);
}

TEST_F(AtSpiAccessibilityTest, AProcessWithoutAccessibleApplicationIsReportedSo)
{
    const auto focused = accessibility.focusedElement(AccessibilityElement::application(::getpid()),
                                                      QDeadlineTimer(2000));
    ASSERT_FALSE(focused);
    EXPECT_EQ(focused.error().kind, AccessibilityError::Kind::noApplication);
}

} // namespace
} // namespace rezuror::platform
