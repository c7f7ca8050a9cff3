/*
 * Checks how a live translation mode travels through the settings store into a JSON file and back.
 * Two keys are involved: a JSON document with the full mode, and an older plain string that exists
 * only for some modes and serves as the fallback when the document cannot be used. The store tests
 * flush and then reopen the defaults, so that what they load has gone through the file. The last
 * test needs no store and covers the identifiers of modes and the reading of stored language
 * names.
 */
#include "platform/defaults/JsonFileUserDefaults.h"
#include "support/TemporaryHome.h"
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace rezuror {
namespace {

using Language = LiveTranslationLanguage;
const QString settingsKey = UserDefaultsLiveTranslationSettingsStore::settingsKey;
const QString legacyKey = UserDefaultsLiveTranslationSettingsStore::legacyModeKey;

// The store on a real settings document in a temporary home; `reopen` reads the document
// again as the next start of the program does.
class LiveTranslationSettingsStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        reopen();
    }

    // Anything not yet written has to be flushed before this call. The old object is destroyed
    // first, so that two of them are never open on the same document.
    void reopen()
    {
        defaults.reset();
        defaults = std::make_unique<platform::JsonFileUserDefaults>(documentPath);
    }

    // Made anew for each call, because reopen() replaces the object that a store is built on.
    UserDefaultsLiveTranslationSettingsStore store()
    {
        return UserDefaultsLiveTranslationSettingsStore(*defaults);
    }

    // The stored document as JSON text, read back as a data value.
    QJsonObject storedDocument() const
    {
        const auto data = defaults->dataValue(settingsKey);
        return data ? QJsonDocument::fromJson(*data).object() : QJsonObject();
    }

    test::TemporaryHome home;
    // Uses home in its initializer, so it has to be declared after it.
    QString documentPath = QDir(home.path()).filePath(QStringLiteral("settings.json"));
    std::unique_ptr<platform::JsonFileUserDefaults> defaults;
};

TEST_F(LiveTranslationSettingsStoreTest, SavesTheNormalisedDocumentAndKeepsTheOlderKeyInStep)
{
    // The loaded mode is what must come back, which can differ from the saved one. An absent
    // legacy value means that the older key must be gone after saving.
    struct SaveCase {
        const char* name;
        LiveTranslationMode saved;
        LiveTranslationMode loaded;
        std::optional<QString> legacy;
    };
    // An enabled mode from Korean to Japanese is turned into Korean to English, and so gets the
    // older name "koreanToEnglish". The same pair in a disabled mode is kept as it is. It has no
    // older name, although the default disabled mode is stored as "disabled".
    const SaveCase cases[] = {
        {"the default mode",
         {false, Language::automatic, Language::english},
         {false, Language::automatic, Language::english},
         QStringLiteral("disabled")},
        {"korean to japanese becomes korean to english",
         {true, Language::korean, Language::japanese},
         {true, Language::korean, Language::english},
         QStringLiteral("koreanToEnglish")},
        {"spanish to english has no older name",
         {true, Language::spanish, Language::english},
         {true, Language::spanish, Language::english},
         std::nullopt},
        {"a disabled mode keeps its target",
         {false, Language::korean, Language::japanese},
         {false, Language::korean, Language::japanese},
         std::nullopt},
    };
    for (const SaveCase& row : cases) {
        // Planted before each save, so that the rows without an older name prove that saving
        // removes the key and does not just leave it unwritten.
        defaults->setString(legacyKey, QStringLiteral("left over"));
        store().saveLiveTranslationSettings({row.saved});
        ASSERT_TRUE(defaults->flush()) << row.name;
        reopen();
        EXPECT_EQ(store().loadLiveTranslationSettings().mode, row.loaded) << row.name;
        EXPECT_EQ(defaults->stringValue(legacyKey), row.legacy) << row.name;
        // Compared with the loaded mode, not the saved one: the file itself must already hold the
        // changed target, so that the change does not depend on loading.
        const QJsonObject mode = storedDocument().value(QStringLiteral("mode")).toObject();
        EXPECT_EQ(mode.value(QStringLiteral("isEnabled")).toBool(), row.loaded.isEnabled)
            << row.name;
        EXPECT_EQ(mode.value(QStringLiteral("sourceLanguage")).toString(),
                  toRawValue(row.loaded.sourceLanguage))
            << row.name;
        EXPECT_EQ(mode.value(QStringLiteral("targetLanguage")).toString(),
                  toRawValue(row.loaded.targetLanguage))
            << row.name;
    }
}

