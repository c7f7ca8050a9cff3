/*
 * Turns a live translation into the rows the window shows, and those rows into one text for
 * copying. translationRows makes one row per segment when there are segments; otherwise it splits
 * the two plain texts into lines and pairs them by position. Nothing is kept between calls, so the
 * same input gives the same rows.
 */
#include "ui/recording/LiveTranslationWindowRows.h"

#include "transcription/KoreanTranscriptReadabilityFormatter.h"
#include "ui/recording/RecordingWindowColors.h"

#include <QRegularExpression>

#include <algorithm>

namespace rezuror {

namespace Colors = RecordingWindowColors;

namespace {

// The status decides what stands in the translation's place and which note goes with it; the
// position serves only the time label.
LiveTranslationWindowRow segmentRow(const LiveTranslationWindowSegment& segment, qsizetype position)
{
    LiveTranslationWindowRow row;
    row.id = segment.id;
    row.original = segment.originalText;
    row.timestamp = LiveTranslationWindowRows::timeLabel(position);
    // A translation of nothing but blanks is treated like a missing one from here on.
    const std::optional<QString> cleaned =
        segment.translatedText ? std::optional<QString>(segment.translatedText->trimmed())
                               : std::nullopt;
    const bool hasCleaned = cleaned && !cleaned->isEmpty();
    const QString translating = QStringLiteral("Translating...");
    switch (segment.status) {
    case LiveTranslationWindowSegmentStatus::translating:
        // An earlier translation stays readable while a new one is on its way, with the note
        // beside it. Without one the placeholder says it all, so no note is set.
        row.translation = hasCleaned ? *cleaned : translating;
        if (hasCleaned)
            row.statusText = QStringLiteral("Updating...");
        break;
    case LiveTranslationWindowSegmentStatus::translated:
        // No placeholder here: a finished segment without a text shows an empty translation.
        row.translation = cleaned.value_or(QString());
        break;
    case LiveTranslationWindowSegmentStatus::retranslating:
        row.translation = hasCleaned ? *cleaned : translating;
        row.statusText = QStringLiteral("Retranslating...");
        break;
    case LiveTranslationWindowSegmentStatus::failed:
        // Falls back to the original, so a failed row without a translation shows the same text
        // twice rather than a gap.
        row.translation = hasCleaned ? *cleaned : segment.originalText;
        row.statusText = QStringLiteral("Translation failed");
        break;
    case LiveTranslationWindowSegmentStatus::interim:
        // Any translation the segment already carries is left out until the speech is settled.
        row.translation = QString();
        row.statusText = QStringLiteral("Listening...");
        break;
    }
    const bool isInterim = segment.status == LiveTranslationWindowSegmentStatus::interim;
    row.isOriginalPartial = isInterim;
    row.translationColor = isInterim ? Colors::faint() : Colors::ink();
    row.statusColor = segment.status == LiveTranslationWindowSegmentStatus::failed
                          ? Colors::failureRed()
                          : Colors::faint();
    return row;
}

// The separators themselves are lost and blank pieces dropped: "a\n\n b " split at line feeds
// gives "a" and "b".
QStringList trimmedPieces(const QString& text, const QRegularExpression& separators)
{
    QStringList pieces;
    for (const QString& piece : text.split(separators)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces << trimmed;
    }
    return pieces;
}

} // namespace

// Reckoned from the row's position, not from a clock: 8 seconds a row, starting at 3. Position 0
// gives "0:03" and position 8 gives 67 seconds, "1:07". Minutes run on past 59, and a negative
// position ends at "0:00".
QString LiveTranslationWindowRows::timeLabel(qsizetype position)
{
    const long long seconds = std::max<long long>(static_cast<long long>(position) * 8 + 3, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Line breaks win; only a text of a single line is split into sentences, which lose their end
// marks. "Hello. How are you?" becomes "Hello" and "How are you".
QStringList LiveTranslationWindowRows::splitDisplayLines(const std::optional<QString>& text)
{
    if (!text)
        return {};
    QString normalised = KoreanTranscriptReadabilityFormatter::normalize(*text);
    // Both other line endings become a line feed, the only one the split below knows.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString trimmed = normalised.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression lineFeed(QStringLiteral("\n"));
    const QStringList lines = trimmedPieces(trimmed, lineFeed);
    if (lines.size() > 1)
        return lines;
    // The escapes are the full-width full stop, exclamation mark and question mark of East Asian
    // text.
    static const QRegularExpression sentenceEnds(QStringLiteral("[.?!\u3002\uFF01\uFF1F]"));
    const QStringList sentences = trimmedPieces(trimmed, sentenceEnds);
    if (!sentences.isEmpty())
        return sentences;
    // Reached when the text consists of end marks alone, such as "?!", which would otherwise
    // vanish.
    return {trimmed};
}

// With segments present, both texts and the phase are ignored.
std::vector<LiveTranslationWindowRow> LiveTranslationWindowRows::translationRows(
    const std::vector<LiveTranslationWindowSegment>& segments,
    const std::optional<QString>& originalText, const std::optional<QString>& translatedText,
    RecordingWindowPhase phase)
{
    std::vector<LiveTranslationWindowRow> rows;
    if (!segments.empty()) {
        rows.reserve(segments.size());
        for (std::size_t index = 0; index < segments.size(); ++index)
            rows.push_back(segmentRow(segments[index], static_cast<qsizetype>(index)));
        return rows;
    }
    const QStringList heard = splitDisplayLines(originalText);
    const QStringList translated = splitDisplayLines(translatedText);
    // The longer side sets the count: three lines heard and two translated give three rows, the
    // last with an empty translation.
    const qsizetype count = std::max(heard.size(), translated.size());
    for (qsizetype index = 0; index < count; ++index) {
        LiveTranslationWindowRow row;
        // The id depends on the position alone, so rows keep theirs as the text grows.
        row.id = QStringLiteral("legacy-") + QString::number(index);
        row.original = index < heard.size() ? heard[index] : QString();
        row.translation = index < translated.size() ? translated[index] : QString();
        row.timestamp = timeLabel(index);
        // Only the last row can still change, and only while recording.
        row.isOriginalPartial = index == count - 1 && phase == RecordingWindowPhase::recording;
        row.translationColor = Colors::ink();
        row.statusColor = Colors::faint();
        rows.push_back(row);
    }
    return rows;
}

// Original over translation, with a blank line between entries; times and status notes are left
// out. No rows give an empty text.
QString LiveTranslationWindowRows::copyAllText(const std::vector<LiveTranslationWindowRow>& rows)
{
    QStringList entries;
    for (const LiveTranslationWindowRow& row : rows)
        entries << row.original + QLatin1Char('\n') + row.translation;
    return entries.join(QStringLiteral("\n\n"));
}

} // namespace rezuror
