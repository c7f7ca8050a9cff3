/*
 * Has the workspace manager build chat folders for recorded meetings under a temporary home and
 * compares the files with exact texts. Materialising a record returns a copy with the workspace
 * id, path and update time filled in, and later calls take that copy to find the folder again. The
 * tests move a shared clock between calls to tell rewritten files from kept ones. They also feed
 * in stored paths that lead elsewhere, damaged or missing files, and sessions without segments.
 * The texts of transcript lines and timestamps are checked on their own as well.
 */
#include "SessionTestData.h"
#include "support/TemporaryHome.h"

#include "platform/foundation/Uuid.h"
#include "sessions/FileSystemAgentSessionWorkspaceManager.h"
#include "sessions/TranscriptFormatting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace rezuror {
namespace {

using test::segment;
using test::speaker;

class ChatWorkspaceTest : public ::testing::Test {
protected:
    // The manager gets a function and not a time, so a test that changes the clock affects the
    // next call. The lambda holds this fixture's address, which is valid because the manager is a
    // member of it.
    ChatWorkspaceTest() : manager(home.dataHome(), [this] { return clock; }) {}

    QString root() const
    {
        return QDir(home.dataHome()).filePath(QStringLiteral("rezuror/agent-workspaces"));
    }

    // The record has no workspace id or path, so the manager has to choose both. The blanks around
    // the title show whether it is trimmed.
    AgentSessionRecord newRecord() const
    {
        return AgentSessionRecord::make(
            QUuid::createUuid(), recordingID, std::nullopt, std::nullopt, AgentCompanionID::claude,
            AgentTransportKind::cli, AgentSessionState::idle, QStringLiteral("  Weekly sync  "),
            test::sessionStart(), test::sessionStart().addSecs(5));
    }

    // The three segments cover a speaker without an entry ("you"), one with a saved name
    // ("speaker_2" is Ana), and times on both sides of an hour. The record's own text differs from
    // the segments, which shows which of the two a transcript is made from.
    SessionRecordingDetail detail() const
    {
        return SessionRecordingDetail(
            test::record(recordingID, QStringLiteral("stored text")),
            {segment(0, 3, QStringLiteral("you"), QStringLiteral("Hello")),
             segment(1, 3600, QStringLiteral("speaker_2"), QStringLiteral("Hi there")),
             segment(2, 3700, QStringLiteral("speaker_2"), QStringLiteral("Again"))},
            {speaker(QStringLiteral("speaker_2"), QStringLiteral("Ana"), 3600)});
    }

