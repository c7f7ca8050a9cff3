/*
 * Pins the fixed strings and tables that describe the cloud speech providers, their models and
 * their error messages. Raw values are checked in both directions, from enum to string and back,
 * because saved settings depend on them. The per-provider model lists are checked against the list
 * of all models, so the two cannot drift apart unnoticed. Nothing here touches the network or
 * shares state, and the tests can run in any order.
 */
#include "cloud/CloudSTTModel.h"
#include "cloud/CloudSTTProvider.h"
#include "cloud/CloudSpeechToTextError.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

TEST(CloudSTTProvider, RawValuesAreCaseSensitiveAndRoundTrip)
{
    for (CloudSTTProvider provider : allCloudSTTProviders) {
        // Going there and back for each listed provider also shows that no two of them share a raw
        // value.
        EXPECT_EQ(cloudSTTProviderFromRawValue(toRawValue(provider)), provider);
    }
    EXPECT_EQ(cloudSTTProviderFromRawValue("openAI"), CloudSTTProvider::openAI);
    // Lookup is by exact spelling: neither the logo name "openai" nor the display name "OpenAI" is
    // accepted in place of "openAI".
    EXPECT_EQ(cloudSTTProviderFromRawValue("openai"), std::nullopt);
    EXPECT_EQ(cloudSTTProviderFromRawValue("OpenAI"), std::nullopt);
    EXPECT_EQ(cloudSTTProviderFromRawValue(""), std::nullopt);
}

TEST(CloudSTTProvider, NamesLogosAndCapabilities)
{
    EXPECT_EQ(displayName(CloudSTTProvider::assemblyAI), "AssemblyAI");
    EXPECT_EQ(displayName(CloudSTTProvider::openAI), "OpenAI");
    // Logo resources are lower case although the raw values are not.
    EXPECT_EQ(logoResourceName(CloudSTTProvider::openAI), "openai");
    EXPECT_EQ(logoResourceName(CloudSTTProvider::assemblyAI), "assemblyai");
    EXPECT_TRUE(supportsLiveStreaming(CloudSTTProvider::deepgram));
    EXPECT_FALSE(supportsLiveStreaming(CloudSTTProvider::groq));
    EXPECT_TRUE(supportsDirectTranslationToEnglish(CloudSTTProvider::openAI));
    EXPECT_FALSE(supportsDirectTranslationToEnglish(CloudSTTProvider::deepgram));
}

// The order matters because a provider's first model is the one used when no valid choice is
// stored.
TEST(CloudSTTModel, EachProviderListsItsModelsDefaultFirst)
{
    EXPECT_EQ(modelsForProvider(CloudSTTProvider::groq),
              std::vector<CloudSTTModel>{CloudSTTModel::groqWhisperLargeV3Turbo});
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments; the one-element list above needs none.
    EXPECT_EQ(modelsForProvider(CloudSTTProvider::openAI),
              (std::vector<CloudSTTModel>{CloudSTTModel::openAIGPT4oTranscribe,
                                          CloudSTTModel::openAIMiniTranscribe}));
    EXPECT_EQ(modelsForProvider(CloudSTTProvider::deepgram).front(), CloudSTTModel::deepgramNova3);
    // A model missing from every provider's list makes the sum too small, and one listed twice
    // makes it too large. One listed under the wrong provider is caught by providerOf().
    size_t total = 0;
    for (CloudSTTProvider provider : allCloudSTTProviders) {
        for (CloudSTTModel model : modelsForProvider(provider)) {
            EXPECT_EQ(providerOf(model), provider);
            ++total;
        }
    }
    EXPECT_EQ(total, allCloudSTTModels.size());
}

TEST(CloudSTTModel, IdentifiersSentToProviders)
{
    // Three strings for each model, not interchangeable: raw is what settings store, name is what
    // displayName() gives, and api is the identifier for the provider's requests.
    struct Row {
        CloudSTTModel model;
        const char* raw;
        const char* name;
        const char* api;
    };
    const Row rows[] = {
        {CloudSTTModel::deepgramNova3, "deepgramNova3", "Nova 3", "nova-3"},
        {CloudSTTModel::deepgramNova2, "deepgramNova2", "Nova 2", "nova-2"},
        {CloudSTTModel::openAIGPT4oTranscribe, "openAIGPT4oTranscribe", "GPT-4o Transcribe",
         "gpt-4o-transcribe"},
        {CloudSTTModel::openAIMiniTranscribe, "openAIMiniTranscribe", "GPT-4o Mini Transcribe",
         "gpt-4o-mini-transcribe"},
        {CloudSTTModel::assemblyAIUniversal, "assemblyAIUniversal", "Universal", "universal-3-pro"},
        {CloudSTTModel::groqWhisperLargeV3Turbo, "groqWhisperLargeV3Turbo",
         "Whisper Large V3 Turbo", "whisper-large-v3-turbo"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(toRawValue(row.model), row.raw);
        EXPECT_EQ(cloudSTTModelFromRawValue(row.raw), row.model);
        EXPECT_EQ(displayName(row.model), row.name);
        EXPECT_EQ(apiModelID(row.model), row.api);
    }
    // The provider's own identifier is not a raw value, so "nova-3" finds nothing although
    // "deepgramNova3" does.
    EXPECT_EQ(cloudSTTModelFromRawValue("nova-3"), std::nullopt);
}

TEST(CloudSpeechToTextError, Descriptions)
{
    // The detail is appended even when it is empty, which leaves the space after the full stop at
    // the end.
    EXPECT_EQ(CloudSpeechToTextError::transcriptionFailed("").description(),
              "Cloud transcription failed. ");
    EXPECT_EQ(CloudSpeechToTextError::transcriptionFailed("HTTP 401.").description(),
              "Cloud transcription failed. HTTP 401.");
    EXPECT_EQ(
        CloudSpeechToTextError::translationUnavailable("Groq cannot translate.").description(),
        QString::fromUtf8("Korean → English translation unavailable. Groq cannot translate."));
    EXPECT_EQ(CloudSpeechToTextError::invalidResponse().description(),
              "Cloud transcription failed. Invalid provider response.");
    // Missing and empty are separate errors: a Deepgram reply without channels gives the first,
    // one with a blank transcript the second.
    EXPECT_EQ(CloudSpeechToTextError::missingTranscript().description(),
              "Cloud transcription finished without transcript output.");
    EXPECT_EQ(CloudSpeechToTextError::emptyTranscript().description(),
              QString::fromUtf8("Couldn't understand audio — try again."));
}

} // namespace
} // namespace rezuror
