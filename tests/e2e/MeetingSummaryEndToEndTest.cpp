// A meeting summarised in the real program: "Start Meeting Recording" from the tray while the
// user speaks into the microphone and a meeting application plays, then the
// dictation shortcut, which stops and summarises a running meeting, with a command-line agent
// stand-in as the user's summary agent. The program's own database, its status (read from
// the main window's Copy Diagnostics) and its notifications show how the session ended.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "meetings/PlayingApplication.h"
#include "models/TranscriptionModelSelection.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "storage/LocalStorageLocations.h"
#include "support/EventLoopWait.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;

const QString summaryMarker = QStringLiteral("The fake agent heard the budget review.");

// The user's summary agent: reads its prompt, waits when asked to ("slow"), and answers with
// a short summary in the sections the program asks for.
const char* agentScript = R"(#!/bin/sh
/bin/cat > /dev/null
if [ "$1" = "slow" ]; then /bin/sleep 40; fi
printf '%s\n' '## Summary' 'The fake agent heard the budget review.' '' '## Action Items' '- Send the slides'
)";

class MeetingSummaryEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_PULSE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        for (const char* tool : {"sqlite3", "xclip", "espeak-ng", "paplay"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is needed";
        }
        ASSERT_TRUE(media.isValid());
        ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
        agentPath = QDir(media.path()).filePath(QStringLiteral("summary-agent"));
        QFile agent(agentPath);
        ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
        agent.write(agentScript);
        agent.close();
        ASSERT_TRUE(QFile::setPermissions(agentPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void TearDown() override
    {
        if (session && HasFailure())
            std::fprintf(stderr, "--- rezuror output ---\n%s\n", session->program().errorOutput().constData());
    }

    // The program, in which the user took the custom command `agent` (the fake agent unless
    // another is given) with `agentArguments` for summaries in the Developer / CLI settings.
    void open(const QString& agentArguments, const QString& agent = {},
              const QVariantMap& moreSettings = {})
    {
        EndToEndSession::Options options;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        // Room for the agent on a busy machine; no window offers the agent's time-out.
        options.extraSettings = {{QStringLiteral("dictation.cli.agent.timeout.seconds"), 90}};
        options.extraSettings.insert(moreSettings);
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
        const QString executable = agent.isEmpty() ? agentPath : agent;
        ASSERT_TRUE(
            test::done(test::SettingsThroughTheWindow(*session).chooseCustomAgentForSummaries(
                executable, agentArguments)));
        // Kept where the program reads them for the summary, once the program has written
        // the last of them.
        const auto loadAgentSettings = [] {
            platform::JsonFileUserDefaults stored(test::RezurorUnderTest::settingsDocumentPath());
            return UserDefaultsCLIAgentSettingsStore(stored).loadCLIAgentSettings();
        };
        EXPECT_TRUE(test::waitUntil(
            [&] { return loadAgentSettings().customArguments == agentArguments; }, 30s));
        platform::JsonFileUserDefaults stored(test::RezurorUnderTest::settingsDocumentPath());
        const CLIAgentSettings agentSettings = loadAgentSettings();
        EXPECT_EQ(agentSettings.selectedAgentID, QStringLiteral("custom"));
        EXPECT_EQ(agentSettings.customCommandPath, executable);
        EXPECT_EQ(agentSettings.customArguments, agentArguments);
        EXPECT_EQ(agentSettings.timeoutSeconds, 90);
        EXPECT_TRUE(UserDefaultsCLIAppRuleStore(stored).loadMeetingSummaryEnabled());
    }

    qint64 pid() const { return session->program().processIdentifier(); }
    bool trayOffers(const QString& label)
    {
        for (const auto& item : watcher.menuOf(pid()))
            if (item.label == label && item.enabled)
                return true;
        return false;
    }

    bool trayShows(const QString& label)
    {
        for (const auto& item : watcher.menuOf(pid()))
            if (item.label == label)
                return true;
        return false;
    }

    // espeak's words in a file.
    QString track(const QString& name, const QString& words)
    {
        const QString path = QDir(media.path()).filePath(name);
        QProcess espeak;
        espeak.setStandardInputFile(QProcess::nullDevice());
        espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, words});
        EXPECT_TRUE(espeak.waitForFinished(30000) && espeak.exitCode() == 0)
            << espeak.readAllStandardError().toStdString();
        return path;
    }

    // Starts the meeting from the tray, speaks into the microphone while the meeting
    // application plays `meetingTrack`, and ends it with the dictation shortcut, which stops
    // and summarises a running meeting.
    void recordMeetingAndSummarise(const QString& meetingTrack)
    {
        ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 60s))
            << "the tray offers no meeting start";
        ASSERT_TRUE(watcher.clickMenuItem(pid(), QStringLiteral("Start Meeting Recording")));
        ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Stop Meeting Recording")); }, 30s))
            << "no meeting started";
        const auto speech = test::speechSamples(QStringLiteral("Please send me the slides"),
                                                test::MicrophoneFormat::sampleRate);
        ASSERT_TRUE(speech);
        session->microphone().feedSamples(*speech);
        {
            test::PlayingApplication meeting(QStringLiteral("ZoomTest"), meetingTrack);
            ASSERT_TRUE(meeting.started());
            EndToEndSession::pump(20s);
        }
        session->keyboard().tapDictationShortcut();
        ASSERT_TRUE(test::waitUntil([&] { return !trayOffers(QStringLiteral("Stop Meeting Recording")); }, 30s))
            << "the shortcut did not stop the meeting";
    }

    QString databasePath() const
    {
        return QDir(*LocalStorageLocations::rootDirectory(std::nullopt)).filePath(LocalStorageLocations::databaseFileName);
    }
    // The rows sqlite3 prints, columns separated by "|"; none when the query fails.
    std::optional<QStringList> query(const QString& sql) const
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {databasePath(), sql});
        if (!sqlite.waitForFinished(30000) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList rows(const QString& sql) const
    {
        const auto result = query(sql);
        EXPECT_TRUE(result) << "sqlite3 failed on: " << sql.toStdString();
        return result.value_or(QStringList());
    }
    // While the program has not written its first session the table may not exist yet.
    bool oneSessionStored() const
    {
        return QFile::exists(databasePath()) &&
               query(QStringLiteral("SELECT count(*) FROM session_recordings")) == QStringList{QStringLiteral("1")};
    }

    // The status line of the support report the main window copies.
    QString statusMessage()
    {
        test::AccessibleControls window(pid());
        // The report is copied from the Support tab.
        const QRegularExpression support(QStringLiteral("^Support$"));
        EXPECT_TRUE(test::waitUntil([&] { return window.press(support).has_value(); }, 60s))
            << window.describe().join(QLatin1Char('\n')).toStdString();
        const QRegularExpression copy(QStringLiteral("^Copy Diagnostics$"));
        EXPECT_TRUE(test::waitUntil([&] { return window.press(copy).has_value(); }, 60s))
            << window.describe().join(QLatin1Char('\n')).toStdString();
        QString report;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                report = test::clipboardText();
                return report.startsWith(QStringLiteral("rezuror Diagnostics\n"));
            },
            20s));
        for (const QString& line : report.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("- UX message: ")))
                return line.mid(QStringLiteral("- UX message: ").size());
        return {};
    }

    bool notified(const QString& text) const
    {
        for (const auto& notification : session->notifications().notifications())
            if (notification.body.contains(text) || notification.summary.contains(text))
                return true;
        return false;
    }

    QStringList temporaryLeftovers() const
    {
        const QDir temporary(test::RezurorUnderTest::privateTemporaryFolder());
        return temporary.entryList({QStringLiteral("rezuror-*")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir media;
    test::FakeStatusNotifierWatcher watcher;
    QString agentPath;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(MeetingSummaryEndToEndTest, TheShortcutStopsAndSummarisesAMeetingIntoOneStoredSession)
{
    open(QString());
    ASSERT_FALSE(HasFatalFailure());
    recordMeetingAndSummarise(track(QStringLiteral("meeting.wav"),
                                    QStringLiteral("The budget review is finished, thank you all")));
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(test::waitUntil([&] { return oneSessionStored(); }, 240s)) << "no session was saved";
    EXPECT_TRUE(test::waitUntil([&] { return statusMessage() == QStringLiteral("Session summarized and saved."); }, 60s))
        << "status: " << statusMessage().toStdString();
    const QStringList record = rows(QStringLiteral("SELECT source, summary LIKE '%") + summaryMarker +
                                    QStringLiteral("%' FROM session_recordings"));
    EXPECT_EQ(record, QStringList{QStringLiteral("manual|1")}) << "the manual tag and the agent's summary";
    const QStringList sides =
        rows(QStringLiteral("SELECT DISTINCT source FROM session_segments ORDER BY source"));
    EXPECT_EQ(sides, (QStringList{QStringLiteral("microphone"), QStringLiteral("system")}))
        << "both sides of the meeting were transcribed";
    const QStringList speakers = rows(QStringLiteral("SELECT speaker_id FROM session_speakers ORDER BY speaker_id"));
    EXPECT_TRUE(speakers.contains(QStringLiteral("you"))) << speakers.join(QLatin1Char(',')).toStdString();
    EXPECT_GE(speakers.size(), 2) << "the user and the other side";
    EXPECT_FALSE(notified(QStringLiteral("No system audio was captured")));
    EXPECT_TRUE(test::waitUntil([&] { return temporaryLeftovers().isEmpty(); }, 30s))
        << temporaryLeftovers().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(session->program().quit().has_value());
}

TEST_F(MeetingSummaryEndToEndTest, NoMeetingIsOfferedWhileTheSummaryRunsAndTheSummaryStillLands)
{
    open(QStringLiteral("slow"));
    ASSERT_FALSE(HasFatalFailure());
    recordMeetingAndSummarise(track(QStringLiteral("meeting.wav"), QStringLiteral("The budget review is finished")));
    ASSERT_FALSE(HasFatalFailure());

    // The agent takes its time; the session is stored with its raw transcript meanwhile, and
    // the tray offers no new meeting until the summary is saved: its start is disabled, with
    // the reason a start would be refused for under it.
    const QString stillSummarizing =
        QStringLiteral("The previous session is still being summarized. Start a new one when it is saved.");
    ASSERT_TRUE(test::waitUntil([&] { return trayShows(stillSummarizing); }, 30s)) << "no reason in the tray";
    EXPECT_TRUE(trayShows(QStringLiteral("Start Meeting Recording")));
    EXPECT_FALSE(trayOffers(QStringLiteral("Start Meeting Recording"))) << "a new meeting offered meanwhile";
    ASSERT_TRUE(test::waitUntil([&] { return oneSessionStored(); }, 120s)) << "nothing stored before the summary";
    ASSERT_EQ(rows(QStringLiteral("SELECT summary IS NULL FROM session_recordings")), QStringList{QStringLiteral("1")})
        << "the summary should still be running";
    EXPECT_FALSE(trayOffers(QStringLiteral("Stop Meeting Recording"))) << "no second meeting records";

    const QString summaryLanded =
        QStringLiteral("SELECT summary LIKE '%") + summaryMarker + QStringLiteral("%' FROM session_recordings");
    ASSERT_TRUE(test::waitUntil([&] { return rows(summaryLanded) == QStringList{QStringLiteral("1")}; }, 240s))
        << "the summary never landed";
    EXPECT_TRUE(oneSessionStored()) << "the summary replaced the stored session";
    EXPECT_TRUE(test::waitUntil([&] { return statusMessage() == QStringLiteral("Session summarized and saved."); }, 60s))
        << "status: " << statusMessage().toStdString();
    // Saved: the tray offers a new meeting again, and the reason is gone.
    EXPECT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 30s));
    EXPECT_FALSE(trayShows(stillSummarizing));
    EXPECT_TRUE(session->program().quit().has_value());
}

// How the program ends while the summary agent works.
struct SummaryEndCase {
    const char* name;
    bool killed; // SIGKILL, as a crash or the out-of-memory killer; else SIGTERM, as a log-out
};

class MeetingSummaryEnd : public MeetingSummaryEndToEndTest, public testing::WithParamInterface<SummaryEndCase> {};

// The session is stored with its raw transcript and its notes before the agent starts, the
// program ends cleanly on SIGTERM (nothing uses the summariser after its end), and neither
// the agent nor what the agent started outlives the program; no audio is left behind. The
// next start runs the summary the end cut off.
TEST_P(MeetingSummaryEnd, TheMeetingIsStoredTheAgentEndsWithTheProgramAndTheNextStartSummarisesIt)
{
    // An agent that records its own id and that of the process it starts, then works long.
    const QString pids = QDir(media.path()).filePath(QStringLiteral("agent-pids"));
    const QString slowAgent = QDir(media.path()).filePath(QStringLiteral("slow-agent"));
    QFile agent(slowAgent);
    ASSERT_TRUE(agent.open(QIODevice::WriteOnly));
    agent.write(QStringLiteral("#!/bin/sh\n/bin/cat > /dev/null\necho $$ > '%1'\n/bin/sleep 120 &\necho $! >> '%1'\nwait\n")
                    .arg(pids)
                    .toUtf8());
    agent.close();
    ASSERT_TRUE(QFile::setPermissions(slowAgent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    open(QString(), slowAgent);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 60s));
    ASSERT_TRUE(watcher.clickMenuItem(pid(), QStringLiteral("Start Meeting Recording")));
    test::AccessibleControls controls(pid());
    const QString notes = QStringLiteral("Owner: Robin");
    ASSERT_TRUE(test::waitUntil(
        [&] { return controls.setText(QRegularExpression(QStringLiteral("^Notes$")), notes).has_value(); }, 30s))
        << controls.describe().join(QLatin1Char('\n')).toStdString();
    const auto speech = test::speechSamples(QStringLiteral("Please send me the slides"), test::MicrophoneFormat::sampleRate);
    ASSERT_TRUE(speech);
    session->microphone().feedSamples(*speech);
    ASSERT_TRUE(test::waitUntil(
        [&] { return controls.shows(QRegularExpression(QStringLiteral("^You \\d+:\\d\\d: \\S"))); }, 90s));
    session->keyboard().tapDictationShortcut();

    // The agent runs, and the session is stored already.
    QStringList agentProcesses;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile file(pids);
            agentProcesses = file.open(QIODevice::ReadOnly)
                                 ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 : QStringList();
            return agentProcesses.size() == 2;
        },
        180s))
        << "the summary agent did not start";
    ASSERT_TRUE(oneSessionStored()) << "the session waits for its summary";
    EXPECT_EQ(rows(QStringLiteral("SELECT summary IS NULL, full_transcript <> '' FROM session_recordings")),
              QStringList{QStringLiteral("1|1")});
    EXPECT_EQ(rows(QStringLiteral("SELECT notes FROM session_notes")), QStringList{notes});

    const qint64 programID = pid();
    if (GetParam().killed) {
        session->program().kill();
    } else {
        const auto quit = session->program().quit();
        EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
    }
    const auto running = [](const QString& id) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
    };
    for (const QString& id : agentProcesses)
        EXPECT_TRUE(test::waitUntil([&] { return !running(id); }, 10s))
            << "agent process " << id.toStdString() << " outlived the program " << programID;
    EXPECT_TRUE(oneSessionStored());
    EXPECT_EQ(rows(QStringLiteral("SELECT notes FROM session_notes")), QStringList{notes});
    EXPECT_TRUE(temporaryLeftovers().isEmpty()) << temporaryLeftovers().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT summary IS NULL FROM session_recordings")), QStringList{QStringLiteral("1")})
        << "the agent was stopped before it answered";
    // The agent answers at once from now on.
    ASSERT_TRUE(agent.open(QIODevice::WriteOnly | QIODevice::Truncate));
    agent.write(agentScript);
    agent.close();
    // Nothing is left for the next start to recover, but the summary the end cut off: it
    // runs again and lands on the same session, with its notes.
    const auto restarted = session->restartProgram();
    ASSERT_TRUE(restarted.has_value()) << restarted.error().toStdString();
    EXPECT_TRUE(oneSessionStored());
    const QString summaryLanded =
        QStringLiteral("SELECT summary LIKE '%") + summaryMarker + QStringLiteral("%' FROM session_recordings");
    EXPECT_TRUE(test::waitUntil([&] { return rows(summaryLanded) == QStringList{QStringLiteral("1")}; }, 240s))
        << "the summary cut off was not run again";
    EXPECT_TRUE(oneSessionStored());
    EXPECT_EQ(rows(QStringLiteral("SELECT notes FROM session_notes")), QStringList{notes});
    EXPECT_TRUE(temporaryLeftovers().isEmpty()) << temporaryLeftovers().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(session->program().quit().has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, MeetingSummaryEnd,
                         testing::Values(SummaryEndCase{"killed", true}, SummaryEndCase{"terminated", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Meetings are set to a model that was never downloaded (dictation has its own): the tray's
// start is refused with the model message in the status and the tray, nothing records, and
// the selection stays as the user made it.
TEST_F(MeetingSummaryEndToEndTest, AMeetingModelThatIsNotDownloadedRefusesTheStart)
{
    const auto meetingModel = TranscriptionModelSelection::offline(QStringLiteral("whisper-base-en"));
    // No window offers a model that is not downloaded: an earlier run chose it.
    open(QString(), {}, {{QStringLiteral("meeting.model.selection"), meetingModel.encoded()}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 60s))
        << "the tray offers no meeting start";
    ASSERT_TRUE(watcher.clickMenuItem(pid(), QStringLiteral("Start Meeting Recording")));

    const QString refusal = QStringLiteral("Model unavailable \u2014 download in settings.");
    EXPECT_TRUE(test::waitUntil([&] { return statusMessage() == refusal; }, 30s))
        << "status: " << statusMessage().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return trayShows(refusal); }, 30s)) << "the tray does not say why";
    EXPECT_FALSE(trayOffers(QStringLiteral("Stop Meeting Recording"))) << "no meeting records";
    EXPECT_TRUE(temporaryLeftovers().isEmpty()) << temporaryLeftovers().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(session->program().quit().has_value());
    platform::JsonFileUserDefaults settings(test::RezurorUnderTest::settingsDocumentPath());
    EXPECT_EQ(settings.dataValue(QStringLiteral("meeting.model.selection")), meetingModel.encoded())
        << "the meeting's model choice is the user's";
}

} // namespace
} // namespace rezuror