    test::TemporaryHome home;
    QUuid recordingID = QUuid::createUuid();
    QDateTime clock = QDateTime(QDate(2026, 5, 1), QTime(9, 30, 15), QTimeZone::utc());
    // Declared last because its initialiser uses the home, and so that it is destroyed before the
    // home and the clock.
    FileSystemAgentSessionWorkspaceManager manager;
};

TEST_F(ChatWorkspaceTest, MaterialisesTheExportedMeetingWithItsExactFiles)
{
    const AgentSessionRecord record = newRecord();
    const auto made = manager.materializeWorkspace(record, detail());
    ASSERT_TRUE(made) << made.error().toStdString();

    // The folder name uses the id in lower case, while the manifest below stores the same id in
    // upper case. Comparing the two as text would fail.
    const QString id =
        QStringLiteral("meeting-chat-") + record.id.toString(QUuid::WithoutBraces).toLower();
    EXPECT_EQ(made->workspaceID, id);
    EXPECT_EQ(made->rootPath, QDir(root()).filePath(id));
    EXPECT_EQ(made->updatedSessionRecord.workspaceID, id);
    EXPECT_EQ(made->updatedSessionRecord.workspacePath, made->rootPath);
    // The clock is later than the record's own update time here, so it wins. The test with a
    // future time shows the other case.
    EXPECT_EQ(made->updatedSessionRecord.updatedAt, clock);
    // Names ending in "/" are folders. The list is complete, so an additional file written by the
    // manager fails here.
    EXPECT_EQ(test::folderTree(made->rootPath),
              (QStringList{"action-items.md", "artifacts/", "context.json", "conversation.md",
                           "instructions.md", "logs/", "manifest.json", "notes.md", "session.json",
                           "summary.md", "transcript.latest.md", "transcript.md"}));

    const QDir folder(made->rootPath);
    const QByteArray manifestBytes =
        test::fileBytes(folder.filePath(QStringLiteral("manifest.json")));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestBytes).object();
    EXPECT_EQ(manifest.keys(),
              (QStringList{"agentSessionID", "artifactFiles", "createdAt", "inputFiles",
                           "linkedSessionRecordingID", "taskType", "workspaceID"}));
    // The positions in the raw bytes are compared because a parsed QJsonObject sorts its keys and
    // would hide the written order.
    EXPECT_LT(manifestBytes.indexOf("agentSessionID"), manifestBytes.indexOf("workspaceID"))
        << "keys written in ascending order";
    EXPECT_EQ(manifest.value("agentSessionID").toString(), platform::upperUuidString(record.id));
    EXPECT_EQ(manifest.value("workspaceID").toString(), id);
    EXPECT_EQ(manifest.value("taskType").toString(), QStringLiteral("meeting-chat"));
    EXPECT_EQ(manifest.value("createdAt").toString(), QStringLiteral("2026-05-01T09:30:15Z"));
    // The array keeps its order, so the sequence counts here as well as the contents. The notes,
    // the summary and the conversation are not listed as input.
    EXPECT_EQ(
        manifest.value("inputFiles").toArray(),
        QJsonArray::fromStringList({"manifest.json", "session.json", "transcript.md",
                                    "transcript.latest.md", "context.json", "instructions.md"}));

    const QJsonObject session = test::jsonObject(folder.filePath(QStringLiteral("session.json")));
    EXPECT_EQ(session.value("title").toString(), QStringLiteral("Weekly sync"));
    EXPECT_EQ(session.value("companionID").toString(), QStringLiteral("claude"));
    EXPECT_EQ(session.value("updatedAt").toString(), QStringLiteral("2026-05-01T09:30:15Z"));

    const QJsonObject context = test::jsonObject(folder.filePath(QStringLiteral("context.json")));
    // The two numbers have different sources: three segments, but one saved speaker. The labels
    // below are two, because "you" takes part without a speaker entry.
    EXPECT_EQ(context.value("segmentCount").toInt(), 3);
    EXPECT_EQ(context.value("speakerCount").toInt(), 1);
    EXPECT_EQ(context.value("participantLabels").toArray(),
              QJsonArray::fromStringList({"You", "Ana"}));

    const QByteArray instructions =
        test::fileBytes(folder.filePath(QStringLiteral("instructions.md")));
    // The length and the number of line breaks stand in for the full text. An edit to the
    // instructions usually changes the first and has to be followed here.
    EXPECT_EQ(QString::fromUtf8(instructions).size(), 402);
    EXPECT_EQ(instructions.count('\n'), 18);
    // The full transcript uses saved names, so "speaker_2" appears as Ana. An offset of 3600
    // seconds gives 1:00:00 and 3700 gives 1:01:40. There is no line break at the end.
    EXPECT_EQ(test::fileBytes(folder.filePath(QStringLiteral("transcript.md"))),
              QByteArray("[00:03] You: Hello\n[1:00:00] Ana: Hi there\n[1:01:40] Ana: Again"));
    // The latest transcript is made from segments alone, without the saved speakers, so the same
    // voice is labelled from its id as "Speaker 2".
    EXPECT_EQ(test::fileBytes(folder.filePath(QStringLiteral("transcript.latest.md"))),
              QByteArray("[00:03] You: Hello\n[1:00:00] Speaker 2: Hi there\n"
                         "[1:01:40] Speaker 2: Again"));
    EXPECT_TRUE(test::fileBytes(folder.filePath(QStringLiteral("summary.md"))).isEmpty());
}

