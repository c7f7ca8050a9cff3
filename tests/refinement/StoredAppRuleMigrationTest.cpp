// Per-application rules saved by earlier versions, which keyed applications by the identifiers
// of their Mac counterparts, read back from a settings file as rules for Linux desktop ids.
#include "refinement/CLIAppRuleResolver.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "refinement/UserDefaultsGlossaryTermsStore.h"
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"
#include "refinement/WritingStyleAppResolver.h"

#include "platform/defaults/JsonFileUserDefaults.h"
#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// The terminal entry carries this id in the stored JSON of the three tests below. When that entry
// turns into two, the id shows which of them counts as the original.
const QUuid terminalRuleId =
    QUuid::fromString(QStringLiteral("5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D"));

// An old identifier becomes the desktop ids of the matching applications that are installed, so
// the outcome depends on the machine. The fixture fixes that set before a store reads anything. A
// test then passes its JSON to storedAndReopened() and builds its store on the returned settings.
class StoredAppRuleMigration : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Two terminals and a browser installed; nothing from the system's folders.
        qputenv("XDG_DATA_DIRS", (home.path() + QStringLiteral("/none")).toUtf8());
        // The variable above names a folder that is not created here, so the three entries written
        // below decide which applications count as installed.
        const QString applications = home.dataHome() + QStringLiteral("/applications");
        QDir().mkpath(applications);
        // A file's name without ".desktop" is the desktop id the tests expect:
        // "org.kde.konsole.desktop" stands for "org.kde.konsole".
        for (const char* entry :
             {"org.kde.konsole.desktop", "xfce4-terminal.desktop", "firefox.desktop"}) {
            QFile file(applications + QLatin1Char('/') + QLatin1String(entry));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Desktop Entry]\nType=Application\nName=Installed\nExec=true\n");
        }
    }
    // The environment belongs to the whole process, so the override has to go before another test
    // looks for applications.
    void TearDown() override { qunsetenv("XDG_DATA_DIRS"); }

    // Writes `value` under `key` into the settings file the way a running program does, and
    // opens the file afresh, as the next start does.
    platform::JsonFileUserDefaults& storedAndReopened(const char* key, const QByteArray& value)
    {
        {
            // The inner scope destroys the writer before the same path is opened again. What the
            // tests read therefore comes from the disk and not from the writer's memory.
            platform::JsonFileUserDefaults writer(documentPath());
            writer.setData(QString::fromLatin1(key), value);
            // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value
            // and this function has to return a reference.
            EXPECT_TRUE(writer.flush());
        }
        // The fixture owns the reopened settings. The returned reference, and a store built on it,
        // stay usable until the test ends or this function is called again.
        reopened = std::make_unique<platform::JsonFileUserDefaults>(documentPath());
        EXPECT_EQ(reopened->loadOutcome(), platform::JsonFileUserDefaults::LoadOutcome::loaded);
        return *reopened;
    }
    QString documentPath() const
    {
        return home.configHome() + QStringLiteral("/rezuror/defaults.json");
    }

    // Members are destroyed in reverse order, so the settings object goes first, while the
    // temporary home still exists.
    test::TemporaryHome home;
    std::unique_ptr<platform::JsonFileUserDefaults> reopened;
};

// Three stored rules become four, because the terminal rule splits into one for each installed
// terminal.
TEST_F(StoredAppRuleMigration, WritingStyleRulesApplyToTheApplicationsTheyMatchedBefore)
{
    auto& settings = storedAndReopened(
        UserDefaultsWritingStyleSettingsStore::appRulesKey,
        R"([{"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D","appBundleIdentifier":"com.apple.Terminal",)"
        R"("appDisplayName":"Terminal","category":"casualMessages","isEnabled":true},)"
        R"({"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5E","appBundleIdentifier":"com.tinyspeck.slackmacgap",)"
        R"("appDisplayName":"Slack","category":"email","isEnabled":true},)"
        R"({"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5F","appBundleIdentifier":"org.example.Editor",)"
        R"("category":"notesAndDocs","isEnabled":false}])");
    const UserDefaultsWritingStyleSettingsStore store(settings);
    const std::vector<AppWritingStyleRule> rules = store.loadAppWritingStyleRules();

    QStringList identifiers;
    for (const AppWritingStyleRule& rule : rules)
        identifiers << rule.appIdentifier;
    // The two terminals take the place of the rule they came from, so the order of precedence is
    // kept. Slack is not among the installed entries and is still translated, while
    // "org.example.Editor" has no counterpart and passes through as it is.
    EXPECT_EQ(identifiers,
              (QStringList{"org.kde.konsole", "xfce4-terminal", "slack", "org.example.Editor"}));
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].id, terminalRuleId) << "the first member keeps the rule's id";
    // The added rule needs an id of its own, since two rules must not share one. The second load
    // below shows that this id is repeatable and not drawn at random.
    EXPECT_NE(rules[1].id, terminalRuleId);
    EXPECT_EQ(rules[1].id, store.loadAppWritingStyleRules()[1].id)
        << "every reading gives the same ids";
    // The added rule carries over the name and category of the stored one.
    EXPECT_EQ(rules[1].appDisplayName, QStringLiteral("Terminal"));
    EXPECT_EQ(rules[1].category, WritingStyleCategory::casualMessages);
    EXPECT_FALSE(rules[3].isEnabled);

    // The frontmost application, as the workspace names it, gets the user's choice.
    const struct {
        const char* frontmost;
        WritingStyleCategory category;
    } cases[] = {
        {"org.kde.konsole", WritingStyleCategory::casualMessages},
        {"xfce4-terminal", WritingStyleCategory::casualMessages},
        {"org.gnome.Terminal", WritingStyleCategory::developerApps}, // not installed: the table's
        {"slack", WritingStyleCategory::email},
        {"firefox", WritingStyleCategory::otherApps}};
    // The terminals' casualMessages and Slack's email differ from what the built-in table gives,
    // so these cases pass only if the migrated rules are consulted. Firefox is installed but has
    // no rule here and ends in otherApps.
    for (const auto& c : cases) {
        EXPECT_EQ(WritingStyleAppResolver::resolveContext(QString::fromLatin1(c.frontmost), store)
                      .category,
                  c.category)
            << c.frontmost;
    }
}

