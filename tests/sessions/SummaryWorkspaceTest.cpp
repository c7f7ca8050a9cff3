/*
 * Checks the files a summary workspace puts on disk, byte for byte where the text matters. A test
 * creates a workspace from a transcript, a source and an instruction, then reads the root files
 * back, or goes on to prepare invocations, load an invocation's summary and write the final one.
 * Everything lives in a temporary home and the time comes from a fixed clock, which makes folder
 * names and timestamps predictable. Blank, missing and undecodable inputs get as much attention as
 * the normal ones, because the workspace replaces or ignores them without reporting an error.
 */
#include "SessionTestData.h"
#include "support/TemporaryHome.h"

#include "sessions/FileSystemSessionSummaryAgentWorkspaceManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::segment;
using test::speaker;

// The keys of a JSON file in the order the file lists them.
QStringList keysAsWritten(const QString& path)
{
    // The file is read as text because QJsonObject does not preserve the order in which keys were
    // written.
    QStringList keys;
    for (const QByteArray& line : test::fileBytes(path).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // Top-level keys are indented once (four spaces) in the pretty-printed form.
        if (line.startsWith("    \"") && !line.startsWith("     ") && trimmed.contains("\":")) {
            // For the trimmed line "source": "x" the closing quote and colon are found at index 7,
            // so mid(1, 6) yields source without its quotes.
            keys.append(QString::fromUtf8(trimmed.mid(1, trimmed.indexOf("\":") - 1)));
        }
    }
    return keys;
}

class SummaryWorkspaceTest : public ::testing::Test {
protected:
    // The manager is a temporary in the tests, gone once createWorkspace has returned, so a
    // workspace has to stay usable without it. The lambda reads the fixture's clock when called,
    // not when the manager is built, and must not be called after the fixture is destroyed.
    FileSystemSessionSummaryAgentWorkspaceManager manager()
    {
        return FileSystemSessionSummaryAgentWorkspaceManager(home.dataHome(),
                                                             [this] { return clock; });
    }
    QString workspacesRoot() const
    {
        return QDir(home.dataHome()).filePath(QStringLiteral("rezuror/agent-workspaces"));
    }

    test::TemporaryHome home;
    // Deliberately a different day from sessionStart(), so a creation time cannot be mistaken for
    // a session time in the expected JSON.
    QDateTime clock = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
};

