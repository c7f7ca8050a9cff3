// Nothing of a meeting is lost in the real program, however the meeting or the program ends:
// the notes typed in the meeting window are stored with the stopped meeting (read back with
// sqlite3 from the program's database) and shown with it in the Sessions tab; a meeting
// killed with SIGKILL while it records is stored with its notes at the next start, which
// leaves no draft, journal or audio behind; a quit while it records stores it with the
// transcript so far; journals a kill left with a segment written twice or a damaged first
// line are stored and listed at the next start, and the audio of one nothing could be read of
// is kept where the user is told.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionJournal.h"
#include "platform/foundation/Uuid.h"
#include "storage/LocalStorageLocations.h"
#include "support/EventLoopWait.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;

QRegularExpression exactText(const QString& text)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(text) +
                              QStringLiteral("$"));
}

const QString typedNotes = QStringLiteral("Decision: ship the budget on Friday");

class MeetingLostWorkEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_PULSE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
        EndToEndSession::Options options;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
    }
    void TearDown() override
    {
        if (session && HasFailure())
            std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                         session->program().errorOutput().constData());
    }

    qint64 pid() const { return session->program().processIdentifier(); }
    bool trayOffers(const QString& label)
    {
        for (const auto& item : watcher.menuOf(pid()))
            if (item.label == label && item.enabled)
                return true;
        return false;
    }
    std::string screen(test::AccessibleControls& controls)
    {
        return controls.describe().join('\n').toStdString();
    }

    // The rows the sqlite3 tool prints for a query of the program's own database.
    static QStringList rows(const QString& sql)
    {
        const QString database = QDir(test::RezurorUnderTest::localStoreRoot())
                                     .filePath(LocalStorageLocations::databaseFileName);
        if (!QFileInfo::exists(database))
            return {};
        QProcess sqlite;
        sqlite.setStandardInputFile(QProcess::nullDevice());
        sqlite.start(QStringLiteral("sqlite3"), {database, sql});
        if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
            return {QStringLiteral("sqlite3 failed: ") +
                    QString::fromUtf8(sqlite.readAllStandardError())};
        return QString::fromUtf8(sqlite.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static bool oneSessionStored()
    {
        return rows(QStringLiteral("SELECT count(*) FROM session_recordings")) == QStringList{"1"};
    }

    // What a meeting may leave on disk: notes drafts, journals, and audio in the private folder.
    static QStringList leftovers()
    {
        QStringList left;
        for (const QUuid& id : FileSystemSessionNotesDraftStore().orphanedDraftSessionIDs())
            left << QStringLiteral("draft ") + id.toString();
        for (const auto& unfinished : MeetingSessionJournal().unfinishedSessions())
            left << QStringLiteral("journal ") + unfinished.header.sessionID.toString();
        const QDir temporary(test::RezurorUnderTest::privateTemporaryFolder());
        for (const QString& name : temporary.entryList(
                 {QStringLiteral("rezuror-session-*"), QStringLiteral("rezuror-system-audio-*")},
                 QDir::Files | QDir::Hidden))
            left << QStringLiteral("audio ") + name;
        return left;
    }

    // Starts a meeting from the tray, types the notes into its window over the accessibility
    // bus as a screen reader's user does, and speaks until the window shows a transcript line.
    void recordMeetingWithNotes()
    {
        ASSERT_TRUE(test::waitUntil(
            [&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 60s));
        ASSERT_TRUE(watcher.clickMenuItem(pid(), QStringLiteral("Start Meeting Recording")));
        test::AccessibleControls controls(pid());
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return controls.setText(exactText(QStringLiteral("Notes")), typedNotes).has_value();
            },
            30s))
            << "no notes field in the meeting window:\n"
            << screen(controls);
        const auto speech = test::speechSamples(QStringLiteral("Please send me the slides"),
                                                test::MicrophoneFormat::sampleRate);
        ASSERT_TRUE(speech);
        session->microphone().feedSamples(*speech);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return controls.shows(QRegularExpression(QStringLiteral("^You \\d+:\\d\\d: \\S")));
            },
            90s))
            << "no transcript line in the meeting window:\n"
            << screen(controls);
        // The notes reach their draft after a short quiet period.
        ASSERT_TRUE(test::waitUntil(
            [] { return !FileSystemSessionNotesDraftStore().orphanedDraftSessionIDs().empty(); },
            10s));
    }

    // Opens the stored meeting in the Sessions tab and waits for its notes there.
    void expectNotesInTheSessionsTab()
    {
        test::AccessibleControls controls(pid());
        const auto press = [&](const QRegularExpression& name) {
            return test::waitUntil([&] { return controls.press(name).has_value(); }, 30s);
        };
        ASSERT_TRUE(press(QRegularExpression(QStringLiteral("^Sessions(, \\d+)?$"))))
            << screen(controls);
        ASSERT_TRUE(
            press(QRegularExpression(QStringLiteral("^Today, [^,]+, (Meeting|Dictation), "))))
            << screen(controls);
        EXPECT_TRUE(test::waitUntil([&] { return controls.shows(exactText(typedNotes)); }, 30s))
            << "the notes are not shown with the session:\n"
            << screen(controls);
        EXPECT_TRUE(controls.shows(exactText(QStringLiteral("Notes"))));
    }

    test::FakeStatusNotifierWatcher watcher;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(MeetingLostWorkEndToEndTest,
       TheNotesTypedInTheMeetingWindowAreStoredAndShownWithTheStoppedMeeting)
{
    recordMeetingWithNotes();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(watcher.clickMenuItem(pid(), QStringLiteral("Stop Meeting Recording")));
    ASSERT_TRUE(test::waitUntil([] { return oneSessionStored(); }, 180s)) << "no session was saved";
    EXPECT_EQ(rows(QStringLiteral("SELECT notes FROM session_notes")), QStringList{typedNotes});
    EXPECT_EQ(rows(QStringLiteral("SELECT full_transcript <> '' FROM session_recordings")),
              QStringList{"1"});
    expectNotesInTheSessionsTab();
    EXPECT_TRUE(test::waitUntil([] { return leftovers().isEmpty(); }, 30s))
        << leftovers().join(", ").toStdString();
    EXPECT_TRUE(session->program().quit().has_value());
}

