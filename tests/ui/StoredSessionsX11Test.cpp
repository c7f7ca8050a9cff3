// The composition root's controller over stored sessions on a real display: the agent
// workspace of a stored meeting lands under the program's agent-workspaces root with its linked
// agent session in the real database, and a session's text copied through the controller is
// what another X client reads from the CLIPBOARD.
#include "ui/CompositionRoot.h"

#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationMenuController.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// The controller's dependencies need something that opens the settings window; these tests never
// look at it, so the call does nothing.
class NoSettingsWindow final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override {}
};

class StoredSessionsX11Test : public testing::Test {
protected:
    // The services come first because the controller's dependencies are taken from them. A skip or
    // a failed assertion here returns early, and the test body is then not run.
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        for (const char* tool : {"sqlite3", "xclip"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is needed";
        }
        ASSERT_TRUE(home.isValid());
        services = std::make_unique<DictationServices>(
            DictationServices::Inputs{defaults, hotKeys, support, {}, PlatformServices::system(), {}, std::nullopt, true});
        controller = std::make_unique<DictationMenuController>(services->controllerDependencies(opener));
    }

    // Runs a tool while this process keeps answering the display (it owns the clipboard).
    static std::optional<QString> run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        // With the null device as input a tool that reads standard input gets end of file at once
        // instead of waiting.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, arguments);
        // Polls the process state through the event loop; QProcess::waitForFinished would block
        // it, and xclip could then wait for a clipboard answer that this same thread has to give.
        if (!test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30s))
            return std::nullopt;
        // A crash or a non-zero exit gives no value, which keeps a failed tool apart from one that
        // succeeded and printed nothing.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // A failed query records a test failure and gives an empty list, so the caller's comparison
    // still runs.
    QStringList rows(const QString& sql) const
    {
        const auto output =
            run(QStringLiteral("sqlite3"), {QDir(support).filePath(QStringLiteral("rezuror/local_storage.sqlite3")), sql});
        EXPECT_TRUE(output) << sql.toStdString();
        return output.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Stores a half-minute meeting with one segment and returns its id. The id and the times are
    // shared by the record and the transcript, and "you" ties the segment to its speaker.
    QUuid storeMeeting()
    {
        const QUuid id = QUuid::createUuid();
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-60);
        TranscriptSegment mine;
        mine.id = QUuid::createUuid();
        mine.timestamp = start;
        mine.speakerID = QStringLiteral("you");
        mine.text = QStringLiteral("Please send me the slides.");
        SessionSpeaker you;
        you.id = QUuid::createUuid();
        you.sessionID = id;
        you.speakerID = QStringLiteral("you");
        you.isCurrentUser = true;
        you.segmentCount = 1;
        const SessionTranscript transcript(id, start, start.addSecs(30), {mine}, {you}, std::nullopt);
        const auto record = SessionRecordingSummaryRecord::make(
            id, start, start.addSecs(30), 30, 1, 1, std::nullopt, mine.text, QStringLiteral("Slides were asked for."),
            std::nullopt, std::nullopt, std::nullopt, QStringLiteral("manual"), start.addSecs(31));
        // Expects success here, so that a storage problem is reported at its source and not as a
        // missing workspace later.
        EXPECT_TRUE(services->sessionRecordingStore->saveSessionRecording(record, transcript).saved);
        return id;
    }

    // Declaration order counts: the support and settings paths are built from home, and
    // destruction runs backwards, so the controller goes before the services and the opener it was
    // made with, and the folder goes last.
    test::TemporaryHome home;
    QString support = QDir(home.path()).filePath(QStringLiteral("support"));
    platform::JsonFileUserDefaults defaults{QDir(home.path()).filePath(QStringLiteral("settings.json"))};
    platform::InMemoryGlobalHotKeys hotKeys;
    NoSettingsWindow opener;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(StoredSessionsX11Test, TheWorkspaceOfAStoredMeetingLandsUnderTheProgramsWorkspacesRoot)
{
    const QUuid id = storeMeeting();
    const auto folder = controller->prepareAgentWorkspace(id);
    ASSERT_TRUE(folder);
    // Both sides are compared as canonical paths, since a symbolic link in the temporary folder's
    // path would otherwise make equal places look different.
    const QString root =
        QFileInfo(QDir(support).filePath(QStringLiteral("rezuror/agent-workspaces"))).canonicalFilePath();
    const QFileInfo workspace(folder->toLocalFile());
    EXPECT_TRUE(workspace.isDir());
    // The added slash keeps a sibling folder whose name merely starts with "agent-workspaces" from
    // matching.
    EXPECT_TRUE(workspace.canonicalFilePath().startsWith(root + QLatin1Char('/')));
    // Asking again has to give the same folder, and the single row expected below shows that no
    // second agent session was stored for it.
    EXPECT_EQ(controller->prepareAgentWorkspace(id), folder);
    EXPECT_EQ(rows(QStringLiteral("SELECT state, workspace_path FROM agent_sessions")),
              QStringList{QStringLiteral("idle|") + workspace.filePath()});
}

TEST_F(StoredSessionsX11Test, ACopiedSessionTextIsTheTrimmedTextOnTheClipboard)
{
    controller->copySessionTextToClipboard(QStringLiteral("   Slides were asked for.\n"));
    // Kept outside the wait so that the failure message can show the last text xclip read.
    std::optional<QString> clipboard;
    // Each round starts a new xclip, and the wait inside run lets this process answer it. A round
    // that fails or reads other text is simply tried again until the time is up.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            clipboard = run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                      QStringLiteral("clipboard")});
            return clipboard == QStringLiteral("Slides were asked for.");
        },
        20s))
        << clipboard.value_or(QStringLiteral("(nothing)")).toStdString();

    // This text is blank once trimmed, so the sentence copied above has to remain what xclip
    // reads.
    controller->copySessionTextToClipboard(QStringLiteral(" \n "));
    EXPECT_EQ(run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")}),
              QStringLiteral("Slides were asked for."))
        << "a blank text leaves the clipboard alone";
}

} // namespace
} // namespace rezuror
