/*
 * Runs the rewriter against real child processes: short `/bin/sh` scripts in a temporary folder
 * that answer, fail, hang or flood a pipe. A test writes its script, builds a rewriter around the
 * path, calls `rewrite` with the transcript, the instruction and a time limit in that order, and
 * checks the text or the error that comes back. What the child saw returns through files it leaves
 * in the same folder, through log files, or through its own output. Because real processes and
 * clocks are involved, the time limits are generous except where the time-out itself is under
 * test.
 */
#include "refinement/CLIAgentRewriter.h"

#include "support/ScopedVariable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Each test writes a small shell script that plays the agent.
class CLIAgentRewriterTest : public testing::Test {
protected:
    // The body is put below a shebang line, so it must be plain POSIX shell. Backslashes meant for
    // the shell's `printf` or `tr` have to be doubled in the C++ literal.
    QString script(const QString& name, const QString& body)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        // Closed before anyone runs it: buffered bytes must reach the file, and Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // An absent file reads as "<missing>", so a comparison can tell a file that was never written
    // from one that is empty.
    QByteArray read(const QString& name) const
    {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Without a flag the optional stays empty, which is a different case from a flag made of
    // blanks.
    static CLIAgentRewriter rewriter(const QString& path, CLIAgentInputStrategy strategy,
                                     std::optional<QString> flag = std::nullopt)
    {
        CLIAgentRewriter value;
        value.executablePath = path;
        value.inputStrategy = strategy;
        value.promptArgumentFlag = std::move(flag);
        return value;
    }

    // Googletest builds a new fixture for each test, so the tests can reuse names such as
    // "agent.sh"; the folder and its contents go away with the fixture.
    QTemporaryDir folder;
};

TEST_F(CLIAgentRewriterTest, StandardInputCarriesThePromptAndOutputComesBackTrimmed)
{
    const QString agent =
        script("agent.sh", "cat > '" + folder.filePath("input") + "'\nprintf '\\n  notes  \\n\\n'");
    // A blank flag does no harm here because the prompt travels over standard input. With
    // `promptArgument` a blank flag is an error, as a later test shows.
    auto subject = rewriter(agent, CLIAgentInputStrategy::standardInput, QString("   "));
    const auto text = subject.rewrite("B", "A", 10s);
    ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
    EXPECT_EQ(*text, "notes");
    // The exact bytes the child read: the instruction "A", an empty line, the "Transcript:"
    // heading and the transcript "B", with no newline at the end.
    EXPECT_EQ(read("input"), "A\n\nTranscript:\nB");
}

TEST_F(CLIAgentRewriterTest, PromptArgumentFollowsTheFlagAfterTheArguments)
{
    // The shell's `printf` repeats its format for each argument, so a bar closes each one. A
    // prompt split at its spaces or newlines would show extra bars.
    const QString agent = script("agent.sh", "printf '%s|' \"$@\"");
    auto subject = rewriter(agent, CLIAgentInputStrategy::promptArgument, QString("-p"));
    subject.arguments = {"--print"};
    // The argument list can be checked without starting a process: the configured arguments come
    // first, then the flag, then the prompt as one item.
    EXPECT_EQ(subject.resolvedArguments("payload"), (QStringList{"--print", "-p", "payload"}));
    const auto text = subject.rewrite("the words", "Rewrite.", 10s);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "--print|-p|Rewrite.\n\nTranscript:\nthe words|");
}

TEST_F(CLIAgentRewriterTest, BlankPromptFlagFailsBeforeAnythingStarts)
{
    // The script would create this file as its first act, so its absence afterwards shows that no
    // child was started.
    const QString marker = folder.filePath("started");
    const QString agent = script("agent.sh", "touch '" + marker + "'\necho text");
    auto subject = rewriter(agent, CLIAgentInputStrategy::promptArgument, QString("  "));
    const auto text = subject.rewrite("t", "i", 10s);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error(),
              TranscriptRewriteError::agent(CLIAgentError::invalidPromptArgumentFlag()));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(CLIAgentRewriterTest, AFileWithoutExecutePermissionIsNotFound)
{
    const QString agent = script("agent.sh", "echo text");
    // The file still exists and can be read, but nobody may execute it. It must give the same
    // error as a path where there is no file at all.
    QFile::setPermissions(agent, QFile::ReadOwner | QFile::WriteOwner);
    for (const QString& path : {agent, folder.filePath("absent")}) {
        const auto text =
            rewriter(path, CLIAgentInputStrategy::standardInput).rewrite("t", "i", 10s);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(text.error().description(), "Selected CLI agent executable could not be found.");
    }
}

