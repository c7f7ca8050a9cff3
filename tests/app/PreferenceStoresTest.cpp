/*
 * Checks what the preference stores load when values are missing, mistyped or saved earlier. A
 * store is laid over user defaults, in memory or in a JSON file, and its answers are compared with
 * the raw keys beneath it. A value of the wrong kind counts as missing and gives that setting's
 * own default. The key strings and raw words are spelled out here because saved settings depend on
 * them.
 */
#include "app/UserDefaultsPreferenceStores.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/defaults/JsonFileUserDefaults.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QTemporaryDir>

namespace rezuror {
namespace {

TEST(PreferenceStoresTest, FreshInstallationDefaults)
{
    platform::InMemoryUserDefaults defaults;
    EXPECT_EQ(UserDefaultsDictationLanguageSettingsStore(defaults).loadDictationLanguage(),
              DictationLanguage::automatic);
    // The two audio flags have opposite defaults: dictation audio is not kept, meeting audio is.
    const auto retention =
        UserDefaultsAudioArtifactRetentionSettingsStore(defaults).loadAudioArtifactRetentionSettings();
    EXPECT_FALSE(retention.saveDictationAudio);
    EXPECT_TRUE(retention.saveMeetingAudio);
    EXPECT_TRUE(
        UserDefaultsDebugArtifactRetentionSettingsStore(defaults).loadDebugArtifactRetentionEnabled());
    // Automatic has no language code, so callers have to handle nullopt.
    EXPECT_EQ(languageCode(DictationLanguage::automatic), std::nullopt);
}

// Stored is a QVariant so that a number can be tried as well as words.
struct LanguageCase {
    QVariant stored;
    DictationLanguage expected;
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.stored.toString().toStdString();
}

class LanguageStoreTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageStoreTest, OnlyExactRawValuesLoad)
{
    platform::InMemoryUserDefaults defaults;
    // Stops on a failed write, since a missing key loads as automatic too and the fallback rows
    // would match without testing anything.
    ASSERT_TRUE(defaults.set("dictation.language", GetParam().stored));
    EXPECT_EQ(UserDefaultsDictationLanguageSettingsStore(defaults).loadDictationLanguage(),
              GetParam().expected);
    // A load never rewrites what it could not use.
    EXPECT_EQ(defaults.object("dictation.language"), GetParam().stored);
}

// "ko" is the language code and not the raw value, so it falls back to automatic, as do "English"
// with a capital and the number 1.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, LanguageStoreTest,
    testing::Values(LanguageCase{QVariant(QStringLiteral("english")), DictationLanguage::english},
                    LanguageCase{QVariant(QStringLiteral("korean")), DictationLanguage::korean},
                    LanguageCase{QVariant(QStringLiteral("automatic")),
                                 DictationLanguage::automatic},
                    LanguageCase{QVariant(QStringLiteral("English")),
                                 DictationLanguage::automatic},
                    LanguageCase{QVariant(QStringLiteral("ko")), DictationLanguage::automatic},
                    LanguageCase{QVariant::fromValue<qlonglong>(1),
                                 DictationLanguage::automatic}));

TEST(LanguageTest, CodesAndNames)
{
    EXPECT_EQ(languageCode(DictationLanguage::english), "en");
    EXPECT_EQ(languageCode(DictationLanguage::korean), "ko");
    EXPECT_EQ(displayName(DictationLanguage::automatic), "Auto");
    EXPECT_EQ(displayName(DictationLanguage::korean), QString::fromUtf8("한국어 (Korean)"));
    // The fixed count keeps the loop below from passing on an empty or shortened list; adding a
    // language means raising it.
    ASSERT_EQ(allDictationLanguages().size(), 3u);
    for (DictationLanguage language : allDictationLanguages()) {
        EXPECT_EQ(dictationLanguageFromRawValue(toRawValue(language)), language);
    }
}

TEST(LanguageTest, SaveWritesTheRawValueString)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsDictationLanguageSettingsStore store(defaults);
    store.saveDictationLanguage(DictationLanguage::korean);
    // Reads the key directly, because a save and a load that agreed on a wrong key would still
    // match each other.
    EXPECT_EQ(defaults.stringValue("dictation.language"), "korean");
    EXPECT_EQ(store.loadDictationLanguage(), DictationLanguage::korean);
}

// Each string says the opposite of its flag's default, so converting any of them would change a
// result: "false" for meeting audio still loads as true.
TEST(RetentionStoreTest, StringsCountAsMissing)
{
    platform::InMemoryUserDefaults defaults;
    defaults.setString("dictation.audio.retention.dictation.enabled", "true");
    defaults.setString("dictation.audio.retention.meeting.enabled", "false");
    defaults.setString("dictation.debug.retention.enabled", "false");
    const auto retention =
        UserDefaultsAudioArtifactRetentionSettingsStore(defaults).loadAudioArtifactRetentionSettings();
    EXPECT_FALSE(retention.saveDictationAudio);
    EXPECT_TRUE(retention.saveMeetingAudio);
    EXPECT_TRUE(
        UserDefaultsDebugArtifactRetentionSettingsStore(defaults).loadDebugArtifactRetentionEnabled());
    EXPECT_EQ(defaults.stringValue("dictation.audio.retention.meeting.enabled"), "false");
}

TEST(RetentionStoreTest, FlagsAreReadIndependently)
{
    platform::InMemoryUserDefaults defaults;
    // Only this key is set, so the dictation flag has to come from its own default.
    defaults.setBool("dictation.audio.retention.meeting.enabled", false);
    const auto retention =
        UserDefaultsAudioArtifactRetentionSettingsStore(defaults).loadAudioArtifactRetentionSettings();
    EXPECT_FALSE(retention.saveDictationAudio);
    EXPECT_FALSE(retention.saveMeetingAudio);
}

TEST(RetentionStoreTest, SavedValuesPersistInTheSettingsDocument)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // The rezuror subfolder does not exist yet in the fresh directory, so saving has to create it.
    const QString path = directory.filePath("rezuror/defaults.json");
    {
        // The block destroys this object before the file is opened again, so the values checked
        // below have to come from disk.
        platform::JsonFileUserDefaults defaults(path);
        // All three saved flags are the reverse of their defaults, so a lost write cannot pass as
        // a fallback.
        UserDefaultsAudioArtifactRetentionSettingsStore(defaults).saveAudioArtifactRetentionSettings(
            {.saveDictationAudio = true, .saveMeetingAudio = false});
        UserDefaultsDebugArtifactRetentionSettingsStore(defaults).saveDebugArtifactRetentionEnabled(
            false);
    }
    platform::JsonFileUserDefaults reopened(path);
    const auto retention = UserDefaultsAudioArtifactRetentionSettingsStore(reopened)
                               .loadAudioArtifactRetentionSettings();
    EXPECT_TRUE(retention.saveDictationAudio);
    EXPECT_FALSE(retention.saveMeetingAudio);
    // Also shows that the flag was stored as a boolean, since a string would count as missing.
    EXPECT_EQ(reopened.boolValue("dictation.audio.retention.dictation.enabled"), true);
    EXPECT_FALSE(UserDefaultsDebugArtifactRetentionSettingsStore(reopened)
                     .loadDebugArtifactRetentionEnabled());
}

} // namespace
} // namespace rezuror
