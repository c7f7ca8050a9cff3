/*
 * Runs the session summarizer from start to finish with a bash script playing the command-line
 * agent, and checks the three places a run leaves traces: the workspace folder, the session
 * database and the signal log. The agent settings decide the script's first argument and so its
 * behaviour, which means they have to be saved before the summarizer runs. A long transcript goes
 * out in windows, the answers are joined for a final call, and that answer is put into fixed
 * sections before it is saved. The other tests take one part away, such as the agent, its time or
 * the database, and check that the transcript is still kept. One replaces the agent with a
 * rewriter inside the process.
 */
#include "SessionTestData.h"
#include "storage/StorageTestTools.h"
#include "support/TemporaryHome.h"

#include "platform/defaults/InMemoryUserDefaults.h"
#include "refinement/CLIAgentDetector.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "sessions/CLISessionSummarizer.h"
#include "sessions/FileSystemSessionSummaryAgentWorkspaceManager.h"
#include "sessions/MeetingSummarization.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "sessions/SessionText.h"
#include "sessions/SpeakerLabeledTranscript.h"
#include "storage/ObservabilitySignalEventStoring.h"
#include "storage/PersistentObservabilitySignalLogger.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::segment;
using test::speaker;

// A stand-in for the user's command-line agent: reads the prompt on its standard input and
// answers as its first argument says.
const char* fakeAgentScript = R"(#!/bin/bash
payload=$(cat)
case "$1" in
  sleep) sleep 5; echo late ;;
  noisy) head -c 1048576 /dev/zero | tr '\0' 'e' >&2; echo "## Summary"; echo "Noisy but done." ;;
  *)
    if [[ "$payload" == "You are summarizing chunk window"* ]]; then
      echo "- window summary of ${#payload} characters"
    else
      cat <<'ANSWER'
Sure! Here is what I found.

Summary: ignored words
The team reviewed the launch plan.

## participants
- Alice
- You

Action items:
- [x] Ship it - Alice
- Update the young layout
* [ ] Call the vendor (owner: speaker 2)

### Discussion Notes:
- Budget was discussed.
ANSWER
    fi ;;
esac
)";

// About 40,000 characters in 400 segments of three speakers.
SessionTranscript longMeeting(const QUuid& id)
{
    std::vector<TranscriptSegment> segments;
    // The speakers take turns in this order, so "you" speaks first and has 134 of the 400
    // segments; the other two have 133 each.
    const QString keys[] = {QStringLiteral("you"), QStringLiteral("speaker_1"),
                            QStringLiteral("speaker_2")};
    for (int i = 0; i < 400; ++i) {
        QString text =
            QStringLiteral("Point %1 about the launch, the budget and the schedule; ").arg(i);
        // Pads the text to at least 82 characters, and the cut below brings it to exactly 82. The
        // texts alone make 400 times 82, or 32,800 characters; times and speaker labels add the
        // rest.
        while (text.size() < 82) {
            text += QStringLiteral("more words ");
        }
        // Segments start 9 seconds apart, so the last one starts at 399 times 9, or 3591, just
        // inside the 3600 given below.
        segments.push_back(segment(i, i * 9.0, keys[i % 3], text.left(82)));
    }
    // Alice is listed first although "you" speaks first. The expected summary has You, Alice,
    // Speaker 2, so the order of this list must not decide the order of the sections. speaker_2
    // has no name and gets a label made from its key.
    return test::transcript(
        id, std::move(segments),
        {speaker(keys[1], QStringLiteral("Alice"), 9), speaker(keys[0]), speaker(keys[2])}, 3600);
}

class SessionSummarizerTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the settings store is ready for use
    // here. A test that needs another behaviour or time limit saves new settings over these.
    SessionSummarizerTest()
    {
        agentPath = QDir(home.path()).filePath(QStringLiteral("fake-agent"));
        test::writeExecutable(agentPath, fakeAgentScript);
        useCustomAgent(QStringLiteral("summarize"), 60);
    }

    // The first argument is what the script switches on: "sleep" and "noisy" have branches of
    // their own, and any other word gives the normal answer.
    void useCustomAgent(const QString& arguments, qint64 timeoutSeconds)
    {
        CLIAgentSettings settings;
        settings.selectedAgentID = QStringLiteral("custom");
        settings.customCommandPath = agentPath;
        settings.customArguments = arguments;
        settings.timeoutSeconds = timeoutSeconds;
        settingsStore->saveCLIAgentSettings(settings);
    }

    // Builds a new summarizer and workspace manager on each call, while the stores and the logger
    // are shared, so a test can look at what a run left behind. An empty clock is handed on as it
    // is; a test passes one to fix the time used in folder names.
    std::unique_ptr<CLISessionSummarizer> summarizer(std::function<QDateTime()> clock = {})
    {
        CLISessionSummarizer::Dependencies d;
        d.sessionStore = sessionStore;
        d.cliAgentSettingsStore = settingsStore;
        // An empty environment and an empty list of known agents keep the result independent of
        // what is installed on the machine that runs the tests.
        d.cliAgentDetector = std::make_shared<CLIAgentDetector>(
            QProcessEnvironment(), std::vector<CLIAgentDetector::KnownAgent>{});
        d.cliAppRuleStore = ruleStore;
        d.workspaceManager =
            std::make_shared<FileSystemSessionSummaryAgentWorkspaceManager>(home.dataHome(), clock);
        d.observabilitySignalLogger = signalLogger;
        return std::make_unique<CLISessionSummarizer>(d);
    }

    QString workspacesRoot() const
    {
        return QDir(home.dataHome()).filePath(QStringLiteral("rezuror/agent-workspaces"));
    }
    // A folder that does not exist gives an empty list, so this can be called before the first
    // run. Sorting by name makes the order predictable when there are several workspaces.
    QStringList workspaces() const
    {
        return QDir(workspacesRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString databasePath() const
    {
        return QDir(home.dataHome()).filePath(QStringLiteral("rezuror/local_storage.sqlite3"));
    }
    // The newest event comes first in the list, which matters where one test makes several runs.
    // The check is an EXPECT because a fatal assertion cannot be used in a function that returns a
    // value; the empty event then avoids reading the front of an empty list.
    ObservabilitySignalEvent lastEvent()
    {
        const auto events = signalLogger->loadSignalEvents();
        EXPECT_FALSE(events.empty());
        return events.empty() ? ObservabilitySignalEvent{} : events.front();
    }

    // The order of these members matters. The home and the defaults come before the stores built
    // on them, and the signal store and date provider come before the logger that takes both.
    test::TemporaryHome home;
    QString agentPath;
    platform::InMemoryUserDefaults defaults;
    std::shared_ptr<UserDefaultsCLIAgentSettingsStore> settingsStore =
        std::make_shared<UserDefaultsCLIAgentSettingsStore>(defaults);
    std::shared_ptr<UserDefaultsCLIAppRuleStore> ruleStore =
        std::make_shared<UserDefaultsCLIAppRuleStore>(defaults);
    UserDefaultsObservabilitySignalEventStore signalStore{defaults};
    SystemObservabilitySignalDateProvider dateProvider;
    std::shared_ptr<PersistentObservabilitySignalLogger> signalLogger =
        std::make_shared<PersistentObservabilitySignalLogger>(signalStore, dateProvider,
                                                              [] { return true; });
    std::shared_ptr<SQLiteSessionRecordingSummaryStore> sessionStore =
        std::make_shared<SQLiteSessionRecordingSummaryStore>(home.dataHome());
};

TEST_F(SessionSummarizerTest, ALongMeetingIsSummarisedInWindowsAndNormalisedIntoTheSixSections)
{
    const QUuid id = QUuid::createUuid();
    const SessionTranscript meeting = longMeeting(id);
    const QString labeled = SpeakerLabeledTranscript::build(meeting);
    // Guards the setup: more than 38,000 characters cannot fit into three windows of 12,000, so
    // the run has to use at least four.
    ASSERT_GT(SessionText::graphemeCount(labeled), 38000);

    const auto result = summarizer()->summarizeAndPersist(meeting, QStringLiteral(" meeting "));
    // The text after the check is evaluated only when the check fails, that is, when there is a
    // message to dereference.
    EXPECT_FALSE(result.warningMessage) << result.warningMessage->toStdString();
    ASSERT_TRUE(result.saveOutcome.saved);

    // The windows are cut again here with the same function and limit, so that the files of the
    // run can be compared with them piece by piece.
    const QStringList windows = MeetingSummarization::transcriptWindows(labeled, 12000);
    ASSERT_EQ(windows.size(), 4);
    ASSERT_EQ(workspaces().size(), 1);
    const QString workspace = QDir(workspacesRoot()).filePath(workspaces().front());
    EXPECT_TRUE(workspaces().front().startsWith(QStringLiteral("meeting-summary-")));
    EXPECT_TRUE(workspaces().front().endsWith(id.toString(QUuid::WithoutBraces).toLower()));

    // Folders end in a slash. summary.md is expected at this level alone: an invocation has its
    // own input, manifest and logs, but no summary file.
    QStringList expected = {"context.json",  "instructions.md", "invocations/",
                            "logs/",         "logs/stderr.log", "logs/stdout.log",
                            "manifest.json", "summary.md",      "transcript.md"};
    // Five invocations are expected: one for each of the four windows and a last one that combines
    // their answers.
    for (int n = 1; n <= 5; ++n) {
        const QString folder = QStringLiteral("invocations/invocation-00%1").arg(n);
        for (const QString& entry :
             {QStringLiteral("/"), QStringLiteral("/context.json"),
              QStringLiteral("/instructions.md"), QStringLiteral("/logs/"),
              QStringLiteral("/logs/stderr.log"), QStringLiteral("/logs/stdout.log"),
              QStringLiteral("/manifest.json"), QStringLiteral("/transcript.md")}) {
            expected.append(folder + entry);
        }
    }
    // The entries were added by folder, so they are sorted before being compared with the listing
    // of the real tree.
    expected.sort();
    EXPECT_EQ(test::folderTree(workspace), expected);

    const QDir invocations(QDir(workspace).filePath(QStringLiteral("invocations")));
    for (int n = 1; n <= 5; ++n) {
        const QDir folder(invocations.filePath(QStringLiteral("invocation-00%1").arg(n)));
        const QJsonObject manifest =
            QJsonDocument::fromJson(
                test::fileBytes(folder.filePath(QStringLiteral("manifest.json"))))
                .object();
        // The count is in graphemes, what a reader sees as characters, and not in bytes. It has to
        // match the transcript file beside it, and the limit of 12,000 also holds for the final
        // call.
        const qint64 characters = manifest.value("transcriptCharacterCount").toInteger();
        EXPECT_GT(characters, 0);
        EXPECT_LE(characters, 12000) << "invocation " << n;
        EXPECT_EQ(characters, SessionText::graphemeCount(QString::fromUtf8(test::fileBytes(
                                  folder.filePath(QStringLiteral("transcript.md"))))));
        // The first four calls get the windows unchanged and in order. The fifth gets other text,
        // which is checked after the loop.
        if (n <= 4) {
            EXPECT_EQ(QString::fromUtf8(
                          test::fileBytes(folder.filePath(QStringLiteral("transcript.md")))),
                      windows.at(n - 1));
            // These opening words are also what the script looks for on its input, so they decide
            // that it answers with a window summary and not with the full one.
            EXPECT_TRUE(
                test::fileBytes(folder.filePath(QStringLiteral("instructions.md")))
                    .contains(
                        QStringLiteral(
                            "You are summarizing chunk window %1 of 4 for hierarchical pass 1")
                            .arg(n)
                            .toUtf8()));
        }
    }
    const QByteArray finalTranscript =
        test::fileBytes(invocations.filePath(QStringLiteral("invocation-005/transcript.md")));
    // The final call sees the window answers, not the meeting itself, each under a heading with
    // its pass and window number. They are short enough to fit together, so no second pass is
    // needed.
    EXPECT_TRUE(finalTranscript.startsWith("[Pass 1 Window 1]\n- window summary of "));
    EXPECT_TRUE(finalTranscript.contains("\n\n[Pass 1 Window 4]\n"));

    // The script's chatty first line and the words after "Summary:" are gone. "[x] Ship it -
    // Alice" became an open item owned by Alice, and "speaker 2" got its proper label. "Update the
    // young layout" has no owner, although "young" contains "you". Sections the answer lacked are
    // filled with a placeholder, and the speaker notes get one for each speaker.
    const QString expectedSummary =
        QStringLiteral("## Summary\nThe team reviewed the launch plan.\n\n"
                       "## Participants\n- Alice\n- You\n\n"
                       "## Key Decisions\n- (no key decisions captured)\n\n"
                       "## Action Items\n- [ ] Ship it (owner: Alice)\n- [ ] Update the young "
                       "layout (owner: unknown)\n"
                       "- [ ] Call the vendor (owner: Speaker 2)\n\n"
                       "## Notes by Speaker\n### You\n- (no speaker-attributed notes captured)\n\n"
                       "### Alice\n- (no speaker-attributed notes captured)\n\n"
                       "### Speaker 2\n- (no speaker-attributed notes captured)\n\n"
                       "## Discussion Notes\n- Budget was discussed.");
    // The same text must be in the returned record, the workspace file and the database. The tool
    // ends a row with a line break, hence the extra one in the last comparison.
    EXPECT_EQ(result.record.summary, expectedSummary);
    EXPECT_EQ(test::fileBytes(QDir(workspace).filePath(QStringLiteral("summary.md"))),
              expectedSummary.toUtf8());
    EXPECT_EQ(test::sqlite3Output(databasePath(),
                                  QStringLiteral("SELECT summary FROM session_recordings;")),
              expectedSummary + QStringLiteral("\n"));
    // The source was passed with spaces around it and is stored without them.
    EXPECT_EQ(test::sqlite3Rows(databasePath(),
                                QStringLiteral("SELECT source, segment_count, speaker_count "
                                               "FROM session_recordings;")),
              QStringList{"meeting|400|3"});
    const auto event = lastEvent();
    EXPECT_EQ(event.rewriteStatus, RewriteObservabilityStatus::success);
    EXPECT_EQ(event.rewriteOperation, RewriteObservabilityOperation::sessionSummary);
    EXPECT_EQ(event.rewriteTimeoutSeconds, 60);
}

TEST_F(SessionSummarizerTest, AnAgentPastItsTimeOutCostsOnlyTheSummary)
{
    // The script sleeps for 5 seconds against a limit of 1, so it is cut off well before it can
    // print anything.
    useCustomAgent(QStringLiteral("sleep"), 1);
    const QUuid id = QUuid::createUuid();
    const auto result = summarizer()->summarizeAndPersist(
        test::transcript(id,
                         {segment(0, 1, QStringLiteral("you"), QStringLiteral("Short meeting."))}),
        QStringLiteral("manual"));
    // The message joins the cause to what was saved, so the user learns that the transcript is
    // kept although the summary is missing.
    EXPECT_EQ(result.warningMessage,
              QStringLiteral("Meeting summary rewrite failed: CLI agent timed out before producing "
                             "output. Session was saved with raw transcript only."));
    EXPECT_TRUE(result.saveOutcome.saved);
    // The summary must be null and not an empty text or part of an answer.
    EXPECT_EQ(test::sqlite3Rows(databasePath(),
                                QStringLiteral("SELECT ifnull(summary, 'NULL'), "
                                               "full_transcript FROM session_recordings;")),
              QStringList{"NULL|Short meeting."});
    const auto event = lastEvent();
    EXPECT_EQ(event.rewriteStatus, RewriteObservabilityStatus::failure);
    EXPECT_EQ(event.rewriteErrorCase, QStringLiteral("timed_out"));
    EXPECT_EQ(event.rewriteTimeoutSeconds, 1);
    // A missing latency counts as 0 and so fails the check. The value must cover the full second
    // that was spent waiting.
    EXPECT_GE(event.rewriteLatencyMilliseconds.value_or(0), 1000);
}

TEST_F(SessionSummarizerTest, AnAgentFillingItsErrorOutputStillCompletes)
{
    // The script writes 1,048,576 bytes to its error output before it answers. That is more than a
    // pipe normally holds, so if nobody read that output during the run, the script would block
    // and reach its time limit with no answer.
    useCustomAgent(QStringLiteral("noisy"), 60);
    const QUuid id = QUuid::createUuid();
    const auto result = summarizer()->summarizeAndPersist(
        test::transcript(id, {segment(0, 1, QStringLiteral("you"), QStringLiteral("Hi"))}),
        QString());
    EXPECT_FALSE(result.warningMessage);
    ASSERT_TRUE(result.record.summary);
    EXPECT_TRUE(result.record.summary->startsWith(QStringLiteral("## Summary\nNoisy but done.")));
    // An empty source is passed in, and the record gets the default.
    EXPECT_EQ(result.record.source, QStringLiteral("manual"));
    const QString workspace = QDir(workspacesRoot()).filePath(workspaces().front());
    // The log has the full size, so the error output was stored whole and not cut to its beginning
    // or end.
    EXPECT_EQ(QFileInfo(QDir(workspace).filePath(QStringLiteral("logs/stderr.log"))).size(),
              1048576);
}

TEST_F(SessionSummarizerTest, WithoutAnEngineTheSessionIsSavedWithItsRawTranscript)
{
    struct Case {
        const char* name;
        QString selection;
        QString path;
        bool makesWorkspace;
    };
    // "none" in exactly this spelling and a blank choice stop before a workspace is made. "None"
    // is not recognised as that choice, so it goes on like any agent id and is found missing
    // later, and so does a custom agent with a blank path.
    const Case cases[] = {
        {"none", QStringLiteral("none"), QString(), false},
        {"blank", QStringLiteral("   "), QString(), false},
        {"other case", QStringLiteral("None"), QString(), true},
        {"custom without path", QStringLiteral("custom"), QStringLiteral("  "), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home, so what counts is the growth in the number of workspaces and
        // not the number itself.
        const QStringList before = workspaces();
        CLIAgentSettings settings;
        settings.selectedAgentID = c.selection;
        settings.customCommandPath = c.path;
        // A limit of 0 is not usable as it stands; the event at the end must show 30 in its place.
        settings.timeoutSeconds = 0;
        settingsStore->saveCLIAgentSettings(settings);
        const QUuid id = QUuid::createUuid();
        const auto result = summarizer()->summarizeAndPersist(
            test::transcript(id, {segment(0, 1, std::nullopt, QStringLiteral("words"))}),
            QStringLiteral("notes"));
        EXPECT_EQ(result.warningMessage, CLISessionSummarizer::notConfiguredWarning);
        EXPECT_TRUE(sessionStore->loadSessionRecording(id));
        EXPECT_EQ(workspaces().size(), before.size() + (c.makesWorkspace ? 1 : 0));
        const auto event = lastEvent();
        EXPECT_EQ(event.rewriteErrorCase, QStringLiteral("agent_not_configured"));
        // No agent was started, so the latency is an exact 0 and not an absent value.
        EXPECT_EQ(event.rewriteLatencyMilliseconds, 0);
        EXPECT_EQ(event.rewriteTimeoutSeconds, 30);
    }
}

TEST_F(SessionSummarizerTest, TwoRunsInTheSameSecondGetTheirOwnWorkspaces)
{
    // A fixed time in UTC gives both runs the same second, which is what makes their folder names
    // collide.
    const QDateTime fixed = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0), QTimeZone::utc());
    const QUuid id = QUuid::createUuid();
    const auto transcript =
        test::transcript(id, {segment(0, 1, QStringLiteral("you"), QStringLiteral("Same"))});
    // Two summarizers, each with a workspace manager of its own, so the second cannot lean on a
    // name or counter that the first manager remembers.
    auto first = summarizer([fixed] { return fixed; });
    auto second = summarizer([fixed] { return fixed; });
    EXPECT_FALSE(first->summarizeAndPersist(transcript, QString()).warningMessage);
    EXPECT_FALSE(second->summarizeAndPersist(transcript, QString()).warningMessage);
    // Noon UTC on this day is second 1780315200, so the name is meeting-summary-1780315200-
    // followed by the id in lower case. The second run gets the same name with -2 at the end.
    const QString base = QStringLiteral("meeting-summary-%1-%2")
                             .arg(fixed.toSecsSinceEpoch())
                             .arg(id.toString(QUuid::WithoutBraces).toLower());
    EXPECT_EQ(workspaces(), (QStringList{base, base + QStringLiteral("-2")}));
    const QJsonObject manifest =
        QJsonDocument::fromJson(
            test::fileBytes(
                QDir(workspacesRoot()).filePath(base + QStringLiteral("-2/manifest.json"))))
            .object();
    // The id in the manifest carries the suffix too, so it still matches the name of the folder it
    // lies in.
    EXPECT_EQ(manifest.value("workspaceID").toString(), base + QStringLiteral("-2"));
    // A short transcript needs a single call, and both folders must have the log of their own one.
    // Sharing a folder would mix the files of the two runs.
    for (const QString& name : workspaces()) {
        EXPECT_TRUE(QFileInfo::exists(
            QDir(workspacesRoot())
                .filePath(name + QStringLiteral("/invocations/invocation-001/logs/stdout.log"))));
    }
}

