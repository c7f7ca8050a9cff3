/*
 * Checks how two settings stores read and write an in-memory defaults object. The tests plant raw
 * values under the literal keys, bypassing the stores' own save, to see what a load makes of text
 * or types the store would not write. Each then saves through the store and reads the value back
 * both raw and through a load.
 */
#include "platform/defaults/InMemoryUserDefaults.h"
#include "transcription/UserDefaultsCloudFeatureSettingsStore.h"
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

TEST(UserDefaultsProcessingModeSettingsStore, AnythingUnrecognisedLoadsAsOffline)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsProcessingModeSettingsStore store(defaults);
    EXPECT_EQ(store.loadProcessingMode(), DictationProcessingMode::offline);
    // Matching is exact: "NOTES" differs from the stored form "notes" by case alone and is still
    // refused.
    for (const char* stored : {"Cloud", "", "NOTES"}) {
        defaults.setString("dictation.processing.mode", stored);
        EXPECT_EQ(store.loadProcessingMode(), DictationProcessingMode::offline) << stored;
    }
    // An integer is not taken as an index into the modes.
    defaults.setInteger("dictation.processing.mode", 2);
    EXPECT_EQ(store.loadProcessingMode(), DictationProcessingMode::offline);

    store.saveProcessingMode(DictationProcessingMode::notes);
    EXPECT_EQ(defaults.stringValue("dictation.processing.mode"), "notes");
    EXPECT_EQ(store.loadProcessingMode(), DictationProcessingMode::notes);
}

TEST(UserDefaultsCloudFeatureSettingsStore, OnlyAStoredFalseTurnsTheSwitchOff)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsCloudFeatureSettingsStore store(defaults);
    EXPECT_TRUE(store.loadCloudFeatureSettings().cloudSTTEnabled);
    defaults.setString("dictation.cloud.stt.enabled", "false");
    EXPECT_TRUE(store.loadCloudFeatureSettings().cloudSTTEnabled);
    // Neither the text "false" nor the integer 0 is converted to a boolean, so the switch stays
    // on.
    defaults.setInteger("dictation.cloud.stt.enabled", 0);
    EXPECT_TRUE(store.loadCloudFeatureSettings().cloudSTTEnabled);

    store.saveCloudFeatureSettings(CloudFeatureSettings{false});
    EXPECT_EQ(defaults.boolValue("dictation.cloud.stt.enabled"), false);
    EXPECT_FALSE(store.loadCloudFeatureSettings().cloudSTTEnabled);
}

} // namespace
} // namespace rezuror
