// What the next start does with what a killed or crashed run left: its meeting journal, the
// audio it had not transcribed yet (recordings it never closed) and the notes drafts whose
// session never reached the store. Real journal, draft and session store files; real
// recordings written by a process that dies without closing them; a transcriber that tells
// what it could read of each piece.
#include "dictation/MeetingSessionRecovery.h"
#include "audio/RecordingBufferWriter.h"
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/HeuristicMeetingSpeakerDiarizer.h"
#include "models/SessionChunkTranscribing.h"
#include "platform/foundation/Uuid.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace rezuror {
namespace {

// Says how much audio each piece held, so that a piece read as empty (an unrepaired
// recording) shows.
class MeasuringTranscriber final : public SessionChunkTranscribing {
public:
    explicit MeasuringTranscriber(QString words) : words_(std::move(words)) {}
    std::expected<QString, SessionChunkTranscriptionFailure>
    transcribeChunk(const QString& path) override
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (file)
            sf_close(file);
        const std::lock_guard lock(mutex_);
        ++calls_;
        if (!file || info.frames == 0)
            return QString();
        return words_;
    }
    int calls() const
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    const QString words_;
    mutable std::mutex mutex_;
    int calls_ = 0;
};

// A recording of `seconds` written by a process that ends without closing it.
void leaveKilledRecording(const QString& path, double seconds)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto format = platform::AudioFormat::standard(16000, 1);
        auto writer =
            format ? RecordingBufferWriter::create(path, *format) : std::unexpected(QString());
        if (!writer)
            ::_exit(3);
        std::vector<float> samples(1600, 0.2f);
        for (int n = 0; n < static_cast<int>(seconds * 10); ++n)
            (*writer)->write(reinterpret_cast<const std::byte*>(samples.data()), samples.size());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TranscriptSegment journaled(int index, const QString& text, const QDateTime& start)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.index = index;
    s.offsetSeconds = index * 8.0;
    s.timestamp = start.addSecs(index * 8);
    s.source = TranscriptAudioSource::microphone;
    s.speakerID = QStringLiteral("you");
    s.text = text;
    return s;
}

class MeetingSessionRecoveryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(temporary.isValid());
    }

    MeetingSessionRecovery recovery(SessionRecordingSummaryStoring& into)
    {
        MeetingSessionRecovery::Services services;
        services.journal = &journal;
        services.drafts = &drafts;
        services.store = &into;
        services.transcriber = &transcriber;
        services.diarizer = &diarizer;
        services.temporaryDirectory = [this]() -> std::optional<QString> {
            return temporary.path();
        };
        services.keptAudioDirectory = keptAudio();
        return MeetingSessionRecovery(std::move(services));
    }

    // A meeting killed 40 s in: the journal holds what was transcribed, the audio after it is
    // in a microphone chunk and the system recording, and the notes are in their draft.
    void leaveKilledMeeting()
    {
        startedAt = QDateTime::currentDateTimeUtc().addSecs(-40);
        MeetingSessionJournal::Header header;
        header.sessionID = id;
        header.startedAt = startedAt;
        header.source = QStringLiteral("auto_zoom");
        ASSERT_TRUE(journal.begin(header));
        ASSERT_TRUE(journal.append(id, {journaled(0, QStringLiteral("Hello there."), startedAt)}));
        microphone = temporary.filePath(
            QStringLiteral("rezuror-session-%1-chunk-4.caf").arg(platform::upperUuidString(id)));
        system = temporary.filePath(
            QStringLiteral("rezuror-system-audio-%1.caf").arg(platform::newUpperUuidString()));
        leaveKilledRecording(microphone, 3);
        leaveKilledRecording(system, 12);
        ASSERT_TRUE(drafts.saveDraft(id, QStringLiteral("Action: send the slides")));
    }

    QString keptAudio() const
    {
        return QDir(home.path()).filePath(QStringLiteral("meeting-audio"));
    }
    QString journalPath() const
    {
        return QDir(*journal.directory())
            .filePath(platform::upperUuidString(id) + QStringLiteral(".jsonl"));
    }
    // Replaces the journal's first line with half of one, as a damaged disk can leave it.
    void breakJournalHeader()
    {
        QFile file(journalPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        lines[0] = lines[0].left(lines[0].size() / 2);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n'));
    }

    QTemporaryDir home;
    QTemporaryDir temporary;
    MeetingSessionJournal journal{home.path()};
    FileSystemSessionNotesDraftStore drafts{home.path()};
    SQLiteSessionRecordingSummaryStore store{home.path()};
    MeasuringTranscriber transcriber{QStringLiteral("recovered words")};
    HeuristicMeetingSpeakerDiarizer diarizer;
    const std::atomic<bool> notCancelled{false};
    QUuid id = QUuid::createUuid();
    QDateTime startedAt;
    QString microphone;
    QString system;
};

