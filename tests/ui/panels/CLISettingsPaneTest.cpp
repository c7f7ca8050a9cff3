// The command-line agent pane over the real stores in the settings document: the engine
// rows, the test button's rule and the picker's list as tables, then the pane as a user
// meets it: the first opening storing the built-in instructions, an engine chosen, a custom
// command tested for real, and a per-application rule added, edited, switched and deleted.
#include "ui/panels/CLISettingsPane.h"

#include "PanelTestFixture.h"
#include "refinement/CLIAgentDetector.h"
#include "refinement/CLIAgentProbeTester.h"
#include "refinement/CLIAppRuleDefaults.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "ui/panels/AppPickerSheet.h"
#include "ui/panels/CLIRewriteSettingsSection.h"
#include "ui/panels/RuleEditSheet.h"

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace rezuror {
namespace {

using Section = CLIRewriteSettingsSection;

// The braces fill the struct by position, so a change in its member order has to be followed here.
// Only the path varies between callers; engineRows shows it as the detail of the Claude row.
CLIAgentDetectedAgent claudeAt(const QString& path)
{
    return {QStringLiteral("claude"),
            QStringLiteral("Claude CLI"),
            path,
            {},
            QStringLiteral("-p"),
            std::nullopt};
}

// Fields not set here keep the defaults of CLIAgentSettings. Leaving out customPath gives a null
// QString, which Qt also counts as empty, so it stands for "no custom command given".
CLIAgentSettings selecting(const QString& id, const QString& customPath = QString())
{
    CLIAgentSettings settings;
    settings.selectedAgentID = id;
    settings.customCommandPath = customPath;
    return settings;
}

// The rows come in a fixed order: none, the three known agents, then custom. Detection decides a
// known agent's detail and availability, not whether it is listed.
TEST(CLIEngineRowsTest, NoneKnownAgentsAndCustomWithTheirAvailability)
{
    const auto rows = Section::engineRows(selecting(QStringLiteral("none")),
                                          {claudeAt(QStringLiteral("/usr/bin/claude"))});
    // Fatal, because the lines below index up to rows[4]: one row for none, three for agents and
    // one for custom.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0],
              (Section::EngineRow{
                  QStringLiteral("none"), QStringLiteral("None"),
                  QStringLiteral("Disable CLI rewrite and use raw transcript output."), true}));
    EXPECT_EQ(rows[1], (Section::EngineRow{QStringLiteral("claude"), QStringLiteral("Claude CLI"),
                                           QStringLiteral("/usr/bin/claude"), true}));
    // Only Claude is in the detected list, so the Gemini row takes a fixed sentence in place of a
    // path and is marked unavailable.
    EXPECT_EQ(rows[2], (Section::EngineRow{QStringLiteral("gemini"), QStringLiteral("Gemini CLI"),
                                           QStringLiteral("Not detected on PATH."), false}));
    EXPECT_EQ(rows[3].title, QStringLiteral("Codex CLI"));
    EXPECT_EQ(
        rows[4],
        (Section::EngineRow{
            QStringLiteral("custom"), QStringLiteral("Custom command"),
            QStringLiteral("Provide a custom executable path and optional arguments."), false}));
    // Three spaces count as no path, so the custom row stays unavailable. The detected list is
    // empty here and the custom row is still at index 4, which shows that undetected agents keep
    // their places.
    const auto spaces =
        Section::engineRows(selecting(QStringLiteral("custom"), QStringLiteral("   ")), {});
    EXPECT_FALSE(spaces[4].isAvailable);
    // The path is shown exactly as stored, blanks at both ends included. Nothing in this test
    // creates a file there: a path that isn't blank is enough to make the row available.
    const auto configured =
        Section::engineRows(selecting(QStringLiteral("custom"), QStringLiteral(" /opt/x ")), {});
    EXPECT_EQ(configured[4].detail, QStringLiteral(" /opt/x "));
    EXPECT_TRUE(configured[4].isAvailable);
}

// One line of the table below: the inputs of canTestSelectedAgent and the answer expected from it.
struct CanTestCase {
    // Becomes the last part of the generated test's name, so it must be unique in the table and
    // hold only letters, digits or underscores, as GoogleTest requires.
    const char* name;
    CLIAgentSettings settings;
    // True puts Claude in the detected list, false leaves the list empty. No other agent is ever
    // detected in this table.
    bool claudeDetected;
    Section::CLIAgentTestStatus status;
    bool canTest;
};

// Empty on purpose: it only ties the parameter type to the TEST_P below.
class CLICanTestTest : public testing::TestWithParam<CanTestCase> {};

TEST_P(CLICanTestTest, OnlyAnAvailableEngineAndNotWhileTesting)
{
    const CanTestCase& c = GetParam();
    std::vector<CLIAgentDetectedAgent> detected;
    if (c.claudeDetected)
        detected.push_back(claudeAt(QStringLiteral("/usr/bin/claude")));
    EXPECT_EQ(Section::canTestSelectedAgent(c.settings, detected, c.status), c.canTest);
}

// The cases differ in one input at a time where they can. DetectedAgent and WhileTesting share
// settings and detection, so the status alone turns true into false, while AfterAFailure shows
// that a finished run doesn't block the next. CustomWithPath passes with nothing detected, since a
// custom command is judged by its path text and not by detection.
INSTANTIATE_TEST_SUITE_P(
    Cases, CLICanTestTest,
    testing::Values(
        CanTestCase{"None", selecting(QStringLiteral("none")), true, Section::Idle{}, false},
        CanTestCase{"DetectedAgent", selecting(QStringLiteral("claude")), true, Section::Idle{},
                    true},
        CanTestCase{"UndetectedAgent", selecting(QStringLiteral("claude")), false, Section::Idle{},
                    false},
        CanTestCase{"WhileTesting", selecting(QStringLiteral("claude")), true, Section::Testing{},
                    false},
        CanTestCase{"AfterAFailure", selecting(QStringLiteral("claude")), true,
                    Section::Failure{QStringLiteral("x")}, true},
        CanTestCase{"CustomWithPath",
                    selecting(QStringLiteral("custom"), QStringLiteral("/bin/cat")), false,
                    Section::Idle{}, true},
        CanTestCase{"CustomBlankPath", selecting(QStringLiteral("custom"), QStringLiteral("  ")),
                    false, Section::Idle{}, false}),
    [](const testing::TestParamInfo<CanTestCase>& info) { return std::string(info.param.name); });

// Ids are compared with their case: "Claude" is as unknown as "foo" or an empty id, and each of
// them falls back to "none".
TEST(CLIRecognisedEngineTest, UnknownStoredIdsReadAsNone)
{
    for (const char* id : {"Claude", "foo", ""})
        EXPECT_EQ(Section::recognised(selecting(QLatin1String(id))).selectedAgentID,
                  QStringLiteral("none"))
            << id;
    // The counterpart of the loop above: a function that answered "none" to everything would pass
    // that loop but fail here on "claude".
    for (const char* id : {"none", "claude", "gemini", "codex", "custom"})
        EXPECT_EQ(Section::recognised(selecting(QLatin1String(id))).selectedAgentID,
                  QLatin1String(id));
}

// Each application gets the same window id, so only the id and the name can tell the picker's
// entries apart.
platform::RunningApplication running(const QString& id, const QString& name)
{
    platform::RunningApplication application;
    application.applicationId = id;
    application.localizedName = name;
    application.windowId = 7;
    return application;
}

// Seven applications go in and five come out. The one without an id is dropped, and so is
// org.example.Ruled, which already has a rule. The id org.example.ruled differs from it in case
// only and stays, so ruled ids are matched case-sensitively. An application without a name is
// listed under its id.
TEST(AppPickerEntriesTest, NamedByCollationWithoutRuledOrUnidentifiedApplications)
{
    const auto entries = AppPickerSheet::runningAppEntries(
        {running(QStringLiteral("org.example.Gamma"), QStringLiteral("gamma")),
         running(QStringLiteral("org.example.beta"), QStringLiteral("Beta")),
         running(QString(), QStringLiteral("No identity")),
         running(QStringLiteral("org.example.Ruled"), QStringLiteral("Ruled")),
         running(QStringLiteral("org.example.ruled"), QStringLiteral("ruled other case")),
         running(QStringLiteral("org.example.nameless"), QString()),
         running(QStringLiteral("org.example.alpha"), QStringLiteral("alpha"))},
        {QStringLiteral("org.example.Ruled")});
    std::vector<QString> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    // Beta between alpha and gamma shows the collation: ordering by plain character codes would
    // put the capital B first.
    EXPECT_EQ(names,
              (std::vector<QString>{QStringLiteral("alpha"), QStringLiteral("Beta"),
                                    QStringLiteral("gamma"), QStringLiteral("org.example.nameless"),
                                    QStringLiteral("ruled other case")}));
}

TEST(AppPickerNewRuleTest, FreshEnabledRuleWithoutInstruction)
{
    // The null name makes the rule fall back on the application id as its display name, which is
    // checked below.
    const CLIAppRule rule =
        AppPickerSheet::newRule(QStringLiteral("org.example.Editor"), QString());
    EXPECT_FALSE(rule.id.isNull());
    EXPECT_EQ(rule.appDisplayName, QStringLiteral("org.example.Editor"));
    EXPECT_TRUE(rule.instruction.isEmpty());
    EXPECT_TRUE(rule.isEnabled);
    // A constant id would pass the null check above; a second call shows that each rule gets an id
    // of its own.
    EXPECT_NE(AppPickerSheet::newRule(QStringLiteral("a"), QStringLiteral("A")).id, rule.id);
}

// Tests call makeController() before showPane(), because showPane() dereferences the controller.
// What they store in defaults ahead of that is what the pane meets when it first opens.
class CLISettingsPaneTest : public test::PanelTest {
protected:
    void SetUp() override
    {
        // This override hides the base fixture's set-up, so it has to call it itself, and does so
        // before adding a folder under home.
        PanelTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(binFolder()));
    }
    // Both writeScript() and detector() use this folder, so a script written here under a known
    // agent's name would be within the detector's reach.
    QString binFolder() const { return QDir(home.path()).filePath(QStringLiteral("agents-bin")); }

    // A detector that looks only in the test's folder, and asks a login shell that finds
    // nothing.
    std::shared_ptr<CLIAgentDetector> detector() const
    {
        // A default-constructed QProcessEnvironment holds no variables. The agents installed on
        // the machine that runs the tests therefore don't leak in through its PATH; the three
        // inserts are all the detector is given.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), binFolder());
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/false"));
        environment.insert(QStringLiteral("HOME"), home.path());
        // The folder is passed twice, as PATH in the environment and as the argument to the known
        // agents, so both ways of looking point at the test's own folder.
        return std::make_shared<CLIAgentDetector>(
            environment, CLIAgentDetector::defaultKnownAgents({binFolder()}));
    }
    CLISettingsPane& showPane()
    {
        // The 20 seconds given to the probe tester are less than the 30 that the custom command
        // test waits for testFinished.
        CLISettingsPane& pane = show<CLISettingsPane>(*controller, defaults, detector(),
                                                      std::make_shared<CLIAgentProbeTester>(20s));
        // The detection's answer redraws the engine rows; it is only delivered once the
        // event loop runs, so the spy cannot miss it.
        QSignalSpy detected(pane.rewriteSection(), &CLIRewriteSettingsSection::detectionFinished);
        // A non-fatal check, since GoogleTest's ASSERT macros can't be used in a function that
        // returns a value. If the signal doesn't come within 20 seconds, the failure is recorded
        // and the test goes on.
        EXPECT_TRUE(detected.wait(20000));
        settle();
        return pane;
    }
    // Puts the shebang line in front of body, so callers pass only the commands. The path it
    // returns can be typed into the pane as a custom command.
    QString writeScript(const QString& name, const QByteArray& body) const
    {
        const QString path = QDir(binFolder()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        // Closing flushes QFile's buffer, so the whole script is on disk before anything runs it.
        file.close();
        // Without the execute bit the script couldn't be started as a program by its path.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        return path;
    }
    // Looks a field up by the name a screen reader hears, so renaming it in the pane breaks these
    // tests too. If none matches, the failure is recorded with the missing name and the result is
    // null.
    QLineEdit* field(QWidget* within, const QString& accessibleName) const
    {
        for (QLineEdit* edit : within->findChildren<QLineEdit*>())
            if (edit->accessibleName() == accessibleName)
                return edit;
        ADD_FAILURE() << "no field " << accessibleName.toStdString();
        return nullptr;
    }
    // The picker's button that adds the typed application.
    static QAbstractButton* addButton(AppPickerSheet& picker)
    {
        // Matches the visible text and takes the first hit. Null means that no such button exists,
        // which the callers assert before they click.
        for (QAbstractButton* each : picker.findChildren<QAbstractButton*>())
            if (each->text() == QStringLiteral("Add"))
                return each;
        return nullptr;
    }
    // Builds a new store on each call, so the tests see what was really written to defaults and
    // not what the pane holds in memory.
    std::vector<CLIAppRule> storedRules() const
    {
        return UserDefaultsCLIAppRuleStore(defaults).loadRules();
    }
};

TEST_F(CLISettingsPaneTest, AFirstOpeningStoresTheBuiltInInstructionsAndNotTheSwitches)
{
    makeController();
    CLISettingsPane& pane = showPane();
    EXPECT_EQ(pane.rewriteSection()->cliAgentSettings().selectedAgentID, QStringLiteral("none"));
    EXPECT_FALSE(button(QStringLiteral("Test Agent"))->isEnabled());
    // isVisibleTo() asks whether the field would show if the pane did, so the answer doesn't
    // depend on the window being on screen. With the engine "none" the field exists but is hidden.
    EXPECT_FALSE(field(&pane, QStringLiteral("Model"))->isVisibleTo(&pane));
    EXPECT_TRUE(button(QStringLiteral("CLI Rewrite"))->isChecked());
    EXPECT_TRUE(button(QStringLiteral("Meeting Summary"))->isChecked());
    EXPECT_TRUE(pane.rules().empty());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("cli.defaultInstruction")),
              CLIAppRuleDefaults::defaultInstruction());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("cli.meetingSummaryInstruction")),
              CLIAppRuleDefaults::meetingSummaryInstruction());
    // Both switches read as on above although neither key is stored: on is the default, and merely
    // opening the pane doesn't write it down.
    EXPECT_FALSE(defaults.contains(QStringLiteral("cli.masterToggleEnabled")));
    EXPECT_FALSE(defaults.contains(QStringLiteral("cli.meetingSummaryEnabled")));

    // Switched off, the rules and instructions go away and keep their values.
    press(QStringLiteral("CLI Rewrite"));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("cli.masterToggleEnabled")), false);
    EXPECT_FALSE(findButton(QStringLiteral("Add Rule")));
    press(QStringLiteral("CLI Rewrite"));
    EXPECT_TRUE(findButton(QStringLiteral("Add Rule")));
    // An emptied default instruction is stored empty.
    auto* editor = pane.findChildren<QPlainTextEdit*>().front();
    editor->clear();
    EXPECT_EQ(defaults.stringValue(QStringLiteral("cli.defaultInstruction")), QString());
}

