/*
 * Runs agent detection and the rewriter built from its result against small fake programs in a
 * temporary home. The detector gets a hand-made environment and looks in the usual folders, on the
 * search path and through a login shell; the agents it finds go with the settings to
 * CLIAgentRewriter::configured, which gives a rewriter or nothing. The fake agent notes its
 * arguments, input, environment and working folder, so the tests can compare exactly what reached
 * it. The login shell tests write a .bash_profile into that home to steer what the shell answers.
 */
#include "refinement/CLIAgentDetector.h"
#include "refinement/CLIAgentRewriter.h"
#include "refinement/FakeAgent.h"

#include "support/TemporaryHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::FakeAgent;

// A fresh home with the agents' usual places; the detector is given its own environment.
class CLIAgentDetectorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    QString inHome(const QString& relative) const { return QDir(home.path()).filePath(relative); }

    // Starts from an empty environment instead of the system's, so the search path and shell of
    // the machine running the tests do not leak in. A shell of nullopt leaves SHELL unset, which
    // is not the same as an empty value.
    QProcessEnvironment environment(const QString& path, const std::optional<QString>& shell) const
    {
        QProcessEnvironment env;
        env.insert("HOME", home.path());
        env.insert("PATH", path);
        if (shell) {
            env.insert("SHELL", *shell);
        }
        return env;
    }

    // By default the path holds just the system folders and the shell is bash, which reads the
    // .bash_profile that some tests write. The limit of 5 seconds replaces the detector's own; a
    // test may shorten it on the returned value.
    CLIAgentDetector detector(const QString& path = "/usr/bin:/bin",
                              const std::optional<QString>& shell = QString("/bin/bash")) const
    {
        CLIAgentDetector value(environment(path, shell), home.path());
        value.loginShellTimeout = 5s;
        return value;
    }

    // Turns each agent into one string such as claude=/path/claude, so a single list comparison
    // checks which agents were found, where, and in what order.
    static QStringList ids(const std::vector<CLIAgentDetectedAgent>& agents)
    {
        QStringList list;
        for (const auto& agent : agents) {
            list << agent.id + "=" + agent.executablePath;
        }
        return list;
    }

    test::TemporaryHome home;
};