TEST_F(MeetingSessionRecoveryTest, AKilledMeetingIsStoredWithItsJournalItsLeftAudioAndItsNotes)
{
    leaveKilledMeeting();
    ASSERT_FALSE(HasFatalFailure());
    const auto recover = recovery(store);
    const auto snapshot = recover.takeSnapshot();
    EXPECT_EQ(snapshot.recordings.size(), 2);
    const auto outcome = recover.recover(snapshot, notCancelled);
    EXPECT_EQ(outcome.recoveredMeetings, std::vector<QUuid>{id});
    EXPECT_TRUE(outcome.keptNotes.empty()) << "the meeting took its own notes";
    EXPECT_EQ(outcome.unsaved, 0);

    const auto detail = store.loadSessionRecordingDetail(id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->record.notes, QStringLiteral("Action: send the slides"));
    EXPECT_EQ(detail->record.source, QStringLiteral("auto_zoom"));
    EXPECT_EQ(detail->record.startedAt.toSecsSinceEpoch(), startedAt.toSecsSinceEpoch());
    int microphoneWords = 0;
    int systemWords = 0;
    ASSERT_FALSE(detail->segments.empty());
    EXPECT_EQ(detail->segments.front().text, QStringLiteral("Hello there."))
        << "the journal's segment first";
    for (const TranscriptSegment& segment : detail->segments) {
        if (segment.text != QStringLiteral("recovered words"))
            continue;
        (segment.source == TranscriptAudioSource::microphone ? microphoneWords : systemWords)++;
        EXPECT_GE(segment.offsetSeconds, 0);
        EXPECT_LE(segment.offsetSeconds, 41);
    }
    EXPECT_EQ(microphoneWords, 1) << "3 s of microphone audio make one piece";
    EXPECT_EQ(systemWords, 2) << "12 s of system audio make two pieces of 8 s";
    EXPECT_TRUE(detail->record.fullTranscript.startsWith(QStringLiteral("Hello there.")));

    // Nothing of the killed run is left.
    EXPECT_FALSE(QFileInfo::exists(microphone));
    EXPECT_FALSE(QFileInfo::exists(system));
    EXPECT_TRUE(journal.unfinishedSessions().empty());
    EXPECT_TRUE(drafts.orphanedDraftSessionIDs().empty());
    EXPECT_TRUE(QDir(temporary.path()).entryList(QDir::Files).isEmpty())
        << QDir(temporary.path()).entryList(QDir::Files).join(' ').toStdString();
    EXPECT_TRUE(recover.takeSnapshot().isEmpty());
}

struct DraftCase {
    const char* name;
    bool sessionStored;   // the draft's session reached the store without its notes
    bool storedWithNotes; // … or with the notes it was stopped with
};

class OrphanedDraft : public MeetingSessionRecoveryTest,
                      public testing::WithParamInterface<DraftCase> {};