TEST_F(CLISettingsPaneTest, AnUninstalledAgentCanBeChosenButNotTested)
{
    // Stored before the controller and pane exist, so the unknown id is there at the first load.
    defaults.setString(QStringLiteral("dictation.cli.agent.selected.id"), QStringLiteral("foo"));
    makeController();
    CLISettingsPane& pane = showPane();
    EXPECT_EQ(pane.rewriteSection()->cliAgentSettings().selectedAgentID, QStringLiteral("none"));
    // Showing "none" for an unknown id doesn't overwrite it. The stored value changes only with
    // the press below, which makes a choice.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("dictation.cli.agent.selected.id")),
              QStringLiteral("foo"));
    press(QStringLiteral("Gemini CLI"));
    EXPECT_EQ(UserDefaultsCLIAgentSettingsStore(defaults).loadCLIAgentSettings().selectedAgentID,
              QStringLiteral("gemini"));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Not detected on PATH.")));
    EXPECT_TRUE(field(&pane, QStringLiteral("Model"))->isVisibleTo(&pane));
    EXPECT_FALSE(button(QStringLiteral("Test Agent"))->isEnabled());
}

TEST_F(CLISettingsPaneTest, ACustomCommandIsTestedForRealAndItsAnswerShown)
{
    // The script first reads its standard input to the end, then answers with two blanks on either
    // side of the text. The result expected below has none of them, so the answer is trimmed
    // before it is shown.
    const QString agent =
        writeScript(QStringLiteral("echo-agent"), "cat >/dev/null\necho '  OK from the agent  '\n");
    makeController();
    CLISettingsPane& pane = showPane();
    press(QStringLiteral("Custom command"));
    QLineEdit* path = field(&pane, QStringLiteral("Executable path"));
    path->setFocus();
    QTest::keyClicks(path, agent);
    // There is no save step: what was typed is already in the store when the typing ends.
    EXPECT_EQ(UserDefaultsCLIAgentSettingsStore(defaults).loadCLIAgentSettings().customCommandPath,
              agent);
    QAbstractButton* test = button(QStringLiteral("Test Agent"));
    // A click on a disabled button does nothing, and the wait below would then run for its full 30
    // seconds, so this stops the test early.
    ASSERT_TRUE(test && test->isEnabled());
    // Set up before the click so that the signal can't be emitted unobserved.
    QSignalSpy tested(pane.rewriteSection(), &CLIRewriteSettingsSection::testFinished);
    test->click();
    // The run reports back through the event loop, so this is before its end.
    EXPECT_TRUE(
        std::holds_alternative<Section::Testing>(pane.rewriteSection()->cliAgentTestStatus()));
    EXPECT_FALSE(test->isEnabled());
    ASSERT_TRUE(tested.wait(30000));
    settle();
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Agent test succeeded: OK from the agent")))
        << shownTexts().join(QLatin1Char('|')).toStdString();
    // An edit clears the result.
    QTest::keyClicks(field(&pane, QStringLiteral("Arguments")), QStringLiteral("-v"));
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("Agent test succeeded: OK from the agent")));
}