TEST_F(SessionSummarizerTest, ASaveThatFailsIsToldWithTheSummaryKept)
{
    // Breaks just the database. The agent and the workspaces do not need it, so the run gets as
    // far as the save and fails there.
    QDir().mkpath(databasePath()); // a folder where the database should be
    const QUuid id = QUuid::createUuid();
    const auto result = summarizer()->summarizeAndPersist(
        test::transcript(id, {segment(0, 1, QStringLiteral("you"), QStringLiteral("Keep me"))}),
        QString());
    EXPECT_FALSE(result.saveOutcome.saved);
    ASSERT_TRUE(result.warningMessage);
    ASSERT_TRUE(result.saveOutcome.recoveryFilePath);
    // The summary step worked, so the warning has to be about the save. The transcript itself must
    // be in the recovery file.
    EXPECT_TRUE(
        result.warningMessage->startsWith(QStringLiteral("The session could not be saved.")));
    EXPECT_TRUE(test::fileBytes(*result.saveOutcome.recoveryFilePath).contains("Keep me"));
}

// The fixed rewriter a summarizer can be given in place of the engine choice: answers with
// what it was handed, so the call it got can be read back from the summary.
class EchoingRewriter final : public TranscriptRewriting {
public:
    // Ignores the instructions and returns the transcript under a summary heading, so the result
    // can pass through the same clean-up as an agent's answer. The time limits are recorded as
    // well, which also shows how often it was called.
    std::expected<QString, TranscriptRewriteError>
    rewrite(const QString& transcript, const QString&, std::chrono::milliseconds timeout) override
    {
        timeouts.push_back(timeout);
        return QStringLiteral("## Summary\nHeard: ") + transcript;
    }
    std::vector<std::chrono::milliseconds> timeouts;
};

