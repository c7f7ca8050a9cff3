/*
 * Runs the workspace rewriter against real bash scripts that play the agent, and checks both its
 * answer and the files left behind. A fixture creates a temporary home and one workspace; each
 * rewrite then prepares the next numbered invocation folder, starts the script there and chooses
 * between its summary file and its printed text. The logs are kept per invocation and copied to
 * the workspace root, where they show the latest call that got that far. Two scripts are used: one
 * takes the prompt as an argument, the other reads it from standard input.
 */
#include "SessionTestData.h"
#include "support/TemporaryHome.h"

#include "sessions/FileSystemSessionSummaryAgentWorkspaceManager.h"
#include "sessions/MeetingSummaryWorkspaceTranscriptRewriter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Mode = MeetingSummaryWorkspaceTranscriptRewriter::Mode;

// Started in the invocation folder with "-p <prompt>": prints its arguments' count, its
// working folder's files, and writes "summary.md" unless told otherwise.
const char* detectedAgentScript = R"(#!/bin/bash
echo "printed: $# arguments"
ls >&2
case "$2" in
  fail) echo "failing" >&2; exit 3 ;;
esac
printf '  From the file.  \n' > summary.md
)";

// Member order matters: the manager is initialised from home, so home has to be declared first. It
// is then also destroyed last, after the workspace that lives inside it.
class WorkspaceRewriterTest : public ::testing::Test {
protected:
    WorkspaceRewriterTest()
    {
        agentPath = QDir(home.path()).filePath(QStringLiteral("detected-agent"));
        test::writeExecutable(agentPath, detectedAgentScript);
        auto made = manager.createWorkspace(
            test::transcript(QUuid::createUuid(),
                             {test::segment(0, 1, QStringLiteral("you"), QStringLiteral("hi"))}),
            QStringLiteral("  "), QStringLiteral("  Summarise.  "));
        // An ASSERT macro returns from the function on failure, which C++ does not allow in a
        // constructor, so this has to be an EXPECT.
        EXPECT_TRUE(made);
        workspace = *made;
    }

    // The given arguments come before the flag and the prompt. With none, the script receives two
    // arguments, -p and the prompt; with x and fail, its second argument is fail, which selects
    // the failing branch.
    MeetingSummaryWorkspaceTranscriptRewriter rewriter(QStringList arguments)
    {
        CLIAgentRewriter base;
        base.executablePath = agentPath;
        base.arguments = std::move(arguments);
        base.promptArgumentFlag = QStringLiteral("-p");
        base.inputStrategy = CLIAgentInputStrategy::promptArgument;
        return MeetingSummaryWorkspaceTranscriptRewriter(base, workspace,
                                                         Mode::workspacePromptArgument);
    }

    test::TemporaryHome home;
    QString agentPath;
    FileSystemSessionSummaryAgentWorkspaceManager manager{home.dataHome()};
    std::shared_ptr<SessionSummaryAgentWorkspace> workspace;
};

TEST_F(WorkspaceRewriterTest, TheAgentRunsInItsInvocationFolderAndItsFileWins)
{
    const QDir root(workspace->rootPath);
    EXPECT_TRUE(test::fileBytes(root.filePath(QStringLiteral("instructions.md")))
                    .endsWith("Task-specific instruction:\n\nSummarise."));
    EXPECT_TRUE(test::fileBytes(root.filePath(QStringLiteral("manifest.json")))
                    .contains("\"source\": \"manual\""));

    auto first = rewriter({});
    const auto answer = first.rewrite(QStringLiteral("[00:01] You: hi"),
                                      QStringLiteral("Summarise."), std::chrono::seconds(30));
    ASSERT_TRUE(answer) << answer.error().description().toStdString();
    // The script also printed a line, which went to the log but not into the answer. The spaces
    // and newline around the file's text are trimmed.
    EXPECT_EQ(*answer, QStringLiteral("From the file."));
    const QDir invocation(root.filePath(QStringLiteral("invocations/invocation-001")));
    EXPECT_EQ(test::fileBytes(invocation.filePath(QStringLiteral("logs/stdout.log"))),
              QByteArray("printed: 2 arguments\n"));
    // The script lists its working folder on stderr before it writes summary.md. The listing thus
    // proves where it was started and which files were ready at that moment.
    EXPECT_EQ(test::fileBytes(invocation.filePath(QStringLiteral("logs/stderr.log"))),
              QByteArray("context.json\ninstructions.md\nlogs\nmanifest.json\ntranscript.md\n"));
    EXPECT_EQ(test::fileBytes(root.filePath(QStringLiteral("logs/stdout.log"))),
              QByteArray("printed: 2 arguments\n"));
    EXPECT_EQ(test::fileBytes(invocation.filePath(QStringLiteral("transcript.md"))),
              QByteArray("[00:01] You: hi"));

    // A non-zero exit becomes an error that carries the exit code, yet the logs are still stored,
    // both in the invocation folder and in the root.
    auto failing = rewriter({QStringLiteral("x"), QStringLiteral("fail")});
    const auto failed =
        failing.rewrite(QStringLiteral("text"), QStringLiteral("i"), std::chrono::seconds(30));
    ASSERT_FALSE(failed);
    // The agent error is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(failed.error().agentError);
    EXPECT_EQ(*failed.error().agentError, CLIAgentError::executionFailed(3));
    EXPECT_TRUE(
        test::fileBytes(root.filePath(QStringLiteral("logs/stderr.log"))).endsWith("failing\n"));
    EXPECT_TRUE(QFileInfo::exists(
        root.filePath(QStringLiteral("invocations/invocation-002/logs/stdout.log"))));
}