// A second run refreshes the files that the manager generates and leaves those that the agent
// fills in.
TEST_F(ChatWorkspaceTest, MaterialisingAgainKeepsWhatTheAgentWrote)
{
    const auto first = manager.materializeWorkspace(newRecord(), detail());
    ASSERT_TRUE(first);
    const QDir folder(first->rootPath);
    {
        // The inner scope closes the file, so its text is on disk before the manager looks at it.
        QFile conversation(folder.filePath(QStringLiteral("conversation.md")));
        ASSERT_TRUE(conversation.open(QIODevice::WriteOnly));
        conversation.write("agent notes");
    }
    // A folder now stands where the summary file was. The second run has to accept whatever exists
    // under that name and neither fail nor replace it.
    QFile::remove(folder.filePath(QStringLiteral("summary.md")));
    ASSERT_TRUE(folder.mkdir(QStringLiteral("summary.md")));

    clock = clock.addSecs(90);
    // Passing the returned record matters: a fresh newRecord() has another id and would get
    // another folder.
    const auto second = manager.materializeWorkspace(first->updatedSessionRecord, detail());
    ASSERT_TRUE(second) << second.error().toStdString();
    EXPECT_EQ(second->rootPath, first->rootPath);
    EXPECT_EQ(test::fileBytes(folder.filePath(QStringLiteral("conversation.md"))),
              QByteArray("agent notes"));
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("summary.md"))).isDir());
    // The manifest is written anew, as its time shows: 09:30:15 plus 90 seconds is 09:31:45.
    EXPECT_EQ(test::jsonObject(folder.filePath(QStringLiteral("manifest.json")))
                  .value("createdAt")
                  .toString(),
              QStringLiteral("2026-05-01T09:31:45Z"));
}

TEST_F(ChatWorkspaceTest, AStoredIdOrPathThatLeadsOutOfTheWorkspacesIsMadeAnew)
{
    const QString outside = QDir(home.path()).filePath(QStringLiteral("elsewhere"));
    struct Case {
        const char* name;
        std::optional<QString> workspaceID;
        std::optional<QString> workspacePath;
    };
    // Joined to the root, ".." is its parent and "a/../../b" ends in a sibling "b". The last path
    // begins with the root as plain text and still leaves it once its ".." parts are resolved, so
    // comparing the beginning of the raw path would not be enough.
    const Case cases[] = {
        {"parent folder as id", QStringLiteral(".."), std::nullopt},
        {"nested id", QStringLiteral("a/../../b"), std::nullopt},
        {"path outside", std::nullopt, outside},
        {"path climbing out", std::nullopt, root() + QStringLiteral("/x/../../../elsewhere")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgentSessionRecord record = newRecord();
        record.workspaceID = c.workspaceID;
        record.workspacePath = c.workspacePath;
        const auto made = manager.materializeWorkspace(record, detail());
        ASSERT_TRUE(made) << made.error().toStdString();
        // The new folder lies directly below the root, and its id has the usual form. The stored
        // value is replaced and does not make the call fail.
        EXPECT_EQ(QFileInfo(made->rootPath).path(), root());
        EXPECT_TRUE(made->workspaceID.startsWith(QStringLiteral("meeting-chat-")));
        // Neither the outside path nor the place the nested id points to may have been created on
        // the way.
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(
            QFileInfo::exists(QDir(home.dataHome()).filePath(QStringLiteral("rezuror/b"))));
    }

    AgentSessionRecord stray = newRecord();
    stray.workspacePath = outside;
    // The folder exists this time, so a missing folder cannot be the reason that nothing is
    // written.
    ASSERT_TRUE(QDir().mkpath(outside));
    const auto written = manager.writeLatestTranscript(stray, {});
    // The result has two layers: the outer one tells whether an error occurred, the inner one
    // whether a transcript was written. Refusing the path is no error, just false.
    ASSERT_TRUE(written);
    EXPECT_FALSE(*written);
    EXPECT_TRUE(QDir(outside).isEmpty());

    // Stored values that stay inside the root are respected. The id is trimmed, and the folder may
    // have a name other than the id.
    AgentSessionRecord inside = newRecord();
    inside.workspaceID = QStringLiteral("  my-chat  ");
    inside.workspacePath = root() + QStringLiteral("/custom");
    const auto made = manager.materializeWorkspace(inside, detail());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->rootPath, root() + QStringLiteral("/custom"));
    EXPECT_EQ(made->workspaceID, QStringLiteral("my-chat"));
}

