#pragma once

#include "meetings/MeetingSessionJournal.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace rezuror {

class MeetingSpeakerDiarizing;
class SessionChunkTranscribing;
class SessionNotesDraftStoring;
class SessionRecordingSummaryStoring;

// What an earlier run of the program left unfinished, saved at the next start so that nothing
// the user recorded or typed is lost: a meeting it was recording when it was killed or
// crashed (its journal, the audio it had not transcribed yet, and its notes draft) becomes a
// stored session, and notes whose session never reached the store are kept with the stored
// session of their id or as a session of their own. Every file used goes once the session is
// stored; if the store cannot take it (a full disk), everything stays for the next start.
class MeetingSessionRecovery {
public:
    struct Services {
        MeetingSessionJournal* journal = nullptr;
        SessionNotesDraftStoring* drafts = nullptr;
        SessionRecordingSummaryStoring* store = nullptr;
        // Transcribes the audio the journal does not cover yet; none leaves it out.
        SessionChunkTranscribing* transcriber = nullptr;
        const MeetingSpeakerDiarizing* diarizer = nullptr;
        // The private folder the recordings are written to.
        std::function<std::optional<QString>()> temporaryDirectory;
        // Where the audio of a meeting whose journal cannot be read is kept, when nothing of
        // it could be made into a transcript either; none removes that audio.
        std::optional<QString> keptAudioDirectory;
        double chunkDurationSeconds = 8;
        double chunkOverlapSeconds = 2;
    };

    // What was left at the start, read before anything of this run records.
    struct Snapshot {
        std::vector<MeetingSessionJournal::UnfinishedSession> sessions;
        std::vector<QUuid> drafts;
        QStringList recordings; // paths of the audio files the meetings above left

        bool isEmpty() const { return sessions.empty() && drafts.empty() && recordings.isEmpty(); }
    };

    struct Outcome {
        std::vector<QUuid> recoveredMeetings; // stored from their journal
        std::vector<QUuid> keptNotes;         // notes stored with a session, or as one
        int unsaved = 0;                      // left for the next start (the store refused)
        int unsavedMeetings = 0;              // of those, meetings from their journal
        // The audio of meetings nothing could be read of, moved to `keptAudioDirectory`.
        QStringList keptAudio;

        bool operator==(const Outcome&) const = default;
    };

    explicit MeetingSessionRecovery(Services services);

    // Quick (folder listings and small files); on the GUI thread at start.
    Snapshot takeSnapshot() const;
    // Blocking (it transcribes): off the GUI thread. `cancelled` is looked at between pieces
    // of audio: what was not done stays for the next start.
    Outcome recover(const Snapshot& snapshot, const std::atomic<bool>& cancelled) const;

    // The names of the audio files the meetings of these journals left: the start-up sweep of
    // stale recordings leaves them for the recovery.
    static bool isRecordingOf(const std::vector<MeetingSessionJournal::UnfinishedSession>& sessions,
                              const QString& fileName);

    static inline const QString recoveredMeetingText = QStringLiteral(
        "A meeting that was still recording when rezuror last ended was recovered and saved. "
        "It is listed in Sessions.");
    static inline const QString unsavedMeetingText = QStringLiteral(
        "A meeting that was still recording when rezuror last ended could not be saved. "
        "rezuror keeps it and tries again at the next start.");
    // Followed by the folder the audio was kept in.
    static inline const QString keptAudioText = QStringLiteral(
        "A meeting that was still recording when rezuror last ended could not be read. Its "
        "audio was kept in ");
    static inline const QString keptNotesText =
        QStringLiteral("Meeting notes that were not saved with their session were kept. They are "
                       "listed in Sessions.");

private:
    enum class MeetingOutcome { stored, nothingToStore, audioKept, left };
    MeetingOutcome recoverMeeting(const MeetingSessionJournal::UnfinishedSession& session,
                                  const QStringList& recordings,
                                  const std::atomic<bool>& cancelled) const;
    // Moves the audio to `keptAudioDirectory`; its paths there, none when it could not go.
    std::optional<QStringList> keepAudio(const QStringList& paths) const;
    std::optional<bool> keepNotes(const QUuid& sessionID) const;

    Services services_;
};

} // namespace rezuror