TEST_F(SessionSummarizerTest, AFixedRewriterReplacesTheEngineAndMakesNoWorkspace)
{
    auto rewriter = std::make_shared<EchoingRewriter>();
    // Built by hand and not with the fixture's helper: a rewriter is set and the agent detector is
    // left out, so this path has to work without one.
    CLISessionSummarizer::Dependencies d;
    d.sessionStore = sessionStore;
    d.transcriptRewriter = rewriter;
    d.cliAgentSettingsStore = settingsStore;
    d.cliAppRuleStore = ruleStore;
    // The empty function has its type spelt out because make_shared cannot pass on a bare pair of
    // braces.
    d.workspaceManager = std::make_shared<FileSystemSessionSummaryAgentWorkspaceManager>(
        home.dataHome(), std::function<QDateTime()>{});
    d.observabilitySignalLogger = signalLogger;
    CLISessionSummarizer summarizer(d);

    const QUuid id = QUuid::createUuid();
    // Ended before it started: stored with no duration.
    const SessionTranscript backwards(
        id, test::sessionStart(), test::sessionStart().addSecs(-30),
        {segment(0, 2, QStringLiteral("speaker_4"), QStringLiteral("Fixed path."))}, {},
        std::nullopt);
    const auto result = summarizer.summarizeAndPersist(backwards, QStringLiteral("  auto_zoom  "));
    EXPECT_FALSE(result.warningMessage);
    // One entry means one call. The limit is 30 seconds although the fixture saved 60 in the agent
    // settings, so those do not apply to a fixed rewriter.
    EXPECT_EQ(rewriter->timeouts, std::vector<std::chrono::milliseconds>{std::chrono::seconds(30)});
    ASSERT_TRUE(result.record.summary);
    // The rewriter receives the labelled transcript and not the bare words: an offset of 2 seconds
    // gives [00:02], and speaker_4 without a name gives "Speaker 4".
    EXPECT_TRUE(result.record.summary->startsWith(
        QStringLiteral("## Summary\nHeard: [00:02] Speaker 4: Fixed path.")));
    // The end lies 30 seconds before the start, and the difference is raised to 0 in the record as
    // well as in the stored row below.
    EXPECT_EQ(result.record.durationSeconds, 0);
    EXPECT_EQ(result.record.source, QStringLiteral("auto_zoom"));
    EXPECT_FALSE(QFileInfo::exists(workspacesRoot())) << "no workspace with a fixed rewriter";
    EXPECT_EQ(test::sqlite3Rows(
                  databasePath(),
                  QStringLiteral("SELECT duration_seconds, source FROM session_recordings;")),
              QStringList{"0.0|auto_zoom"});
    const auto event = lastEvent();
    EXPECT_EQ(event.rewriteStatus, RewriteObservabilityStatus::success);
    EXPECT_EQ(event.rewriteTimeoutSeconds, 30);
    EXPECT_FALSE(event.rewriteErrorCase);
}

