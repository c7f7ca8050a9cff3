/*
 * Turns what an interrupted run left behind into stored sessions. takeSnapshot() gathers
 * unfinished journals, orphaned note drafts and leftover audio files; recover() then handles the
 * meetings first and the remaining drafts second, since a meeting takes its own draft with it. A
 * meeting is rebuilt from its journalled segments plus a new transcription of its leftover audio,
 * then labelled and saved. Journal, audio and draft are removed only once the outcome is settled,
 * so a failed save or a cancel leaves the journal for a later start to try again.
 */
#include "dictation/MeetingSessionRecovery.h"

#include "audio/InterruptedRecordingRepair.h"
#include "meetings/MeetingSpeakerDiarizing.h"
#include "meetings/SessionNotesDraftStoring.h"
#include "meetings/SessionSpeakerKeys.h"
#include "meetings/SessionSpeakerLabeling.h"
#include "meetings/SystemAudioFileChunker.h"
#include "models/SessionChunkTranscribing.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/Uuid.h"
#include "sessions/SessionRecordingSummaryStoring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rezuror {

namespace {

const QString systemAudioPrefix = QStringLiteral("rezuror-system-audio-");

// "rezuror-session-<id>-chunk-<n>.caf": a microphone chunk of the session <id>.
const QRegularExpression& microphoneChunkName()
{
    // Built on the first call and shared afterwards. Group 1 is the session ID in upper case,
    // group 2 the chunk number; a name with a lower-case ID does not match.
    static const QRegularExpression pattern(
        QStringLiteral("^rezuror-session-([0-9A-F-]{36})-chunk-(\\d+)\\.caf$"));
    return pattern;
}

void log(const QString& line)
{
    std::fprintf(stderr, "[rezuror] meeting recovery: %s\n", qPrintable(line));
}

// One audio file of the meeting being recovered. `modifiedAt` sorts the files and, less the
// audio's length, places each one on the session's timeline.
struct LeftRecording {
    QString path;
    TranscriptAudioSource source = TranscriptAudioSource::microphone;
    QDateTime modifiedAt;
};

// The record of a session saved with its transcript only, as a stopped meeting's is.
SessionRecordingSummaryRecord transcriptRecord(const SessionTranscript& transcript,
                                               const QString& source,
                                               const std::optional<QString>& notes)
{
    // The duration is in seconds with fractions, so 90,500 ms gives 90.5, and an end before the
    // start gives 0 rather than a negative length.
    return SessionRecordingSummaryRecord::make(
               transcript.sessionID, transcript.startedAt, transcript.endedAt,
               std::max<qint64>(0, transcript.startedAt.msecsTo(transcript.endedAt)) / 1000.0,
               static_cast<int>(transcript.segments.size()),
               static_cast<int>(transcript.speakers.size()), std::nullopt,
               transcript.fullText().trimmed(), std::nullopt, std::nullopt, std::nullopt,
               std::nullopt, source, QDateTime::currentDateTimeUtc())
        .withNotes(notes);
}

// Only the database counts: a recovery file the store may write on a failed save is not
// listed in Sessions, and the journal and audio it came from are what a later start can try
// again with.
bool isStored(const SessionRecordingSaveOutcome& outcome)
{
    return outcome.saved;
}

} // namespace

MeetingSessionRecovery::MeetingSessionRecovery(Services services) : services_(std::move(services))
{
}

bool MeetingSessionRecovery::isRecordingOf(
    const std::vector<MeetingSessionJournal::UnfinishedSession>& sessions, const QString& fileName)
{
    // With no journal left no file is claimed, not even system audio, because nothing ties it to a
    // meeting.
    if (sessions.empty())
        return false;
    // The system audio a capture was writing carries no session in its name; only a meeting
    // records it, so with a journal left it is that meeting's.
    if (fileName.startsWith(systemAudioPrefix))
        return true;
    const auto match = microphoneChunkName().match(fileName);
    if (!match.hasMatch())
        return false;
    // The pattern checks only length and characters, so 36 hyphens would pass it; the parse
    // decides whether this is an ID at all.
    const auto id = platform::parseUuid(match.captured(1));
    return id && std::any_of(sessions.begin(), sessions.end(),
                             [&](const MeetingSessionJournal::UnfinishedSession& s) {
                                 return s.header.sessionID == *id;
                             });
}

