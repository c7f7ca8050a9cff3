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
        EXPECT_TRUE(made);
        workspace = *made;
    }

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
    EXPECT_EQ(*answer, QStringLiteral("From the file."));
    const QDir invocation(root.filePath(QStringLiteral("invocations/invocation-001")));
    EXPECT_EQ(test::fileBytes(invocation.filePath(QStringLiteral("logs/stdout.log"))),
              QByteArray("printed: 2 arguments\n"));
    EXPECT_EQ(test::fileBytes(invocation.filePath(QStringLiteral("logs/stderr.log"))),
              QByteArray("context.json\ninstructions.md\nlogs\nmanifest.json\ntranscript.md\n"));
    EXPECT_EQ(test::fileBytes(root.filePath(QStringLiteral("logs/stdout.log"))),
              QByteArray("printed: 2 arguments\n"));
    EXPECT_EQ(test::fileBytes(invocation.filePath(QStringLiteral("transcript.md"))),
              QByteArray("[00:01] You: hi"));

    auto failing = rewriter({QStringLiteral("x"), QStringLiteral("fail")});
    const auto failed =
        failing.rewrite(QStringLiteral("text"), QStringLiteral("i"), std::chrono::seconds(30));
    ASSERT_FALSE(failed);
    ASSERT_TRUE(failed.error().agentError);
    EXPECT_EQ(*failed.error().agentError, CLIAgentError::executionFailed(3));
    EXPECT_TRUE(
        test::fileBytes(root.filePath(QStringLiteral("logs/stderr.log"))).endsWith("failing\n"));
    EXPECT_TRUE(QFileInfo::exists(
        root.filePath(QStringLiteral("invocations/invocation-002/logs/stdout.log"))));
}

} // namespace
} // namespace rezuror