TEST_F(SessionSummarizerTest, AnAgentThatIsNotInstalledLeavesAnEmptyWorkspaceAndTheRawTranscript)
{
    CLIAgentSettings settings;
    // The fixture's detector knows no agents, so this id can never be found, whatever the machine
    // has installed.
    settings.selectedAgentID = QStringLiteral("claude");
    settings.timeoutSeconds = 45;
    settingsStore->saveCLIAgentSettings(settings);
    const QUuid id = QUuid::createUuid();
    const auto result = summarizer()->summarizeAndPersist(
        test::transcript(id, {segment(0, 1, QStringLiteral("you"), QStringLiteral("Kept."))}),
        QStringLiteral("manual"));
    EXPECT_EQ(result.warningMessage, CLISessionSummarizer::notConfiguredWarning);
    EXPECT_FALSE(result.record.summary);
    EXPECT_EQ(result.record.fullTranscript, QStringLiteral("Kept."));
    // The workspace is made before the agent is looked up, so one folder is there. No call took
    // place, which is why its invocations folder has nothing in it.
    ASSERT_EQ(workspaces().size(), 1);
    const QString workspace = QDir(workspacesRoot()).filePath(workspaces().front());
    EXPECT_TRUE(QDir(QDir(workspace).filePath(QStringLiteral("invocations"))).isEmpty());
    const auto event = lastEvent();
    EXPECT_EQ(event.rewriteErrorCase, QStringLiteral("agent_not_configured"));
    // The limit from the settings is reported even though no agent ran. A positive value such as
    // 45 is kept as it is, unlike the 0 in the earlier test, which became 30.
    EXPECT_EQ(event.rewriteTimeoutSeconds, 45);
    EXPECT_EQ(event.rewriteLatencyMilliseconds, 0);
}

} // namespace
} // namespace rezuror
