/*
 * Turns a raw transcript into capitalised, punctuated sentences by fixed word lists and character
 * rules. After collapsing whitespace, cleanConservatively takes one of two paths. Text that
 * already has a sentence end keeps its own divisions and gets only capitals and, if needed, a
 * final mark. Text without one is cut into pieces at discourse words or at a length limit, and
 * each piece is then formatted as a sentence. The helpers work on lists of character strings and
 * share nothing but constant word tables.
 */
#include "transcription/DeterministicSemanticTranscriptCleaner.h"

#include "transcription/TranscriptCharacters.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

namespace rezuror {

namespace {

using transcript::characters;
using transcript::isWhitespace;
using transcript::joined;
using Characters = std::vector<QString>;

// Function-local statics: built once, thread-safely, on first use.
const QSet<QString>& lexicalBoundaryTokens()
{
    // Entries must be lower case, because lookups use the output of normalizedWord. These words
    // can start a new piece in splitSeedClause and are also skipped when looking for a question
    // word.
    static const QSet<QString> tokens = {"next",      "then",      "finally",    "however",
                                         "meanwhile", "afterward", "afterwards", "also",
                                         "anyway",    "besides"};
    return tokens;
}

const QSet<QString>& introDiscourseTokens()
{
    // Unlike the boundary words, these never cut a text; they are only looked past, so "so what
    // happened" is judged by "what".
    static const QSet<QString> tokens = {"so", "well", "okay", "alright"};
    return tokens;
}

const QSet<QString>& questionLeadTokens()
{
    // Whole words are compared after normalizedWord, which leaves inner apostrophes in place, so
    // "what" matches and "what's" does not.
    static const QSet<QString> tokens = {
        "what",  "when",  "where",  "why",  "how", "who",  "whom", "whose", "which", "can",
        "could", "would", "should", "will", "did", "does", "do",   "is",    "are",   "am"};
    return tokens;
}

bool isTerminalPunctuation(const QString& character)
{
    return character == u"." || character == u"?" || character == u"!";
}

bool isTrailingSeparator(const QString& character)
{
    return character == u"," || character == u";" || character == u":" || character == u"-";
}

bool isTokenWrapper(const QString& character)
{
    static const QString wrappers = QStringLiteral("\"'()[]{}<>`,.;:!?");
    return character.size() == 1 && wrappers.contains(character.at(0));
}

// A terminal mark that ends the text or is followed by whitespace.
bool isTerminalBoundaryAt(const Characters& chars, std::size_t index)
{
    // The whitespace condition keeps marks inside a token from ending a sentence: the dot in "3.5"
    // is no boundary, the one in "done. next" is. The end-of-text test comes first so that the
    // next element is not read past the list.
    return isTerminalPunctuation(chars[index]) &&
           (index + 1 == chars.size() || isWhitespace(chars[index + 1]));
}

QString normalizeWhitespace(const QString& text)
{
    // With Unicode properties on, \s also matches spaces outside ASCII, such as the no-break
    // space.
    static const QRegularExpression whitespaceRun(QStringLiteral("\\s+"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    result.replace(whitespaceRun, QStringLiteral(" "));
    return result.trimmed();
}

bool containsTerminalPunctuationBoundary(const QString& text)
{
    const Characters chars = characters(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (isTerminalBoundaryAt(chars, i)) {
            return true;
        }
    }
    return false;
}

// Trims again after each removed separator, so "wait , -" becomes "wait ," and then "wait". Text
// made only of separators ends up empty, which formatSentence relies on to discard it.
QString dropTrailingSeparators(QString text)
{
    text = text.trimmed();
    while (!text.isEmpty()) {
        const Characters chars = characters(text);
        if (!isTrailingSeparator(chars.back())) {
            break;
        }
        text = joined(chars, 0, chars.size() - 1).trimmed();
    }
    return text;
}

// Strips Unicode punctuation and symbols from both ends, then lower-cases.
QString normalizedWord(const QString& word)
{
    // Only the ends are stripped: "(Then," gives "then". A word made entirely of punctuation gives
    // an empty string, which matches none of the word tables.
    const Characters chars = characters(word);
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && transcript::isPunctuationOrSymbol(chars[begin])) {
        ++begin;
    }
    while (end > begin && transcript::isPunctuationOrSymbol(chars[end - 1])) {
        --end;
    }
    return joined(chars, begin, end).toLower();
}

QString trimTokenWrappers(const QString& token)
{
    const Characters chars = characters(token);
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && isTokenWrapper(chars[begin])) {
        ++begin;
    }
    while (end > begin && isTokenWrapper(chars[end - 1])) {
        --end;
    }
    return joined(chars, begin, end);
}

bool looksLikeEmail(const QString& token)
{
    const qsizetype at = token.indexOf(u'@');
    // Rejects both a missing "@" (-1) and one with nothing before it (0).
    if (at <= 0) {
        return false;
    }
    const QString domain = token.mid(at + 1);
    if (domain.isEmpty() || !domain.contains(u'.') || domain.startsWith(u'.') ||
        domain.endsWith(u'.')) {
        return false;
    }
    for (const QString& character : characters(token)) {
        if (isWhitespace(character)) {
            return false;
        }
    }
    return true;
}

std::optional<std::size_t> firstLetterIndex(const Characters& chars)
{
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (transcript::isLetter(chars[i])) {
            return i;
        }
    }
    return std::nullopt;
}

// True when the first letter is lower case and an upper-case one follows, as in "iPhone"; "Phone"
// fails the first test and "phone" the second.
bool looksLikeProperNounWithInternalCaps(const QString& token)
{
    const Characters chars = characters(token);
    const auto first = firstLetterIndex(chars);
    if (!first || !transcript::isLowercase(chars[*first])) {
        return false;
    }
    for (std::size_t i = 1; i < chars.size(); ++i) {
        if (transcript::isUppercase(chars[i])) {
            return true;
        }
    }
    return false;
}

bool shouldPreserveLeadingTokenCase(const QString& token)
{
    // Wrappers go first so that "(iPhone," is judged as "iPhone" and a comma after an e-mail
    // address does not spoil the domain test.
    const QString t = trimTokenWrappers(token);
    if (t.isEmpty()) {
        return false;
    }
    if (looksLikeEmail(t)) {
        return true;
    }
    const QString lower = t.toLower();
    if (lower.startsWith(u"http://") || lower.startsWith(u"https://") ||
        lower.startsWith(u"www.")) {
        return true;
    }
    // One number character anywhere is enough, so "3rd" and "b2b" keep their case.
    for (const QString& character : characters(t)) {
        if (transcript::isNumber(character)) {
            return true;
        }
    }
    return looksLikeProperNounWithInternalCaps(t);
}

// Upper-cases the first letter of `text` when it is lower case (full mapping: "ß" -> "SS").
QString uppercasingFirstLetter(const QString& text)
{
    Characters chars = characters(text);
    const auto first = firstLetterIndex(chars);
    if (!first || !transcript::isLowercase(chars[*first])) {
        return text;
    }
    // Each list element is a string of its own, so an upper-case form longer than the original
    // fits without moving the others.
    chars[*first] = chars[*first].toUpper();
    return joined(chars);
}

QString capitalizedSentenceStartToken(const QString& token)
{
    return shouldPreserveLeadingTokenCase(token) ? token : uppercasingFirstLetter(token);
}

QString capitalizeSentenceStart(const QString& sentence)
{
    const QStringList sentenceWords = transcript::words(sentence);
    if (!sentenceWords.isEmpty() && shouldPreserveLeadingTokenCase(sentenceWords.front())) {
        return sentence;
    }
    return uppercasingFirstLetter(sentence);
}

// Copies the text while tracking whether the next word opens a sentence. For "yes. ok" the first
// word becomes "Yes." and its final dot sets the flag again, the space is copied with the flag
// kept, and "ok" becomes "Ok".
QString capitalizeSentenceStarts(const QString& text)
{
    const Characters chars = characters(text);
    QString output;
    bool atSentenceStart = true;
    std::size_t i = 0;
    while (i < chars.size()) {
        if (atSentenceStart) {
            if (isWhitespace(chars[i])) {
                output += chars[i++];
                continue;
            }
            // The whole word is taken at once because the decision to keep its case depends on all
            // of it, not just on its first letter.
            std::size_t end = i;
            while (end < chars.size() && !isWhitespace(chars[end])) {
                ++end;
            }
            output += capitalizedSentenceStartToken(joined(chars, i, end));
            // The word ends at whitespace or at the end of the text, so a terminal mark in last
            // place is already a boundary and needs no further look ahead.
            atSentenceStart = isTerminalPunctuation(chars[end - 1]);
            i = end;
        } else {
            output += chars[i];
            atSentenceStart = isTerminalBoundaryAt(chars, i);
            ++i;
        }
    }
    return output;
}

// A valid hint wins. Otherwise the first word decides, or the second when the first is a boundary
// or intro word: "then can we go" gets "?", "then we left" gets ".". Only one word is skipped, so
// "so then what" is judged by "then" and gets ".".
QString resolveTerminalPunctuation(const QString& sentence,
                                   const std::optional<QString>& terminalHint)
{
    if (terminalHint && isTerminalPunctuation(*terminalHint)) {
        return *terminalHint;
    }
    const QStringList sentenceWords = transcript::words(sentence);
    QString lead;
    // A lone word is never skipped, since no second word exists to judge by.
    if (sentenceWords.size() == 1) {
        lead = normalizedWord(sentenceWords.front());
    } else if (sentenceWords.size() > 1) {
        const QString first = normalizedWord(sentenceWords.at(0));
        const bool skipFirst =
            lexicalBoundaryTokens().contains(first) || introDiscourseTokens().contains(first);
        lead = skipFirst ? normalizedWord(sentenceWords.at(1)) : first;
    }
    return !lead.isEmpty() && questionLeadTokens().contains(lead) ? QStringLiteral("?")
                                                                  : QStringLiteral(".");
}

// Where the last sentence starts: after the last terminal mark that ends the text or is
// followed by whitespace, and after the whitespace that follows it.
std::size_t sentenceStartAfterLastTerminalBoundary(const Characters& chars)
{
    std::optional<std::size_t> lastBoundary;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (isTerminalBoundaryAt(chars, i)) {
            lastBoundary = i;
        }
    }
    if (!lastBoundary) {
        return 0;
    }
    // In "Hi. are you" the boundary is at index 2 and the space at 3, so the result is 4. If the
    // text ends with the mark, the result equals the list's size and the last sentence is empty.
    std::size_t start = *lastBoundary + 1;
    while (start < chars.size() && isWhitespace(chars[start])) {
        ++start;
    }
    return start;
}

