/*
 * Checks the path from a long transcript to a finished meeting summary. Text within the budget
 * goes to the rewriter in one call; longer text is cut into windows whose answers are joined and
 * tried again, until they fit or the pass limit is hit. The answer is then normalized into fixed
 * sections with uniform action items and speaker entries. A rewriter that notes its input and
 * gives canned answers makes the calls countable.
 */
#include "SessionTestData.h"

#include "sessions/MeetingSummarization.h"
#include "sessions/SpeakerLabeledTranscript.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace MeetingSummarization;
using test::segment;
using test::speaker;

// Answers each call with a fixed text and notes what it was given.
class RecordingRewriter final : public TranscriptRewriting {
public:
    explicit RecordingRewriter(std::function<QString(const QString&)> answer)
        : answer_(std::move(answer))
    {
    }
    // It notes the input before answering and never returns an error, so a failure seen in these
    // tests comes from the summarizing code around it. The timeout is ignored.
    std::expected<QString, TranscriptRewriteError> rewrite(const QString& transcript,
                                                           const QString& instruction,
                                                           std::chrono::milliseconds) override
    {
        transcripts.append(transcript);
        instructions.append(instruction);
        return answer_(transcript);
    }
    QStringList transcripts;
    QStringList instructions;

private:
    std::function<QString(const QString&)> answer_;
};

TEST(MeetingSummarizationTest, TheBudgetDecidesBetweenOneCallAndPasses)
{
    RecordingRewriter rewriter([](const QString&) { return QStringLiteral("short"); });
    // Exactly 12000 characters still fit the budget, so the final call is the only one. The next
    // case adds one character and crosses the limit.
    const QString exact(12000, QLatin1Char('a'));
    ASSERT_TRUE(rewrittenMeetingSummary(exact, rewriter, std::chrono::seconds(1),
                                        [] { return QStringLiteral("final"); }));
    EXPECT_EQ(rewriter.transcripts.size(), 1);

    rewriter.transcripts.clear();
    rewriter.instructions.clear();
    // 12001 characters make windows of 12000 and 1. Their two short answers, joined under labels,
    // fit the budget, so one pass is enough before the final call.
    ASSERT_TRUE(rewrittenMeetingSummary(exact + QLatin1Char('a'), rewriter, std::chrono::seconds(1),
                                        [] { return QStringLiteral("final"); }));
    ASSERT_EQ(rewriter.transcripts.size(), 3); // two pieces of one long line, then the final call
    EXPECT_TRUE(rewriter.instructions.front().startsWith(
        QStringLiteral("You are summarizing chunk window 1 of 2 for hierarchical pass 1")));
    EXPECT_EQ(rewriter.instructions.back(), QStringLiteral("final"));
    // The final call sees the joined answers, not the transcript. Each answer carries its pass and
    // window number, and a blank line separates them.
    EXPECT_EQ(rewriter.transcripts.back(),
              QStringLiteral("[Pass 1 Window 1]\nshort\n\n[Pass 1 Window 2]\nshort"));
}

TEST(MeetingSummarizationTest, WindowsPackLinesAndCutOverLongOnes)
{
    const QString longLine(30000, QLatin1Char('x'));
    const QStringList windows = transcriptWindows(
        QStringLiteral("first\nsecond\n") + longLine + QStringLiteral("\nnext"), 12000);
    // The two short lines share a window, which closes because the long line does not fit. That
    // line is cut into 12000, 12000 and 6000, and "next" opens a window of its own although the
    // 6000 would leave room for it: 1 + 3 + 1 = 5.
    ASSERT_EQ(windows.size(), 5);
    EXPECT_EQ(windows[0], QStringLiteral("first\nsecond"));
    EXPECT_EQ(windows[1].size(), 12000);
    EXPECT_EQ(windows[3].size(), 6000);
    EXPECT_EQ(windows[4], QStringLiteral("next"));
    // Characters, not code units: an emoji with its modifier counts once.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    // Each emoji with its modifier takes four UTF-16 units. A limit of 2 counted in units would
    // cut the modifier from its base; counted in characters it gives pieces of two and one.
    EXPECT_EQ(splitText(emoji.repeated(3), 2), (QStringList{emoji.repeated(2), emoji}));
}

