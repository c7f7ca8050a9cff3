#pragma once

#include <QString>

#include <vector>

namespace rezuror::transcript {

// The text rules of the transcript pipeline work on user-perceived characters (grapheme
// clusters), so that a letter with combining marks, or "\r\n", counts as one character.
std::vector<QString> characters(const QString& text);
QString joined(const std::vector<QString>& characters, std::size_t from = 0,
               std::size_t to = static_cast<std::size_t>(-1));

// Whitespace and newlines: space separators, tab, U+000A to U+000D, U+0085, U+2028, U+2029.
bool isWhitespace(const QString& character);
bool isLetter(const QString& character);
bool isLowercase(const QString& character);
bool isUppercase(const QString& character);
bool isNumber(const QString& character);
// Unicode punctuation (general category P) or symbol (S).
bool isPunctuationOrSymbol(const QString& character);
bool isHangul(char32_t scalar);
bool containsHangul(const QString& text);

// Trims whitespace and newlines at both ends.
QString trimmed(const QString& text);
// Splits at whitespace, omitting empty words.
QStringList words(const QString& text);

} // namespace rezuror::transcript