// Judges only the last sentence, so "Done. Can we go" gets "?" whatever came before. Empty text
// stays empty instead of becoming a lone mark.
QString ensureTrailingTerminalPunctuation(const QString& text)
{
    const Characters chars = characters(text);
    if (chars.empty() || isTerminalPunctuation(chars.back())) {
        return text;
    }
    const QString lastSentence =
        joined(chars, sentenceStartAfterLastTerminalBoundary(chars)).trimmed();
    return text + resolveTerminalPunctuation(lastSentence, std::nullopt);
}

// A trimmed stretch of text without its closing mark; the mark is kept in the hint, which is empty
// when the text ran out before one.
struct SeedClause {
    QString text;
    std::optional<QString> terminalHint;
};

// For "we left. ok" this gives "we left" with the hint "." and "ok" without a hint. A mark with no
// text before it yields no clause.
std::vector<SeedClause> splitIntoSeedClauses(const QString& text)
{
    const Characters chars = characters(text);
    std::vector<SeedClause> clauses;
    QString current;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (isTerminalBoundaryAt(chars, i)) {
            const QString clause = current.trimmed();
            if (!clause.isEmpty()) {
                clauses.push_back({clause, chars[i]});
            }
            current.clear();
        } else {
            current += chars[i];
        }
    }
    const QString rest = current.trimmed();
    if (!rest.isEmpty()) {
        clauses.push_back({rest, std::nullopt});
    }
    return clauses;
}