TEST_F(MeetingLostWorkEndToEndTest, AMeetingKilledWhileItRecordsIsStoredWithItsNotesAtTheNextStart)
{
    recordMeetingWithNotes();
    ASSERT_FALSE(HasFatalFailure());
    // More speech, so that audio not transcribed yet is on disk when the program dies.
    const auto more = test::speechSamples(QStringLiteral("The budget review is finished"),
                                          test::MicrophoneFormat::sampleRate);
    ASSERT_TRUE(more);
    session->microphone().feedSamples(*more);
    EndToEndSession::pump(3s);
    session->program().kill();
    EXPECT_FALSE(oneSessionStored()) << "the killed meeting was stored already";
    const QStringList left = leftovers();
    EXPECT_TRUE(left.filter(QStringLiteral("journal ")).size() == 1 &&
                left.filter(QStringLiteral("draft ")).size() == 1)
        << left.join(", ").toStdString();

    const auto restarted = session->restartProgram();
    ASSERT_TRUE(restarted.has_value()) << restarted.error().toStdString();
    ASSERT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral("recovered 1 meeting")), 180s))
        << "the start did not recover the meeting";
    ASSERT_TRUE(oneSessionStored());
    EXPECT_EQ(rows(QStringLiteral("SELECT notes FROM session_notes")), QStringList{typedNotes});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) > 0 FROM session_segments")), QStringList{"1"})
        << "the recovered meeting has no transcript";
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const auto& notification : session->notifications().notifications())
                if (notification.body.contains(QStringLiteral("was recovered and saved")))
                    return true;
            return false;
        },
        30s))
        << "the user was not told";
    expectNotesInTheSessionsTab();
    EXPECT_TRUE(session->program().quit().has_value());
}