// The segments cover one labelling or time case apiece. A padded " you " becomes You; speaker_1
// and SPEAKER_01 share the label Speaker 1, as the blank display name is ignored; "  Ana  " is
// trimmed; unknown and speaker_0 stay as they are. The offsets run from below zero to beyond an
// hour.
TEST_F(SummaryWorkspaceTest, CreatesTheWorkspaceWithItsExactFiles)
{
    const QUuid id = QUuid::createUuid();
    SessionTranscript transcript = test::transcript(
        id,
        {segment(0, -2, QStringLiteral(" you "), QStringLiteral("Hello.")),
         segment(1, 3599.9, QStringLiteral("speaker_1"), QStringLiteral("Late hello.")),
         segment(2, 3600, QStringLiteral("SPEAKER_01"), QStringLiteral("Hour mark.")),
         segment(3, 3700, QStringLiteral("speaker_2"), QStringLiteral("Named.")),
         segment(4, 3800, QStringLiteral("unknown"), QStringLiteral("Who?")),
         segment(5, 3900, QStringLiteral("speaker_0"), QString())},
        {speaker(QStringLiteral("speaker_2"), QStringLiteral("  Ana  ")),
         speaker(QStringLiteral("speaker_1"), QStringLiteral("   ")),
         speaker(QStringLiteral("nobody"))},
        4000.5);

    // Source and instruction are both padded to show the difference between them: the source is
    // stored with its spaces, while the instruction is trimmed.
    const auto made = manager().createWorkspace(transcript, QStringLiteral("  auto_zoom "),
                                                QStringLiteral("\n  Summarise the meeting.  \n"));
    ASSERT_TRUE(made) << made.error().toStdString();
    const auto& workspace = *made;
    // The folder name combines the clock in whole seconds with the session id in lower case. The
    // JSON files carry the same id in upper case, hence the two spellings in this test.
    const QString expectedID = QStringLiteral("meeting-summary-") +
                               QString::number(clock.toSecsSinceEpoch()) + QLatin1Char('-') +
                               id.toString(QUuid::WithoutBraces).toLower();
    EXPECT_EQ(workspace->workspaceID, expectedID);
    EXPECT_EQ(workspace->rootPath, QDir(workspacesRoot()).filePath(expectedID));
    EXPECT_EQ(test::folderTree(workspace->rootPath),
              (QStringList{"context.json", "instructions.md", "invocations/", "logs/",
                           "manifest.json", "transcript.md"}));

    const QDir root(workspace->rootPath);
    const QString upperID = id.toString(QUuid::WithoutBraces).toUpper();
    QJsonObject manifest;
    manifest.insert("workspaceID", expectedID);
    manifest.insert("taskType", "meeting-summary");
    manifest.insert("sourceSessionID", upperID);
    manifest.insert("source", "  auto_zoom ");
    manifest.insert("createdAt", "2026-05-06T07:08:09Z");
    manifest.insert("inputFiles", QJsonArray{"manifest.json", "instructions.md", "transcript.md",
                                             "context.json"});
    manifest.insert("expectedOutputFiles", QJsonArray{"summary.md"});
    EXPECT_EQ(test::jsonObject(root.filePath("manifest.json")), manifest);
    // Comparing QJsonObjects says nothing about order, so the alphabetical order of the keys in
    // the file is checked separately.
    EXPECT_EQ(keysAsWritten(root.filePath("manifest.json")),
              (QStringList{"createdAt", "expectedOutputFiles", "inputFiles", "source",
                           "sourceSessionID", "taskType", "workspaceID"}));

    QJsonObject context;
    context.insert("sourceSessionID", upperID);
    context.insert("source", "  auto_zoom ");
    context.insert("startedAt", "2026-03-04T10:00:00Z");
    // The session lasts 4000.5 seconds, which is 1 h 6 min 40.5 s. The timestamp drops the half
    // second, while durationSeconds keeps it.
    context.insert("endedAt", "2026-03-04T11:06:40Z");
    context.insert("durationSeconds", 4000.5);
    context.insert("segmentCount", 6);
    // This counts the speakers handed to the transcript, including "nobody", who has no segment.
    // The labels below come from the segments instead, without duplicates and in order of first
    // appearance, which is why there are five of them.
    context.insert("speakerCount", 3);
    context.insert("participantLabels",
                   QJsonArray{"You", "Speaker 1", "Ana", "unknown", "speaker_0"});
    EXPECT_EQ(test::jsonObject(root.filePath("context.json")), context);

    // Times are cut to whole seconds, not rounded, so 3599.9 stays 59:59, and the -2 offset is
    // shown as 00:00. The hour appears from 3600 on: 3700 is 1:01:40. A segment with empty text
    // keeps its line and the space after the colon, and the last line has no newline.
    EXPECT_EQ(test::fileBytes(root.filePath("transcript.md")),
              QByteArray("[00:00] You: Hello.\n"
                         "[59:59] Speaker 1: Late hello.\n"
                         "[1:00:00] Speaker 1: Hour mark.\n"
                         "[1:01:40] Ana: Named.\n"
                         "[1:03:20] unknown: Who?\n"
                         "[1:05:00] speaker_0: "));
    const QByteArray instructions = test::fileBytes(root.filePath("instructions.md"));
    EXPECT_EQ(instructions,
              QByteArray("# rezuror Meeting Summary Workspace\n\n"
                         "This directory is a rezuror-owned agent workspace for a meeting-summary "
                         "task.\n\n"
                         "Canonical app data is not stored here. This workspace is a scoped export "
                         "for agent execution.\n\n"
                         "Expected input files:\n- manifest.json\n- transcript.md\n- context.json\n"
                         "- instructions.md\n\n"
                         "Expected output file:\n- summary.md\n\n"
                         "Task-specific instruction:\n\n"
                         "Summarise the meeting."));
    // The text before the instruction is 363 bytes long; rewording it means updating this number
    // along with the expected text above.
    EXPECT_EQ(instructions.size() - QByteArray("Summarise the meeting.").size(), 363);
}