QStringList splitSeedClause(const QString& text)
{
    constexpr qsizetype minimumWordsBeforeBoundary = 4;
    constexpr qsizetype maximumWordsPerSentence = 40;
    QStringList pieces;
    QStringList chunk;
    for (const QString& word : transcript::words(text)) {
        if (chunk.size() >= minimumWordsBeforeBoundary &&
            lexicalBoundaryTokens().contains(normalizedWord(word))) {
            pieces.append(chunk.join(u' '));
            chunk.clear();
        }
        chunk.append(word);
        // Flushing right at the limit restarts the count, so 80 words without a cut give two
        // pieces and leave the chunk empty for the check after the loop.
        if (chunk.size() == maximumWordsPerSentence) {
            pieces.append(chunk.join(u' '));
            chunk.clear();
        }
    }
    if (!chunk.isEmpty()) {
        pieces.append(chunk.join(u' '));
    }
    return pieces;
}

std::optional<QString> formatSentence(const QString& sentence,
                                      const std::optional<QString>& terminalHint)
{
    // Separators go before the mark is added, so "we left," becomes "We left." and not "We
    // left,.".
    const QString trimmedSentence = dropTrailingSeparators(sentence);
    if (trimmedSentence.isEmpty()) {
        return std::nullopt;
    }
    const QString capitalized = capitalizeSentenceStart(trimmedSentence);
    return capitalized + resolveTerminalPunctuation(capitalized, terminalHint);
}

QString cleanConservatively(const QString& text)
{
    const QString normalized = normalizeWhitespace(text);
    if (normalized.isEmpty()) {
        return {};
    }
    // Existing sentence ends are trusted as the only divisions, so this path makes no cuts at
    // discourse words or by length. Separators are dropped first so that the final mark follows a
    // word.
    if (containsTerminalPunctuationBoundary(normalized)) {
        return ensureTrailingTerminalPunctuation(
            capitalizeSentenceStarts(dropTrailingSeparators(normalized)));
    }
    QStringList sentences;
    for (const SeedClause& clause : splitIntoSeedClauses(normalized)) {
        const QStringList pieces = splitSeedClause(clause.text);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // The hint is the mark that closed the clause, so it belongs to the last piece;
            // earlier pieces get a mark from their own leading words.
            const bool lastPiece = i + 1 == pieces.size();
            if (auto sentence =
                    formatSentence(pieces.at(i), lastPiece ? clause.terminalHint : std::nullopt)) {
                sentences.append(*sentence);
            }
        }
    }
    return sentences.join(u' ');
}

} // namespace

QString DeterministicSemanticTranscriptCleaner::clean(const QString& transcript,
                                                      SemanticCleanupProfile profile) const
{
    switch (profile) {
    case SemanticCleanupProfile::conservativeDeterministic:
        return cleanConservatively(transcript);
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new profile is not handled.
    return cleanConservatively(transcript);
}

} // namespace rezuror
