// The writing-style pane: the example texts and the flow layout as tables, and the pane over
// the real controller, whose choices land in the stored profiles.
#include "ui/panels/WritingStyleSettingsPane.h"

#include "PanelTestFixture.h"
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"
#include "refinement/WritingStyleProfiles.h"
#include "ui/panels/WSFlowLayout.h"
#include "ui/panels/WritingStylePresentation.h"

#include <QPlainTextEdit>
#include <QTest>

namespace rezuror {
namespace {

namespace presentation = WritingStylePresentation;

// The habits go in exactly as given, surrounding blanks included, because trimming them is left to
// the code the rows below exercise.
WritingStyleProfile profileOf(WritingTone tone, WritingLength length, const QString& habits)
{
    WritingStyleProfile profile;
    profile.tone = tone;
    profile.length = length;
    profile.customHabits = habits;
    return profile;
}

// One row of the preview table. The name becomes the end of the GoogleTest test name, so it must
// be unique in the table and hold only letters, digits and underscores.
struct PreviewCase {
    const char* name;
    WritingStyleCategory category;
    WritingStyleProfile profile;
    QString rewrite;
};

class WritingStylePreviewTest : public testing::TestWithParam<PreviewCase> {};

TEST_P(WritingStylePreviewTest, ToneSentenceShapedByLengthAndHabits)
{
    EXPECT_EQ(presentation::previewRewrite(GetParam().category, GetParam().profile),
              GetParam().rewrite);
}

// The tone's sentence comes first and the other parts are set around it: a leading label for
// direct length or custom tone, a closing sentence for thorough, then the habits. Habits of "
// Avoid exclamation marks; use short sign-offs\n" lose their outer blanks and gain a label and a
// full stop, while habits made of blanks alone add no label either. The excited email row takes
// its expected text from the formal sentence, so it ties the two tones together whatever the
// wording is.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritingStylePreviewTest,
    testing::Values(
        PreviewCase{
            "NaturalNoHabitsIsTheSentence", WritingStyleCategory::workMessages,
            profileOf(WritingTone::balanced, WritingLength::natural, QString()),
            QStringLiteral(
                "I finished transcript cleanup and I\u2019m checking paste behavior next.")},
        PreviewCase{
            "DirectWithTrimmedHabits", WritingStyleCategory::casualMessages,
            profileOf(WritingTone::excited, WritingLength::direct,
                      QStringLiteral("  Avoid exclamation marks; use short sign-offs\n")),
            QStringLiteral("Direct: I\u2019m a few minutes late, but I\u2019m on my way! Habit: "
                           "Avoid exclamation marks; use short sign-offs.")},
        PreviewCase{
            "CustomThoroughEmail", WritingStyleCategory::email,
            profileOf(WritingTone::custom, WritingLength::thorough, QString()),
            QStringLiteral("Custom style preview: The draft is ready, and I can send it over "
                           "this afternoon. I included the key context so the next step is "
                           "easy to act on.")},
        PreviewCase{
            "ExcitedEmailIsTheFormalSentence", WritingStyleCategory::email,
            profileOf(WritingTone::excited, WritingLength::natural, QString()),
            presentation::basePreviewRewrite(WritingStyleCategory::email, WritingTone::formal)},
        PreviewCase{
            "BlankHabitsAddNothing", WritingStyleCategory::developerApps,
            profileOf(WritingTone::extremelyCasual, WritingLength::natural, QStringLiteral(" \n ")),
            QStringLiteral("Fix flaky paste test + retry timing coverage.")},
        PreviewCase{
            "EmDashWithSpaces", WritingStyleCategory::email,
            profileOf(WritingTone::casual, WritingLength::natural, QString()),
            QStringLiteral("The draft\u2019s ready \u2014 I can send it over this afternoon.")}),
    [](const testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

// These texts are compared word for word, so a change of wording in the presentation code has to
// be made here too.
TEST(WritingStylePresentationTest, CategoriesHaveTheirTextsAndThreeApps)
{
    EXPECT_EQ(presentation::title(WritingStyleCategory::notesAndDocs),
              QStringLiteral("Notes & Docs"));
    EXPECT_EQ(presentation::appExamples(WritingStyleCategory::otherApps),
              (QStringList{QStringLiteral("Firefox"), QStringLiteral("Chrome"),
                           QStringLiteral("Other apps")}));
    EXPECT_EQ(presentation::appExamples(WritingStyleCategory::developerApps),
              (QStringList{QStringLiteral("VS Code"), QStringLiteral("Cursor"),
                           QStringLiteral("GitHub")}));
    EXPECT_EQ(presentation::sample(WritingStyleCategory::developerApps),
              QStringLiteral("fix flaky paste test and add coverage for retry timing"));
    EXPECT_EQ(presentation::title(WritingTone::extremelyCasual),
              QStringLiteral("Extremely Casual"));
    EXPECT_EQ(presentation::title(WritingLength::thorough), QStringLiteral("Thorough"));
}

// One row of the size table: the offered width, the items in order and the size the layout should
// report.
struct FlowCase {
    const char* name;
    // No value means unlimited room, which differs from 0, a real width that nothing with a
    // positive width fits into.
    std::optional<int> width;
    std::vector<QSize> sizes;
    QSize fits;
};

class WSFlowLayoutTest : public testing::TestWithParam<FlowCase> {};

TEST_P(WSFlowLayoutTest, RowsWrapOnlyPastTheTrailingEdge)
{
    // The 7 is the gap between items in a row and the 5 the gap between rows.
    EXPECT_EQ(WSFlowLayout::sizeThatFits(GetParam().width, GetParam().sizes, 7, 5),
              GetParam().fits);
}

// With no width the row is as wide as its content: 10 + 7 + 20 + 7 + 30 = 74, and as high as its
// tallest item, 9. A given width is reported back unchanged, even when the items are wider or
// there are none. At 37 the second item ends exactly on the edge (10 + 7 + 20) and stays; at 36 it
// wraps, giving 4 + 5 + 9 = 18. At 0 each item has its own row: 4 + 5 + 9 + 5 + 6 = 29.
INSTANTIATE_TEST_SUITE_P(
    Cases, WSFlowLayoutTest,
    testing::Values(FlowCase{"EmptyNoWidth", std::nullopt, {}, QSize(0, 0)},
                    FlowCase{"EmptyWithWidth", 120, {}, QSize(120, 0)},
                    FlowCase{
                        "NoWidthOneRow", std::nullopt, {{10, 4}, {20, 9}, {30, 6}}, QSize(74, 9)},
                    FlowCase{"ZeroWidthOnePerRow", 0, {{10, 4}, {20, 9}, {30, 6}}, QSize(0, 29)},
                    FlowCase{"EdgeExactlyOnTheWidthStays", 37, {{10, 4}, {20, 9}}, QSize(37, 9)},
                    FlowCase{"OnePastTheWidthWraps", 36, {{10, 4}, {20, 9}}, QSize(36, 18)}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST(WSFlowLayoutPlacementTest, TopLeadingCornersRowByRow)
{
    // The trailing edge is at 5 + 40 = 45. The second item would end at 5 + 30 + 7 + 20 = 62, so
    // it wraps to y 8 + 4 + 5 = 17. The third starts at 5 + 20 + 7 = 32, ends at 42 and stays. The
    // last is wider than the whole rectangle and still gets a row of its own, at 17 + 9 + 5 = 31,
    // below the taller item of the second row.
    const std::vector<QPoint> corners = WSFlowLayout::placeSubviews(
        QRect(5, 8, 40, 100), {{30, 4}, {20, 9}, {10, 3}, {50, 2}}, 7, 5);
    EXPECT_EQ(corners, (std::vector<QPoint>{{5, 8}, {5, 17}, {32, 17}, {5, 31}}));
}

class WritingStyleSettingsPaneTest : public test::PanelTest {
protected:
    // Reads through a new store over the test's defaults, so the checks see what was really saved
    // and not what the pane or the controller holds in memory.
    WritingStyleProfiles stored() const
    {
        return UserDefaultsWritingStyleSettingsStore(defaults).loadWritingStyleProfiles();
    }
};

TEST_F(WritingStyleSettingsPaneTest, ChoicesAreStoredForTheSelectedCategoryOnly)
{
    makeController();
    WritingStyleSettingsPane& pane = show<WritingStyleSettingsPane>(*controller);
    EXPECT_EQ(pane.selectedCategory(), WritingStyleCategory::email);
    press(QStringLiteral("Developer apps"));
    EXPECT_EQ(pane.selectedCategory(), WritingStyleCategory::developerApps);
    EXPECT_TRUE(shownTexts().contains(
        QStringLiteral("Concise technical writing for issues, PRs, and code review.")));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("GitHub")));
    // Selecting a category must not write anything. This has to be checked before the first tone
    // or length is pressed, since those presses do save.
    EXPECT_FALSE(
        defaults.dataValue(QLatin1String(UserDefaultsWritingStyleSettingsStore::profilesKey)));

    press(QStringLiteral("Formal"));
    press(QStringLiteral("Thorough"));
    auto* habits = panelWidget->findChild<QPlainTextEdit*>();
    habits->setFocus();
    // The text is typed key by key, so the pane handles an edit after each character. If it wrote
    // the trimmed habits back into the field, the space between the two words would be lost while
    // typing.
    QTest::keyClicks(habits, QStringLiteral("No emoji "));
    const WritingStyleProfile developer = stored().at(WritingStyleCategory::developerApps);
    EXPECT_EQ(developer.tone, WritingTone::formal);
    EXPECT_EQ(developer.length, WritingLength::thorough);
    // The stored habits are trimmed, though the field keeps the trailing space.
    EXPECT_EQ(developer.customHabits, QStringLiteral("No emoji"));
    // The space being typed stays in the field.
    EXPECT_EQ(habits->toPlainText(), QStringLiteral("No emoji "));
    // The preview on screen follows all three choices: the formal sentence, the closing sentence
    // of the thorough length, and the trimmed habits with their full stop.
    EXPECT_TRUE(shownTexts().contains(QStringLiteral(
        "This fixes the flaky paste test and adds retry-timing coverage. I included the key "
        "context so the next step is easy to act on. Habit: No emoji.")));
    // The edits went to developer apps alone; the category selected at the start still has its
    // defaults.
    EXPECT_EQ(stored().at(WritingStyleCategory::email),
              writingStyleDefaultProfile(WritingStyleCategory::email));

    // Back on Email the controls show its own profile.
    press(QStringLiteral("Email"));
    // The same editor serves each category shown here, so the pointer found earlier is still good
    // and must now hold Email's empty habits instead of "No emoji ".
    EXPECT_TRUE(habits->toPlainText().isEmpty());
    EXPECT_TRUE(
        button(presentation::title(writingStyleDefaultProfile(WritingStyleCategory::email).tone))
            ->isChecked());
}

} // namespace
} // namespace rezuror
