// A finished translation capture kept as a stored session (its original transcript as one
// segment of one speaker, its translation beside it), and the helpers that recognise and
// title such sessions for the session views and linked agent sessions.
#include "dictation/DictationMenuController.h"

#include "delivery/TranscriptionNotificationPresenting.h"
#include "sessions/SessionRecordingSummaryStoring.h"

#include <QLocale>

#include <algorithm>

namespace rezuror {

namespace {

// Both the segment and its speaker entry carry this ID, which is what ties the text to the
// speaker, so the two must stay equal.
const QString translationSpeakerID = QStringLiteral("translation_original");
// Written into each stored record and compared with a lowercased source in
// isTranslationSessionRecord. It must stay lowercase, and a changed value would no longer match
// sessions already stored.
const QString translationSessionSource = QStringLiteral("dictation_translation");

// Trims first, so text of only spaces counts as absent, while "  abc " comes back as "abc".
std::optional<QString> nonEmpty(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

QString DictationMenuController::sessionStartDisplayText(const QDateTime& startedAt)
{
    // A medium date (abbreviated month, day, year) and a short time, in the user's locale.
    const QLocale locale;
    // Converted before date and time are split, because the day itself can shift: 23:30 UTC is
    // already 01:30 on the next day at UTC+2.
    const QDateTime local = startedAt.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

// Returns nothing when no translation mode applies, there is no store, or the original transcript
// is blank. Otherwise it returns the record even if writing it failed, so a caller that needs to
// know whether it reached the disk must read `saved`, not the return value.
std::optional<SessionRecordingSummaryRecord>
DictationMenuController::persistLiveTranslationSessionIfNeeded(
    const QString& translatedTranscript,
    const std::optional<CompletedDictationEvent>& completedEvent, bool* saved)
{
    // Cleared before the early returns, so a skipped session reports false as well.
    if (saved)
        *saved = false;
    // The kind of capture decides which mode counts: a meeting follows the live translation mode,
    // a translation capture its own one. Any other kind, or a disabled mode, leaves this empty and
    // nothing is stored.
    std::optional<LiveTranslationMode> mode;
    if (activeCaptureKind_ == ActiveCaptureKind::meeting && liveTranslationMode_.isEnabled)
        mode = liveTranslationMode_;
    else if (activeCaptureKind_ == ActiveCaptureKind::translation &&
             activeDictationTranslationMode_.isEnabled)
        mode = activeDictationTranslationMode_;
    if (!mode || !dependencies_.sessionRecordingStore)
        return std::nullopt;
    const QString original = normalizedLiveTranslationOriginalTranscript().trimmed();
    if (original.isEmpty())
        return std::nullopt;

    const QDateTime end =
        completedEvent ? completedEvent->completionDate : QDateTime::currentDateTimeUtc();
    // Without a recorded start, the start is reckoned back from the end by the input duration:
    // 12.5 seconds puts it 12500 ms earlier. With no completed event either, start equals end and
    // the duration is 0.
    const QDateTime start =
        activeRecordingStartedAt_
            ? *activeRecordingStartedAt_
            : end.addMSecs(-static_cast<qint64>(
                  (completedEvent ? completedEvent->inputDuration : 0.0) * 1000.0));
    // A start later than the end would give a negative length, so it is held at 0.
    const double duration = std::max(0.0, static_cast<double>(start.msecsTo(end)) / 1000.0);
    // One ID is shared by the speaker, the transcript and the summary record, which keeps the
    // three parts of the session together.
    const QUuid sessionID = QUuid::createUuid();

    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.index = 0;
    segment.timestamp = start;
    segment.offsetSeconds = 0;
    segment.source = TranscriptAudioSource::microphone;
    segment.speakerID = translationSpeakerID;
    segment.text = original;

    SessionSpeaker speaker;
    speaker.id = QUuid::createUuid();
    speaker.sessionID = sessionID;
    speaker.speakerID = translationSpeakerID;
    speaker.displayName = nonEmpty(QStringLiteral("Original"));
    speaker.isCurrentUser = true;
    speaker.firstSeenOffsetSeconds = 0;
    // The only segment spans the whole capture, so its speaker is present from 0 to the full
    // duration.
    speaker.lastSeenOffsetSeconds = duration;
    speaker.segmentCount = 1;

    SessionTranscript transcript;
    transcript.sessionID = sessionID;
    transcript.startedAt = start;
    transcript.endedAt = end;
    transcript.segments = {segment};
    transcript.speakers = {speaker};

    // A language whose locale code is empty is stored as no code rather than as an empty string.
    const auto languageCode = [](LiveTranslationLanguage language) {
        return nonEmpty(localeCode(language).toLower());
    };
    // The segment and speaker counts are taken from the transcript built above, so the record
    // agrees with it if that ever holds more than one of each.
    const SessionRecordingSummaryRecord record = SessionRecordingSummaryRecord::make(
        sessionID, start, end, duration, static_cast<int>(transcript.segments.size()),
        static_cast<int>(transcript.speakers.size()),
        nonEmpty(defaultTranslationSessionTitle(start, *mode)), original, std::nullopt,
        nonEmpty(translatedTranscript), languageCode(mode->sourceLanguage),
        languageCode(mode->targetLanguage), translationSessionSource, end);
    // A save that fails is said: the session waits in a recovery file for the next save, or,
    // when even that cannot be written, in memory until a write succeeds.
    const SessionRecordingSaveOutcome outcome =
        meetingSession_.persistFinishedSession(record, transcript);
    if (saved)
        *saved = outcome.saved;
    if (!outcome.saved) {
        dependencies_.transcriptionFailureNotificationPresenter->presentTranscriptionFailureNotification(
            outcome.userMessage());
        meetingSession_.refreshSessionRecordingSummaries(record);
    }
    return record;
}

bool DictationMenuController::isTranslationSessionRecord(
    const SessionRecordingSummaryRecord& record)
{
    // A blank source is read as "manual", so a record without one is not taken for a translation
    // session.
    QString source = record.source.trimmed();
    if (source.isEmpty())
        source = QStringLiteral("manual");
    return source.toLower() == translationSessionSource;
}

std::optional<QString>
DictationMenuController::sessionTranslationModeLabel(const SessionRecordingSummaryRecord& record)
{
    if (!isTranslationSessionRecord(record))
        return std::nullopt;
    // A label needs a known target language. An unknown or absent source language is shown as
    // automatic instead.
    const auto target = storedLiveTranslationLanguage(record.translationTargetLanguageCode);
    if (!target)
        return std::nullopt;
    const LiveTranslationLanguage source =
        storedLiveTranslationLanguage(record.translationSourceLanguageCode)
            .value_or(LiveTranslationLanguage::automatic);
    return displayName(source) + QStringLiteral(" → ") + displayName(*target);
}

QString DictationMenuController::sessionDisplayTitle(const SessionRecordingSummaryRecord& record)
{
    if (record.title && !record.title->isEmpty())
        return *record.title;
    // Reached only without a title: a translation session falls back to its language pair, or to a
    // fixed name if there is no target, and other sessions to their start time.
    if (isTranslationSessionRecord(record)) {
        const auto label = sessionTranslationModeLabel(record);
        return label ? QStringLiteral("Translation • ") + *label
                     : QStringLiteral("Translation session");
    }
    return sessionStartDisplayText(record.startedAt);
}

std::optional<QString>
DictationMenuController::sessionTranslatedTranscript(const SessionRecordingSummaryRecord& record)
{
    if (!isTranslationSessionRecord(record))
        return std::nullopt;
    // The stored translation comes first; a record without one yields its summary, which may be
    // absent too.
    if (record.translatedTranscript && !record.translatedTranscript->isEmpty())
        return record.translatedTranscript;
    return record.summary;
}

QString DictationMenuController::sessionAgentTitle(const SessionRecordingSummaryRecord& record)
{
    // Unlike sessionDisplayTitle, an untitled translation session gets no language label here,
    // just the start time.
    if (record.title && !record.title->isEmpty())
        return *record.title;
    return QStringLiteral("Session chat • ") + sessionStartDisplayText(record.startedAt);
}

std::optional<QString> DictationMenuController::normalizedGlossaryTerm(const QString& value)
{
    return nonEmpty(value);
}

} // namespace rezuror
