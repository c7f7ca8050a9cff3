/*
 * Checks the rule-based clean-up that turns raw dictated text into sentences with capitals, end
 * marks and single spaces. Pairs of input and expected text go through one parameterised test,
 * while two separate tests build their own input for the cut in long runs and for the order of
 * words. Each test makes its own cleaner and asks for the conservativeDeterministic profile, so no
 * case depends on another.
 */
#include "transcription/DeterministicSemanticTranscriptCleaner.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

struct CleanupCase {
    const char* input;
    const char* expected;
};

class CleanupTable : public testing::TestWithParam<CleanupCase> {};

TEST_P(CleanupTable, CleansDictationText)
{
    const DeterministicSemanticTranscriptCleaner cleaner;
    // Converting to std::string makes the comparison one of characters, not of pointers, and lets
    // a failure print readable text.
    EXPECT_EQ(cleaner
                  .clean(QString::fromUtf8(GetParam().input),
                         SemanticCleanupProfile::conservativeDeterministic)
                  .toStdString(),
              GetParam().expected);
}

// The cut before "then" depends on what precedes it: after the five words "i went to the store" it
// is made, after the three words "i think so" it is not. A trailing comma or colon gives way to
// the end mark, and a full stop followed by a space starts a new sentence even in "U.S. policy".
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanupTable,
    testing::Values(
        CleanupCase{"", ""}, CleanupCase{"    ", ""}, CleanupCase{"-", ""},
        CleanupCase{"  so what do you think about this  ", "So what do you think about this?"},
        CleanupCase{"i went to the store then i bought milk",
                    "I went to the store. Then i bought milk."},
        CleanupCase{"then i went home", "Then i went home."},
        CleanupCase{"hello world. how are you", "Hello world. How are you?"},
        CleanupCase{"what time is it?", "What time is it?"},
        CleanupCase{"wow that is great!", "Wow that is great!"},
        CleanupCase{"okay, let's go,", "Okay, let's go."},
        CleanupCase{"3 things to do", "3 things to do."},
        CleanupCase{"iPhone is great", "iPhone is great."},
        CleanupCase{"U.S. policy", "U.S. Policy."},
        CleanupCase{"hello there. i think so then we go", "Hello there. I think so then we go."},
        CleanupCase{"ok. can you help", "Ok. Can you help?"}, CleanupCase{"ß", "SS."},
        // Collapsed whitespace, tabs and line breaks; addresses and numbers keep their case.
        CleanupCase{"hello\n\n  there\tfriend", "Hello there friend."},
        CleanupCase{"mail me at bob@example.com. thanks", "Mail me at bob@example.com. Thanks."},
        CleanupCase{"bob@example.com is my address", "bob@example.com is my address."},
        CleanupCase{"www.example.com has it", "www.example.com has it."},
        CleanupCase{"the value is 3.5 percent", "The value is 3.5 percent."},
        CleanupCase{"is it ready; yes:", "Is it ready; yes?"},
        CleanupCase{"well is this right", "Well is this right?"},
        CleanupCase{"however we should go now then we eat",
                    "However we should go now. Then we eat."},
        CleanupCase{"\"quoted start here", "\"Quoted start here."},
        CleanupCase{"done. (eBay) sells. ok", "Done. (eBay) sells. Ok."}));

TEST(DeterministicSemanticTranscriptCleaner, CutsLongUnpunctuatedRunsEveryFortyWords)
{
    QStringList words;
    for (int i = 0; i < 45; ++i) {
        words << QStringLiteral("word%1").arg(i % 3 == 0 ? QString() : QStringLiteral("x"));
    }
    words[0] = QStringLiteral("where");
    // Index 40 is the 41st word, the first after a full run of forty. A word found nowhere else in
    // the input makes the cut easy to find.
    words[40] = QStringLiteral("ten");
    const DeterministicSemanticTranscriptCleaner cleaner;
    const QString cleaned =
        cleaner.clean(words.join(u' '), SemanticCleanupProfile::conservativeDeterministic);

    // Splitting on " Ten " removes that word, so the second part holds only the words at indexes
    // 41 to 44.
    const QStringList sentences = cleaned.split(QStringLiteral(" Ten "));
    ASSERT_EQ(sentences.size(), 2) << cleaned.toStdString();
    EXPECT_EQ(sentences[0].split(u' ').size(), 40);
    EXPECT_TRUE(sentences[0].startsWith(QStringLiteral("Where ")));
    EXPECT_TRUE(sentences[0].endsWith(u'?'));      // lead word "where"
    EXPECT_EQ(sentences[1].split(u' ').size(), 4); // "Ten" plus four words in all
    EXPECT_TRUE(sentences[1].endsWith(u'.'));
}

TEST(DeterministicSemanticTranscriptCleaner, NeverDropsOrReordersWords)
{
    const QString input = QStringLiteral("so next we ship it then anyway we rest finally ok");
    const DeterministicSemanticTranscriptCleaner cleaner;
    const QString cleaned = cleaner.clean(input, SemanticCleanupProfile::conservativeDeterministic);
    QString letters;
    for (QChar c : cleaned) {
        // Dropping the added marks and lowering the case undoes what the clean-up may change, so
        // the rest must equal the input, which has only small letters and single spaces.
        if (c.isLetter() || c == u' ') {
            letters += c.toLower();
        }
    }
    EXPECT_EQ(letters, input) << cleaned.toStdString();
}

} // namespace
} // namespace rezuror