// Answers as its first argument says, in the invocation folder; marks
// every start in the workspace root so that a run that never started can be told.
const char* answeringAgentScript = R"(#!/bin/bash
touch ../../started-$$
case "$1" in
  file-and-print) printf 'From the file.\n' > summary.md; echo "Printed text." ;;
  print-only) echo "  Printed only.  " ;;
  blank-file) printf ' \n\t\n' > summary.md; echo "Printed over blank." ;;
  binary-file) printf 'bad \377\376 bytes' > summary.md; echo "Printed over binary." ;;
  file-silent) printf 'Unread.\n' > summary.md ;;
  sleep) echo "first words"; sleep 10 ;;
  stdin) cat > received.txt; echo "args: $*" ;;
esac
)";

// Reuses the workspace from the base fixture with the script that takes its behaviour from its
// first argument. That script runs in invocations/invocation-NNN, so ../../ in it leads to the
// workspace root, where it leaves its start marker.
class WorkspaceRewriterAnswers : public WorkspaceRewriterTest {
protected:
    WorkspaceRewriterAnswers()
    {
        answeringPath = QDir(home.path()).filePath(QStringLiteral("answering-agent"));
        test::writeExecutable(answeringPath, answeringAgentScript);
    }

    // The user's custom command: arguments as given, the payload on standard input.
    MeetingSummaryWorkspaceTranscriptRewriter answering(QStringList arguments,
                                                        Mode mode = Mode::fullPromptSTDIN)
    {
        CLIAgentRewriter base;
        base.executablePath = answeringPath;
        base.arguments = std::move(arguments);
        base.inputStrategy = CLIAgentInputStrategy::standardInput;
        return MeetingSummaryWorkspaceTranscriptRewriter(base, workspace, mode);
    }
    // Markers are named after the shell's process id and are not removed between calls, so the
    // count grows over a test and is compared with an earlier or expected total.
    int starts() const
    {
        return QDir(workspace->rootPath)
            .entryList({QStringLiteral("started-*")}, QDir::Files)
            .size();
    }
    QByteArray latestStdout() const
    {
        return test::fileBytes(
            QDir(workspace->rootPath).filePath(QStringLiteral("logs/stdout.log")));
    }

    QString answeringPath;
};

// Printed output decides whether a call succeeded, and the file only decides which text is used. A
// blank or non-UTF-8 file falls back to the printed text, while a good file from a silent agent
// still ends in emptyOutput.
TEST_F(WorkspaceRewriterAnswers, TheSummaryFileWinsOnlyWhenTheAgentPrintedAndTheFileIsText)
{
    struct Case {
        const char* name;
        const char* behaviour;
        std::optional<QString> result;
        std::optional<CLIAgentError> error;
    };
    const Case cases[] = {
        {"file and printed text", "file-and-print", QStringLiteral("From the file."), {}},
        {"printed only", "print-only", QStringLiteral("Printed only."), {}},
        {"blank file", "blank-file", QStringLiteral("Printed over blank."), {}},
        {"file not UTF-8", "binary-file", QStringLiteral("Printed over binary."), {}},
        {"file but nothing printed", "file-silent", std::nullopt, CLIAgentError::emptyOutput()},
    };
    // The cases share one workspace, so this counter also predicts the folder name: the first call
    // belongs to invocation-001.
    int call = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++call;
        const auto answer = answering({QString::fromLatin1(c.behaviour)})
                                .rewrite(QStringLiteral("[00:01] You: hi"),
                                         QStringLiteral("Summarise."), std::chrono::seconds(30));
        // One new marker per call shows that the script ran exactly once, with no second attempt
        // after an unusable file or empty output.
        EXPECT_EQ(starts(), call);
        if (c.result) {
            ASSERT_TRUE(answer) << answer.error().description().toStdString();
            EXPECT_EQ(*answer, *c.result);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().agentError, c.error);
        }
        // Each call has a folder of its own; the root logs are those of this call.
        const QString folder =
            QDir(workspace->rootPath)
                .filePath(
                    QStringLiteral("invocations/invocation-%1").arg(call, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(test::fileBytes(folder + QStringLiteral("/transcript.md")),
                  QByteArray("[00:01] You: hi"));
        // For the silent agent both sides are empty. That still proves something, because the call
        // before it left text in the root log that must have been replaced.
        EXPECT_EQ(latestStdout(), test::fileBytes(folder + QStringLiteral("/logs/stdout.log")));
    }
}