// Blank inputs get defaults instead of errors: a fixed sentence for the transcript, one "Unknown
// speaker" label, and "manual" as the source. A blank instruction has no default, so the file
// simply ends after its heading.
TEST_F(SummaryWorkspaceTest, ASessionWithoutSegmentsABlankSourceAndABlankInstruction)
{
    const auto made = manager().createWorkspace(test::transcript(QUuid::createUuid(), {}),
                                                QStringLiteral(" \n "), QStringLiteral("   "));
    ASSERT_TRUE(made);
    const QDir root((*made)->rootPath);
    EXPECT_EQ(test::fileBytes(root.filePath("transcript.md")),
              QByteArray("No transcript segments were captured."));
    const QJsonObject context = test::jsonObject(root.filePath("context.json"));
    // The fallback of -1 separates a missing key from a real count of 0.
    EXPECT_EQ(context.value("segmentCount").toInt(-1), 0);
    EXPECT_EQ(context.value("participantLabels").toArray(), QJsonArray{"Unknown speaker"});
    EXPECT_EQ(context.value("source").toString(), QStringLiteral("manual"));
    EXPECT_EQ(test::jsonObject(root.filePath("manifest.json")).value("source").toString(),
              QStringLiteral("manual"));
    EXPECT_TRUE(test::fileBytes(root.filePath("instructions.md"))
                    .endsWith("Task-specific instruction:\n\n"));
}

