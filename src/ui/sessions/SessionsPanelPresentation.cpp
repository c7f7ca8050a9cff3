// The Sessions tab's text rules: durations, speaker labels and groups, row captions, the
// summary text and the clipboard text of a transcript.
#include "ui/sessions/SessionsPanel.h"

#include "dictation/DictationMenuController.h"
#include "platform/foundation/CountedText.h"
#include "platform/foundation/RawValueLookup.h"
#include "sessions/SpeakerLabels.h"

#include <QLocale>
#include <QTimeZone>
#include <QStringList>

#include <cmath>
#include <limits>
#include <map>

namespace rezuror {

// Builds the strings that the Sessions tab shows and copies out of session records and transcript
// segments, touching no widget. Copying a transcript filters the segments first, then either
// writes them in order or sends them through the grouping by speaker, which merges speaker IDs
// under a normalised key. Text that is missing or blank falls through to the next source or to a
// fixed placeholder, with one shared trim test deciding in most places what blank means. The
// current time is passed in, so date captions depend on the arguments and the default locale.
QString toRawValue(SessionsPanel::SessionTypeFilter filter)
{
    switch (filter) {
    case SessionsPanel::SessionTypeFilter::all:
        return QStringLiteral("All");
    case SessionsPanel::SessionTypeFilter::meetings:
        return QStringLiteral("Meetings");
    case SessionsPanel::SessionTypeFilter::translations:
        break;
    }
    return QStringLiteral("Translations");
}

std::optional<SessionsPanel::SessionTypeFilter> sessionTypeFilterFromRawValue(const QString& raw)
{
    return enumFromRawValue(SessionsPanel::allSessionTypeFilters, raw);
}

QString toRawValue(SessionsPanel::SessionTranscriptViewMode mode)
{
    return mode == SessionsPanel::SessionTranscriptViewMode::chronological ? QStringLiteral("Chronological")
                                                                           : QStringLiteral("By Speaker");
}

std::optional<SessionsPanel::SessionTranscriptViewMode> sessionTranscriptViewModeFromRawValue(const QString& raw)
{
    return enumFromRawValue(SessionsPanel::allSessionTranscriptViewModes, raw);
}

// Text of nothing but whitespace comes back as nullopt and " a " as "a", so callers can use the
// result both as a blank test and as the cleaned value.
std::optional<QString> SessionsPanel::normalizedValue(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString SessionsPanel::trimmedOrPlaceholder(const QString& text, const QString& placeholder)
{
    return normalizedValue(text).value_or(placeholder);
}

QString SessionsPanel::durationString(double seconds)
{
    // A value past the 64-bit range (or not a number) cannot be a real duration: shown as 0
    // rather than converted with undefined behaviour.
    const double floored = std::floor(seconds);
    // The largest long long has no exact double and rounds up to 2^63, one past the range, so the
    // comparison must stay strictly less than. Zero and negative lengths also end as 0.
    const bool representable = std::isfinite(floored) && floored > 0 &&
                               floored < static_cast<double>(std::numeric_limits<long long>::max());
    const long long total = representable ? static_cast<long long>(floored) : 0;
    // Minutes and seconds alone below an hour: 75.9 floors to 75 and gives "01:15", 3599 gives
    // "59:59".
    if (total < 3600)
        return QString::asprintf("%02lld:%02lld", total / 60, total % 60);
    // For 3725 this takes 1 hour, then 125 left over / 60 = 2 minutes, then 5 seconds: "1:02:05".
    return QString::asprintf("%lld:%02lld:%02lld", total / 3600, total % 3600 / 60, total % 60);
}

// A blank ID is returned exactly as it came, while any other is trimmed before its label is looked
// up.
QString SessionsPanel::defaultSpeakerLabel(const QString& speakerID)
{
    const QString trimmed = speakerID.trimmed();
    if (trimmed.isEmpty())
        return speakerID;
    return SpeakerLabels::defaultLabel(trimmed);
}

QString SessionsPanel::sessionDateLabel(const SessionRecordingSummaryRecord& record, const QDateTime& now)
{
    const QLocale locale;
    // Both dates must be in the zone of `now` before their days are compared. A start at 23:30 UTC
    // on 1 May is 01:30 on 2 May at UTC+2, so it counts as today there.
    const QDateTime started = record.startedAt.toTimeZone(now.timeZone());
    const QDate today = now.date();
    if (started.date() == today)
        return QStringLiteral("Today, ") + locale.toString(started.time(), QLocale::ShortFormat);
    // Tested before the year, so 31 December seen on 1 January still reads "Yesterday".
    if (started.date() == today.addDays(-1))
        return QStringLiteral("Yesterday");
    if (started.date().year() == today.year())
        return locale.toString(started.date(), QStringLiteral("MMM d"));
    return locale.toString(started.date(), QStringLiteral("MMM d, yyyy"));
}

// A translation session counts its translated text, or its summary when there is no translation.
// With neither, and for other sessions, the full transcript is counted.
QString SessionsPanel::wordCountDescription(const SessionRecordingSummaryRecord& record)
{
    QString text = record.fullTranscript;
    if (DictationMenuController::isTranslationSessionRecord(record)) {
        if (record.translatedTranscript && !record.translatedTranscript->isEmpty())
            text = *record.translatedTranscript;
        else if (record.summary)
            text = *record.summary;
    }
    int words = 0;
    bool inWord = false;
    // Counts the steps from whitespace into a word, so runs of spaces add nothing: "a  b " gives 2
    // and empty text 0.
    for (const QChar c : text) {
        const bool separator = c.isSpace();
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return platform::countedText(words, QStringLiteral("word"), QStringLiteral("words"));
}

QString SessionsPanel::sessionSecondaryMetadata(const SessionRecordingSummaryRecord& record, bool isTranslation)
{
    QString prefix;
    if (isTranslation) {
        prefix = QStringLiteral("Translation Mode");
    } else if (const auto name = DictationMenuController::sessionSourceDisplayName(record.source)) {
        // Works on a copy of the name. A name that is empty once "via " is removed leaves no
        // prefix, and the bullet is then dropped too.
        prefix = QString(*name).remove(QStringLiteral("via ")).trimmed();
    }
    if (prefix.isEmpty())
        return wordCountDescription(record);
    return prefix + QStringLiteral(" \u2022 ") + wordCountDescription(record);
}

// Takes the first text that is not blank: the translation, then the summary, then a placeholder
// chosen by session type. The trim serves only as the test, and the text found is returned with
// its own spacing.
QString SessionsPanel::summaryText(const SessionRecordingDetail& detail)
{
    const SessionRecordingSummaryRecord& record = detail.record;
    if (const auto translated = DictationMenuController::sessionTranslatedTranscript(record);
        translated && normalizedValue(*translated))
        return *translated;
    if (record.summary && normalizedValue(*record.summary))
        return *record.summary;
    if (DictationMenuController::isTranslationSessionRecord(record))
        return QStringLiteral("No translated transcript available for this session.");
    return QStringLiteral("No structured summary available for this session.");
}

namespace {

// A missing, empty or blank ID shares the key "unknown", and any casing of "unknown_system"
// becomes one key. Other IDs stay case-sensitive, so "S1" and "s1" are two speakers.
QString speakerGroupKey(const std::optional<QString>& speakerID)
{
    const QString trimmed = speakerID.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("unknown");
    if (trimmed.compare(QLatin1String("unknown_system"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("unknown_system");
    return trimmed;
}

} // namespace

std::vector<SessionSpeakerTranscriptGroup>
SessionsPanel::transcriptGroupsBySpeaker(const SessionRecordingDetail& detail,
                                         const std::vector<TranscriptSegment>& segments)
{
    // Groups stand in the order their speakers first appear, and segments keep their order inside
    // a group. The map stores indexes because a growing vector may move its elements.
    std::vector<SessionSpeakerTranscriptGroup> groups;
    std::map<QString, std::size_t> groupIndexByKey;
    for (const TranscriptSegment& segment : segments) {
        const QString key = speakerGroupKey(segment.speakerID);
        // The size before the push is the index the new group will get. For speakers A, B, A the
        // first two insert 0 and 1, and the third finds 0.
        auto [found, inserted] = groupIndexByKey.try_emplace(key, groups.size());
        if (inserted) {
            const auto name = detail.storedDisplayName(key);
            groups.push_back({key, name ? *name : SessionRecordingDetail::defaultSpeakerLabel(key), {}});
        }
        groups[found->second].segments.push_back(segment);
    }
    return groups;
}

QString SessionsPanel::transcriptCopyText(const SessionRecordingDetail& detail, SessionTranscriptViewMode mode,
                                          MeetingTranscriptSourceFilter sourceFilter)
{
    const std::vector<TranscriptSegment> segments = filteredSegments(sourceFilter, detail.segments);
    // With no segment left after the filter, both modes copy the record's full transcript instead.
    if (segments.empty())
        return detail.record.fullTranscript;
    QStringList parts;
    if (mode == SessionTranscriptViewMode::chronological) {
        for (const TranscriptSegment& segment : segments)
            parts.append(QStringLiteral("[") + durationString(segment.offsetSeconds) + QStringLiteral("] ") +
                         detail.speakerLabel(segment.speakerID) + QStringLiteral(": ") + segment.text);
        return parts.join(QLatin1Char('\n'));
    }
    // A group becomes a "### label" line with one "- text" line per segment, and a blank line
    // separates the groups.
    for (const SessionSpeakerTranscriptGroup& group : transcriptGroupsBySpeaker(detail, segments)) {
        QStringList lines{QStringLiteral("### ") + group.label};
        for (const TranscriptSegment& segment : group.segments)
            lines.append(QStringLiteral("- ") + segment.text);
        parts.append(lines.join(QLatin1Char('\n')));
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace rezuror