// Notes typed for a session whose stop never stored them: they join the stored session, or,
// when none was stored, become a session of their own; notes the session holds already win.
TEST_P(OrphanedDraft, NotesAreKeptWithTheirSessionOrAsOneAndTheDraftGoes)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-300);
    if (GetParam().sessionStored) {
        auto record = SessionRecordingSummaryRecord::make(
            id, start, start.addSecs(60), 60, 1, 1, QStringLiteral("Budget review"),
            QStringLiteral("Hello there."), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            QStringLiteral("manual"), start.addSecs(61));
        if (GetParam().storedWithNotes)
            record = record.withNotes(QStringLiteral("as stopped"));
        ASSERT_TRUE(
            store
                .saveSessionRecording(
                    record, SessionTranscript(id, start, start.addSecs(60),
                                              {journaled(0, QStringLiteral("Hello there."), start)},
                                              {}, std::nullopt))
                .saved);
    }
    ASSERT_TRUE(drafts.saveDraft(id, QStringLiteral("typed but never saved")));

    const auto recover = recovery(store);
    const auto outcome = recover.recover(recover.takeSnapshot(), notCancelled);
    EXPECT_TRUE(outcome.recoveredMeetings.empty());
    EXPECT_EQ(outcome.keptNotes.empty(), GetParam().storedWithNotes);
    const auto detail = store.loadSessionRecordingDetail(id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->record.notes, GetParam().storedWithNotes
                                        ? QStringLiteral("as stopped")
                                        : QStringLiteral("typed but never saved"));
    if (GetParam().sessionStored) {
        EXPECT_EQ(detail->record.title, QStringLiteral("Budget review"))
            << "the rest of the session stays";
        ASSERT_EQ(detail->segments.size(), 1u);
        EXPECT_EQ(detail->segments[0].text, QStringLiteral("Hello there."));
    } else {
        EXPECT_TRUE(detail->segments.empty());
        EXPECT_EQ(detail->record.fullTranscript, QString());
    }
    EXPECT_TRUE(drafts.orphanedDraftSessionIDs().empty());
    EXPECT_EQ(transcriber.calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrphanedDraft,
                         testing::Values(DraftCase{"sessionStoredWithoutNotes", true, false},
                                         DraftCase{"sessionStoredWithNotes", true, true},
                                         DraftCase{"noSessionStored", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A store that takes nothing (a full disk, no room for a recovery file either): the journal,
// the audio and the draft stay for the next start, which stores the meeting once there is room.
// A segment the journal holds twice is stored once, and the meeting with it: the store keeps
// each segment's id once and refused the whole meeting for the second.
TEST_F(MeetingSessionRecoveryTest, AJournalHoldingASegmentTwiceIsStoredWithItOnce)
{
    leaveKilledMeeting();
    ASSERT_FALSE(HasFatalFailure());
    const TranscriptSegment twice = journaled(1, QStringLiteral("Said once."), startedAt);
    ASSERT_TRUE(journal.append(id, {twice}));
    ASSERT_TRUE(journal.append(id, {twice}));

    const auto recover = recovery(store);
    const auto outcome = recover.recover(recover.takeSnapshot(), notCancelled);
    EXPECT_EQ(outcome.recoveredMeetings, std::vector<QUuid>{id});
    EXPECT_EQ(outcome.unsaved, 0);
    const auto detail = store.loadSessionRecordingDetail(id);
    ASSERT_TRUE(detail) << "the meeting did not reach the database";
    EXPECT_EQ(std::count_if(detail->segments.begin(), detail->segments.end(),
                            [&](const TranscriptSegment& s) { return s.id == twice.id; }),
              1);
    EXPECT_TRUE(journal.unfinishedSessions().empty());
    EXPECT_TRUE(store.pendingRecoveryFiles().isEmpty());
}

// A meeting the database does not take is not counted as recovered, even when the store kept
// it in a recovery file of its own: Sessions would not list it. Its journal, audio and notes
// wait for the next start, which stores it.
TEST_F(MeetingSessionRecoveryTest, AMeetingTheDatabaseRefusesIsOfferedAgainAtTheNextStart)
{
    leaveKilledMeeting();
    ASSERT_FALSE(HasFatalFailure());
    const QString database = *store.databasePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(database).path()));
    {
        QFile garbage(database);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(8192, 'g'));
    }

    const auto recover = recovery(store);
    auto outcome = recover.recover(recover.takeSnapshot(), notCancelled);
    EXPECT_TRUE(outcome.recoveredMeetings.empty());
    EXPECT_EQ(outcome.unsavedMeetings, 1);
    EXPECT_EQ(journal.unfinishedSessions().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(microphone));
    EXPECT_EQ(drafts.loadDraft(id), QStringLiteral("Action: send the slides"));

    ASSERT_TRUE(QFile::remove(database));
    outcome = recover.recover(recover.takeSnapshot(), notCancelled);
    EXPECT_EQ(outcome.recoveredMeetings, std::vector<QUuid>{id});
    EXPECT_EQ(outcome.unsavedMeetings, 0);
    const auto stored = store.loadSessionRecording(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->notes, QStringLiteral("Action: send the slides"));
    EXPECT_TRUE(journal.unfinishedSessions().empty());
}

