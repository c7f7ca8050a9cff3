/*
 * Checks how the agent settings and the per-application instructions are kept in a JSON settings
 * document, and how the instruction for an application is chosen. Both stores work on one shared
 * `JsonFileUserDefaults`. A test either puts a raw value under a key and loads it through a store,
 * or saves through a store, flushes, and opens the same path with a second object to see what
 * reached the disk. Values that are absent or unusable must come back as defaults, not as errors.
 * The resolver test needs no storage, just a list of rules.
 */
#include "refinement/CLIAppRuleDefaults.h"
#include "refinement/CLIAppRuleResolver.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"

#include "platform/defaults/JsonFileUserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

class CLIAgentStoresTest : public testing::Test {
protected:
    QString documentPath() const { return folder.filePath("defaults.json"); }
    // The order of these members matters, since they are built from top to bottom: the folder must
    // exist before `defaults` gets a path inside it, and `defaults` before the stores that work on
    // it.
    QTemporaryDir folder;
    platform::JsonFileUserDefaults defaults{documentPath()};
    UserDefaultsCLIAgentSettingsStore settingsStore{defaults};
    UserDefaultsCLIAppRuleStore ruleStore{defaults};
};

TEST_F(CLIAgentStoresTest, AFreshInstallationHasNoEngineAndTheBuiltInInstructions)
{
    EXPECT_EQ(settingsStore.loadCLIAgentSettings(), CLIAgentSettings{});
    EXPECT_TRUE(ruleStore.loadMasterToggle());
    EXPECT_TRUE(ruleStore.loadMeetingSummaryEnabled());
    EXPECT_TRUE(ruleStore.loadRules().empty());
    EXPECT_EQ(ruleStore.loadDefaultInstruction(), CLIAppRuleDefaults::defaultInstruction());
    // The lengths pin down the built-in texts in UTF-16 units. A deliberate change of wording has
    // to change these numbers as well.
    EXPECT_EQ(CLIAppRuleDefaults::defaultInstruction().size(), 362);
    EXPECT_EQ(CLIAppRuleDefaults::meetingSummaryInstruction().size(), 639);
    EXPECT_EQ(ruleStore.loadMeetingSummaryInstruction(),
              CLIAppRuleDefaults::meetingSummaryInstruction());
    // The text ends without a newline although its lines are separated by them, so an edit must
    // not leave one at the end.
    EXPECT_FALSE(CLIAppRuleDefaults::meetingSummaryInstruction().endsWith('\n'));
    EXPECT_TRUE(CLIAppRuleDefaults::meetingSummaryInstruction().contains(
        "- If speaker is uncertain, label as \"Unknown speaker\".\n"));
}

// One raw value under one key, and a predicate on the settings loaded from it. `name` becomes part
// of the test's name, so it must be unique and made of letters, digits or underscores.
struct StoredSettingCase {
    const char* name;
    const char* key;
    QVariant stored;
    std::function<bool(const CLIAgentSettings&)> holds;
};

// Each case gets a fresh settings document, so the key it sets is the only one present and the
// other settings are at their defaults.
class CLIAgentSettingsLoadTest : public CLIAgentStoresTest,
                                 public testing::WithParamInterface<StoredSettingCase> {};