TEST(MeetingSummarizationTest, PassesThatNeverShrinkStopAtTheLimit)
{
    int calls = 0;
    RecordingRewriter rewriter([&calls](const QString&) {
        ++calls;
        // Each answer is just under the 12000 budget, so two of them joined are already near
        // 24000. The text never fits a final call, and only the pass limit ends the loop.
        return QString(11990, QLatin1Char('s'));
    });
    const auto result =
        rewrittenMeetingSummary(QString(12001, QLatin1Char('a')).append(QStringLiteral("\nb")),
                                rewriter, std::chrono::seconds(1), [] { return QString(); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              QStringLiteral("Meeting summary exceeded hierarchical pass limit (8)."));
    EXPECT_EQ(result.error().errorCase(), QStringLiteral("exceededPassLimit(limit: 8)"));
}

TEST(MeetingSummarizationTest, HeadingsAreFoundInTheirSpellings)
{
    struct Case {
        const char* title;
        std::optional<Section> section;
    };
    // Letter case, runs of spaces, heading marks on either side and a final colon do not matter.
    // The words must match in full: a singular form or extra words after the title make it an
    // ordinary heading.
    const Case cases[] = {{"KEY   DECISIONS", Section::keyDecisions},
                          {"Key Decisions ##", Section::keyDecisions},
                          {"### Action Items:", Section::actionItems},
                          {"Key Decision", std::nullopt},
                          {"Notes", std::nullopt},
                          {"Action Items For Next Week", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(summarySection(QString::fromUtf8(c.title)), c.section) << c.title;
    }
}

TEST(MeetingSummarizationTest, ActionItemsGetOneFormAndAnOwnerMatchedOnWholeWords)
{
    // "Al" and "You" are short on purpose: they also occur inside "Also", "yourself" and "young",
    // where they must not count as an owner.
    const QStringList labels = {QStringLiteral("You"), QStringLiteral("Al"),
                                QStringLiteral("Speaker 2"), QStringLiteral("Unknown speaker")};
    struct Case {
        const char* item;
        const char* line;
    };
    // An explicit owner takes the spelling of a matching label, so "speaker 2" becomes "Speaker
    // 2". A name outside the labels is kept, but only the first of a list: "Alice, Bob" gives
    // Alice. Without an owner, a label found as a whole word in the text is used, otherwise
    // "unknown". A ticked box comes out unticked.
    const Case cases[] = {
        {"- [x] Ship the release - Al", "- [ ] Ship the release (owner: Al)"},
        {"* Call the vendor (owner: speaker 2)", "- [ ] Call the vendor (owner: Speaker 2)"},
        {"- Review the slides yourself", "- [ ] Review the slides yourself (owner: unknown)"},
        {"- Also ask the young designer", "- [ ] Also ask the young designer (owner: unknown)"},
        {"- You send the notes", "- [ ] You send the notes (owner: You)"},
        {"- Book rooms (owner: Alice, Bob)", "- [ ] Book rooms (owner: Alice)"},
        {"- Decide (owner: TBD unknown)", "- [ ] Decide (owner: unknown)"},
        {"- owner: Al", "- [ ] owner: Al (owner: Al)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizedActionItemsSection(QString::fromUtf8(c.item), labels),
                  QString::fromUtf8(c.line))
            << c.item;
    }
    // Text without a list item is kept, and a placeholder item follows it, so the section still
    // holds at least one item.
    EXPECT_EQ(
        normalizedActionItemsSection(QStringLiteral("Nothing was agreed."), labels),
        QStringLiteral("Nothing was agreed.\n- [ ] No action items captured. (owner: unknown)"));
}

TEST(MeetingSummarizationTest, UnknownSpeakersAreAddedWhereTheAnswerLeftThemOut)
{
    // The first segment has no speaker, which makes "Unknown speaker" one of the transcript's
    // speakers beside Ana.
    const auto transcript =
        test::transcript(QUuid::createUuid(),
                         {segment(0, 0, std::nullopt, QStringLiteral("a")),
                          segment(1, 1, QStringLiteral("speaker_1"), QStringLiteral("b"))},
                         {speaker(QStringLiteral("speaker_1"), QStringLiteral("Ana"))});
    const QString normalized = normalizedMeetingSummaryOutput(
        QStringLiteral(
            "No headings at all.\n\n## Participants\n\n## Notes by Speaker\n### Ana\n- said b"),
        transcript);
    // Text before the first heading becomes the summary, and absent sections get placeholders in a
    // fixed order. The unknown speaker is added to both the participants and the notes. Ana is not
    // added to the empty participants list, although she speaks.
    EXPECT_EQ(
        normalized,
        QStringLiteral("## Summary\nNo headings at all.\n\n## Participants\n- Unknown speaker\n\n"
                       "## Key Decisions\n- (no key decisions captured)\n\n"
                       "## Action Items\n- [ ] No action items captured. (owner: unknown)\n\n"
                       "## Notes by Speaker\n### Ana\n- said b\n\n### Unknown speaker\n"
                       "- (no speaker-attributed notes captured)\n\n"
                       "## Discussion Notes\n- (no discussion notes captured)"));
    EXPECT_EQ(SpeakerLabeledTranscript::build(test::transcript(QUuid::createUuid(), {})),
              QStringLiteral("No transcript segments were captured."));
}

} // namespace
} // namespace rezuror