// The rule must match the frontmost application, which goes by its desktop id whichever
// packaging runs.
TEST_F(CLISettingsPaneTest, ATypedPackagingIdIsStoredAsTheApplicationsDesktopId)
{
    makeController();
    CLISettingsPane& pane = showPane();
    press(QStringLiteral("Add Rule"));
    auto* picker = pane.findChild<AppPickerSheet*>();
    ASSERT_TRUE(picker);
    // The typed id has a blank at each end and is a packaging id. It is trimmed and then mapped,
    // so " com.slack.Slack " ends up stored as "slack".
    QTest::keyClicks(field(picker, QStringLiteral("Application ID")),
                     QStringLiteral(" com.slack.Slack "));
    QTest::keyClicks(field(picker, QStringLiteral("Display Name")), QStringLiteral("Slack"));
    QAbstractButton* add = addButton(*picker);
    ASSERT_TRUE(add);
    add->click();
    settle();
    // Fatal, because the next lines read element 0.
    ASSERT_EQ(storedRules().size(), 1u);
    EXPECT_EQ(storedRules()[0].appIdentifier, QStringLiteral("slack"));
    EXPECT_EQ(storedRules()[0].appDisplayName, QStringLiteral("Slack"));
}

TEST_F(CLISettingsPaneTest, ARuleIsAddedByHandEditedSwitchedAndDeleted)
{
    makeController();
    CLISettingsPane& pane = showPane();
    press(QStringLiteral("Add Rule"));
    auto* picker = pane.findChild<AppPickerSheet*>();
    ASSERT_TRUE(picker);
    QLineEdit* identifierField = field(picker, QStringLiteral("Application ID"));
    QAbstractButton* add = addButton(*picker);
    ASSERT_TRUE(add);
    // Nothing has been typed yet, and without an application id there is nothing to add.
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClicks(identifierField, QStringLiteral("  org.example.Editor  "));
    add->click();
    settle();
    ASSERT_EQ(storedRules().size(), 1u);
    EXPECT_EQ(storedRules()[0].appIdentifier, QStringLiteral("org.example.Editor"));
    // The display name field was left empty, so the id is used as the name, already trimmed of the
    // two blanks typed on each side.
    EXPECT_EQ(storedRules()[0].appDisplayName, QStringLiteral("org.example.Editor"));
    EXPECT_TRUE(storedRules()[0].isEnabled);

    // The editor opens for the new rule; Save stores the text as typed.
    auto* editor = pane.findChild<RuleEditSheet*>();
    ASSERT_TRUE(editor);
    // The trailing blank is deliberate: unlike the application id, an instruction is stored and
    // shown without trimming.
    QTest::keyClicks(editor->findChild<QPlainTextEdit*>(), QStringLiteral("Keep it short "));
    for (QAbstractButton* each : editor->findChildren<QAbstractButton*>())
        if (each->text() == QStringLiteral("Save"))
            each->click();
    settle();
    EXPECT_EQ(storedRules()[0].instruction, QStringLiteral("Keep it short "));
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Keep it short ")));

    press(QStringLiteral("org.example.Editor rule enabled"));
    EXPECT_FALSE(storedRules()[0].isEnabled);

    press(QStringLiteral("Delete org.example.Editor rule"));
    // The box can be found straight after the press, so the pane opens it without blocking the
    // caller until it is answered.
    auto* confirmation = pane.findChild<QMessageBox*>();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Remove the rule for org.example.Editor?"));
    confirmation->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_EQ(storedRules().size(), 1u);
    press(QStringLiteral("Delete org.example.Editor rule"));
    // findChild() returns the first match, so the cancelled box has to be gone by now for this to
    // be the second one.
    confirmation = pane.findChild<QMessageBox*>();
    ASSERT_TRUE(confirmation);
    // Cancel is a standard button and can be asked for by its role; Delete is looked up by its
    // text.
    for (QAbstractButton* each : confirmation->buttons())
        if (each->text() == QStringLiteral("Delete"))
            each->click();
    settle();
    EXPECT_TRUE(storedRules().empty());
    // Deleting the last rule writes an empty list and keeps the key, so a list emptied by the user
    // can be told from one never stored.
    EXPECT_TRUE(defaults.contains(QStringLiteral("cli.appRules")));
}

} // namespace
} // namespace rezuror