TEST_F(MeetingLostWorkEndToEndTest, AQuitWhileTheMeetingRecordsStoresItWithTheTranscriptSoFar)
{
    recordMeetingWithNotes();
    ASSERT_FALSE(HasFatalFailure());
    const auto quit = session->program().quit();
    ASSERT_TRUE(quit.has_value()) << quit.error().toStdString();
    ASSERT_TRUE(oneSessionStored()) << "the quit did not store the meeting";
    EXPECT_EQ(rows(QStringLiteral(
                  "SELECT count(*) > 0 FROM session_segments WHERE source = 'microphone'")),
              QStringList{"1"})
        << "the transcript so far is missing";
    EXPECT_EQ(rows(QStringLiteral("SELECT notes FROM session_notes")), QStringList{typedNotes});
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

// What a kill at the wrong moment or a damaged disk leaves of meetings the program was
// recording, written where the program keeps it: a journal that holds a segment twice, one
// whose first line is cut short, and one nothing of which reads, with a chunk of audio just
// begun. The next start stores the first two and lists them in Sessions, and keeps the third's
// audio and says where.
TEST_F(MeetingLostWorkEndToEndTest, JournalsWithASegmentTwiceOrADamagedFirstLineAreStoredAndListed)
{
    ASSERT_TRUE(test::waitUntil(
        [&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 60s));
    const auto quit = session->program().quit();
    ASSERT_TRUE(quit.has_value()) << quit.error().toStdString();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto segment = [](const QDateTime& start, int index, TranscriptAudioSource source,
                            const QString& text) {
        TranscriptSegment s;
        s.id = QUuid::createUuid();
        s.index = index;
        s.offsetSeconds = index * 8.0;
        s.timestamp = start.addSecs(index * 8);
        s.source = source;
        s.speakerID = source == TranscriptAudioSource::microphone
                          ? QStringLiteral("you")
                          : QStringLiteral("unknown_system");
        s.text = text;
        return s;
    };
    MeetingSessionJournal journal;
    // Written twice: the meeting's first segment is in the journal two times.
    MeetingSessionJournal::Header twice;
    twice.sessionID = QUuid::createUuid();
    twice.startedAt = now.addSecs(-180);
    const auto repeated = segment(twice.startedAt, 0, TranscriptAudioSource::microphone,
                                  QStringLiteral("Budget review starts now."));
    ASSERT_TRUE(journal.begin(twice));
    ASSERT_TRUE(journal.append(twice.sessionID, {repeated}));
    ASSERT_TRUE(journal.append(twice.sessionID,
                               {repeated, segment(twice.startedAt, 1, TranscriptAudioSource::system,
                                                  QStringLiteral("Second point from the call."))}));
    // The first line cut short.
    MeetingSessionJournal::Header damaged;
    damaged.sessionID = QUuid::createUuid();
    damaged.startedAt = now.addSecs(-60);
    ASSERT_TRUE(journal.begin(damaged));
    ASSERT_TRUE(journal.append(damaged.sessionID,
                               {segment(damaged.startedAt, 0, TranscriptAudioSource::microphone,
                                        QStringLiteral("Ship it on Friday."))}));
    const auto journalPath = [&](const QUuid& id) {
        return QDir(*journal.directory())
            .filePath(platform::upperUuidString(id) + QStringLiteral(".jsonl"));
    };
    {
        QFile file(journalPath(damaged.sessionID));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes.remove(20, bytes.indexOf('\n') - 20);
        ASSERT_TRUE(file.resize(0));
        file.write(bytes);
    }
    // Nothing reads: neither the journal nor its audio.
    const QUuid unreadable = QUuid::createUuid();
    const QString chunkName =
        QStringLiteral("rezuror-session-%1-chunk-0.caf").arg(platform::upperUuidString(unreadable));
    {
        QFile file(journalPath(unreadable));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"sessionID":"1F2)");
        QFile chunk(QDir(test::RezurorUnderTest::privateTemporaryFolder()).filePath(chunkName));
        ASSERT_TRUE(chunk.open(QIODevice::WriteOnly));
        chunk.write(QByteArray(4096, '\x7f'));
    }

    const auto restarted = session->restartProgram();
    ASSERT_TRUE(restarted.has_value()) << restarted.error().toStdString();
    ASSERT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral("recovered 2 meeting")), 180s))
        << "the start did not recover the meetings";
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM session_recordings")), QStringList{"2"});
    EXPECT_EQ(rows(QStringLiteral("SELECT text FROM session_segments WHERE session_id = '%1' "
                                  "ORDER BY segment_index")
                       .arg(platform::upperUuidString(twice.sessionID))),
              (QStringList{QStringLiteral("Budget review starts now."),
                           QStringLiteral("Second point from the call.")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT text FROM session_segments WHERE session_id = '%1'")
                       .arg(platform::upperUuidString(damaged.sessionID))),
              QStringList{QStringLiteral("Ship it on Friday.")});
    const QString keptFolder = QDir(test::RezurorUnderTest::applicationSupportRoot())
                                   .filePath(QStringLiteral("meeting-audio"));
    QFile kept(QDir(keptFolder).filePath(chunkName));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly))
        << "the audio was not kept in " << keptFolder.toStdString();
    EXPECT_EQ(kept.readAll(), QByteArray(4096, '\x7f'));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    const auto told = [&](const QString& text) {
        return test::waitUntil(
            [&] {
                for (const auto& notification : session->notifications().notifications())
                    if (notification.body == text)
                        return true;
                return false;
            },
            30s);
    };
    EXPECT_TRUE(told(QStringLiteral("A meeting that was still recording when rezuror last ended "
                                    "was recovered and saved. It is listed in Sessions.")));
    EXPECT_TRUE(told(QStringLiteral("A meeting that was still recording when rezuror last ended "
                                    "could not be read. Its audio was kept in ") +
                     keptFolder + QLatin1Char('.')));

    // Listed: the meeting of two voices and the one of the user's alone, each with its words.
    test::AccessibleControls controls(pid());
    const auto press = [&](const QRegularExpression& name) {
        return test::waitUntil([&] { return controls.press(name).has_value(); }, 30s);
    };
    ASSERT_TRUE(press(QRegularExpression(QStringLiteral("^Sessions(, \\d+)?$"))))
        << screen(controls);
    for (const auto& [kind, words] :
         {std::pair{QStringLiteral("Meeting"), QStringLiteral("Budget review starts now.")},
          std::pair{QStringLiteral("Dictation"), QStringLiteral("Ship it on Friday.")}}) {
        ASSERT_TRUE(press(
            QRegularExpression(QStringLiteral("^Today, [^,]+, ") + kind + QStringLiteral(", "))))
            << kind.toStdString() << " row missing:\n"
            << screen(controls);
        EXPECT_TRUE(test::waitUntil(
            [&] { return controls.shows(QRegularExpression(QRegularExpression::escape(words))); },
            30s))
            << words.toStdString() << " is not shown:\n"
            << screen(controls);
    }
    EXPECT_TRUE(session->program().quit().has_value());
}

} // namespace
} // namespace rezuror
