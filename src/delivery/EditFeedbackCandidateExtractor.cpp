#include "delivery/EditFeedbackCandidateExtractor.h"

#include "delivery/EditFeedbackAnalyzer.h"
#include "delivery/EditFeedbackTextFolding.h"
#include "delivery/GraphemeClusters.h"
#include "platform/spelling/SpellChecker.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace rezuror::EditFeedbackCandidateExtractor {

namespace {

std::vector<char32_t> scalarsOf(const QString& text)
{
    std::vector<char32_t> scalars;
    for (const char32_t scalar : text.toUcs4())
        scalars.push_back(scalar);
    return scalars;
}

bool isLetterScalar(char32_t scalar)
{
    // Letters and letter numbers (Roman numerals) carry the Alphabetic property.
    return QChar::isLetter(scalar) || QChar::category(scalar) == QChar::Number_Letter;
}

bool isAsciiLetter(char32_t scalar)
{
    return (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z');
}

bool isAsciiDigit(char32_t scalar)
{
    return scalar >= U'0' && scalar <= U'9';
}

bool isHyphen(const QString& character)
{
    return character == QStringLiteral("-") || character == QString(QChar(0x2010));
}

QStringList whiteSpaceTokens(const QString& text)
{
    QStringList tokens;
    QString current;
    for (const char32_t scalar : text.toUcs4()) {
        if (QChar::isSpace(scalar)) {
            if (!current.isEmpty())
                tokens.append(current);
            current.clear();
        } else {
            current.append(QString::fromUcs4(&scalar, 1));
        }
    }
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

bool isCommonWord(const QString& folded)
{
    return commonWords().contains(folded);
}

} // namespace

const std::set<QString>& commonWords()
{
    static const std::set<QString> words = [] {
        std::set<QString> set;
        for (const char* word :
             {"a",      "about", "address", "after", "all",    "also",  "an",      "and",
              "any",    "are",   "as",      "at",    "back",   "be",    "because", "been",
              "before", "but",   "by",      "can",   "code",   "come",  "could",   "day",
              "did",    "do",    "does",    "each",  "even",   "first", "for",     "from",
              "get",    "give",  "go",      "good",  "great",  "had",   "has",     "have",
              "he",     "hello", "her",     "here",  "him",    "his",   "how",     "i",
              "if",     "in",    "into",    "is",    "it",     "its",   "just",    "know",
              "like",   "look",  "make",    "many",  "may",    "me",    "message", "more",
              "most",   "my",    "new",     "no",    "not",    "now",   "of",      "on",
              "one",    "only",  "or",      "other", "our",    "out",   "over",    "people",
              "please", "say",   "see",     "she",   "should", "so",    "some",    "take",
              "than",   "thank", "thanks",  "that",  "the",    "their", "them",    "then",
              "there",  "these", "they",    "think", "this",   "time",  "to",      "two",
              "up",     "use",   "very",    "want",  "was",    "way",   "we",      "well",
              "were",   "what",  "when",    "where", "which",  "who",   "will",    "with",
              "work",   "would", "yes",     "you",   "your"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

std::optional<ChangedTokenPair> changedTokenPair(const QString& original, const QString& corrected)
{
    const QStringList before = whiteSpaceTokens(original);
    const QStringList after = whiteSpaceTokens(corrected);
    if (before.isEmpty() || after.isEmpty())
        return std::nullopt;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype leading = 0;
    while (leading < shorter && before[leading] == after[leading])
        ++leading;
    qsizetype trailing = 0;
    while (trailing < before.size() - leading && trailing < after.size() - leading &&
           before[before.size() - 1 - trailing] == after[after.size() - 1 - trailing])
        ++trailing;
    const QStringList beforeMiddle = before.mid(leading, before.size() - leading - trailing);
    const QStringList afterMiddle = after.mid(leading, after.size() - leading - trailing);
    if (beforeMiddle.isEmpty() || beforeMiddle.size() > 2 || afterMiddle.size() != 1)
        return std::nullopt;
    return ChangedTokenPair{beforeMiddle.join(QLatin1Char(' ')), afterMiddle.first()};
}

bool isSingleSafeToken(const QString& token)
{
    const QStringList characters = graphemeClusters(token);
    if (characters.size() < 2 || characters.size() > 48)
        return false;
    for (const char32_t scalar : token.toUcs4())
        if (QChar::category(scalar) == QChar::Other_Control)
            return false;
    for (qsizetype index = 0; index < characters.size(); ++index) {
        const QString& character = characters[index];
        if (isHyphen(character)) {
            const bool isLast = index == characters.size() - 1;
            const bool followsHyphen = index > 0 && isHyphen(characters[index - 1]);
            if (isLast || followsHyphen)
                return false;
            continue;
        }
        for (const char32_t scalar : character.toUcs4())
            if (!isLetterScalar(scalar))
                return false;
    }
    return true;
}

bool looksLikeReadableBase64(const QString& token)
{
    const std::vector<char32_t> scalars = scalarsOf(token);
    if (graphemeClusters(token).size() <= 1)
        return false;
    for (const char32_t scalar : scalars)
        if (!(isAsciiLetter(scalar) || isAsciiDigit(scalar) || scalar == U'+' || scalar == U'/' ||
              scalar == U'='))
            return false;
    QByteArray padded = token.toLatin1();
    while (padded.size() % 4 != 0)
        padded.append('=');
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(padded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return false;
    qsizetype printable = 0;
    for (const char byte : decoded.decoded) {
        const auto value = static_cast<unsigned char>(byte);
        if (value == 9 || value == 10 || value == 13 || (value >= 32 && value <= 126))
            ++printable;
    }
    return 4 * printable >= 3 * decoded.decoded.size();
}

bool isSensitive(const QString& token)
{
    const QString lower = token.toLower();
    if (lower.contains(QStringLiteral("://")) || lower.startsWith(QStringLiteral("www.")))
        return true;
    for (const QChar mark : {QChar(u'@'), QChar(u'/'), QChar(u'\\'), QChar(u'~')})
        if (token.contains(mark))
            return true;
    for (const char* word : {"secret", "token", "apikey", "api-key", "password"})
        if (lower.contains(QString::fromLatin1(word)))
            return true;
    // The secret-key and publishable-key prefixes in common use.
    if (lower.startsWith(QStringLiteral("sk-")) || lower.startsWith(QStringLiteral("pk_")))
        return true;
    if (token.contains(QLatin1Char('.')) || token.contains(QLatin1Char('_')))
        return true;

    const std::vector<char32_t> scalars = scalarsOf(token);
    const auto numeric = std::count_if(scalars.begin(), scalars.end(),
                                       [](char32_t scalar) { return QChar::isNumber(scalar); });
    if (static_cast<qsizetype>(scalars.size()) < 4 * numeric)
        return true;

    QString withoutHyphens = token;
    withoutHyphens.remove(QLatin1Char('-'));
    const std::vector<char32_t> hexScalars = scalarsOf(withoutHyphens);
    const bool allHex = std::all_of(hexScalars.begin(), hexScalars.end(), [](char32_t scalar) {
        return isAsciiDigit(scalar) || (scalar >= U'a' && scalar <= U'f') ||
               (scalar >= U'A' && scalar <= U'F');
    });
    if (hexScalars.size() >= 16 && allHex)
        return true;

    const QStringList characters = graphemeClusters(token);
    const bool allBase64 = std::all_of(scalars.begin(), scalars.end(), [](char32_t scalar) {
        return isAsciiLetter(scalar) || isAsciiDigit(scalar) || scalar == U'+' || scalar == U'/' ||
               scalar == U'=';
    });
    if ((characters.size() >= 16 && allBase64) || looksLikeReadableBase64(token))
        return true;

    const bool onlyAsciiLetters = std::all_of(scalars.begin(), scalars.end(), isAsciiLetter);
    if (characters.size() < 8 || !onlyAsciiLetters)
        return false;
    int caseChanges = 0;
    for (size_t index = 1; index < scalars.size(); ++index)
        if (QChar::isUpper(scalars[index - 1]) != QChar::isUpper(scalars[index]))
            ++caseChanges;
    return caseChanges > 2;
}

bool hasStrongProperNounSignal(const QString& token)
{
    const std::vector<char32_t> scalars = scalarsOf(token);
    if (scalars.empty() || !std::all_of(scalars.begin(), scalars.end(), isLetterScalar))
        return false;
    std::vector<size_t> upperPositions;
    for (size_t index = 0; index < scalars.size(); ++index)
        if (QChar::isUpper(scalars[index]))
            upperPositions.push_back(index);
    if (upperPositions.size() >= 2)
        return true;
    return upperPositions.size() == 1 && upperPositions.front() != 0;
}

bool isCasingJoinOrProperNounSubstitution(const QString& originalPart,
                                          const QString& correctedToken)
{
    const QString fo = foldedIgnoringCaseAndDiacritics(originalPart);
    const QString fc = foldedIgnoringCaseAndDiacritics(correctedToken);
    QString joined = fo;
    joined.remove(QLatin1Char(' '));
    joined.remove(QLatin1Char('-'));
    if (joined == fc && fo != fc)
        return true;
    if (fo == fc)
        return hasStrongProperNounSignal(correctedToken);
    const platform::SpellChecker& spelling = platform::SpellChecker::shared();
    return hasStrongProperNounSignal(correctedToken) && !isCommonWord(fc) &&
           spelling.hasMisspelling(fc) && !isCommonWord(fo) && spelling.hasMisspelling(fo) &&
           EditFeedbackAnalyzer::boundedLevenshtein(EditFeedbackAnalyzer::characters(fo),
                                                    EditFeedbackAnalyzer::characters(fc), 2) <= 2;
}

std::optional<EditFeedbackLearningCandidate>
extract(const QString& original, const QString& corrected, const QString& appIdentifier)
{
    const QString application = appIdentifier.trimmed();
    if (application.isEmpty())
        return std::nullopt;
    if (EditFeedbackAnalyzer::classify(original, corrected).kind !=
        EditFeedbackEditClassification::Kind::minorCorrection)
        return std::nullopt;
    if (original == corrected)
        return std::nullopt;
    const std::optional<ChangedTokenPair> pair = changedTokenPair(original, corrected);
    if (!pair || !isSingleSafeToken(pair->correctedToken))
        return std::nullopt;
    if (isSensitive(pair->correctedToken) || isSensitive(pair->originalPart))
        return std::nullopt;
    if (!isCasingJoinOrProperNounSubstitution(pair->originalPart, pair->correctedToken))
        return std::nullopt;
    return EditFeedbackLearningCandidate{pair->correctedToken, application};
}

} // namespace rezuror::EditFeedbackCandidateExtractor
