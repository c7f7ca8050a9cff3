/*
 * Checks how the recording mode is loaded from and saved to user defaults under one key, and how
 * modes map to their raw strings. The loading tests put a value straight into an in-memory store
 * and read it back through the settings store, so they also pin the key. The saving test uses a
 * JSON file, because it has to read the mode again through a second defaults object.
 */
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

constexpr const char* recordingModeKey = "dictation.recording.mode";

TEST(UserDefaultsRecordingModeSettingsStore, EmptyDatabaseLoadsPushToHold)
{
    platform::InMemoryUserDefaults defaults;
    EXPECT_EQ(UserDefaultsRecordingModeSettingsStore(defaults).loadRecordingMode(),
              DictationRecordingMode::pushToHold);
}

struct StoredModeCase {
    const char* stored;
    DictationRecordingMode expected;
};

class StoredRecordingMode : public testing::TestWithParam<StoredModeCase> {};

TEST_P(StoredRecordingMode, LoadsWithFallback)
{
    platform::InMemoryUserDefaults defaults;
    defaults.setString(recordingModeKey, QString::fromUtf8(GetParam().stored));
    EXPECT_EQ(UserDefaultsRecordingModeSettingsStore(defaults).loadRecordingMode(),
              GetParam().expected);
}

// Matching is exact, case included: "Toggle" and the enumerator's spelling "pushToHold" are both
// unknown texts and load as pushToHold.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredRecordingMode,
    testing::Values(StoredModeCase{"push_to_hold", DictationRecordingMode::pushToHold},
                    StoredModeCase{"toggle", DictationRecordingMode::toggle},
                    // A stored session is never restored as a session.
                    StoredModeCase{"session", DictationRecordingMode::toggle},
                    StoredModeCase{"Toggle", DictationRecordingMode::pushToHold},
                    StoredModeCase{"hold", DictationRecordingMode::pushToHold},
                    StoredModeCase{"pushToHold", DictationRecordingMode::pushToHold},
                    StoredModeCase{"", DictationRecordingMode::pushToHold}));

TEST(UserDefaultsRecordingModeSettingsStore, AValueOfAnotherKindLoadsPushToHold)
{
    platform::InMemoryUserDefaults defaults;
    // A number under the right key must not be taken as an index into the modes; it counts as no
    // usable value.
    defaults.setInteger(recordingModeKey, 1);
    EXPECT_EQ(UserDefaultsRecordingModeSettingsStore(defaults).loadRecordingMode(),
              DictationRecordingMode::pushToHold);
}

TEST(UserDefaultsRecordingModeSettingsStore, SavedModeIsStoredAsItsRawStringAndSurvivesReopening)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("defaults.json");
    {
        platform::JsonFileUserDefaults defaults(path);
        UserDefaultsRecordingModeSettingsStore store(defaults);
        store.saveRecordingMode(DictationRecordingMode::toggle);
        EXPECT_EQ(defaults.stringValue(recordingModeKey), QStringLiteral("toggle"));
        store.saveRecordingMode(DictationRecordingMode::pushToHold);
        EXPECT_EQ(defaults.stringValue(recordingModeKey), QStringLiteral("push_to_hold"));
        // The last save has to be toggle: pushToHold is also the fallback, so a save that never
        // reached the file would go unnoticed below.
        store.saveRecordingMode(DictationRecordingMode::toggle);
    }
    // The first store and its defaults are gone by now, so the mode can only come from the file.
    platform::JsonFileUserDefaults reopened(path);
    EXPECT_EQ(UserDefaultsRecordingModeSettingsStore(reopened).loadRecordingMode(),
              DictationRecordingMode::toggle);
}

TEST(DictationRecordingMode, RawValuesRoundTripAndUnknownTextsGiveNothing)
{
    for (const DictationRecordingMode mode : allDictationRecordingModes) {
        EXPECT_EQ(dictationRecordingModeFromRawValue(toRawValue(mode)), mode);
    }
    // Parsing does know "session"; it is loading from the store that replaces it with toggle.
    EXPECT_EQ(dictationRecordingModeFromRawValue("session"), DictationRecordingMode::session);
    EXPECT_EQ(dictationRecordingModeFromRawValue("push_to_hold"),
              DictationRecordingMode::pushToHold);
    // Unknown text gives no mode at all here, which leaves the choice of a fallback to the caller.
    EXPECT_EQ(dictationRecordingModeFromRawValue("pushToHold"), std::nullopt);
    EXPECT_EQ(dictationRecordingModeFromRawValue("Toggle"), std::nullopt);
}

} // namespace
} // namespace rezuror
