/*
 * Checks how the chosen provider and each provider's model are saved and read back, using an
 * in-memory defaults store. The tests write through the settings store and look at the raw keys,
 * or write raw keys and look at what loads, so both the key names and the stored spelling are
 * pinned. Loading does not fail: whatever cannot be used reads as a default.
 */
#include "cloud/UserDefaultsCloudSTTModelSettingsStore.h"
#include "cloud/UserDefaultsCloudSTTProviderSettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

TEST(UserDefaultsCloudSTTProviderSettingsStore, DefaultsToDeepgramAndMatchesRawValuesExactly)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsCloudSTTProviderSettingsStore store(defaults);
    EXPECT_EQ(store.loadCloudSTTProvider(), CloudSTTProvider::deepgram);

    // A changed default is seen by the next load, so the store keeps no copy of its own. The first
    // two spellings differ from "openAI" just in their case.
    for (const char* wrong : {"openai", "OpenAI", ""}) {
        defaults.setString("dictation.cloud.stt.provider", wrong);
        EXPECT_EQ(store.loadCloudSTTProvider(), CloudSTTProvider::deepgram) << wrong;
    }
    // A value of another type under the key has to fall back too; the save below then replaces it.
    defaults.setInteger("dictation.cloud.stt.provider", 1);
    EXPECT_EQ(store.loadCloudSTTProvider(), CloudSTTProvider::deepgram);

    store.saveCloudSTTProvider(CloudSTTProvider::openAI);
    EXPECT_EQ(defaults.stringValue("dictation.cloud.stt.provider"), "openAI");
    EXPECT_EQ(store.loadCloudSTTProvider(), CloudSTTProvider::openAI);
}

TEST(UserDefaultsCloudSTTModelSettingsStore, EachProviderKeepsItsOwnModel)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsCloudSTTModelSettingsStore store(defaults);
    // With nothing stored, the first entry of the provider's model list is used.
    EXPECT_EQ(store.loadCloudSTTModel(CloudSTTProvider::deepgram), CloudSTTModel::deepgramNova3);
    EXPECT_EQ(store.loadCloudSTTModel(CloudSTTProvider::openAI),
              CloudSTTModel::openAIGPT4oTranscribe);

    // The key ends in the provider's raw value, so saving a model for OpenAI leaves Deepgram's in
    // place.
    store.saveCloudSTTModel(CloudSTTModel::deepgramNova2, CloudSTTProvider::deepgram);
    store.saveCloudSTTModel(CloudSTTModel::openAIMiniTranscribe, CloudSTTProvider::openAI);
    EXPECT_EQ(defaults.stringValue("dictation.cloud.stt.model.deepgram"), "deepgramNova2");
    EXPECT_EQ(defaults.stringValue("dictation.cloud.stt.model.openAI"), "openAIMiniTranscribe");
    EXPECT_EQ(store.loadCloudSTTModel(CloudSTTProvider::deepgram), CloudSTTModel::deepgramNova2);
    EXPECT_EQ(store.loadCloudSTTModel(CloudSTTProvider::openAI),
              CloudSTTModel::openAIMiniTranscribe);
}

TEST(UserDefaultsCloudSTTModelSettingsStore, ModelOfAnotherProviderOrGarbageReadsAsDefault)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsCloudSTTModelSettingsStore store(defaults);
    // Written without a check, but not accepted on load.
    store.saveCloudSTTModel(CloudSTTModel::groqWhisperLargeV3Turbo, CloudSTTProvider::deepgram);
    EXPECT_EQ(defaults.stringValue("dictation.cloud.stt.model.deepgram"),
              "groqWhisperLargeV3Turbo");
    // The stored name is a valid model, but it belongs to Groq, so loading has to compare its
    // provider as well as parse it.
    EXPECT_EQ(store.loadCloudSTTModel(CloudSTTProvider::deepgram), CloudSTTModel::deepgramNova3);

    // Groq has one model, so its default is also the sole value that can load.
    defaults.setString("dictation.cloud.stt.model.groq", "not a model");
    EXPECT_EQ(store.loadCloudSTTModel(CloudSTTProvider::groq),
              CloudSTTModel::groqWhisperLargeV3Turbo);
}

} // namespace
} // namespace rezuror