TEST_F(CLIAgentRewriterTest, NonZeroExitFailsWithItsStatusAndStillWritesTheLogs)
{
    // Output printed before a failure is not returned as an answer; "partial" can be found in the
    // log alone.
    const QString agent = script("agent.sh", "echo partial\necho trouble >&2\nexit 2");
    auto subject = rewriter(agent, CLIAgentInputStrategy::standardInput);
    // Neither "logs" nor "logs/new" exists yet, so the run has to create the missing folders
    // before it can write the logs.
    subject.standardOutputLogPath = folder.filePath("logs/new/stdout.log");
    subject.standardErrorLogPath = folder.filePath("logs/new/stderr.log");
    const auto text = subject.rewrite("t", "i", 10s);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().description(), "CLI agent exited with status 2.");
    EXPECT_EQ(read("logs/new/stdout.log"), "partial\n");
    EXPECT_EQ(read("logs/new/stderr.log"), "trouble\n");
}

TEST_F(CLIAgentRewriterTest, BlankOutputIsEmptyOutputAndInvalidBytesBecomeReplacementCharacters)
{
    const QString blank = script("blank.sh", "printf '  \\n\\n  '");
    auto subject = rewriter(blank, CLIAgentInputStrategy::standardInput);
    subject.standardOutputLogPath = folder.filePath("out.log");
    const auto empty = subject.rewrite("t", "i", 10s);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), TranscriptRewriteError::agent(CLIAgentError::emptyOutput()));
    // Trimming applies to the returned text, not to the log, which keeps the child's bytes as they
    // were printed.
    EXPECT_EQ(read("out.log"), "  \n\n  ");

    // Octal 351 is the byte E9, which in UTF-8 opens a three-byte sequence. The space after it
    // cannot continue that sequence, so the one byte becomes one U+FFFD (EF BF BD) and " ok"
    // survives.
    const QString invalid = script("invalid.sh", "printf 'caf\\351 ok'");
    const auto text =
        rewriter(invalid, CLIAgentInputStrategy::standardInput).rewrite("t", "i", 10s);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QString::fromUtf8("caf\xEF\xBF\xBD ok"));
}

TEST_F(CLIAgentRewriterTest, AChildIgnoringTerminationIsGoneAboutASecondAfterItsTimeOut)
{
    const QString pidFile = folder.filePath("pid");
    // An ignored signal stays ignored in the programs a shell starts, so SIGTERM ends neither the
    // script nor its `sleep`. The process id is written before the sleep, so it is on disk by the
    // time the run is cut short.
    const QString agent =
        script("agent.sh", "trap '' TERM\necho $$ > '" + pidFile + "'\nsleep 60\necho too late");
    const auto started = std::chrono::steady_clock::now();
    const auto text = rewriter(agent, CLIAgentInputStrategy::standardInput).rewrite("t", "i", 1s);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().description(), "CLI agent timed out before producing output.");
    // One second of time-out, then one of grace before SIGKILL; room for a busy machine.
    EXPECT_GE(elapsed, 1900ms);
    // Far below the child's own minute: it did not run on. The start of the shell and the
    // reaping share a loaded machine's time, so the bound leaves them room.
    EXPECT_LT(elapsed, 15s);
    const pid_t pid = read("pid").trimmed().toInt();
    // A missing or unreadable id converts to 0, and `kill` with 0 addresses the test's own process
    // group, so the check below would say nothing about the child.
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and just asks whether the process exists. A killed child that
    // nobody has waited for still exists, so a failure here means that it was reaped too.
    EXPECT_NE(::kill(pid, 0), 0); // stopped and reaped
}

TEST_F(CLIAgentRewriterTest, AMebibyteOnStandardErrorDoesNotStallTheRun)
{
    // A mebibyte is more than a pipe holds by default. If standard error were not drained while
    // the child runs, `head` would block on its write and the `echo` would never be reached.
    const QString agent = script("agent.sh", "head -c 1048576 /dev/zero >&2\necho rewritten");
    auto subject = rewriter(agent, CLIAgentInputStrategy::standardInput);
    subject.standardErrorLogPath = folder.filePath("stderr.log");
    const auto text = subject.rewrite("t", "i", 20s);
    ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
    EXPECT_EQ(*text, "rewritten");
    EXPECT_EQ(read("stderr.log").size(), 1024 * 1024);
}

TEST_F(CLIAgentRewriterTest, AMebibyteAnswerComesBackWhole)
{
    // The input is read to its end first, then a mebibyte of NUL bytes is turned into the letter
    // n. With no blanks at either end, trimming cannot change the length.
    const QString agent =
        script("agent.sh", "cat >/dev/null\nhead -c 1048576 /dev/zero | tr '\\0' n");
    const auto text = rewriter(agent, CLIAgentInputStrategy::standardInput).rewrite("t", "i", 20s);
    ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
    EXPECT_EQ(*text, QString(1024 * 1024, 'n'));
}