// recover() takes its sessions, drafts and file paths from this value alone, so a recording or
// draft that begins afterwards is not picked up. Each service may be absent, which leaves its part
// of the snapshot empty.
MeetingSessionRecovery::Snapshot MeetingSessionRecovery::takeSnapshot() const
{
    Snapshot snapshot;
    if (services_.journal)
        snapshot.sessions = services_.journal->unfinishedSessions();
    if (services_.drafts)
        snapshot.drafts = services_.drafts->orphanedDraftSessionIDs();
    const auto folder =
        services_.temporaryDirectory ? services_.temporaryDirectory() : std::nullopt;
    if (folder && !snapshot.sessions.empty()) {
        const QDir dir(*folder);
        for (const QFileInfo& info :
             dir.entryInfoList({QStringLiteral("rezuror-*.caf")}, QDir::Files)) {
            // `QDir::Files` lists links to files as well. They are passed over because recovery
            // repairs and deletes what it is given.
            if (!info.isSymLink() && isRecordingOf(snapshot.sessions, info.fileName()))
                snapshot.recordings << info.filePath();
        }
    }
    return snapshot;
}

// Checks `cancelled` between items and returns what was achieved so far. Without a store it does
// nothing, and keepNotes() relies on that check, as it uses the store without testing it.
MeetingSessionRecovery::Outcome
MeetingSessionRecovery::recover(const Snapshot& snapshot, const std::atomic<bool>& cancelled) const
{
    Outcome outcome;
    if (!services_.store)
        return outcome;
    for (const auto& session : snapshot.sessions) {
        if (cancelled)
            return outcome;
        switch (recoverMeeting(session, snapshot.recordings, cancelled)) {
        case MeetingOutcome::stored:
            outcome.recoveredMeetings.push_back(session.header.sessionID);
            break;
        case MeetingOutcome::nothingToStore:
            break;
        case MeetingOutcome::audioKept:
            if (services_.keptAudioDirectory)
                outcome.keptAudio << *services_.keptAudioDirectory;
            break;
        case MeetingOutcome::left:
            // A meeting left because of a cancel is not a failed save, so it must not raise the
            // unsaved counts.
            if (cancelled)
                return outcome;
            ++outcome.unsaved;
            ++outcome.unsavedMeetings;
            break;
        }
    }
    // Every meeting whose audio was kept adds the same folder; it should be named once.
    outcome.keptAudio.removeDuplicates();
    for (const QUuid& draft : snapshot.drafts) {
        if (cancelled)
            return outcome;
        // A recovered meeting took its own draft with it.
        if (std::find(outcome.recoveredMeetings.begin(), outcome.recoveredMeetings.end(), draft) !=
            outcome.recoveredMeetings.end())
            continue;
        if (std::any_of(snapshot.sessions.begin(), snapshot.sessions.end(),
                        [&](const auto& session) { return session.header.sessionID == draft; }))
            continue; // its meeting could not be stored: both wait for the next start
        // Three results: no value means the save failed, false that there was nothing to add, true
        // that the notes were stored.
        const auto kept = keepNotes(draft);
        if (!kept)
            ++outcome.unsaved;
        else if (*kept)
            outcome.keptNotes.push_back(draft);
    }
    return outcome;
}