// The script copies its standard input with cat, which ends only when the input is closed. The
// test therefore also depends on the rewriter closing the pipe after sending the prompt.
TEST_F(WorkspaceRewriterAnswers, TheCustomCommandReadsTheFullPromptWithTheInstructionAsGiven)
{
    const auto answer = answering({QStringLiteral("stdin"), QStringLiteral("--quiet")})
                            .rewrite(QStringLiteral("[00:01] You: hi"),
                                     QStringLiteral("  Summarise.  "), std::chrono::seconds(30));
    ASSERT_TRUE(answer) << answer.error().description().toStdString();
    // The script echoes its arguments, so this shows that the command got just the two it was
    // given, without a flag or prompt added.
    EXPECT_EQ(*answer, QStringLiteral("args: stdin --quiet"));
    const QDir folder(
        QDir(workspace->rootPath).filePath(QStringLiteral("invocations/invocation-001")));
    // The instruction keeps its outer spaces in the prompt, whereas instructions.md, checked next,
    // holds it trimmed.
    EXPECT_EQ(test::fileBytes(folder.filePath(QStringLiteral("received.txt"))),
              QByteArray("  Summarise.  \n\nTranscript:\n[00:01] You: hi"));
    EXPECT_TRUE(test::fileBytes(folder.filePath(QStringLiteral("instructions.md")))
                    .endsWith("Task-specific instruction:\n\nSummarise."));
}

// A successful call first fills the root log, giving the two failures after it something to leave
// untouched.
TEST_F(WorkspaceRewriterAnswers,
       ATimedOutCallLeavesThePreviousLogsAndAFailedPreparationStartsNothing)
{
    ASSERT_TRUE(answering({QStringLiteral("print-only")})
                    .rewrite(QStringLiteral("t"), QStringLiteral("i"), std::chrono::seconds(30)));
    const QByteArray previous = latestStdout();
    // The log holds the raw output, with the spaces and newline that are trimmed from an answer.
    ASSERT_EQ(previous, QByteArray("  Printed only.  \n"));

    // The script prints a line and then sleeps for 10 seconds, so the limit of 1.5 seconds strikes
    // when output already exists. The checks below show that this partial output is not stored.
    const auto late =
        answering({QStringLiteral("sleep")})
            .rewrite(QStringLiteral("t"), QStringLiteral("i"), std::chrono::milliseconds(1500));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().agentError, CLIAgentError::timedOut());
    EXPECT_FALSE(QFileInfo::exists(
        QDir(workspace->rootPath)
            .filePath(QStringLiteral("invocations/invocation-002/logs/stdout.log"))));
    EXPECT_EQ(latestStdout(), previous);

    // A file where the invocations folder should be: the preparation fails before any start.
    const QDir root(workspace->rootPath);
    // The folder already contains earlier invocations, so a plain rmdir would fail. The start
    // markers and root logs lie outside it and survive.
    ASSERT_TRUE(QDir(root.filePath(QStringLiteral("invocations"))).removeRecursively());
    {
        QFile blocker(root.filePath(QStringLiteral("invocations")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const int startsBefore = starts();
    const auto unprepared =
        answering({QStringLiteral("print-only")})
            .rewrite(QStringLiteral("t"), QStringLiteral("i"), std::chrono::seconds(30));
    ASSERT_FALSE(unprepared);
    // An empty agentError tells a failure to prepare the files from a failure of the agent itself;
    // callers then have just the description to go by.
    EXPECT_FALSE(unprepared.error().agentError) << "a file-system error, passed on as it is";
    EXPECT_FALSE(unprepared.error().description().isEmpty());
    EXPECT_EQ(starts(), startsBefore);
    EXPECT_EQ(latestStdout(), previous);
}

} // namespace
} // namespace rezuror