// The notes rules pass through the same translation: the terminal rule yields two and the Firefox
// rule one, hence three.
TEST_F(StoredAppRuleMigration, NotesRulesFollowAndAreSavedUnderTheNewIds)
{
    auto& settings = storedAndReopened(
        "cli.appRules",
        R"([{"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D","appBundleIdentifier":"com.apple.Terminal",)"
        R"("appDisplayName":"Terminal","instruction":"Commands only.","isEnabled":true},)"
        R"({"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C60","appBundleIdentifier":"org.mozilla.firefox",)"
        R"("appDisplayName":"Firefox","instruction":"Links.","isEnabled":true}])");
    UserDefaultsCLIAppRuleStore store(settings);
    const std::vector<CLIAppRule> rules = store.loadRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(
        CLIAppRuleResolver::resolveInstruction(QStringLiteral("xfce4-terminal"), rules, QString()),
        QStringLiteral("Commands only."));
    EXPECT_EQ(
        CLIAppRuleResolver::resolveInstruction(QStringLiteral("org.kde.konsole"), rules, QString()),
        QStringLiteral("Commands only."));
    EXPECT_EQ(CLIAppRuleResolver::resolveInstruction(QStringLiteral("firefox"), rules, QString()),
              QStringLiteral("Links."));

    // Saved back, the rules are stored under the same key as today's ids and read unchanged.
    store.saveRules(rules);
    ASSERT_TRUE(settings.flush());
    // The raw text is examined because loading would translate an old identifier again and hide
    // that it was still stored.
    const QString stored = QString::fromUtf8(*settings.dataValue(QStringLiteral("cli.appRules")));
    EXPECT_FALSE(stored.contains(QStringLiteral("com.apple.Terminal")));
    // The expected text has no space after the colon, so it relies on the JSON being written in
    // compact form. The field keeps its old name although it now holds a desktop id.
    EXPECT_TRUE(stored.contains(QStringLiteral("\"appBundleIdentifier\":\"xfce4-terminal\"")));
    // Translating is a one-time step: ids that are already desktop ids are not expanded again, so
    // three rules stay three, with equal ids and contents.
    EXPECT_EQ(UserDefaultsCLIAppRuleStore(settings).loadRules(), rules);
}

TEST_F(StoredAppRuleMigration, TermsLearnedInAnApplicationStayLearnedForIt)
{
    const auto entry = [](const char* id, const char* app) {
        return QJsonObject{{"id", id},          {"value", "Postgres"}, {"appBundleIdentifier", app},
                           {"confidence", 0.8}, {"evidenceCount", 3},  {"status", "active"},
                           {"createdAt", 0},    {"updatedAt", 86400.5}};
    };
    // The third identifier has blanks around it and no counterpart. It comes back with its blanks,
    // so an untranslated identifier is not trimmed here.
    const QJsonArray entries{
        entry("5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D", "com.apple.Terminal"),
        entry("5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5E", "com.tinyspeck.slackmacgap"),
        entry("5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5F", " org.example.Notes ")};
    auto& settings = storedAndReopened(
        UserDefaultsGlossaryTermsStore::learningDocumentKey,
        QJsonDocument(QJsonObject{{"version", 2}, {"entries", entries}}).toJson());
    const GlossaryLearningDocumentV2 document =
        UserDefaultsGlossaryTermsStore(settings).loadGlossaryLearningDocument();
    QStringList applications;
    for (const LearnedGlossaryEntryV2& learned : document.entries)
        applications << learned.appIdentifier;
    // As with the rules, the terminal entry splits in place and keeps its id on the first member.
    EXPECT_EQ(applications,
              (QStringList{"org.kde.konsole", "xfce4-terminal", "slack", " org.example.Notes "}));
    ASSERT_EQ(document.entries.size(), 4u);
    EXPECT_EQ(document.entries[0].id, terminalRuleId);
    // Entry 1 is the one added for the second terminal. It takes over the term and its evidence
    // count and does not start from zero.
    EXPECT_EQ(document.entries[1].value, QStringLiteral("Postgres"));
    EXPECT_EQ(document.entries[1].evidenceCount, 3);
}

} // namespace
} // namespace rezuror