// A journal whose first line is damaged: the session is still stored under its file's name with
// what can be read of it, or, when nothing of it or its audio reads, the audio is kept.
TEST_F(MeetingSessionRecoveryTest, AJournalWithADamagedFirstLineIsStoredFromWhatReads)
{
    leaveKilledMeeting();
    ASSERT_FALSE(HasFatalFailure());
    breakJournalHeader();
    ASSERT_FALSE(HasFatalFailure());

    const auto recover = recovery(store);
    const auto snapshot = recover.takeSnapshot();
    EXPECT_EQ(snapshot.recordings.size(), 2) << "the start's sweep would remove its audio";
    const auto outcome = recover.recover(snapshot, notCancelled);
    EXPECT_EQ(outcome.recoveredMeetings, std::vector<QUuid>{id});
    const auto detail = store.loadSessionRecordingDetail(id);
    ASSERT_TRUE(detail);
    ASSERT_FALSE(detail->segments.empty());
    EXPECT_EQ(detail->segments.front().text, QStringLiteral("Hello there."));
    EXPECT_EQ(detail->record.startedAt.toSecsSinceEpoch(), startedAt.toSecsSinceEpoch())
        << "the first segment tells when the meeting began";
    EXPECT_TRUE(std::any_of(
        detail->segments.begin(), detail->segments.end(),
        [](const TranscriptSegment& s) { return s.text == QStringLiteral("recovered words"); }))
        << "the audio after the journal was left out";
    EXPECT_EQ(detail->record.notes, QStringLiteral("Action: send the slides"));
    EXPECT_TRUE(journal.unfinishedSessions().empty());
    EXPECT_TRUE(outcome.keptAudio.isEmpty());
}

TEST_F(MeetingSessionRecoveryTest, WhenNothingOfAMeetingReadsItsAudioIsKeptAndTheUserTold)
{
    MeetingSessionJournal::Header header;
    header.sessionID = id;
    header.startedAt = QDateTime::currentDateTimeUtc().addSecs(-30);
    ASSERT_TRUE(journal.begin(header));
    breakJournalHeader();
    ASSERT_FALSE(HasFatalFailure());
    // A chunk the killed run had only begun: no header a reader knows.
    microphone = temporary.filePath(
        QStringLiteral("rezuror-session-%1-chunk-0.caf").arg(platform::upperUuidString(id)));
    {
        QFile chunk(microphone);
        ASSERT_TRUE(chunk.open(QIODevice::WriteOnly));
        chunk.write(QByteArray(4096, '\x7f'));
    }

    const auto recover = recovery(store);
    const auto outcome = recover.recover(recover.takeSnapshot(), notCancelled);
    EXPECT_TRUE(outcome.recoveredMeetings.empty());
    EXPECT_EQ(outcome.unsaved, 0);
    EXPECT_EQ(outcome.keptAudio, QStringList{keptAudio()});
    EXPECT_FALSE(QFileInfo::exists(microphone));
    const QString kept = QDir(keptAudio()).filePath(QFileInfo(microphone).fileName());
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly)) << "the audio is not in " << kept.toStdString();
    EXPECT_EQ(keptFile.readAll(), QByteArray(4096, '\x7f'));
    EXPECT_EQ(QFileInfo(keptAudio()).permissions() & 0x0077, 0);
    EXPECT_TRUE(journal.unfinishedSessions().empty()) << "it would be offered at every start";
    EXPECT_TRUE(store.loadSessionRecordings().empty());
}

TEST_F(MeetingSessionRecoveryTest, WhatTheFullDiskRefusesWaitsWholeForTheNextStart)
{
    test::SmallFileSystem disk;
    REZUROR_MOUNT_SMALL_FILE_SYSTEM(disk, 4 * 1024 * 1024);
    SQLiteSessionRecordingSummaryStore full(disk.path());
    ASSERT_TRUE(full.loadSessionRecordings().empty()); // the database exists before the disk fills
    leaveKilledMeeting();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(disk.fill());

    const auto recover = recovery(full);
    auto outcome = recover.recover(recover.takeSnapshot(), notCancelled);
    EXPECT_TRUE(outcome.recoveredMeetings.empty());
    EXPECT_EQ(outcome.unsaved, 1);
    EXPECT_TRUE(QFileInfo::exists(microphone));
    EXPECT_TRUE(QFileInfo::exists(system));
    EXPECT_EQ(journal.unfinishedSessions().size(), 1u);
    EXPECT_EQ(drafts.loadDraft(id), QStringLiteral("Action: send the slides"));

    disk.makeRoom();
    outcome = recover.recover(recover.takeSnapshot(), notCancelled);
    EXPECT_EQ(outcome.recoveredMeetings, std::vector<QUuid>{id});
    const auto stored = full.loadSessionRecording(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->notes, QStringLiteral("Action: send the slides"));
    EXPECT_FALSE(QFileInfo::exists(microphone));
    EXPECT_TRUE(journal.unfinishedSessions().empty());
}

} // namespace
} // namespace rezuror