// Gathers the meeting's files, transcribes them piece by piece after the journalled segments, then
// saves everything under the original session ID. `left` means nothing was settled and the journal
// stays; the other outcomes end with the journal removed.
MeetingSessionRecovery::MeetingOutcome
MeetingSessionRecovery::recoverMeeting(const MeetingSessionJournal::UnfinishedSession& session,
                                       const QStringList& recordings,
                                       const std::atomic<bool>& cancelled) const
{
    const QUuid id = session.header.sessionID;
    const QDateTime startedAt = session.header.startedAt;
    // This session's audio: its microphone chunks, and the system audio written while it ran.
    std::vector<LeftRecording> left;
    for (const QString& path : recordings) {
        const QFileInfo info(path);
        const auto match = microphoneChunkName().match(info.fileName());
        if (match.hasMatch()) {
            // A failed parse yields an empty optional, which never equals the ID, so such a file
            // is skipped.
            if (platform::parseUuid(match.captured(1)) == id)
                left.push_back(
                    {path, TranscriptAudioSource::microphone, info.lastModified().toUTC()});
        } else if (info.fileName().startsWith(systemAudioPrefix) &&
                   info.lastModified() >= startedAt) {
            left.push_back({path, TranscriptAudioSource::system, info.lastModified().toUTC()});
        }
    }
    // Oldest first, so new segments are numbered in the order the files were finished.
    std::sort(left.begin(), left.end(), [](const LeftRecording& a, const LeftRecording& b) {
        return a.modifiedAt < b.modifiedAt;
    });

    std::vector<TranscriptSegment> segments = session.segments;
    // Numbering goes on after the highest journalled index, not the count: indexes 0, 1 and 4 make
    // the next one 5.
    int nextIndex = 0;
    for (const TranscriptSegment& segment : segments)
        nextIndex = std::max(nextIndex, segment.index + 1);
    // The end starts at the journal's last write, never before the start, and each leftover file
    // can push it later, even one that cannot be read or transcribed.
    QDateTime endedAt = std::max(session.lastWrittenAt, startedAt);
    const auto folder =
        services_.temporaryDirectory ? services_.temporaryDirectory() : std::nullopt;
    for (const LeftRecording& recording : left) {
        endedAt = std::max(endedAt, recording.modifiedAt);
        if (cancelled)
            return MeetingOutcome::left;
        // The file's audio ends when it was last written; so it began its length before.
        const auto seconds = InterruptedRecordingRepair::repairDataLength(recording.path);
        if (!seconds) {
            log(QStringLiteral("%1: %2").arg(QFileInfo(recording.path).fileName(),
                                             seconds.error()));
            continue;
        }
        // Without a transcriber, a working folder or any audio, the file adds no text, but its
        // time has already counted towards the end.
        if (!services_.transcriber || !folder || *seconds <= 0)
            continue;
        // A session started at 10:00:00 with a file last written at 10:05:00 holding 60 seconds
        // gives 300 - 60 = 240, so the file begins four minutes in. The clamp keeps a file longer
        // than the time since the start from getting a negative offset.
        const double fileStart =
            std::max(0.0, startedAt.msecsTo(recording.modifiedAt) / 1000.0 - *seconds);
        auto chunker = SystemAudioFileChunker::open(recording.path, services_.chunkDurationSeconds,
                                                    services_.chunkOverlapSeconds);
        if (!chunker) {
            log(chunker.error());
            continue;
        }
        for (int n = 0; !cancelled; ++n) {
            // The name does not fit the microphone chunk pattern, so a piece left by an
            // interrupted recovery is not taken for a recording next time. Numbers restart at 0
            // for each file, which is why an existing piece is removed before writing.
            const QString piece =
                QDir(*folder).filePath(QStringLiteral("rezuror-session-%1-recovered-%2.caf")
                                           .arg(platform::upperUuidString(id))
                                           .arg(n));
            (void)platform::removeFileEntry(piece);
            const auto chunk = (*chunker)->writeNextChunk(piece);
            // An error and the end of the file both stop this recording, but only the error is
            // logged. Text from earlier pieces is kept.
            if (!chunk || !*chunk) {
                if (!chunk)
                    log(chunk.error());
                break;
            }
            const auto text = services_.transcriber->transcribeChunk(piece);
            (void)platform::removeFileEntry(piece);
            // A piece that fails is logged and the next one is tried. Neither it nor a silent
            // piece uses up an index, so the new segments are numbered without gaps.
            if (!text) {
                log(description(text.error()));
                continue;
            }
            if (text->trimmed().isEmpty())
                continue;
            TranscriptSegment segment;
            segment.id = QUuid::createUuid();
            segment.index = nextIndex++;
            // The piece's start is relative to its file: 30 seconds into a file that begins at 240
            // gives 270, which puts the timestamp 4 minutes 30 seconds after the session's start.
            segment.offsetSeconds = fileStart + (*chunk)->startSeconds;
            segment.timestamp = startedAt.addMSecs(std::llround(segment.offsetSeconds * 1000.0));
            segment.source = recording.source;
            // A first assignment from the source alone; the speaker labelling below works on it
            // when a diarizer is present.
            segment.speakerID =
                QString::fromLatin1(recording.source == TranscriptAudioSource::microphone
                                        ? SessionSpeakerKeys::currentUser
                                        : SessionSpeakerKeys::unknownSystem);
            segment.text = text->trimmed();
            segments.push_back(std::move(segment));
        }
    }
    // The piece loop also ends on a cancel, and saving then would store a partial transcript and
    // delete the audio for the rest.
    if (cancelled)
        return MeetingOutcome::left;

    const std::optional<QString> notes =
        services_.drafts ? services_.drafts->loadDraft(id) : std::nullopt;
    const bool hasNotes = notes && !notes->trimmed().isEmpty();
    // The journal goes last because it is what lets a later start recognise the files. If it went
    // first and the program stopped there, the remaining microphone chunks would belong to no
    // known session.
    const auto removeLeftovers = [&] {
        for (const LeftRecording& recording : left)
            (void)platform::removeFileEntry(recording.path);
        if (services_.drafts)
            (void)services_.drafts->clearDraft(id);
        if (services_.journal)
            services_.journal->remove(id);
    };
    if (segments.empty() && !hasNotes) {
        // Reached when there are no segments and no notes. Audio is set aside only if the
        // journal's header was unreadable too; with a readable header the meeting counts as empty.
        if (!session.headerWasRead && !left.empty()) {
            // Neither the journal nor the audio could be read: the audio is all there is of
            // the meeting, and it is the user's to keep.
            QStringList paths;
            for (const LeftRecording& recording : left)
                paths << recording.path;
            if (!keepAudio(paths))
                return MeetingOutcome::left;
            // The recordings have already been moved away, so this clears the draft and the
            // journal, and the meeting is not tried again at the next start.
            removeLeftovers();
            return MeetingOutcome::audioKept;
        }
        // Nothing was said and nothing typed: there is no session to keep.
        removeLeftovers();
        return MeetingOutcome::nothingToStore;
    }
    // Labelling covers journalled and recovered segments together, and the speaker list is built
    // from its result. Without a diarizer the segments keep the speakers they have.
    const auto labelled =
        services_.diarizer
            ? SessionSpeakerLabeling::applySpeakerLabeling(segments, *services_.diarizer)
            : segments;
    const SessionTranscript transcript(id, startedAt, endedAt, labelled,
                                       SessionSpeakerLabeling::buildSessionSpeakers(id, labelled),
                                       std::nullopt);
    const SessionRecordingSaveOutcome saved = services_.store->saveSessionRecording(
        transcriptRecord(transcript, session.header.source, notes), transcript);
    // Returns before removeLeftovers(), so journal, audio and draft all remain for another
    // attempt.
    if (!isStored(saved)) {
        log(QStringLiteral("the session could not be stored yet: %1").arg(saved.failureMessage));
        return MeetingOutcome::left;
    }
    removeLeftovers();
    return MeetingOutcome::stored;
}