TEST_F(CLIAgentDetectorTest, FindsAgentsInTheLocalBinFolderOnThePathAndThroughTheLoginShell)
{
    // Each agent can be reached in one way: claude in a usual folder, gemini on the given path,
    // codex through the login shell.
    FakeAgent::write(inHome(".local/bin/claude"), "c");
    FakeAgent::write(inHome("tools/gemini"), "g");
    // Only a login shell puts this folder on the search path.
    FakeAgent::write(inHome("profile-bin/codex"), "x");
    QFile profile(inHome(".bash_profile"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // The quotes and $PATH are written out for bash to expand, so the new folder goes in front of
    // the path the shell already has.
    profile.write(("export PATH=\"" + inHome("profile-bin") + ":$PATH\"\n").toUtf8());
    profile.close();

    const auto agents = detector("/usr/bin:" + inHome("tools") + ":/bin").detectAvailableAgents();
    EXPECT_EQ(ids(agents), (QStringList{"claude=" + inHome(".local/bin/claude"),
                                        "gemini=" + inHome("tools/gemini"),
                                        "codex=" + inHome("profile-bin/codex")}));
    // Stops the test on a wrong count, because the lines below index into the vector and the
    // comparison above would let them run.
    ASSERT_EQ(agents.size(), 3u);
    EXPECT_EQ(agents[0].defaultArguments, QStringList{"--print"});
    EXPECT_EQ(agents[0].promptFlag, "-p");
    EXPECT_EQ(agents[1].promptFlag, "--prompt");
    EXPECT_EQ(agents[2].modelFlag, QString("--model"));
}

TEST_F(CLIAgentDetectorTest, AHangingLoginProfileOnlyCostsTheTimeLimit)
{
    QFile profile(inHome(".bash_profile"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // Waits on its input (which is /dev/null, so it goes on) and then hangs.
    profile.write("read answer\nsleep 60\n");
    profile.close();
    CLIAgentDetector subject = detector();
    // Replaces the 5 seconds of the helper, so that three lookups stay far below the 60 seconds
    // the profile sleeps.
    subject.loginShellTimeout = 500ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(subject.detectAvailableAgents().empty());
    // Three lookups of half a second and a second of grace each at most, on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
}

TEST_F(CLIAgentDetectorTest, LoginShellAnswersThatAreNoExecutableGiveNoHit)
{
    // A profile that prints a message and a shell whose `which` says something odd.
    QFile profile(inHome(".bash_profile"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // The shell function takes the place of the real which command and reports success, so the
    // exit status cannot reveal the miss. The answer itself has to be checked for being an
    // executable file.
    profile.write("which() { echo \"claude not found, try installing it\"; return 0; }\n");
    profile.close();
    CLIAgentDetector subject = detector();
    EXPECT_EQ(subject.resolveViaLoginShell("claude"), std::nullopt);
    // Without SHELL the lookup runs /bin/zsh, which this machine may not have: no hit either.
    EXPECT_EQ(detector("/usr/bin:/bin", std::nullopt).resolveViaLoginShell("claude"), std::nullopt);
}

TEST_F(CLIAgentDetectorTest, NodeVersionFoldersAreTriedInReversedPlainTextOrder)
{
    for (const char* version : {"v18.0.0", "v20.11.1", "v9.0.0"}) {
        QDir().mkpath(inHome(QString(".nvm/versions/node/") + version + "/bin"));
    }
    const QStringList directories = CLIAgentDetector::commonSearchDirectories(home.path());
    const QString nvm = inHome(".nvm/versions/node/");
    // As text, 9 sorts after 2 and 2 after 1, so the reversed order is v9.0.0, v20.11.1, v18.0.0.
    // The highest version number is therefore not the first one tried.
    EXPECT_EQ(directories,
              (QStringList{inHome(".local/bin"), "/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin",
                           nvm + "v9.0.0/bin", nvm + "v20.11.1/bin", nvm + "v18.0.0/bin"}));
    // No agent goes into v9.0.0, so the search has to pass over that folder. Both others hold
    // gemini, and the result must be a single agent, taken from the earlier folder.
    FakeAgent::write(nvm + "v20.11.1/bin/gemini", "g");
    FakeAgent::write(nvm + "v18.0.0/bin/gemini", "g");
    const auto agents = detector().detectAvailableAgents();
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents.front().executablePath, nvm + "v20.11.1/bin/gemini");
}

// fnm keeps its node versions in the XDG data folder on Linux; an agent installed with one of
// them is found there.
TEST_F(CLIAgentDetectorTest, AnAgentOfAnFnmNodeVersionIsFound)
{
    const QString fnm = inHome(".local/share/fnm/node-versions/v22.1.0/installation/bin/");
    QDir().mkpath(fnm);
    FakeAgent::write(fnm + "codex", "x");
    // The listed folders have no slash at their end, so the one in fnm is cut off before
    // comparing.
    EXPECT_TRUE(CLIAgentDetector::commonSearchDirectories(home.path()).contains(fnm.chopped(1)));
    const auto agents = detector().detectAvailableAgents();
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents.front().executablePath, fnm + "codex");
}

TEST_F(CLIAgentDetectorTest, AFileWithoutExecutePermissionIsNotAnAgent)
{
    FakeAgent::write(inHome(".local/bin/claude"), "c");
    // Leaves reading and writing for the owner and no execute right for anybody. The file is still
    // in a usual folder under the right name, so a check for mere existence would accept it.
    QFile::setPermissions(inHome(".local/bin/claude"), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(detector().detectAvailableAgents().empty());
}

// One run of a known agent. The name becomes part of the test's name, for which GoogleTest wants
// unique names of letters, digits and underscores. The expected list stops before the prompt,
// which is the same in all cases and added by the test.
struct ArgvCase {
    const char* name;
    const char* agent;
    const char* modelOverride;
    QStringList expectedBeforePrompt;
};

class CLIAgentRunArgvTest : public CLIAgentDetectorTest,
                            public testing::WithParamInterface<ArgvCase> {};

TEST_P(CLIAgentRunArgvTest, EachKnownAgentGetsItsExactArgumentsAndNoInput)
{
    const ArgvCase& c = GetParam();
    const FakeAgent agent = FakeAgent::write(inHome(QString(".local/bin/") + c.agent), "rewritten");
    CLIAgentSettings settings;
    // Blanks around the id check that it is trimmed before it is compared with the ids of the
    // detected agents.
    settings.selectedAgentID = QString("  ") + c.agent + " ";
    settings.modelOverride = c.modelOverride;
    auto rewriter = CLIAgentRewriter::configured(settings, detector().detectAvailableAgents());
    ASSERT_TRUE(rewriter.has_value());

    // Put into this process so that there is a REZUROR_ variable the agent could inherit; without
    // it the check below might pass with nothing to filter. It is removed before the first
    // assertion that can end the test.
    qputenv("REZUROR_TEST_GATEWAY_ADDRESS", "http://127.0.0.1:9");
    const auto text = rewriter->rewrite("the words", "Tidy.", 10s);
    qunsetenv("REZUROR_TEST_GATEWAY_ADDRESS");
    ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
    EXPECT_EQ(*text, "rewritten");
    // The prompt is one single last argument, line breaks included. For claude with sonnet the
    // whole list is --print, --model, sonnet, -p and then the prompt.
    EXPECT_EQ(agent.arguments(),
              c.expectedBeforePrompt + QStringList{"Tidy.\n\nTranscript:\nthe words"});
    // The prompt has already gone in as an argument, so nothing may be sent on standard input as
    // well.
    EXPECT_TRUE(agent.standardInput().isEmpty());
    const QStringList env = agent.environment();
    EXPECT_TRUE(env.contains("TERM=dumb")) << env.join(' ').toStdString();
    EXPECT_TRUE(env.contains("HOME=" + home.path()));
    for (const QString& entry : env) {
        EXPECT_FALSE(entry.startsWith("REZUROR_")) << entry.toStdString();
    }
    // It ran in an empty private folder of its own, which is gone now.
    EXPECT_NE(agent.workingDirectory(), QDir::currentPath());
    EXPECT_FALSE(QFileInfo::exists(agent.workingDirectory()));
}

// A model is trimmed, so "  sonnet " arrives as sonnet. A blank or empty one drops the --model
// flag together with its value, as a flag left alone would take the next argument for the model.
INSTANTIATE_TEST_SUITE_P(
    Agents, CLIAgentRunArgvTest,
    testing::Values(
        ArgvCase{"claudeWithModel", "claude", "  sonnet ", {"--print", "--model", "sonnet", "-p"}},
        ArgvCase{"claudeBlankModel", "claude", "  ", {"--print", "-p"}},
        ArgvCase{"geminiWithModel", "gemini", "pro", {"--model", "pro", "--prompt"}},
        ArgvCase{"geminiBlankModel", "gemini", "", {"--prompt"}},
        ArgvCase{"codexWithModel", "codex", "o3", {"--model", "o3", "--prompt"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CLIAgentDetectorTest, TheCustomCommandGetsItsOwnArgumentsAndThePromptOnStandardInput)
{
    // The space in the file name shows that the path is used whole and is not split into words as
    // the arguments are.
    const FakeAgent agent = FakeAgent::write(inHome("bin/my agent"), "custom text");
    CLIAgentSettings settings;
    settings.selectedAgentID = "custom";
    settings.customCommandPath = "  " + agent.path() + "  ";
    // Spaces, tabs and line breaks all separate arguments, and runs of them give no empty ones, so
    // this text comes to exactly three.
    settings.customArguments = " --mode\tquiet \n --x ";
    // The list of detected agents is empty, since a custom command is found by its path alone.
    auto rewriter = CLIAgentRewriter::configured(settings, {});
    ASSERT_TRUE(rewriter.has_value());
    // Both texts hold shell syntax. They must reach the agent letter for letter, which shows that
    // no shell has expanded or run any part of them.
    const auto text = rewriter->rewrite("words; rm -rf ~", "Fix $(whoami)", 10s);
    ASSERT_TRUE(text.has_value()) << text.error().description().toStdString();
    EXPECT_EQ(*text, "custom text");
    EXPECT_EQ(agent.arguments(), (QStringList{"--mode", "quiet", "--x"}));
    EXPECT_EQ(agent.standardInput(), "Fix $(whoami)\n\nTranscript:\nwords; rm -rf ~");
}

TEST_F(CLIAgentDetectorTest, NoEngineNoPathOrAnAgentNotInstalledGiveNoRewriter)
{
    CLIAgentSettings settings;
    // Nothing is installed in this home, so a known id fails like no selection at all.
    for (const char* selection : {"none", "  ", "claude", "Claude"}) {
        settings.selectedAgentID = selection;
        EXPECT_FALSE(CLIAgentRewriter::configured(settings, detector().detectAvailableAgents()))
            << selection;
    }
    settings.selectedAgentID = "custom";
    // A path of blanks counts as no path, even though custom is selected.
    settings.customCommandPath = "   ";
    EXPECT_FALSE(CLIAgentRewriter::configured(settings, {}));
}

} // namespace
} // namespace rezuror
