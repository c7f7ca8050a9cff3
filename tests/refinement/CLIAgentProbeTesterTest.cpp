/*
 * Checks the trial run that lets a user test the selected agent, from the settings to the line of
 * text shown at the end. A probe first checks the selection, then runs the agent with a short
 * prompt and gives back either the trimmed answer or an error, and resultMessage turns both into
 * the text to show. Fake agents in a temporary folder stand for the real programs, and /bin/cat
 * serves as a custom command.
 */
#include "refinement/CLIAgentProbeTester.h"
#include "refinement/FakeAgent.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::FakeAgent;

class CLIAgentProbeTesterTest : public testing::Test {
protected:
    // Builds an agent by hand, so no detection runs. Any id other than claude gets the name and
    // flags of Gemini, which is enough because the other tests here use gemini.
    CLIAgentDetectedAgent detected(const QString& id, const QString& path) const
    {
        return id == "claude" ? CLIAgentDetectedAgent{id,          "Claude CLI", path,
                                                      {"--print"}, "-p",         QString("--model")}
                              : CLIAgentDetectedAgent{id, "Gemini CLI", path,
                                                      {}, "--prompt",   QString("--model")};
    }
    static CLIAgentSettings selecting(const QString& id)
    {
        CLIAgentSettings settings;
        settings.selectedAgentID = id;
        return settings;
    }

    QTemporaryDir folder;
    CLIAgentProbeTester tester{10s};
};

TEST_F(CLIAgentProbeTesterTest, NothingStartsWithoutAUsableSelection)
{
    // A working agent is offered in all the cases, so a probe that fell back to some other agent
    // than the selected one would start it and be noticed.
    const FakeAgent gemini = FakeAgent::write(folder.filePath("gemini"), "OK");
    CLIAgentSettings custom = selecting("custom");
    custom.customCommandPath = "   ";
    const std::vector<std::pair<CLIAgentSettings, QString>> cases = {
        {selecting("none"), "Select a CLI rewrite engine before testing."},
        {selecting("  "), "Select a CLI rewrite engine before testing."},
        {custom, "Enter a custom command path before testing."},
        {selecting(" claude "), "Selected CLI agent 'claude' is not available on this computer."},
    };
    // The last case has blanks around claude, while its message quotes the id without them.
    for (const auto& [settings, message] : cases) {
        const auto result = tester.probeSelectedAgent(settings, {detected("gemini", gemini.path())},
                                                      "Respond with OK");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().description(), message);
        // An error is shown as it is, with nothing put in front, unlike a success.
        EXPECT_EQ(CLIAgentProbeTester::resultMessage(result), message);
    }
    EXPECT_FALSE(gemini.ran());
}

TEST_F(CLIAgentProbeTesterTest, AKnownAgentGetsThePromptAfterItsFlagAndTheAnswerIsShown)
{
    // The answer has blanks and a line break around it, and the result must be the bare OK.
    const FakeAgent claude = FakeAgent::write(folder.filePath("claude"), "  OK \n");
    // The prompt given here is blank, so the probe uses its default, Respond with OK, as the
    // arguments below show.
    const auto result =
        tester.probeSelectedAgent(selecting("claude"), {detected("claude", claude.path())}, "   ");
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_EQ(*result, "OK");
    EXPECT_EQ(claude.arguments(), (QStringList{"--print", "-p", "Respond with OK"}));
    EXPECT_EQ(CLIAgentProbeTester::resultMessage(result), "Agent test succeeded: OK");
}

TEST_F(CLIAgentProbeTesterTest, ACustomCommandThatEchoesItsInputReturnsThePrompt)
{
    CLIAgentSettings settings = selecting("custom");
    // A custom command gets the prompt on standard input, and cat writes that back. The answer
    // therefore shows what was sent, without the outer blanks.
    settings.customCommandPath = "/bin/cat";
    const auto result = tester.probeSelectedAgent(settings, {}, "  Respond with OK  ");
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_EQ(*result, "Respond with OK");
}

TEST_F(CLIAgentProbeTesterTest, RunFailuresCarryTheAgentErrors)
{
    const FakeAgent blank = FakeAgent::write(folder.filePath("blank"), " \n\n ");
    const FakeAgent failing = FakeAgent::write(folder.filePath("failing"), "x", "exit 2");
    const FakeAgent removed = FakeAgent::write(folder.filePath("removed"), "x");
    // The agent is written first and then deleted, so its path was valid once but has no file when
    // the run starts, as when a program is uninstalled after detection.
    QFile::remove(removed.path());
    const std::vector<std::pair<QString, QString>> cases = {
        {blank.path(), "CLI agent completed without returning output."},
        {failing.path(), "CLI agent exited with status 2."},
        {removed.path(), "Selected CLI agent executable could not be found."},
    };
    for (const auto& [path, message] : cases) {
        const auto result =
            tester.probeSelectedAgent(selecting("gemini"), {detected("gemini", path)}, "hi");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().description(), message) << path.toStdString();
    }
}

TEST_F(CLIAgentProbeTesterTest, ALongAnswerIsShownAsItsFirst180CharactersAndDots)
{
    const QString answer = QString(200, 'a');
    // An answer of 200 characters is cut to 180 and gets three dots, so the shown part is 183
    // long.
    EXPECT_EQ(CLIAgentProbeTester::resultMessage(answer),
              "Agent test succeeded: " + QString(180, 'a') + "...");
    // Exactly 180 characters is the edge: the answer stays whole and gets no dots.
    EXPECT_EQ(CLIAgentProbeTester::resultMessage(QString(180, 'b')),
              "Agent test succeeded: " + QString(180, 'b'));
}

} // namespace
} // namespace rezuror
