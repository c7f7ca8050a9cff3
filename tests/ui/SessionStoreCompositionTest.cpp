/*
 * Drives a DictationServices built over a temporary support folder, from summarising a meeting to
 * chatting about it, and checks the results in the SQLite file and on disk. A shell script plays
 * the summarising agent, and rows are read back with the sqlite3 tool, so the checks see what
 * another process sees. The order matters: the agent settings are saved before the summary runs,
 * the stored meeting is loaded by its id to make the workspace, and the transcript sync then
 * writes into that workspace.
 */
#include "ui/CompositionRoot.h"

#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "refinement/CLIAgentSettingsStoring.h"
#include "sessions/AgentSessionWorkspaceLatestTranscriptSyncer.h"
#include "sessions/CLISessionSummarizer.h"
#include "sessions/FileSystemAgentSessionWorkspaceManager.h"
#include "sessions/SQLiteAgentSessionStore.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "storage/PersistentObservabilitySignalLogger.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Gives one string per output line, with columns joined by the tool's default "|". Empty lines are
// dropped, so a row holding a single empty value would not show up.
QStringList sqliteRows(const QString& database, const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), database, sql});
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Segments sit four seconds apart by index: index 2 starts at 8 s, which the last check of the
// test reads back as "[00:08]".
TranscriptSegment spoken(int index, const QString& speaker, const QString& text)
{
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.index = index;
    segment.offsetSeconds = index * 4.0;
    segment.timestamp = QDateTime::currentDateTimeUtc();
    segment.speakerID = speaker;
    segment.text = text;
    return segment;
}

TEST(SessionStoreComposition, MeetingsAreSummarisedAndStoredBesideTheHistory)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    const QString support = QDir(home.path()).filePath(QStringLiteral("support"));
    DictationServices services({defaults, hotKeys, support, {}});
    ASSERT_NE(services.sessionSummarizer, nullptr);

    const QString agent = QDir(home.path()).filePath(QStringLiteral("agent"));
    QFile script(agent);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script drains its input first, so the program writing the prompt does not meet a closed
    // pipe. The doubled backslashes reach the shell as \n, which printf turns into line breaks.
    script.write("#!/bin/sh\ncat > /dev/null\nprintf '## Summary\\nWe agreed.\\n## Action "
                 "Items\\n- Ship it - Alice\\n'\n");
    script.close();
    // A newly written file is not executable, and the command could not be started without the
    // owner's execute bit.
    QFile::setPermissions(agent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CLIAgentSettings settings;
    settings.selectedAgentID = QStringLiteral("custom");
    settings.customCommandPath = agent;
    services.cliAgentSettingsStore->saveCLIAgentSettings(settings);

    LocalTranscriptionHistoryRecord history;
    history.id = QUuid::createUuid();
    history.timestamp = QDateTime::currentDateTimeUtc();
    history.rawTranscript = QStringLiteral("dictated");
    // This dictation goes into the same database before the meeting does, so the later query shows
    // that storing a meeting leaves the history in place.
    services.localStorageStore->appendTranscriptionHistoryRecord(history);

    const QUuid id = QUuid::createUuid();
    std::vector<SessionSpeaker> speakers(1);
    speakers[0].id = QUuid::createUuid();
    speakers[0].speakerID = QStringLiteral("speaker_1");
    speakers[0].displayName = QStringLiteral("Alice");
    const SessionTranscript meeting(
        id, QDateTime::currentDateTimeUtc().addSecs(-60), QDateTime::currentDateTimeUtc(),
        {spoken(0, QStringLiteral("speaker_1"), QStringLiteral("Ship it.")),
         spoken(1, QStringLiteral("you"), QStringLiteral("Yes."))},
        speakers, std::nullopt);
    const auto result =
        services.sessionSummarizer->summarizeAndPersist(meeting, QStringLiteral("meeting"));
    // The streamed text is evaluated only when the check fails, which is just when the optional
    // holds a message.
    EXPECT_FALSE(result.warningMessage) << result.warningMessage->toStdString();

    const QString database =
        QDir(support).filePath(QStringLiteral("rezuror/local_storage.sqlite3"));
    EXPECT_EQ(
        sqliteRows(database, QStringLiteral("SELECT raw_transcript FROM transcription_history;")),
        QStringList{"dictated"});
    // SQLite prints a true comparison as 1, so "1|2" means that the agent's "- Ship it - Alice"
    // was stored as a checklist line with an owner, and that both segments were counted.
    const QStringList stored = sqliteRows(
        database, QStringLiteral("SELECT instr(summary, '- [ ] Ship it (owner: Alice)') > 0, "
                                 "segment_count FROM session_recordings;"));
    EXPECT_EQ(stored, QStringList{"1|2"});
    // Counted before the chat below makes its own workspace: the summary run alone accounts for
    // this one folder.
    EXPECT_EQ(QDir(QDir(support).filePath(QStringLiteral("rezuror/agent-workspaces")))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .size(),
              1);

    // A chat about the stored meeting: materialised, saved, and kept up to date while it runs.
    const auto detail = services.sessionRecordingStore->loadSessionRecordingDetail(id);
    ASSERT_TRUE(detail);
    const auto record = AgentSessionRecord::make(
        QUuid::createUuid(), id, std::nullopt, std::nullopt, AgentCompanionID::custom,
        AgentTransportKind::cli, AgentSessionState::idle, QStringLiteral("Session chat"),
        QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
    const auto made = services.agentSessionWorkspaceManager->materializeWorkspace(record, *detail);
    ASSERT_TRUE(made);
    // The record returned by the manager is saved, not the one passed in, because the returned one
    // carries the workspace path that the next query expects.
    ASSERT_TRUE(services.agentSessionStore->saveAgentSession(made->updatedSessionRecord, {}));
    EXPECT_EQ(sqliteRows(database, QStringLiteral("SELECT workspace_path FROM agent_sessions;")),
              QStringList{made->rootPath});

    std::vector<MeetingTranscriptSyncState> states;
    EXPECT_EQ(services.latestTranscriptSyncer->debounceDuration(), std::chrono::milliseconds(250));
    // The callback appends to a local vector, so the test has to see the sync through to its third
    // and last state, idle, before it reads the file.
    services.latestTranscriptSyncer->scheduleSync(
        id, {spoken(2, QStringLiteral("you"), QStringLiteral("Live words."))},
        [&states](const MeetingTranscriptSyncState& state) { states.push_back(state); });
    ASSERT_TRUE(test::waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back(), MeetingTranscriptSyncState::idle());
    QFile latest(QDir(made->rootPath).filePath(QStringLiteral("transcript.latest.md")));
    ASSERT_TRUE(latest.open(QIODevice::ReadOnly));
    // The speaker id "you" is shown as "You" although the meeting's speaker list names only
    // speaker_1.
    EXPECT_EQ(latest.readAll(), QByteArray("[00:08] You: Live words."));
}

} // namespace
} // namespace rezuror