// The first preparation fails on purpose, so that the next success shows whether the number was
// used up. Numbers therefore tell the order of attempts, not how many succeeded.
TEST_F(SummaryWorkspaceTest, InvocationsAreNumberedAndAFailedOneConsumesItsNumber)
{
    const auto made = manager().createWorkspace(
        test::transcript(QUuid::createUuid(),
                         {segment(0, 1, QStringLiteral("you"), QStringLiteral("hi"))}),
        QString(), QStringLiteral("Sum up."));
    ASSERT_TRUE(made);
    auto& workspace = **made;
    const QDir root(workspace.rootPath);

    // A file where the invocations folder should be makes the preparation fail.
    ASSERT_TRUE(root.rmdir(QStringLiteral("invocations")));
    {
        QFile blocker(root.filePath(QStringLiteral("invocations")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // This attempt takes number 001 although it leaves no folder behind.
    EXPECT_FALSE(workspace.prepareInvocation(QStringLiteral("text"), QStringLiteral("Sum up.")));
    ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("invocations"))));
    ASSERT_TRUE(root.mkdir(QStringLiteral("invocations")));

    // Two letters and a flag: three user-perceived characters.
    const QString text = QStringLiteral("ab\U0001F1E9\U0001F1EA");
    const auto invocation = workspace.prepareInvocation(text, QStringLiteral("  Sum up.  "));
    ASSERT_TRUE(invocation) << invocation.error().toStdString();
    EXPECT_EQ(invocation->invocationID, QStringLiteral("invocation-002"));
    const QDir folder(root.filePath(QStringLiteral("invocations/invocation-002")));
    EXPECT_EQ(invocation->workingDirectoryPath, folder.path());
    // The path is only announced here. The agent is expected to create the file, so summary.md is
    // absent from the folder listing below.
    EXPECT_EQ(invocation->summaryFilePath, folder.filePath("summary.md"));
    EXPECT_EQ(invocation->stdoutLogPath, folder.filePath("logs/stdout.log"));
    EXPECT_EQ(invocation->stderrLogPath, folder.filePath("logs/stderr.log"));
    // The latest logs sit in the workspace root and are shared by its invocations, unlike the two
    // paths above, which belong to this invocation alone.
    EXPECT_EQ(invocation->latestStdoutLogPath, root.filePath("logs/stdout.log"));
    EXPECT_EQ(invocation->latestStderrLogPath, root.filePath("logs/stderr.log"));
    // The prompt is compared by length only, so a change to its wording that alters the length has
    // to update this number.
    EXPECT_EQ(invocation->promptPayload.size(), 277);
    EXPECT_EQ(test::folderTree(folder.path()),
              (QStringList{"context.json", "instructions.md", "logs/", "manifest.json",
                           "transcript.md"}));
    EXPECT_EQ(test::fileBytes(folder.filePath("transcript.md")), text.toUtf8());

    QJsonObject manifest;
    manifest.insert("workspaceID", workspace.workspaceID);
    manifest.insert("invocationID", "invocation-002");
    manifest.insert("createdAt", "2026-05-06T07:08:09Z");
    // The string is 6 UTF-16 units and 10 UTF-8 bytes long, but the two regional indicators form
    // one flag, which leaves a, b and the flag. Neither size() nor the file size would give 3.
    manifest.insert("transcriptCharacterCount", 3);
    manifest.insert("inputFiles", QJsonArray{"manifest.json", "instructions.md", "transcript.md",
                                             "context.json"});
    manifest.insert("expectedOutputFiles", QJsonArray{"summary.md"});
    EXPECT_EQ(test::jsonObject(folder.filePath("manifest.json")), manifest);
    QJsonObject context;
    context.insert("sourceSessionID",
                   workspace.sourceSessionID.toString(QUuid::WithoutBraces).toUpper());
    context.insert("invocationID", "invocation-002");
    context.insert("createdAt", "2026-05-06T07:08:09Z");
    context.insert("transcriptCharacterCount", 3);
    EXPECT_EQ(test::jsonObject(folder.filePath("context.json")), context);
    const QByteArray instructions = test::fileBytes(folder.filePath("instructions.md"));
    EXPECT_EQ(instructions,
              QByteArray("# rezuror Meeting Summary Invocation\n\n"
                         "This directory contains the scoped files for one agent "
                         "invocation.\n\n"
                         "Read:\n- transcript.md\n- context.json\n- instructions.md\n\n"
                         "Write:\n- summary.md\n\n"
                         "Task-specific instruction:\n\nSum up."));

    const auto next = workspace.prepareInvocation(QStringLiteral("more"), QStringLiteral("i"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->invocationID, QStringLiteral("invocation-003"));
}

// A missing, blank or undecodable file gives no summary at all, so the caller sees one result for
// the three cases. Usable text is trimmed at both ends, while the line break inside it stays.
TEST_F(SummaryWorkspaceTest, AnInvocationSummaryCountsOnlyWhenItIsReadableText)
{
    const auto made =
        manager().createWorkspace(test::transcript(QUuid::createUuid(), {}), QString(), QString());
    ASSERT_TRUE(made);
    const auto invocation = (*made)->prepareInvocation(QStringLiteral("t"), QStringLiteral("i"));
    ASSERT_TRUE(invocation);
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // none: no file
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"blank", QByteArray(" \n\t \n"), std::nullopt},
        {"not UTF-8", QByteArray("Summary \xff\xfe here"), std::nullopt},
        {"text", QByteArray("\n  ## Summary\nDone.  \n"), QStringLiteral("## Summary\nDone.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one invocation, so the previous file has to go first; otherwise a case
        // without content would read old text. The result is ignored because there may be nothing
        // to remove.
        QFile::remove(invocation->summaryFilePath);
        if (c.content) {
            QFile file(invocation->summaryFilePath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        EXPECT_EQ((*made)->loadInvocationSummary(*invocation), c.expected);
    }
}

// Having nothing new is not an error here: blank text and an absent source file both leave the
// existing file untouched.
TEST_F(SummaryWorkspaceTest, TheFinalSummaryAndTheLatestLogsKeepWhatWasThereWhenThereIsNothingNew)
{
    const auto made =
        manager().createWorkspace(test::transcript(QUuid::createUuid(), {}), QString(), QString());
    ASSERT_TRUE(made);
    auto& workspace = **made;
    const QDir root(workspace.rootPath);
    ASSERT_TRUE(workspace.writeFinalSummary(QStringLiteral("  ## Summary\nFirst.\n\n")));
    EXPECT_EQ(test::fileBytes(root.filePath("summary.md")), QByteArray("## Summary\nFirst."));
    // The call still reports success, so its result does not tell whether anything was written.
    ASSERT_TRUE(workspace.writeFinalSummary(QStringLiteral(" \n ")));
    EXPECT_EQ(test::fileBytes(root.filePath("summary.md")), QByteArray("## Summary\nFirst."));

    const QString latest = root.filePath(QStringLiteral("logs/stdout.log"));
    const QString source = root.filePath(QStringLiteral("one.log"));
    {
        // The inner scope closes the file, which flushes the bytes to disk before they are copied.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("new");
    }
    SessionSummaryAgentWorkspace::copyFileIfPresent(source, latest);
    EXPECT_EQ(test::fileBytes(latest), QByteArray("new"));
    SessionSummaryAgentWorkspace::copyFileIfPresent(root.filePath(QStringLiteral("absent.log")),
                                                    latest);
    EXPECT_EQ(test::fileBytes(latest), QByteArray("new"));
}

} // namespace
} // namespace rezuror
