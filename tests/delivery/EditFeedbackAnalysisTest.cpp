/*
 * Checks how an edit to a text is measured, and which single word, if any, is learnt from it.
 * Three tables drive one parameterised test each: the first measures whole texts, the second runs
 * text pairs through extraction to an optional word, and the third puts lone tokens to two
 * predicates, one on shape and one on sensitivity. Plain tests then pin the pieces on their own:
 * the bounded edit distance, the changed middle of two texts, the inner-capital signal and the
 * spell checker. The spell checker test needs an en_US dictionary on the machine.
 */
#include "delivery/EditFeedbackAnalyzer.h"
#include "delivery/EditFeedbackCandidateExtractor.h"
#include "platform/spelling/SpellChecker.h"

#include <gtest/gtest.h>

#include <ostream>

namespace rezuror {
namespace {

using Kind = EditFeedbackEditClassification::Kind;
namespace Extractor = EditFeedbackCandidateExtractor;

struct EditClassificationCase {
    const char* name;
    QString original;
    QString corrected;
    Kind kind;
    int distance;
    // The distance divided by the character count of the longer text. "meet me at post gres" has
    // 20 characters and its correction 19; capitalising the p and dropping the space cost 2, so
    // that row expects 2.0 / 20.
    double ratio;
};

// GoogleTest finds this overload through the namespace of the parameter type and uses it in its
// output. Without it the struct would be printed as raw bytes.
void PrintTo(const EditClassificationCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditClassification : public testing::TestWithParam<EditClassificationCase> {};

TEST_P(EditClassification, MeasuresTheEdit)
{
    const EditClassificationCase& c = GetParam();
    const EditFeedbackEditClassification result =
        EditFeedbackAnalyzer::classify(c.original, c.corrected);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.distance, c.distance);
    // Compares within a few units in the last place, because quotients such as 1.0 / 11 have no
    // exact binary form.
    EXPECT_DOUBLE_EQ(result.ratio, c.ratio);
}

// The rows sit on both sides of the line between minor and major: 2 edits in 20 characters stay
// minor, while 4 in 20 and 3 in 10 are major. From "hi" to the 15 characters of "hi there friend"
// the full distance is 13, yet 5 is expected, because counting is cut off and the ratio uses the
// cut-off value. The flag row has 8 characters, one of which changes.
INSTANTIATE_TEST_SUITE_P(
    EditFeedbackAnalyzer, EditClassification,
    testing::Values(
        EditClassificationCase{"EqualTexts", "hello world", "hello world", Kind::noEdit, 0, 0},
        EditClassificationCase{"OneCapital", "hello world", "hello World", Kind::minorCorrection, 1,
                               1.0 / 11},
        EditClassificationCase{"TenCharactersThreeChanged", "abcdefghij", "abcdefgXYZ",
                               Kind::majorCorrection, 3, 0.3},
        EditClassificationCase{"TwentyCharactersFourChanged", "abcdefghijklmnopqrst",
                               "abcdefghijklmnopWXYZ", Kind::majorCorrection, 4, 0.2},
        EditClassificationCase{"LengthsFarApart", "hi", "hi there friend", Kind::majorCorrection, 5,
                               5.0 / 15},
        EditClassificationCase{"JoinedWords", "meet me at post gres", "meet me at Postgres",
                               Kind::minorCorrection, 2, 2.0 / 20},
        EditClassificationCase{"JoinTooLarge", "meet me at open ai", "meet me at OpenAI",
                               Kind::majorCorrection, 4, 4.0 / 18},
        EditClassificationCase{"EverythingDeleted", "abc", "", Kind::majorCorrection, 3, 1.0},
        // A precomposed and a decomposed accent are one and the same character.
        EditClassificationCase{"CanonicallyEquivalent", "caf\u00e9", "cafe\u0301", Kind::noEdit, 0,
                               0},
        // A flag is one character of four UTF-16 units.
        EditClassificationCase{"WholeGraphemes", "go \U0001F1E9\U0001F1EA now",
                               "go \U0001F1EB\U0001F1F7 now", Kind::minorCorrection, 1, 1.0 / 8}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the distance exceeds the limit, the result is the limit plus one, which says only that the
// texts are too far apart. Eight a's and eight b's differ by 8, but with a limit of 2 the answer
// is 3.
TEST(EditFeedbackAnalyzer, BoundedDistanceStopsAtTheLimit)
{
    const auto chars = EditFeedbackAnalyzer::characters;
    EXPECT_EQ(EditFeedbackAnalyzer::boundedLevenshtein(chars("kitten"), chars("sitting"), 4), 3);
    EXPECT_EQ(EditFeedbackAnalyzer::boundedLevenshtein(chars("kitten"), chars("sitting"), 2), 3);
    // A negative limit acts as zero: equal texts still give 0, and a single difference gives 0 +
    // 1.
    EXPECT_EQ(EditFeedbackAnalyzer::boundedLevenshtein(chars("abc"), chars("abc"), -3), 0);
    EXPECT_EQ(EditFeedbackAnalyzer::boundedLevenshtein(chars("abc"), chars("abd"), -3), 1);
    EXPECT_EQ(EditFeedbackAnalyzer::boundedLevenshtein(chars(""), chars("ab"), 4), 2);
    // Same length, nothing in common: the row minimum passes the bound early.
    EXPECT_EQ(EditFeedbackAnalyzer::boundedLevenshtein(chars("aaaaaaaa"), chars("bbbbbbbb"), 2), 3);
}

struct ExtractionCase {
    const char* name;
    QString original;
    QString corrected;
    QString application;
    std::optional<QString> candidate;
};

void PrintTo(const ExtractionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CandidateExtraction : public testing::TestWithParam<ExtractionCase> {};

TEST_P(CandidateExtraction, FindsOnlySafeLearnableWords)
{
    const ExtractionCase& c = GetParam();
    const std::optional<EditFeedbackLearningCandidate> candidate =
        Extractor::extract(c.original, c.corrected, c.application);
    // The streamed value is evaluated only when the expectation fails, and then candidate does
    // hold a word, so the dereference is valid. The early return keeps the checks below away from
    // an expected value that is not there.
    if (!c.candidate) {
        EXPECT_FALSE(candidate) << candidate->value.toStdString();
        return;
    }
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->value, *c.candidate);
    EXPECT_EQ(candidate->appIdentifier, c.application.trimmed());
}

// Used by the rows in which the words decide the outcome. One row repeats it with blanks around
// it, and two give a blank or empty application, for which even "GitHub" is not learnt.
const QString mail = QStringLiteral("org.kde.kmail2");

// Many rows are near pairs in which one property decides. "post gres" to "Postgres" is learnt,
// while "open ai" to "OpenAI" costs 4 edits in 18 characters and yields nothing. "GitHub" and
// "iPhone" have a capital after the first letter; "Paris" and "Kubernetes" do not, so recasing the
// one or respelling the other is no ground for learning. In the cat and mat row the texts differ
// first at the second word and last at the sixth, which leaves a middle of five words, too many
// for one term.
INSTANTIATE_TEST_SUITE_P(
    EditFeedbackCandidateExtractor, CandidateExtraction,
    testing::Values(
        ExtractionCase{"JoinedSplitWords", "meet me at post gres", "meet me at Postgres", mail,
                       QStringLiteral("Postgres")},
        ExtractionCase{"ApplicationIsTrimmed", "meet me at post gres", "meet me at Postgres",
                       QStringLiteral("  org.kde.kmail2\n"), QStringLiteral("Postgres")},
        ExtractionCase{"JoinedHyphenatedWords", "deploy to kuber-netes", "deploy to Kubernetes",
                       mail, QStringLiteral("Kubernetes")},
        ExtractionCase{"JoinTooLargeForMinor", "meet me at open ai", "meet me at OpenAI", mail,
                       std::nullopt},
        ExtractionCase{"CasingWithTwoCapitals", "ask github", "ask GitHub", mail,
                       QStringLiteral("GitHub")},
        ExtractionCase{"CasingWithInnerCapital", "buy an iphone", "buy an iPhone", mail,
                       QStringLiteral("iPhone")},
        ExtractionCase{"OnlyFirstLetterCapitalised", "visit paris", "visit Paris", mail,
                       std::nullopt},
        // Other letters changed: both sides misspelt, not common, close, strong signal.
        ExtractionCase{"ProperNounSubstitution", "open kubectel now", "open kubeCtl now", mail,
                       QStringLiteral("kubeCtl")},
        // The same shape, but the correction is an ordinary dictionary word.
        ExtractionCase{"SubstitutionByDictionaryWord", "send the repurt", "send the rePort", mail,
                       std::nullopt},
        ExtractionCase{"SubstitutionWithoutStrongSignal", "call kubernetis now",
                       "call Kubernetes now", mail, std::nullopt},
        ExtractionCase{"TwoWordsApart", "the cat sat on the mat", "the Cat sat on the Mat", mail,
                       std::nullopt},
        ExtractionCase{"TwoTokensOnTheCorrectedSide", "please ask github today",
                       "please ask Git Hub today", mail, std::nullopt},
        ExtractionCase{"TokenWithDigit", "meet me at post gres", "meet me at Postgres9", mail,
                       std::nullopt},
        ExtractionCase{"TokenWithApostrophe", "tell obrien now please", "tell O'Brien now please",
                       mail, std::nullopt},
        ExtractionCase{"TokenWithFullStop", "open node js", "open Node.js", mail, std::nullopt},
        ExtractionCase{"TokenWithUnderscore", "please use my var now", "please use My_Var now",
                       mail, std::nullopt},
        ExtractionCase{"UrlToken", "see https example now", "see https://example now", mail,
                       std::nullopt},
        // Joins that would be learnt but for the secret and code rules.
        ExtractionCase{"SecretWordJoined", "enter the pass word", "enter the Password", mail,
                       std::nullopt},
        ExtractionCase{"HexRunJoined", "id deadbeef cafebabe", "id deadbeefcafebabe", mail,
                       std::nullopt},
        ExtractionCase{"ReadableBase64Casing", "send dgvzda now", "send dGVzdA now", mail,
                       std::nullopt},
        ExtractionCase{"BlankApplication", "ask github", "ask GitHub", QStringLiteral(" \n"),
                       std::nullopt},
        ExtractionCase{"EmptyApplication", "ask github", "ask GitHub", QString(), std::nullopt},
        ExtractionCase{"NoEdit", "ask GitHub", "ask GitHub", mail, std::nullopt},
        ExtractionCase{"EverythingDeleted", "ok", "", mail, std::nullopt},
        ExtractionCase{"RandomLookingMixedCase", "key is abcdefgh", "key is AbCdEfgh", mail,
                       std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct TokenCase {
    const char* name;
    QString token;
    // Independent of the sensitive flag: "Password" has an acceptable shape but is sensitive, and
    // "abc1" has a bad shape but is not. Extraction refuses a word on either ground, so a token
    // has to pass both predicates to be learnt.
    bool safe;
    bool sensitive;
};

void PrintTo(const TokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class CandidateTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(CandidateTokens, SafetyAndSensitivity)
{
    const TokenCase& c = GetParam();
    EXPECT_EQ(Extractor::isSingleSafeToken(c.token), c.safe);
    EXPECT_EQ(Extractor::isSensitive(c.token), c.sensitive);
}

// One letter is too short and 49 are too many. A hyphen may lead or join parts, but may not end
// the token or be doubled. Sixteen hex letters are sensitive, and hyphens do not break up the run.
// Case changes are counted between neighbours: "AbCdefgh" has three, A to b, b to C and C to d,
// while "PostgreSQL" has two. "AbCdEf" has five but only six letters, so the length matters as
// well.
INSTANTIATE_TEST_SUITE_P(
    EditFeedbackCandidateExtractor, CandidateTokens,
    testing::Values(TokenCase{"ProperNoun", "Postgres", true, false},
                    TokenCase{"Accented", QStringLiteral("Bj\u00f6rk"), true, false},
                    TokenCase{"OneLetter", "X", false, false},
                    // Sixteen or more ASCII letters are all base64 characters.
                    TokenCase{"FortyEightLetters", QString(48, QLatin1Char('q')), true, true},
                    TokenCase{"FortyNineLetters", QString(49, QLatin1Char('q')), false, true},
                    TokenCase{"FortyEightAccentedLetters", QString(48, QChar(0xe9)), true, false},
                    TokenCase{"InnerHyphen", "Jean-Luc", true, false},
                    TokenCase{"LeadingHyphen", "-Luc", true, false},
                    TokenCase{"UnicodeHyphen", QStringLiteral("Jean\u2010Luc"), true, false},
                    TokenCase{"TrailingHyphen", "Jean-", false, false},
                    TokenCase{"DoubleHyphen", "Jean--Luc", false, false},
                    TokenCase{"ControlCharacter", QStringLiteral("Ab\u0007c"), false, false},
                    TokenCase{"Url", "https://example.org", false, true},
                    TokenCase{"WebAddress", "www.example", false, true},
                    TokenCase{"MailAddress", "bob@example", false, true},
                    TokenCase{"Path", "usr/local", false, true},
                    TokenCase{"BackslashPath", "C\\Users", false, true},
                    TokenCase{"HomeFolder", "~bob", false, true},
                    TokenCase{"SecretWord", "MySecretStuff", true, true},
                    TokenCase{"TokenWord", "AccessToken", true, true},
                    TokenCase{"ApiKeyWord", "myApiKey", true, true},
                    TokenCase{"HyphenatedApiKey", "api-key", true, true},
                    TokenCase{"PasswordWord", "Password", true, true},
                    TokenCase{"SecretKeyPrefix", "sk-abcdef", true, true},
                    TokenCase{"PublishableKeyPrefix", "pk_live", false, true},
                    TokenCase{"FullStop", "Node.js", false, true},
                    TokenCase{"Underscore", "my_var", false, true},
                    TokenCase{"MostlyDigits", "a1b2", false, true},
                    TokenCase{"QuarterDigits", "abc1", false, false},
                    TokenCase{"HexRun", "deadbeefcafebabe", true, true},
                    TokenCase{"HexRunWithHyphens", "dead-beef-cafe-babe", true, true},
                    TokenCase{"FifteenHexLetters", "deadbeefcafebab", true, false},
                    TokenCase{"LongBase64", "QWxhZGRpbjpvcGVuIHNlc2FtZQ", false, true},
                    // "SGVsbG8" decodes to "Hello".
                    TokenCase{"ReadableBase64", "SGVsbG8", false, true},
                    // Letters only, so a safe token; "dGVzdA" decodes to "test".
                    TokenCase{"ReadableBase64Letters", "dGVzdA", true, true},
                    TokenCase{"ThreeCaseChanges", "AbCdefgh", true, true},
                    TokenCase{"TwoCaseChanges", "PostgreSQL", true, false},
                    TokenCase{"ShortMixedCase", "AbCdEf", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Equal tokens are stripped from the front and the back, and what is left on each side is joined
// with single spaces. The expected pairs stand in parentheses because the preprocessor would
// otherwise take the comma inside the braces as an argument separator.
TEST(EditFeedbackCandidateExtractor, ChangedTokenPairTakesTheMiddle)
{
    using Pair = Extractor::ChangedTokenPair;
    EXPECT_EQ(Extractor::changedTokenPair("meet me at post gres", "meet me at Postgres"),
              (Pair{"post gres", "Postgres"}));
    EXPECT_EQ(Extractor::changedTokenPair("post gres is up", "Postgres is up"),
              (Pair{"post gres", "Postgres"}));
    // Double blanks and tabs separate tokens just as one space does, so the differing blanks are
    // no change and only b is left.
    EXPECT_EQ(Extractor::changedTokenPair("a  b\tc", "a B c"), (Pair{"b", "B"}));
    // Three original tokens are too many; nothing changed gives no middle.
    EXPECT_FALSE(Extractor::changedTokenPair("x post gre s y", "x Postgres y"));
    EXPECT_FALSE(Extractor::changedTokenPair("same words", "same words"));
    EXPECT_FALSE(Extractor::changedTokenPair("   ", "word"));
    // Pins the size of the word list; adding or removing a common word has to be matched here.
    EXPECT_EQ(Extractor::commonWords().size(), 125u);
}

// A capital counts only after the first letter. "Git-Hub" shows that a hyphen cancels the signal
// in spite of the second capital.
TEST(EditFeedbackCandidateExtractor, ProperNounSignalNeedsAnInnerCapital)
{
    EXPECT_TRUE(Extractor::hasStrongProperNounSignal("GitHub"));
    EXPECT_TRUE(Extractor::hasStrongProperNounSignal("iPhone"));
    EXPECT_TRUE(Extractor::hasStrongProperNounSignal("NASA"));
    EXPECT_FALSE(Extractor::hasStrongProperNounSignal("Paris"));
    EXPECT_FALSE(Extractor::hasStrongProperNounSignal("paris"));
    EXPECT_FALSE(Extractor::hasStrongProperNounSignal("Git-Hub"));
}

TEST(SpellChecker, SystemDictionaryKnowsOrdinaryWordsOnly)
{
    const platform::SpellChecker& spelling = platform::SpellChecker::shared();
    // A checker without its dictionary reports no misspellings, as the end of this test shows, so
    // some expectations below would then pass for the wrong reason. Asserting availability first
    // rules that out.
    ASSERT_TRUE(spelling.isAvailable()) << "the en_US hunspell dictionary is not installed";
    EXPECT_FALSE(spelling.hasMisspelling("report"));
    EXPECT_FALSE(spelling.hasMisspelling("the quick brown fox"));
    EXPECT_TRUE(spelling.hasMisspelling("kubernetis"));
    // One misspelt word is enough for the whole text to count as misspelt.
    EXPECT_TRUE(spelling.hasMisspelling("the quick brwn fox"));
    EXPECT_FALSE(spelling.hasMisspelling(""));

    // With a folder that does not exist, the word flagged above is accepted: a missing dictionary
    // gives no verdict instead of a false alarm.
    const platform::SpellChecker missing(QStringLiteral("/nonexistent"), QStringLiteral("en_US"));
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.hasMisspelling("kubernetis"));
}

} // namespace
} // namespace rezuror
