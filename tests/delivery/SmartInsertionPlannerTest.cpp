/*
 * Checks how a transcript, a captured target, the current target and a recommendation become one
 * plan, and how spaces are added around inserted text. Each plan case starts from two equal
 * snapshots, lets a callback change one or both, and compares the whole plan, including the reason
 * for falling back to the clipboard. Where a case breaks several rules at once, the expected
 * reason fixes which rule is checked first. The spacing rules have their own table, which calls
 * applyingBoundaries directly.
 */
#include "delivery/SmartInsertionPlanner.h"

#include <gtest/gtest.h>

#include <functional>

namespace rezuror {
namespace {

using Plan = SmartInsertionPlan;
using Reason = SmartInsertionReason;
using Recommendation = SmartInsertionRecommendation;
using Classification = SmartInsertionTargetClassification;

// Builds a target that passes the planner's checks, so the change made by a case is what decides
// its plan. The identity is complete without a subrole, the neighbours are the letters "a" and
// "b", and no document fingerprint is set.
SmartInsertionTargetSnapshot target(qint64 location, qint64 length)
{
    SmartInsertionTargetSnapshot snapshot;
    snapshot.identity =
        SmartInsertionTargetIdentity{100,
                                     QStringLiteral("org.example.Editor"),
                                     QStringLiteral("AXTextArea"),
                                     std::nullopt,
                                     QStringLiteral(":1.9/org/a11y/atspi/accessible/3"),
                                     5};
    snapshot.classification = Classification::text;
    snapshot.selectionRange = SmartInsertionSelectionRange{location, length};
    // The text is "abc" for any positive length, which agrees with the length of 3 that the tests
    // use. A length of 0 is a caret and gets the fingerprint of empty text.
    snapshot.selectedTextFingerprint = SmartInsertionSelectedTextFingerprint::bounded(
        length > 0 ? QStringLiteral("abc") : QString(), 4096);
    snapshot.prefix = QStringLiteral("a");
    snapshot.suffix = QStringLiteral("b");
    return snapshot;
}

struct PlanCase {
    const char* name;
    QString transcript;
    std::optional<Recommendation> recommendation;
    // When false, the planner is given no captured target at all, although the snapshot is still
    // built.
    bool hasCaptured;
    // Runs after the current snapshot has been copied from the captured one. Changing only one of
    // them creates a mismatch; changing both alike tests a rule that a plain comparison would
    // miss.
    std::function<void(SmartInsertionTargetSnapshot& captured,
                       SmartInsertionTargetSnapshot& current)>
        change;
    qint64 selectionLength;
    Plan expected;
};

TEST(SmartInsertionPlanner, FirstApplicableRuleDecides)
{
    // Leaves the snapshots equal, for cases decided by the transcript, the recommendation, the
    // missing capture or the selection length.
    const auto none = [](SmartInsertionTargetSnapshot&, SmartInsertionTargetSnapshot&) {
    };
    const QString word = QStringLiteral("hello");
    // The first row also lacks a recommendation and a captured target, yet the empty transcript
    // must be the reason given. Near the end, the two successful plans differ in spacing: between
    // "a" and "b" a replacement keeps "hello" as it is, while an insertion at the caret becomes "
    // hello ".
    const std::vector<PlanCase> cases = {
        {"empty transcript first", QString(), std::nullopt, false, none, 0,
         Plan::clipboardOnly(Reason::emptyTranscript)},
        {"no recommendation", word, std::nullopt, true, none, 0,
         Plan::clipboardOnly(Reason::clipboardOnly)},
        {"clipboard-only recommendation", word, Recommendation::clipboardOnly, true, none, 0,
         Plan::clipboardOnly(Reason::clipboardOnly)},
        {"no captured target", word, Recommendation::insert, false, none, 0,
         Plan::clipboardOnly(Reason::missingCapturedTarget)},
        {"captured secure before current protected", word, Recommendation::insert, true,
         [](auto& captured, auto& current) {
             // Both targets are unsuitable here, and the secure one has to supply the reason.
             captured.classification = Classification::secure;
             current.classification = Classification::protectedContent;
         },
         0, Plan::clipboardOnly(Reason::secureTarget)},
        {"current protected", word, Recommendation::insert, true,
         [](auto&, auto& current) { current.classification = Classification::protectedContent; }, 0,
         Plan::clipboardOnly(Reason::protectedTarget)},
        {"current unclassifiable", word, Recommendation::insert, true,
         [](auto&, auto& current) { current = SmartInsertionTargetSnapshot::empty(); }, 0,
         Plan::clipboardOnly(Reason::unclassifiableTarget)},
        {"incomplete identity", word, Recommendation::insert, true,
         [](auto&, auto& current) { current.identity->windowIdentifier.reset(); }, 0,
         Plan::clipboardOnly(Reason::incompleteIdentity)},
        {"other element", word, Recommendation::insert, true,
         [](auto&, auto& current) {
             // Both identities stay complete, so it is their comparison that fails and not the
             // completeness check.
             current.identity->elementIdentifier = QStringLiteral(":1.9/other");
         },
         0, Plan::clipboardOnly(Reason::targetMismatch)},
        {"range moved", word, Recommendation::insert, true,
         [](auto&, auto& current) { current.selectionRange->location += 1; }, 0,
         Plan::clipboardOnly(Reason::rangeMismatch)},
        {"fingerprint differs", word, Recommendation::replaceSelection, true,
         [](auto&, auto& current) {
             // "abd" has the same three bytes in length as "abc", so only the digest can tell them
             // apart.
             current.selectedTextFingerprint =
                 SmartInsertionSelectedTextFingerprint::bounded(QStringLiteral("abd"), 4096);
         },
         3, Plan::clipboardOnly(Reason::fingerprintMismatch)},
        {"fingerprint absent", word, Recommendation::replaceSelection, true,
         [](auto& captured, auto& current) {
             // Two absent fingerprints are equal to each other, but a replacement must still be
             // refused because nothing proves that the selected text is the same.
             captured.selectedTextFingerprint.reset();
             current.selectedTextFingerprint.reset();
         },
         3, Plan::clipboardOnly(Reason::fingerprintMismatch)},
        {"one more character typed after the selection", word, Recommendation::replaceSelection,
         true, [](auto&, auto& current) { current.suffix = QStringLiteral("x"); }, 3,
         Plan::clipboardOnly(Reason::boundaryMismatch)},
        {"negative range on both", word, Recommendation::insert, true,
         [](auto& captured, auto& current) {
             // The two ranges agree, so comparing them finds nothing wrong. The negative location
             // itself has to be rejected.
             captured.selectionRange->location = -1;
             current.selectionRange->location = -1;
         },
         0, Plan::clipboardOnly(Reason::rangeMismatch)},
        {"replace a selection", word, Recommendation::replaceSelection, true, none, 3,
         Plan::replaceSelection(word)},
        {"replace without selection", word, Recommendation::replaceSelection, true, none, 0,
         Plan::clipboardOnly(Reason::incompatibleRecommendation)},
        {"insert at caret between letters", word, Recommendation::insert, true, none, 0,
         Plan::commandV(QStringLiteral(" hello "))},
        {"insert over a selection", word, Recommendation::insert, true, none, 3,
         Plan::clipboardOnly(Reason::incompatibleRecommendation)},
    };
    for (const PlanCase& c : cases) {
        // The selection starts at 4 in both snapshots, so the "range moved" case compares 4 with
        // 5.
        SmartInsertionTargetSnapshot captured = target(4, c.selectionLength);
        SmartInsertionTargetSnapshot current = captured;
        c.change(captured, current);
        const auto capturedTarget = c.hasCaptured ? std::optional(captured) : std::nullopt;
        EXPECT_EQ(SmartInsertionPlanner::makePlan(c.transcript, capturedTarget, current,
                                                  c.recommendation),
                  c.expected)
            << c.name;
    }
}

TEST(SmartInsertionPlanner, DocumentFingerprintTakesNoPart)
{
    SmartInsertionTargetSnapshot captured = target(2, 3);
    SmartInsertionTargetSnapshot current = captured;
    // The captured side has no document fingerprint and the current side now has one. The plan is
    // still a replacement, so this difference must not count as a mismatch.
    current.documentFingerprint =
        SmartInsertionSelectedTextFingerprint::bounded(QStringLiteral("other"), 1024);
    EXPECT_EQ(SmartInsertionPlanner::makePlan(QStringLiteral("x"), captured, current,
                                              Recommendation::replaceSelection),
              Plan::replaceSelection(QStringLiteral("x")));
}

// The prefix and suffix are the characters next to the insertion point; an absent one stands for
// the start or end of the text.
struct BoundaryCase {
    const char* name;
    QString text;
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    QString expected;
};

TEST(SmartInsertionPlanner, BoundarySpacesKeepWordsApart)
{
    const std::optional<QString> none;
    const QString letter = QStringLiteral("a");
    // The two sides follow different rules. Between "a" and "b", the text " , " gets no space in
    // front, because a comma follows a word directly, but it does get one behind, giving " ,  ".
    // Spaces already in the text do not count, so " word " gains one more on each side. Text
    // without any visible character is returned unchanged. A neighbour can be longer than one
    // UTF-16 unit, as the emoji and the "e" with a combining accent show.
    const std::vector<BoundaryCase> cases = {
        {"between two letters", QStringLiteral("word"), letter, QStringLiteral("b"),
         QStringLiteral(" word ")},
        {"after a full stop, before a letter", QStringLiteral("word"), QStringLiteral("."), letter,
         QStringLiteral(" word ")},
        {"between parentheses", QStringLiteral("word"), QStringLiteral("("), QStringLiteral(")"),
         QStringLiteral("word")},
        {"at the end of the text", QStringLiteral("word"), letter, none, QStringLiteral(" word")},
        {"at the start of the text", QStringLiteral("word"), none, letter, QStringLiteral("word ")},
        {"ending with a full stop before a letter", QStringLiteral("Done."), QStringLiteral(" "),
         letter, QStringLiteral("Done. ")},
        {"only punctuation and spaces between words", QStringLiteral(" , "), letter,
         QStringLiteral("b"), QStringLiteral(" ,  ")},
        {"spaces around the text already", QStringLiteral(" word "), letter, QStringLiteral("b"),
         QStringLiteral("  word  ")},
        {"after an apostrophe", QStringLiteral("s"), QStringLiteral("'"), none,
         QStringLiteral("s")},
        {"digits are words", QStringLiteral("42"), QStringLiteral("7"), none,
         QStringLiteral(" 42")},
        {"underscore is a word", QStringLiteral("_x"), letter, none, QStringLiteral(" _x")},
        {"before an emoji", QStringLiteral("word"), none, QStringLiteral("\U0001F600"),
         QStringLiteral("word")},
        {"accented letters are words", QStringLiteral("\u00e9t\u00e9"), QStringLiteral("e\u0301"),
         none, QStringLiteral(" \u00e9t\u00e9")},
        {"all whitespace stays", QStringLiteral("  "), letter, letter, QStringLiteral("  ")},
        {"empty stays empty", QString(), letter, letter, QString()},
    };
    // The case name is printed on failure, since the line number is the same for the whole table.
    for (const BoundaryCase& c : cases) {
        EXPECT_EQ(SmartInsertionPlanner::applyingBoundaries(c.text, c.prefix, c.suffix), c.expected)
            << c.name;
    }
}

} // namespace
} // namespace rezuror
