/*
 * Splits transcript text into grapheme clusters, classifies them and puts them back together.
 * characters() produces the clusters, the predicates that take a string judge it by its first code
 * point alone, and joined() glues a range of clusters into one string again.
 */
#include "transcription/TranscriptCharacters.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace rezuror::transcript {

namespace {

// Joins a high surrogate with the unit after it, so a letter outside the 16-bit range is judged as
// one code point. An empty string gives 0, which belongs to none of the tested categories, so the
// predicates answer false for it.
char32_t firstScalar(const QString& character)
{
    if (character.isEmpty()) {
        return 0;
    }
    const QChar high = character.at(0);
    if (high.isHighSurrogate() && character.size() > 1) {
        return QChar::surrogateToUcs4(high, character.at(1));
    }
    return high.unicode();
}

} // namespace

std::vector<QString> characters(const QString& text)
{
    std::vector<QString> result;
    // The count of UTF-16 units is an upper bound, since a cluster takes at least one unit.
    result.reserve(static_cast<std::size_t>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder starts at position 0 and returns -1 past the last boundary. For "e", U+0301, "a"
    // it stops at 2 and 3, which gives two entries.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) {
            result.push_back(text.mid(start, end - start));
        }
        start = end;
    }
    return result;
}

QString joined(const std::vector<QString>& characters, std::size_t from, std::size_t to)
{
    QString result;
    // Clamping turns the default `to`, the largest size_t, into "up to the end"; a `from` at or
    // past `to` gives an empty string.
    to = std::min(to, characters.size());
    for (std::size_t i = from; i < to; ++i) {
        result += characters[i];
    }
    return result;
}

// QChar::isSpace is exactly the whitespace-and-newline set: Zs, Zl (U+2028), Zp (U+2029),
// U+0009 to U+000D and U+0085.
bool isWhitespace(const QString& character)
{
    return !character.isEmpty() && QChar::isSpace(firstScalar(character));
}

bool isLetter(const QString& character)
{
    return QChar::isLetter(firstScalar(character));
}

bool isLowercase(const QString& character)
{
    return QChar::isLower(firstScalar(character));
}

bool isUppercase(const QString& character)
{
    const char32_t scalar = firstScalar(character);
    // Titlecase letters such as U+01C5 have a category of their own that isUpper does not cover.
    return QChar::isUpper(scalar) || QChar::isTitleCase(scalar);
}

bool isNumber(const QString& character)
{
    return QChar::isNumber(firstScalar(character));
}

bool isPunctuationOrSymbol(const QString& character)
{
    const char32_t scalar = firstScalar(character);
    return QChar::isPunct(scalar) || QChar::isSymbol(scalar);
}

bool isHangul(char32_t scalar)
{
    // The ranges are the Jamo, the compatibility Jamo and the precomposed syllables.
    return (scalar >= 0x1100 && scalar <= 0x11FF) || (scalar >= 0x3130 && scalar <= 0x318F) ||
           (scalar >= 0xAC00 && scalar <= 0xD7A3);
}

bool containsHangul(const QString& text)
{
    for (char32_t scalar : text.toUcs4()) {
        if (isHangul(scalar)) {
            return true;
        }
    }
    return false;
}

QString trimmed(const QString& text)
{
    return text.trimmed();
}

QStringList words(const QString& text)
{
    // Without the Unicode option, \s would miss separators such as the ideographic space U+3000.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return text.split(whitespace, Qt::SkipEmptyParts);
}

} // namespace rezuror::transcript
