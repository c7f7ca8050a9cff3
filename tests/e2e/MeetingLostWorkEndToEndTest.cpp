// Nothing of a meeting is lost in the real program, however the meeting or the program ends:
// the notes typed in the meeting window are stored with the stopped meeting (read back with
// sqlite3 from the program's database) and shown with it in the Sessions tab; a meeting
// killed with SIGKILL while it records is stored with its notes at the next start, which
// leaves no draft, journal or audio behind; a quit while it records stores it with the
// transcript so far.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionJournal.h"
#include "storage/LocalStorageLocations.h"
#include "support/EventLoopWait.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QDir>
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

} // namespace
} // namespace rezuror