TEST_F(LiveTranslationSettingsStoreTest, LoadsWhatIsStoredOrFallsBackWithoutWriting)
{
    // Document and legacy describe what is stored before loading; an absent value means that the
    // key does not exist.
    struct LoadCase {
        const char* name;
        std::optional<QByteArray> document;
        std::optional<QString> legacy;
        LiveTranslationMode loaded;
    };
    // A French target with a Korean source is readable and only has its target changed to English.
    // An unknown language, a missing field or broken JSON rejects the whole document, even if its
    // other fields are fine. Then the older key decides, by exact spelling, and without a match
    // the mode is disabled.
    const LoadCase cases[] = {
        {"an empty database", std::nullopt, std::nullopt, LiveTranslationMode::disabled()},
        {"a french target comes back english",
         QByteArray(
             R"({"mode":{"isEnabled":true,"sourceLanguage":"korean","targetLanguage":"french"}})"),
         std::nullopt, LiveTranslationMode::koreanToEnglish()},
        {"an unknown language falls back to the older key",
         QByteArray(
             R"({"mode":{"isEnabled":true,"sourceLanguage":"klingon","targetLanguage":"english"}})"),
         QStringLiteral("koreanToEnglish"), LiveTranslationMode::koreanToEnglish()},
        {"an unknown language without the older key is the default",
         QByteArray(
             R"({"mode":{"isEnabled":true,"sourceLanguage":"klingon","targetLanguage":"english"}})"),
         std::nullopt, LiveTranslationMode::disabled()},
        {"a missing key fails the document",
         QByteArray(R"({"mode":{"isEnabled":true,"sourceLanguage":"spanish"}})"), std::nullopt,
         LiveTranslationMode::disabled()},
        {"text that is no JSON", QByteArray("{not json"), QStringLiteral("koreanToEnglish"),
         LiveTranslationMode::koreanToEnglish()},
        {"the older key compares case-sensitively", std::nullopt, QStringLiteral("KoreanToEnglish"),
         LiveTranslationMode::disabled()},
    };
    for (const LoadCase& row : cases) {
        // The rows share one settings file, so both keys are cleared first; otherwise a row
        // without a document would load that of the row before.
        defaults->removeObject(settingsKey);
        defaults->removeObject(legacyKey);
        if (row.document) {
            defaults->setData(settingsKey, *row.document);
        }
        if (row.legacy) {
            defaults->setString(legacyKey, *row.legacy);
        }
        ASSERT_TRUE(defaults->flush()) << row.name;
        reopen();
        EXPECT_EQ(store().loadLiveTranslationSettings().mode, row.loaded) << row.name;
        // Loading never rewrites what is stored.
        EXPECT_EQ(defaults->dataValue(settingsKey), row.document) << row.name;
        EXPECT_EQ(defaults->stringValue(legacyKey), row.legacy) << row.name;
    }
}

TEST(LiveTranslationModeTest, IdentifiersDescriptorsAndStoredLanguages)
{
    // A disabled mode has the id "disabled" whatever its languages are, here French and German.
    EXPECT_EQ(LiveTranslationMode({false, Language::french, Language::german}).id(),
              QStringLiteral("disabled"));
    // The automatic source is written as "multi" in the id, and the descriptor puts "translate-"
    // in front of the id. A disabled mode has no descriptor at all.
    const LiveTranslationMode multilingual{true, Language::automatic, Language::english};
    EXPECT_EQ(multilingual.id(), QStringLiteral("multi-en"));
    EXPECT_EQ(multilingual.translationDescriptor(), QStringLiteral("translate-multi-en"));
    EXPECT_EQ(LiveTranslationMode::koreanToEnglish().translationDescriptor(),
              QStringLiteral("translate-ko-en"));
    EXPECT_EQ(LiveTranslationMode::disabled().translationDescriptor(), std::nullopt);
    const auto all = LiveTranslationMode::allCases();
    EXPECT_EQ(all[0], LiveTranslationMode::disabled());
    EXPECT_EQ(all[1], LiveTranslationMode::koreanToEnglish());

    struct StoredCase {
        std::optional<QString> value;
        std::optional<Language> language;
    };
    // Codes and names are both accepted after trimming, and "KOREAN" shows that the case of a name
    // does not matter. A blank value gives no language, not the automatic one. "Multilingual" is
    // not recognised; only "multi" stands for automatic here.
    const StoredCase cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("Multilingual"), std::nullopt},
        {QStringLiteral("multi"), Language::automatic},
        {QStringLiteral("en"), Language::english},
        {QStringLiteral("English"), Language::english},
        {QStringLiteral("KOREAN"), Language::korean},
        {QStringLiteral("  ko \n"), Language::korean},
    };
    for (const StoredCase& row : cases) {
        EXPECT_EQ(storedLiveTranslationLanguage(row.value), row.language)
            << row.value.value_or(QStringLiteral("<absent>")).toStdString();
    }
}

} // namespace
} // namespace rezuror
