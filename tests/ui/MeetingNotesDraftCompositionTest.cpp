// The notes of a running meeting, through the session coordinator the composition root
// builds: a process killed while a meeting runs leaves its notes in the session's draft, and
// only a later start of that same session takes them back.
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "ui/CompositionRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Hands the session's ID from the parent process to the child; both read this constant because
// they run the same executable.
const char* const sessionVariable = "REZUROR_TEST_NOTES_SESSION";
// The text the child types and the parent expects to find again. Its line breaks also check that
// several lines survive the draft file.
const QString typedNotes = QStringLiteral("Action items:\n- send the slides\n- book the room");

// Mirrors the layout the draft store uses, with the UUID in upper case. It must change together
// with the store, or the existence checks look in the wrong place.
QString draftPath(const QString& dataHome, const QUuid& session)
{
    return QDir(dataHome).filePath(QStringLiteral("rezuror/session-drafts/%1.md").arg(platform::upperUuidString(session)));
}

// Run only as the child of the test below (it enables disabled tests): types the notes into
// the composed coordinator keystroke by keystroke, says so, then waits to be killed.
TEST(MeetingNotesChild, DISABLED_TypesNotesAndWaitsToBeKilled)
{
    // Started by hand without the variable, the test stops here and does not type into a made-up
    // session.
    const auto session = platform::parseUuid(qEnvironmentVariable(sessionVariable));
    ASSERT_TRUE(session);
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, qEnvironmentVariable("XDG_DATA_HOME"), {}});
    MeetingSessionCoordinator& coordinator = *services.meetingSessionCoordinator;
    coordinator.startSession(*session);
    // Each round sets the notes one character longer, 47 rounds in all, with 20 ms of running
    // event loop between them. The pauses are far shorter than the half-second quiet period, as in
    // continuous typing.
    for (qsizetype typed = 1; typed <= typedNotes.size(); ++typed) {
        coordinator.setActiveSessionNotes(typedNotes.left(typed));
        QElapsedTimer pause;
        pause.start();
        test::waitUntil([&] { return pause.elapsed() >= 20; });
    }
    std::printf("typed\n");
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // not see the word while the child lives.
    std::fflush(stdout);
    // Keeps the event loop turning so that the delayed save can run. The limit of 120 seconds ends
    // the child even if no one kills it.
    test::waitUntil([] { return false; }, 120s);
}

TEST(MeetingNotesDraft, AKilledMeetingLeavesItsNotesForTheSameSessionOnly)
{
    test::TemporaryHome home;
    const QUuid session = QUuid::createUuid();
    QProcess child;
    // Starts from the parent's environment, so the child inherits XDG_DATA_HOME and writes its
    // draft where the parent looks for it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(sessionVariable), platform::upperUuidString(session));
    child.setProcessEnvironment(environment);
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=MeetingNotesChild.DISABLED_TypesNotesAndWaitsToBeKilled")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    // Also ends when the child exits early, so that a failing child is reported at once with its
    // error output and not after two minutes.
    ASSERT_TRUE(test::waitUntil([&] {
        output += child.readAllStandardOutput();
        return output.contains("typed\n") || child.state() == QProcess::NotRunning;
    }, 120s));
    ASSERT_TRUE(output.contains("typed\n")) << output.constData() << child.readAllStandardError().constData();
    // 0.6 s after the last keystroke: past the half-second quiet period, before any stop.
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    test::waitUntil([&] { return sinceLastKey.elapsed() >= 600; });
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // CrashExit confirms that the signal ended the child. No destructor or stop ran, so the draft
    // can only come from the save during the meeting.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    QFile draft(draftPath(home.dataHome(), session));
    ASSERT_TRUE(draft.open(QIODevice::ReadOnly)) << "the draft was saved before the kill";
    EXPECT_EQ(FileSystemSessionNotesDraftStore::parseNotes(QString::fromUtf8(draft.readAll())), typedNotes);
    EXPECT_FALSE(QFile::exists(QDir(home.dataHome()).filePath(
        QStringLiteral("rezuror/session-drafts/.%1.md.tmp").arg(platform::upperUuidString(session)))));

    // New, empty defaults and a new service graph share nothing with the child but the data home,
    // so recovered notes must come from the draft file.
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, home.dataHome(), {}});
    MeetingSessionCoordinator& coordinator = *services.meetingSessionCoordinator;

    const QUuid other = QUuid::createUuid();
    coordinator.startSession(other);
    coordinator.setActiveSessionNotes(QStringLiteral("another meeting"));
    // The draft is written after a delay, so the test waits for the file before it checks that the
    // other draft is untouched.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(draftPath(home.dataHome(), other)); }));
    EXPECT_TRUE(QFile::exists(draftPath(home.dataHome(), session))) << "the killed meeting's draft is left alone";
    EXPECT_EQ(coordinator.activeSessionNotes(), QStringLiteral("another meeting"));
    EXPECT_EQ(coordinator.recoveredDraftSessionID(), std::nullopt) << "another session does not take the draft";
    ASSERT_TRUE(coordinator.stopSession());

    coordinator.startSession(session);
    // The draft is waited for, since it need not be loaded by the time startSession() returns.
    // Stopping then hands the recovered notes on in the completion.
    ASSERT_TRUE(test::waitUntil([&] { return coordinator.activeSessionNotes() == typedNotes; }));
    EXPECT_EQ(coordinator.recoveredDraftSessionID(), session);
    const auto completion = coordinator.stopSession();
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->notesMarkdown, typedNotes);
}

} // namespace
} // namespace rezuror
