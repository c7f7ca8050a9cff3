/*
 * Turns recording state, dictated text and meeting segments into the strings and small choices
 * that the recording displays show. The functions keep nothing between calls but one compiled
 * pattern, so their results depend on the arguments alone. look builds on livePeekText to tell
 * pasted from transcribing, and speakerLabel tries to read a number with decimalInteger before it
 * shortens an identifier with firstCharacters.
 */
#include "ui/recording/RecordingWindowTextRules.h"

#include "platform/foundation/CountedText.h"
#include "sessions/SpeakerLabels.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rezuror {

QString LiveRecordingFeedbackPresentation::clockText(const RecordingLiveFeedbackState& feedback)
{
    return QStringLiteral("Recording ") + feedback.elapsedDisplayString();
}

QString LiveRecordingFeedbackPresentation::accessibilityValue(double level)
{
    // NaN and infinity count as 0, and the clamp keeps the product within what llround can return.
    // Levels above 1 are not capped at 100: 1.2 gives "120%".
    const double percent = std::isfinite(level) ? std::clamp(level * 100, -1e9, 1e9) : 0;
    return QString::number(std::llround(percent)) + QLatin1Char('%');
}

std::optional<QString>
MiniRecordingWindowPresentation::livePeekText(const RecordingWindowContent& content)
{
    // get_if yields null when the content is a translation or a meeting, so those end here without
    // an exception.
    const auto* dictation = std::get_if<RecordingWindowContent::Dictation>(&content.value);
    if (!dictation || !dictation->transcribedText)
        return std::nullopt;
    const QString trimmed = dictation->transcribedText->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

int MiniRecordingWindowPresentation::wordCount(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Blanks at either end would yield empty parts, which are skipped: " a  b " counts 2 and a
    // blank text 0.
    return static_cast<int>(text.split(blanks, Qt::SkipEmptyParts).size());
}

MiniRecordingWindowPresentation::Look
MiniRecordingWindowPresentation::look(RecordingWindowPhase phase,
                                      const RecordingWindowContent& content)
{
    switch (phase) {
    case RecordingWindowPhase::ready:
        return Look::ready;
    case RecordingWindowPhase::recording:
        return Look::recording;
    case RecordingWindowPhase::transcribing:
        break;
    }
    // The phase alone can't tell these two apart: text that is already there means the result has
    // arrived, and without it the wait goes on.
    return livePeekText(content) ? Look::pasted : Look::transcribing;
}

QString MiniRecordingWindowPresentation::wordCountText(int count)
{
    return platform::countedText(count, QStringLiteral("word"), QStringLiteral("words"));
}

std::vector<TranscriptSegment>
MeetingRecordingWindowPresentation::visibleSegments(const std::vector<TranscriptSegment>& all)
{
    // This test must come before the subtraction below, which would step in front of the first
    // element of a shorter list. With 10 segments, those at index 2 to 9 remain.
    if (all.size() <= maximumRows)
        return all;
    return {all.end() - static_cast<std::ptrdiff_t>(maximumRows), all.end()};
}

namespace {

// A decimal integer with an optional sign that fits 64 bits; none otherwise.
std::optional<long long> decimalInteger(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    // Converting back must give the same text, so a character outside Latin-1 rejects the input
    // instead of being replaced. The empty check also protects the read of the first byte below.
    if (text.isEmpty() || QString::fromLatin1(bytes) != text)
        return std::nullopt;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    bool negative = false;
    // from_chars accepts a minus but no plus, so the sign is taken off here and only a minus is
    // put back.
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    // A sign with no digits after it is not a number.
    if (begin == end)
        return std::nullopt;
    for (const char* c = begin; c != end; ++c)
        if (*c < '0' || *c > '9')
            return std::nullopt;
    // Parsed with its sign, so that the most negative value still fits.
    const QByteArray signedDigits =
        (negative ? QByteArray("-") : QByteArray()) + QByteArray(begin, end - begin);
    long long value = 0;
    const auto [last, error] = std::from_chars(
        signedDigits.constData(), signedDigits.constData() + signedDigits.size(), value);
    // A value beyond 64 bits comes back as an error from from_chars and gives none.
    if (error != std::errc() || last != signedDigits.constData() + signedDigits.size())
        return std::nullopt;
    return value;
}

// Counts graphemes, so a letter with its combining accent is never split, while the position is in
// UTF-16 units as left expects. wasCut is set only if text remains: with a count of 12, 12
// characters stay whole and 13 are cut. count must be at least 1, as 0 would never match and
// return everything.
QString firstCharacters(const QString& text, int count, bool* wasCut)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count) {
            const qsizetype position = finder.position();
            *wasCut = position < text.size();
            return text.left(position);
        }
    }
    *wasCut = false;
    return text;
}

} // namespace

QString MeetingRecordingWindowPresentation::speakerLabel(const TranscriptSegment& segment)
{
    // The source is checked first, so a microphone segment reads "You" even if it carries a
    // speaker id.
    if (segment.source == TranscriptAudioSource::microphone)
        return QStringLiteral("You");
    if (!segment.speakerID || segment.speakerID->trimmed().isEmpty())
        return SpeakerLabels::unknownSpeaker;
    const QString id = segment.speakerID->trimmed();
    const QString prefix = QStringLiteral("speaker_");
    if (id.toLower().startsWith(prefix)) {
        // "speaker_03" becomes "Spk 3". "speaker_0" and "speaker_x" fail the test and go on to be
        // shown as ordinary ids.
        const auto number = decimalInteger(id.mid(prefix.size()));
        if (number && *number >= 1)
            return QStringLiteral("Spk ") + QString::number(*number);
    }
    if (id.compare(QStringLiteral("unknown_system"), Qt::CaseInsensitive) == 0)
        return SpeakerLabels::unknownSpeaker;
    bool wasCut = false;
    const QString shown = firstCharacters(id, 12, &wasCut);
    return wasCut ? shown + QChar(0x2026) : shown;
}

QString MeetingRecordingWindowPresentation::sourceBadge(TranscriptAudioSource source)
{
    // Only system is tested for; any other source gets the microphone badge.
    return source == TranscriptAudioSource::system ? QStringLiteral("SYSTEM")
                                                   : QStringLiteral("MIC");
}

QString MeetingRecordingWindowPresentation::accessibilityLabel(RecordingWindowPhase phase)
{
    return QStringLiteral("Meeting recording window, ") + (phase == RecordingWindowPhase::recording
                                                               ? QStringLiteral("recording")
                                                               : QStringLiteral("transcribing"));
}

} // namespace rezuror