TEST_F(CLIAgentRewriterTest, AnAgentThatAnswersWithoutReadingItsInputStillAnswers)
{
    // A prompt far larger than a pipe holds, so the agent's exit always closes the input
    // while it is still being written.
    const QString agent = script("agent.sh", "echo done");
    auto subject = rewriter(agent, CLIAgentInputStrategy::standardInput);
    subject.standardOutputLogPath = folder.filePath("out.log");
    // Writing to a pipe whose reader has gone fails with EPIPE and raises SIGPIPE, which by
    // default ends the writing process. The run has to survive that and still return the answer.
    const auto text = subject.rewrite(QString(1024 * 1024, 'p'), "i", 20s);
    ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
    EXPECT_EQ(*text, "done");
    EXPECT_EQ(read("out.log"), "done\n");

    // The same broken input with a failing agent: the exit status must be reported, not the failed
    // write.
    const QString failing = script("failing.sh", "exit 3");
    const auto failed = rewriter(failing, CLIAgentInputStrategy::standardInput)
                            .rewrite(QString(1024 * 1024, 'p'), "i", 20s);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().description(), "CLI agent exited with status 3.");
}

TEST_F(CLIAgentRewriterTest, WithoutAFolderTheAgentRunsInAnEmptyPrivateOne)
{
    // `ls -A` prints nothing in an empty folder, so exactly two lines are left: the path and the
    // octal mode. A stray file would add a third line and fail the count below.
    const QString agent = script("agent.sh", "pwd\nls -A\nstat -c %a .");
    const auto text = rewriter(agent, CLIAgentInputStrategy::promptArgument, QString("-p"))
                          .rewrite("t", "i", 10s);
    ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
    const QStringList lines = text->split('\n');
    ASSERT_EQ(lines.size(), 2) << text->toStdString();
    EXPECT_NE(lines[0], QDir::currentPath());
    EXPECT_EQ(lines[1], "700");
    // The folder lasts no longer than the run: it is already gone when `rewrite` has returned.
    EXPECT_FALSE(QFileInfo::exists(lines[0]));
}

TEST_F(CLIAgentRewriterTest, TheChildGetsTheUsersEnvironmentButNotThisProgramsSettings)
{
    qputenv("REZUROR_TEST_SECRET", "hunter2");
    const QString agent =
        script("agent.sh", "printf '%s/%s' \"${REZUROR_TEST_SECRET:-unset}\" \"$HOME\"");
    const auto text = rewriter(agent, CLIAgentInputStrategy::standardInput).rewrite("t", "i", 10s);
    // Removed before the first assertion, because a failing ASSERT leaves the test at once and the
    // variable would stay set for later tests.
    qunsetenv("REZUROR_TEST_SECRET");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "unset/" + qEnvironmentVariable("HOME"));
}

// An agent that takes its key or login from the user's session (an API key variable, the
// session's agent socket) finds them there, as in a terminal; this program's own settings,
// service keys and start-up token stay out.
TEST_F(CLIAgentRewriterTest, TheAgentGetsTheUsersSessionLessWhatIsThisProgramsOwn)
{
    // One variable of the session and whether the agent is expected to see it.
    struct Variable {
        const char* name;
        bool reachesTheAgent;
    };
    const std::vector<Variable> variables = {
        {"EXAMPLE_AGENT_API_KEY", true},      {"SSH_AUTH_SOCK", true},
        {"REZUROR_KEYCHAIN_CHANNEL", false},  {"SUPABASE_PUBLISHABLE_KEY", false},
        {"POSTHOG_API_KEY", false},           {"DESKTOP_STARTUP_ID", false},
    };
    QString body;
    for (const Variable& variable : variables) {
        // `arg` replaces both `%1` marks with the name and leaves `%s` for the shell. Without a
        // colon, `${NAME-unset}` yields "unset" just for a variable that is absent, so one passed
        // on with an empty value would be noticed.
        body += QStringLiteral("printf '%s=%s\\n' %1 \"${%1-unset}\"\n").arg(variable.name);
    }
    const QString agent = script("agent.sh", body);
    // Kept until the test ends, so that the variables are in place when the child starts. The
    // pointers let the vector grow without moving the objects themselves.
    std::vector<std::unique_ptr<test::ScopedVariable>> set;
    for (const Variable& variable : variables) {
        set.push_back(std::make_unique<test::ScopedVariable>(
            variable.name, QByteArray("from-the-session-") + variable.name));
    }
    const auto text = rewriter(agent, CLIAgentInputStrategy::standardInput).rewrite("t", "i", 10s);
    ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
    const QStringList lines = text->split('\n');
    // Trimming removed the last newline, so the split gives one line per variable, in the order of
    // the table. The loop below relies on that order to compare by index.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(variables.size())) << text->toStdString();
    for (std::size_t index = 0; index < variables.size(); ++index) {
        const QString name = QString::fromUtf8(variables[index].name);
        const QString expected = variables[index].reachesTheAgent
                                     ? QStringLiteral("from-the-session-") + name
                                     : QStringLiteral("unset");
        EXPECT_EQ(lines[static_cast<qsizetype>(index)], name + QLatin1Char('=') + expected);
    }
}

} // namespace
} // namespace rezuror
