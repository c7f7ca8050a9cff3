/*
 * Puts JSON under the settings keys for writing styles and checks what the store makes of it, and
 * which category and profile an application identifier leads to. The tests write raw bytes past
 * the store, so unknown, blank and wrongly typed values reach its reading code. Store and tests
 * share one settings object, so a value set there is seen at the next load without a flush. Saving
 * goes the other way, through the store to the file, which a second settings object then reads.
 */
#include "refinement/CLIAppRuleDefaults.h"
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"
#include "refinement/WritingStyleAppResolver.h"

#include "platform/defaults/JsonFileUserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

class WritingStyleTest : public testing::Test {
protected:
    QString documentPath() const { return folder.filePath("defaults.json"); }
    // Replaces the whole stored list without passing the store's own saving code, which allows
    // input that the store would not write itself.
    void storeRules(const QByteArray& json)
    {
        defaults.setData(UserDefaultsWritingStyleSettingsStore::appRulesKey, json);
    }
    void storeProfiles(const QByteArray& json)
    {
        defaults.setData(UserDefaultsWritingStyleSettingsStore::profilesKey, json);
    }

    // The order of these members matters. documentPath() reads the folder while the settings are
    // being initialised, and the store is then built on those settings.
    QTemporaryDir folder;
    platform::JsonFileUserDefaults defaults{documentPath()};
    UserDefaultsWritingStyleSettingsStore store{defaults};
};

TEST_F(WritingStyleTest, WithNothingStoredEveryCategoryHasItsDefaultProfile)
{
    const WritingStyleProfiles profiles = store.loadWritingStyleProfiles();
    ASSERT_EQ(profiles.size(), 6u);
    // A tone other than custom needs no description, so the default profile has none.
    EXPECT_EQ(
        profiles.at(WritingStyleCategory::email),
        WritingStyleProfile::make(WritingTone::formal, std::nullopt, WritingLength::natural, ""));
    EXPECT_EQ(profiles.at(WritingStyleCategory::casualMessages).tone, WritingTone::casual);
    EXPECT_EQ(profiles.at(WritingStyleCategory::notesAndDocs).length, WritingLength::thorough);
    EXPECT_TRUE(store.loadAppWritingStyleRules().empty());
}

// A text that cannot be used costs its own field, while a value of the wrong type costs the whole
// document.
TEST_F(WritingStyleTest, StoredProfilesFallBackFieldByField)
{
    storeProfiles(R"({"email":{"tone":"shouty","length":"thorough","customHabits":"  no emoji  "},)"
                  R"("workMessages":{"tone":"custom","customToneDescription":"   "},"bogus":{}})");
    const WritingStyleProfiles profiles = store.loadWritingStyleProfiles();
    // "shouty" is no known tone, so email falls back to its default, formal. The stored length is
    // valid and kept, and the habits are trimmed to "no emoji".
    EXPECT_EQ(profiles.at(WritingStyleCategory::email),
              WritingStyleProfile::make(WritingTone::formal, std::nullopt, WritingLength::thorough,
                                        "no emoji"));
    // A blank description reads as absent and does not undo the custom tone. The missing length
    // comes from the default for workMessages, direct. The unknown category "bogus" does not spoil
    // the others.
    EXPECT_EQ(profiles.at(WritingStyleCategory::workMessages).tone, WritingTone::custom);
    EXPECT_FALSE(profiles.at(WritingStyleCategory::workMessages).customToneDescription);
    EXPECT_EQ(profiles.at(WritingStyleCategory::workMessages).length, WritingLength::direct);

    // A tone given as a number makes the whole value unreadable.
    storeProfiles(R"({"email":{"tone":3},"workMessages":{"tone":"casual"}})");
    // The casual tone of workMessages is valid by itself and is lost all the same, because the
    // result is the complete set of defaults.
    EXPECT_EQ(store.loadWritingStyleProfiles(), writingStyleDefaultProfiles());
}

TEST_F(WritingStyleTest, SavingOneCategoryWritesAllSix)
{
    // Just one category is passed in. The other five have to be filled in by the store.
    store.saveWritingStyleProfiles(
        {{WritingStyleCategory::workMessages,
          WritingStyleProfile::make(WritingTone::excited, QString(" upbeat "),
                                    WritingLength::natural, "")}});
    ASSERT_TRUE(defaults.flush());
    // A second object on the same path sees what the flush put on disk, not what the first one
    // holds in memory.
    platform::JsonFileUserDefaults reread(documentPath());
    const QJsonObject stored =
        QJsonDocument::fromJson(
            *reread.dataValue(UserDefaultsWritingStyleSettingsStore::profilesKey))
            .object();
    // QJsonObject returns its keys sorted, so this checks which categories are present and not the
    // order they were written in.
    EXPECT_EQ(stored.keys(), (QStringList{"casualMessages", "developerApps", "email",
                                          "notesAndDocs", "otherApps", "workMessages"}));
    // The description is trimmed and kept even though the tone is excited and not custom.
    EXPECT_EQ(stored.value("workMessages").toObject(),
              (QJsonObject{{"tone", "excited"},
                           {"customToneDescription", "upbeat"},
                           {"length", "natural"},
                           {"customHabits", ""}}));
    EXPECT_EQ(stored.value("email").toObject().value("tone"), "formal");
    // An absent description leaves its key out instead of writing a null.
    EXPECT_FALSE(stored.value("email").toObject().contains("customToneDescription"));
}