TEST_F(ChatWorkspaceTest, TheLatestTranscriptHoldsTheLastTwentySegmentsOldestFirst)
{
    std::vector<TranscriptSegment> segments;
    // The segments are added newest first, so the expected order shows that the text is sorted and
    // not taken as given.
    for (int i = 24; i >= 0; --i) {
        segments.push_back(segment(i, i * 10.0, QStringLiteral("speaker_1"), QString::number(i)));
    }
    const QString text = FileSystemAgentSessionWorkspaceManager::latestTranscriptMarkdown(segments);
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 20);
    // Of the segments 0 to 24, the last twenty are 5 to 24. Each starts at ten times its number,
    // so 5 is at 50 seconds and 24 at 240 seconds, or 04:00.
    EXPECT_EQ(lines.first(), QStringLiteral("[00:50] Speaker 1: 5"));
    EXPECT_EQ(lines.last(), QStringLiteral("[04:00] Speaker 1: 24"));

    struct Case {
        std::optional<QString> id;
        const char* label;
    };
    // Ids are trimmed and matched without regard to case, and the number loses its leading zero.
    // Zero is not taken as a speaker number, so "speaker_0" stays as it is, like other ids without
    // a known form.
    const Case cases[] = {{QStringLiteral(" you "), "You"},
                          {QStringLiteral("SPEAKER_03"), "Speaker 3"},
                          {QStringLiteral("speaker_0"), "speaker_0"},
                          {QStringLiteral("Unknown_System"), "Unknown speaker"},
                          {std::nullopt, "Unknown speaker"},
                          {QStringLiteral("Guest"), "Guest"}};
    for (const Case& c : cases) {
        // The start time of -4 is counted as zero, so the label is the one part of the line that
        // changes between cases.
        EXPECT_EQ(FileSystemAgentSessionWorkspaceManager::latestTranscriptMarkdown(
                      {segment(0, -4, c.id, QStringLiteral("x"))}),
                  QStringLiteral("[00:00] ") + QString::fromUtf8(c.label) + QStringLiteral(": x"));
    }
    EXPECT_EQ(FileSystemAgentSessionWorkspaceManager::latestTranscriptMarkdown({}),
              QStringLiteral("No recent transcript segments were captured."));
}