TEST_P(CLIAgentSettingsLoadTest, LoadsTheStoredValueOrItsDefault)
{
    ASSERT_TRUE(defaults.set(GetParam().key, GetParam().stored));
    EXPECT_TRUE(GetParam().holds(settingsStore.loadCLIAgentSettings()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CLIAgentSettingsLoadTest,
    testing::Values(
        StoredSettingCase{"blankSelection", "dictation.cli.agent.selected.id", QString("   "),
                          [](const auto& s) {
                              // A selection made of blanks counts as no selection.
                              return s.selectedAgentID == "none";
                          }},
        StoredSettingCase{"timeoutZero", "dictation.cli.agent.timeout.seconds", qlonglong(0),
                          [](const auto& s) {
                              // Zero, a negative number and a number stored as text give the
                              // default of 30 seconds.
                              return s.timeoutSeconds == 30;
                          }},
        StoredSettingCase{"timeoutNegative", "dictation.cli.agent.timeout.seconds", qlonglong(-5),
                          [](const auto& s) {
                              return s.timeoutSeconds == 30;
                          }},
        StoredSettingCase{"timeoutAsText", "dictation.cli.agent.timeout.seconds", QString("45"),
                          [](const auto& s) {
                              return s.timeoutSeconds == 30;
                          }},
        StoredSettingCase{"timeoutHour", "dictation.cli.agent.timeout.seconds", qlonglong(3600),
                          [](const auto& s) {
                              // A whole hour is kept as it is, so a long time-out is not cut down
                              // to some smaller maximum.
                              return s.timeoutSeconds == 3600;
                          }},
        StoredSettingCase{"transportInCapitals", "dictation.cli.agent.transport.preference",
                          QString("ACP"),
                          [](const auto& s) {
                              // Names of transports are matched with their case: "ACP" is unknown
                              // and falls back to automatic, while "acp" is the spelling that
                              // saving writes.
                              return s.preferredTransport == AgentTransportPreference::automatic;
                          }},
        StoredSettingCase{"transportCli", "dictation.cli.agent.transport.preference",
                          QString("cli"),
                          [](const auto& s) {
                              return s.preferredTransport == AgentTransportPreference::cli;
                          }},
        StoredSettingCase{"legacyCustomPath", "dictation.cli.agent.custom.path",
                          QString(" /opt/agent "),
                          [](const auto& s) {
                              // The older key still counts while the main one is absent, and the
                              // path keeps its surrounding spaces on loading.
                              return s.customCommandPath == " /opt/agent ";
                          }},
        StoredSettingCase{"legacyCustomArguments", "dictation.cli.agent.custom.arguments",
                          QString("-q"),
                          [](const auto& s) {
                              return s.customArguments == "-q";
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CLIAgentStoresTest, SavingWritesAllSixKeysAndLeavesTheLegacyKeysAlone)
{
    defaults.setString("dictation.cli.agent.custom.path", "/old/agent");
    CLIAgentSettings settings;
    settings.selectedAgentID = "  claude ";
    settings.timeoutSeconds = 0;
    // With just the older key present, loading returns its path. Saving then writes that path
    // under the main key, which is how an old setting moves over.
    settings.customCommandPath = settingsStore.loadCLIAgentSettings().customCommandPath;
    settings.modelOverride = " sonnet ";
    settings.preferredTransport = AgentTransportPreference::acp;
    // Saving cleans the values on the way out: the identifier and the model lose their outer
    // spaces, and a time-out of 0 is written as 30.
    settingsStore.saveCLIAgentSettings(settings);

    // Pending changes must be written before a second object opens the file, or it would read an
    // older state.
    ASSERT_TRUE(defaults.flush());
    platform::JsonFileUserDefaults reread(documentPath());
    EXPECT_EQ(reread.stringValue("dictation.cli.agent.selected.id"), QString("claude"));
    EXPECT_EQ(reread.integerValue("dictation.cli.agent.timeout.seconds"), 30);
    EXPECT_EQ(reread.stringValue("dictation.cli.agent.custom.command"), QString("/old/agent"));
    EXPECT_EQ(reread.stringValue("dictation.cli.agent.custom.args"), QString());
    EXPECT_EQ(reread.stringValue("dictation.cli.agent.model.override"), QString("sonnet"));
    EXPECT_EQ(reread.stringValue("dictation.cli.agent.transport.preference"), QString("acp"));
    EXPECT_EQ(reread.stringValue("dictation.cli.agent.custom.path"), QString("/old/agent"));
    // Once the main key exists, the legacy one no longer counts.
    reread.setString("dictation.cli.agent.custom.path", "/other");
    EXPECT_EQ(UserDefaultsCLIAgentSettingsStore(reread).loadCLIAgentSettings().customCommandPath,
              "/old/agent");
}

// Builds a complete rule with a new random id. The display name is derived, so "thunderbird" gets
// "thunderbird name".
CLIAppRule rule(const QString& app, const QString& instruction, bool enabled = true)
{
    return {QUuid::createUuid(), app, app + " name", instruction, enabled};
}

TEST_F(CLIAgentStoresTest, RulesRoundTripAndOneIncompleteRuleReadsAsNone)
{
    // The second rule is disabled and has an empty instruction; both facts must survive the round
    // trip instead of the rule being dropped.
    const std::vector<CLIAppRule> rules = {rule("thunderbird", "Short."),
                                           rule("obsidian", "", false)};
    ruleStore.saveRules(rules);
    ASSERT_TRUE(defaults.flush());
    platform::JsonFileUserDefaults reread(documentPath());
    EXPECT_EQ(UserDefaultsCLIAppRuleStore(reread).loadRules(), rules);
    // Despite its name this holds the whole stored list as text. `QUuid` prints lower case, so the
    // id is raised to upper case to match the stored form.
    const QString storedId = QString::fromUtf8(*reread.dataValue("cli.appRules"));
    EXPECT_TRUE(storedId.contains(rules[0].id.toString(QUuid::WithoutBraces).toUpper()));

    // The first rule is complete, the second lacks "isEnabled". The list is decoded as a whole, so
    // the good rule is not returned either.
    defaults.setData("cli.appRules",
                     R"([{"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D","appBundleIdentifier":"a",)"
                     R"("appDisplayName":"A","instruction":"x","isEnabled":true},)"
                     R"({"id":"5b1c3a8e-3f6d-4a7b-9c2e-1d0f2a3b4c5e","appBundleIdentifier":"b",)"
                     R"("appDisplayName":"B","instruction":"y"}])");
    EXPECT_TRUE(ruleStore.loadRules().empty());
}

TEST_F(CLIAgentStoresTest, SwitchesUseTheDefaultsDatabasesBooleanReading)
{
    // Raw values of several types and the switch they must read as. A number is on when it is not
    // zero, so 2 is on; text is interpreted, so "yes", "007" and " true" with its leading space
    // are on and "no" is off.
    const std::vector<std::pair<QVariant, bool>> cases = {
        {false, false},           {qlonglong(0), false},
        {qlonglong(2), true},     {QString("yes"), true},
        {QString(" true"), true}, {QString("no"), false},
        {QString("007"), true},   {0.0, false}};
    for (const auto& [stored, expected] : cases) {
        defaults.set("cli.masterToggleEnabled", stored);
        EXPECT_EQ(ruleStore.loadMasterToggle(), expected) << stored.toString().toStdString();
    }
    ruleStore.saveMeetingSummaryEnabled(false);
    EXPECT_FALSE(ruleStore.loadMeetingSummaryEnabled());
    // A blank instruction is a value like any other and is not replaced by the built-in text.
    ruleStore.saveDefaultInstruction(" ");
    EXPECT_EQ(ruleStore.loadDefaultInstruction(), " ");
}

TEST(CLIAppRuleResolverTest, ResolvesTheFirstEnabledExactRuleElseTheDefault)
{
    // Three rules name the same application. The first is disabled and must be passed over, the
    // second must win, and the last must never be reached.
    const std::vector<CLIAppRule> rules = {rule("com.apple.mail", "Disabled.", false),
                                           rule("com.apple.mail", "Mail."), rule("md.obsidian", ""),
                                           rule("com.apple.mail", "Later.")};
    const auto resolve = [&](std::optional<QString> app, const QString& fallback) {
        return CLIAppRuleResolver::resolveInstruction(app, rules, fallback);
    };
    EXPECT_EQ(resolve(QString("com.apple.mail"), "Default."), QString("Mail."));
    // An enabled rule with an empty instruction is still a match: the result is an empty text, not
    // the default.
    EXPECT_EQ(resolve(QString("md.obsidian"), "Default."), QString(""));
    // Identifiers are compared with their case, so this one matches no rule and gets the default.
    EXPECT_EQ(resolve(QString("COM.APPLE.MAIL"), "Default."), QString("Default."));
    EXPECT_EQ(resolve(std::nullopt, " "), QString(" "));
    // With no matching rule and an empty default there is nothing to apply, which is reported as
    // no value. The blank default above is not empty and is returned as it is.
    EXPECT_EQ(resolve(QString("org.other"), ""), std::nullopt);
}

} // namespace
} // namespace rezuror
