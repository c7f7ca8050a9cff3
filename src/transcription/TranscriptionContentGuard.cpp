/*
 * Tells whether a recognised text carries words and strips control characters from it.
 */
#include "transcription/TranscriptionContentGuard.h"

#include <QStringList>

namespace rezuror {

namespace {

bool isTrailingMarkerPunctuation(QChar character)
{
    return character == u'.' || character == u'!' || character == u'?';
}

} // namespace

bool TranscriptionContentGuard::isBlankAudioSentinel(const QString& text)
{
    static const QStringList markers = {QStringLiteral("[BLANK_AUDIO]"),
                                        QStringLiteral("<|BLANK_AUDIO|>"),
                                        QStringLiteral("BLANK_AUDIO")};
    QString candidate = text.trimmed();
    // Trimming again after each chop lets spaces stand between the marks: "[blank_audio] . !"
    // shrinks to "[blank_audio]" and matches once in upper case. A text of marks alone, such as
    // "...", ends up empty and matches no marker.
    while (!candidate.isEmpty() && isTrailingMarkerPunctuation(candidate.back())) {
        candidate.chop(1);
        candidate = candidate.trimmed();
    }
    return markers.contains(candidate.toUpper());
}

bool TranscriptionContentGuard::isEffectivelyEmpty(const QString& text)
{
    const QString trimmedText = text.trimmed();
    return trimmedText.isEmpty() || isBlankAudioSentinel(trimmedText);
}

QString TranscriptionContentGuard::withoutControlCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // Testing single UTF-16 units is enough, because surrogates lie far above these ranges and
        // pairs stay whole. A carriage return is dropped, so "a\r\nb" becomes "a\nb".
        const bool isControl = unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
        if (!isControl || unit == u'\t' || unit == u'\n')
            kept.append(character);
    }
    return kept;
}

} // namespace rezuror