TEST_F(ChatWorkspaceTest, WritingTheLatestTranscriptNeedsTheFolderAndSparesABrokenSessionFile)
{
    const auto made = manager.materializeWorkspace(newRecord(), detail());
    ASSERT_TRUE(made);
    const QDir folder(made->rootPath);
    const QString sessionPath = folder.filePath(QStringLiteral("session.json"));

    clock = clock.addSecs(600);
    auto written = manager.writeLatestTranscript(
        made->updatedSessionRecord, {segment(0, 1, QStringLiteral("you"), QStringLiteral("new"))});
    // Both layers are checked, and the order matters: the inner value may be read only when there
    // is no error.
    ASSERT_TRUE(written && *written);
    EXPECT_EQ(test::fileBytes(folder.filePath(QStringLiteral("transcript.latest.md"))),
              QByteArray("[00:01] You: new"));
    // Writing the latest transcript also updates the time in session.json: 09:30:15 plus 600
    // seconds is 09:40:15.
    EXPECT_EQ(test::jsonObject(sessionPath).value("updatedAt").toString(),
              QStringLiteral("2026-05-01T09:40:15Z"));

    {
        // From here on session.json cannot be parsed, so its update time cannot be changed.
        QFile broken(sessionPath);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{not json");
    }
    written = manager.writeLatestTranscript(
        made->updatedSessionRecord,
        {segment(0, 2, QStringLiteral("you"), QStringLiteral("newer"))});
    ASSERT_TRUE(written && *written);
    // The broken file keeps its bytes and is not replaced by a new one. The transcript is written
    // all the same, so one damaged file does not stop the live text.
    EXPECT_EQ(test::fileBytes(sessionPath), QByteArray("{not json"));
    EXPECT_EQ(test::fileBytes(folder.filePath(QStringLiteral("transcript.latest.md"))),
              QByteArray("[00:02] You: newer"));

    // Without its folder the write reports false and does not create the folder. Bringing a
    // workspace into being is left to materializeWorkspace.
    ASSERT_TRUE(QDir(made->rootPath).removeRecursively());
    written = manager.writeLatestTranscript(made->updatedSessionRecord, {});
    ASSERT_TRUE(written);
    EXPECT_FALSE(*written);
    EXPECT_FALSE(QFileInfo::exists(made->rootPath));
}

TEST_F(ChatWorkspaceTest, ASessionWithoutSegmentsAndAFutureUpdateTime)
{
    AgentSessionRecord record = newRecord();
    const QDateTime future = clock.addDays(3);
    record.updatedAt = future;
    const auto made = manager.materializeWorkspace(
        record,
        SessionRecordingDetail(test::record(recordingID, QStringLiteral("stored text")), {}, {}));
    ASSERT_TRUE(made);
    const QDir folder(made->rootPath);
    // With no segments the full transcript falls back to the text stored in the record. The latest
    // transcript has no such source and says that nothing was captured.
    EXPECT_EQ(test::fileBytes(folder.filePath(QStringLiteral("transcript.md"))),
              QByteArray("stored text"));
    EXPECT_EQ(test::fileBytes(folder.filePath(QStringLiteral("transcript.latest.md"))),
              QByteArray("No recent transcript segments were captured."));
    const QJsonObject context = test::jsonObject(folder.filePath(QStringLiteral("context.json")));
    // The default of -1 keeps a missing or mistyped count from passing as zero.
    EXPECT_EQ(context.value("segmentCount").toInt(-1), 0);
    // The list of participants is not left empty: one placeholder label stands in when there are
    // no speakers.
    EXPECT_EQ(context.value("participantLabels").toArray(), QJsonArray{"Unknown speaker"});

    // A later update time is kept at materialisation; a latest-transcript write sets the clock.
    EXPECT_EQ(made->updatedSessionRecord.updatedAt, future);
    const QString sessionPath = folder.filePath(QStringLiteral("session.json"));
    EXPECT_EQ(test::jsonObject(sessionPath).value("updatedAt").toString(),
              QStringLiteral("2026-05-04T09:30:15Z"));
    ASSERT_TRUE(manager.writeLatestTranscript(made->updatedSessionRecord, {}));
    // The time goes back three days, from 4 May to 1 May, because this write sets the clock's time
    // without comparing it with the stored one.
    EXPECT_EQ(test::jsonObject(sessionPath).value("updatedAt").toString(),
              QStringLiteral("2026-05-01T09:30:15Z"));
}

TEST(TranscriptTimestamp, WholeSecondsInMinutesBelowAnHourAndInHoursFromIt)
{
    // Fractions are cut off and not rounded: 3599.9 stays 59:59, where rounding would give
    // 1:00:00. Hours have no leading zero, while minutes do. Negative offsets and NaN, which
    // cannot be turned into a whole number, give 00:00.
    const std::pair<double, const char*> cases[] = {
        {59.9, "00:59"},   {3599.5, "59:59"},   {3599.9, "59:59"},
        {3600, "1:00:00"}, {36000, "10:00:00"}, {43200, "12:00:00"},
        {-3, "00:00"},     {0, "00:00"},        {std::nan(""), "00:00"}};
    for (const auto& [offset, expected] : cases) {
        EXPECT_EQ(TranscriptFormatting::timestamp(offset), QString::fromLatin1(expected)) << offset;
    }
}

} // namespace
} // namespace rezuror
