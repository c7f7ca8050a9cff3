#include "transcription/KoreanTranscriptReadabilityFormatter.h"

#include "transcription/TranscriptCharacters.h"

#include <QStringList>

#include <vector>

namespace rezuror {

namespace {

using transcript::isWhitespace;

bool isSentenceBoundary(const QString& character)
{
    return character == u"." || character == u"?" || character == u"!" || character == u"\u2026";
}

bool isPunctuation(const QString& character)
{
    return isSentenceBoundary(character) || character == u"," || character == u";" ||
           character == u":";
}

bool isClosingPunctuation(const QString& character)
{
    static const QString closers = QStringLiteral(")]}\"'\u201D\u2019\u300D\u300F");
    return isPunctuation(character) || (character.size() == 1 && closers.contains(character.at(0)));
}

bool isLetterMarkOrDigit(char32_t scalar)
{
    return QChar::isLetter(scalar) || QChar::isMark(scalar) || QChar::isNumber(scalar);
}

bool isHangulOrAlphaNumeric(const QString& character)
{
    for (char32_t scalar : character.toUcs4()) {
        if (!transcript::isHangul(scalar) && !isLetterMarkOrDigit(scalar)) {
            return false;
        }
    }
    return true;
}

// Letters, marks and digits of other scripts than Hangul: the characters around a mark
// that belongs inside a number, a web address or an e-mail address.
bool isNonHangulAlphaNumeric(const QString& character)
{
    for (char32_t scalar : character.toUcs4()) {
        if (transcript::isHangul(scalar) || !isLetterMarkOrDigit(scalar)) {
            return false;
        }
    }
    return !character.isEmpty();
}

} // namespace

QString KoreanTranscriptReadabilityFormatter::normalize(const QString& text)
{
    if (!transcript::containsHangul(text)) {
        return text;
    }
    const QString collapsed = transcript::words(text).join(u' ').trimmed();
    if (collapsed.isEmpty()) {
        return {};
    }

    const std::vector<QString> input = transcript::characters(collapsed);
    std::vector<QString> output;
    output.reserve(input.size() + 8);
    std::optional<QString> previous; // the last character appended that is not whitespace
    for (const QString& ch : input) {
        if (isPunctuation(ch) && !output.empty() && isWhitespace(output.back())) {
            output.pop_back();
        }
        const bool followsBoundary = previous && isSentenceBoundary(*previous) &&
                                     (output.empty() || !isWhitespace(output.back()));
        if (followsBoundary && !isClosingPunctuation(ch) && isHangulOrAlphaNumeric(ch)) {
            // The mark is the output's last character here; the one before it decides
            // whether the mark sits inside a token such as "3.5".
            const bool insideToken = output.size() >= 2 &&
                                     isNonHangulAlphaNumeric(output[output.size() - 2]) &&
                                     isNonHangulAlphaNumeric(ch);
            if (!insideToken) {
                output.push_back(QStringLiteral(" "));
            }
        }
        output.push_back(ch);
        if (!isWhitespace(ch)) {
            previous = ch;
        }
    }
    return transcript::joined(output).trimmed();
}

} // namespace rezuror