// Moves the files into the kept-audio folder under their own names and returns the new paths. No
// value means there is no such folder, it could not be made, or a move failed; the caller then
// leaves the journal in place.
std::optional<QStringList> MeetingSessionRecovery::keepAudio(const QStringList& paths) const
{
    if (!services_.keptAudioDirectory)
        return std::nullopt;
    if (auto made = platform::ensurePrivateDirectory(*services_.keptAudioDirectory); !made) {
        log(made.error());
        return std::nullopt;
    }
    const QDir folder(*services_.keptAudioDirectory);
    QStringList kept;
    for (const QString& path : paths) {
        const QString target = folder.filePath(QFileInfo(path).fileName());
        // The toolkit's rename neither replaces a file of that name nor fails across file
        // systems (it copies, then removes).
        if (!QFile::rename(path, target)) {
            log(QStringLiteral("cannot keep %1 in %2")
                    .arg(QFileInfo(path).fileName(), folder.path()));
            return std::nullopt;
        }
        kept << target;
    }
    return kept;
}

// Stores a draft whose meeting has no journal, either by adding it to the stored session of that
// ID or as a session of its own. The draft is cleared once its notes are stored or found not to be
// needed; after a failed save it stays for the next start.
std::optional<bool> MeetingSessionRecovery::keepNotes(const QUuid& sessionID) const
{
    if (!services_.drafts)
        return false;
    const std::optional<QString> notes = services_.drafts->loadDraft(sessionID);
    // A blank draft is cleared here, or it would turn up as orphaned at each start.
    if (!notes || notes->trimmed().isEmpty()) {
        (void)services_.drafts->clearDraft(sessionID);
        return false;
    }
    SessionRecordingSaveOutcome saved;
    if (auto detail = services_.store->loadSessionRecordingDetail(sessionID)) {
        // The session is stored: the notes join it, unless it holds notes already (those are
        // the ones it was stopped with, which no draft of it comes after).
        if (detail->record.notes) {
            (void)services_.drafts->clearDraft(sessionID);
            return false;
        }
        // The save takes a whole transcript, so the stored times, segments and speakers are passed
        // back as they were and only the notes are new.
        const SessionTranscript transcript(sessionID, detail->record.startedAt,
                                           detail->record.endedAt, detail->segments,
                                           detail->speakers, std::nullopt);
        saved = services_.store->saveSessionRecording(detail->record.withNotes(notes), transcript);
    } else {
        // No session of its own reached the store: the notes are one.
        const QDateTime when =
            services_.drafts->draftSavedAt(sessionID).value_or(QDateTime::currentDateTimeUtc());
        // Start and end are the same moment, the draft's last save or else now, so the session has
        // a duration of 0 and no segments or speakers.
        const SessionTranscript transcript(sessionID, when, when, {}, {}, std::nullopt);
        saved = services_.store->saveSessionRecording(
            transcriptRecord(transcript, QStringLiteral("manual"), notes), transcript);
    }
    if (!isStored(saved))
        return std::nullopt;
    (void)services_.drafts->clearDraft(sessionID);
    return true;
}

} // namespace rezuror