// The rules are tried in stored order, then the built-in table, and otherApps is what remains.
TEST_F(WritingStyleTest, ContextResolutionWalksRulesThenTheTableThenOtherApps)
{
    storeRules(
        R"([{"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D","appBundleIdentifier":"thunderbird",)"
        R"("category":"casualMessages","isEnabled":false},)"
        R"({"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5E","appBundleIdentifier":" Obsidian ",)"
        R"("appDisplayName":"  ","category":"developerApps","isEnabled":true},)"
        R"({"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5F","appBundleIdentifier":"obsidian",)"
        R"("category":"email","isEnabled":true},)"
        R"({"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C60","appBundleIdentifier":"   ",)"
        R"("category":"email","isEnabled":true}])");
    const auto rules = store.loadAppWritingStyleRules();
    ASSERT_EQ(rules.size(), 3u); // the blank one is dropped
    // Loading trims the identifier but keeps its capitals. The match with "obsidian" below
    // therefore has to ignore case.
    EXPECT_EQ(rules[1].appIdentifier, "Obsidian");
    // A display name of blanks reads as no name and, unlike a blank identifier, does not cost the
    // rule.
    EXPECT_FALSE(rules[1].appDisplayName);

    // The second value is the identifier the context reports: trimmed and in lower case, so "
    // Thunderbird " becomes "thunderbird", and absent when nothing but blanks was given.
    const struct {
        std::optional<QString> app;
        std::optional<QString> normalized;
        WritingStyleCategory category;
    } cases[] = {
        // A disabled rule does not override the table.
        {QString("  Thunderbird "), QString("thunderbird"), WritingStyleCategory::email},
        // The first enabled rule wins over the later one and over the table.
        {QString("obsidian"), QString("obsidian"), WritingStyleCategory::developerApps},
        {QString("org.gnome.gedit"), QString("org.gnome.gedit"), WritingStyleCategory::otherApps},
        {QString("slack"), QString("slack"), WritingStyleCategory::workMessages},
        {QString("org.telegram.desktop"), QString("org.telegram.desktop"),
         WritingStyleCategory::casualMessages},
        {QString("libreoffice-writer"), QString("libreoffice-writer"),
         WritingStyleCategory::notesAndDocs},
        {QString("code"), QString("code"), WritingStyleCategory::developerApps},
        // Terminals the table does not list are developer applications too.
        {QString("org.wezfurlong.wezterm"), QString("org.wezfurlong.wezterm"),
         WritingStyleCategory::developerApps},
        {QString("org.kde.konsole"), QString("org.kde.konsole"),
         WritingStyleCategory::developerApps},
        // Identifiers of the Mac counterparts match nothing any more.
        {QString("com.apple.mail"), QString("com.apple.mail"), WritingStyleCategory::otherApps},
        {std::nullopt, std::nullopt, WritingStyleCategory::otherApps},
        {QString("   "), std::nullopt, WritingStyleCategory::otherApps},
    };
    for (const auto& c : cases) {
        const WritingStyleContext context = WritingStyleAppResolver::resolveContext(c.app, store);
        EXPECT_EQ(context.foregroundAppIdentifier, c.normalized);
        EXPECT_EQ(context.category, c.category) << c.app.value_or("<none>").toStdString();
        // No profiles are stored in this test, so the context carries the default profile of its
        // category.
        EXPECT_EQ(context.profile, writingStyleDefaultProfile(c.category));
    }
    // The exact size makes an added or dropped table entry show up here. A deliberate change of
    // the table has to change this number too.
    EXPECT_EQ(WritingStyleAppResolver::builtInCategoryByApplicationIdentifier().size(), 35);

    // One rule with an unknown category makes the whole list unreadable.
    storeRules(R"([{"id":"5B1C3A8E-3F6D-4A7B-9C2E-1D0F2A3B4C5D","appBundleIdentifier":"x",)"
               R"("category":"games","isEnabled":true}])");
    // Compare the blank identifier above, which cost one rule and left the other three in place.
    EXPECT_TRUE(store.loadAppWritingStyleRules().empty());
}

} // namespace
} // namespace rezuror
