// The resolver the job scheduler asks for each cloud transcription.
#include "cloud/AssemblyAISpeechToTextTranscriber.h"
#include "cloud/DeepgramSpeechToTextTranscriber.h"
#include "cloud/DefaultCloudSpeechToTextTranscriberResolver.h"
#include "cloud/OpenAISpeechToTextTranscriber.h"
#include "platform/network/NetworkSession.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Looks at configurations and transcribes nothing, so the public hosts are named here but no audio
// is sent to them.
TEST(CloudTranscriberResolverTest, BuildsEachProvidersTranscriberOnItsPublicHost)
{
    DefaultCloudSpeechToTextTranscriberResolver resolver(
        std::make_shared<platform::NetworkSession>(), CloudProviderEndpoints::publicHosts());
    // One list of terms goes to each provider, but it is Deepgram's configuration where the test
    // looks for it.
    const QStringList terms{QStringLiteral("Rezuror")};

    for (const CloudSTTModel model : {CloudSTTModel::deepgramNova3, CloudSTTModel::deepgramNova2}) {
        auto built = resolver.transcriber(CloudSTTProvider::deepgram, model, terms);
        // The resolver returns the common interface, and the cast gives null for any other
        // transcriber, which the ASSERT catches before the pointer is used. The pointer and the
        // reference c below are valid as long as built lives.
        auto* deepgram = dynamic_cast<DeepgramSpeechToTextTranscriber*>(built.get());
        ASSERT_NE(deepgram, nullptr);
        const auto& c = deepgram->configuration();
        EXPECT_EQ(c.httpEndpoint, QUrl("https://api.deepgram.com/v1/listen"));
        EXPECT_EQ(c.webSocketEndpoint, QUrl("wss://api.deepgram.com/v1/listen"));
        // Ties the configuration to the catalog: deepgramNova2, for example, has to arrive as
        // "nova-2".
        EXPECT_EQ(c.model, apiModelID(model));
        EXPECT_TRUE(c.smartFormatEnabled);
        EXPECT_TRUE(c.punctuateEnabled);
        EXPECT_EQ(c.keyterms, terms);
        // Both endpoints are filled in, so this setting, not a missing address, is what selects
        // plain HTTP for files.
        EXPECT_EQ(c.transport, DeepgramSpeechToTextTranscriber::TranscriptionTransport::httpBatch);
        EXPECT_EQ(c.requestTimeout, std::chrono::milliseconds(240s));
    }

    auto openAI =
        resolver.transcriber(CloudSTTProvider::openAI, CloudSTTModel::openAIMiniTranscribe, terms);
    auto* openAITranscriber = dynamic_cast<OpenAISpeechToTextTranscriber*>(openAI.get());
    ASSERT_NE(openAITranscriber, nullptr);
    EXPECT_EQ(openAITranscriber->configuration().endpoint,
              QUrl("https://api.openai.com/v1/audio/transcriptions"));
    EXPECT_EQ(openAITranscriber->configuration().translationsEndpoint,
              QUrl("https://api.openai.com/v1/audio/translations"));
    EXPECT_EQ(openAITranscriber->configuration().model, QStringLiteral("gpt-4o-mini-transcribe"));

    auto groq =
        resolver.transcriber(CloudSTTProvider::groq, CloudSTTModel::groqWhisperLargeV3Turbo, terms);
    // Groq's transcriber wraps another one, reached through transcriber(). Its configuration has
    // the endpoint and model fields that were checked for OpenAI, with Groq's host and an
    // "/openai" prefix in the path.
    auto* groqTranscriber = dynamic_cast<GroqSpeechToTextTranscriber*>(groq.get());
    ASSERT_NE(groqTranscriber, nullptr);
    EXPECT_EQ(groqTranscriber->transcriber().configuration().endpoint,
              QUrl("https://api.groq.com/openai/v1/audio/transcriptions"));
    EXPECT_EQ(groqTranscriber->transcriber().configuration().model,
              QStringLiteral("whisper-large-v3-turbo"));

    // Whatever model is asked for, AssemblyAI gets its own list of speech models.
    for (const CloudSTTModel model :
         {CloudSTTModel::assemblyAIUniversal, CloudSTTModel::deepgramNova2}) {
        // A Deepgram model is no error here: the cast must still succeed and the speech models
        // must be the same as for AssemblyAI's own model.
        auto assembly = resolver.transcriber(CloudSTTProvider::assemblyAI, model, terms);
        auto* assemblyTranscriber =
            dynamic_cast<AssemblyAISpeechToTextTranscriber*>(assembly.get());
        ASSERT_NE(assemblyTranscriber, nullptr);
        const auto& c = assemblyTranscriber->configuration();
        EXPECT_EQ(c.uploadEndpoint, QUrl("https://api.assemblyai.com/v2/upload"));
        EXPECT_EQ(c.transcriptEndpoint, QUrl("https://api.assemblyai.com/v2/transcript"));
        EXPECT_EQ(c.speechModels, (QStringList{"universal-3-pro", "universal-2"}));
        // Against the 240 s time-out below, at most 320 pauses of 750 ms fit into one wait (240000
        // / 750), fewer once the replies take time.
        EXPECT_EQ(c.pollInterval, std::chrono::milliseconds(750));
        EXPECT_EQ(c.timeout, std::chrono::milliseconds(240s));
        EXPECT_EQ(c.uploadRequestTimeout, std::chrono::milliseconds(240s));
        EXPECT_EQ(c.createRequestTimeout, std::chrono::milliseconds(60s));
        // Much shorter than the other limits, as a poll carries no audio and just asks for the
        // job's state.
        EXPECT_EQ(c.pollRequestTimeout, std::chrono::milliseconds(10s));
    }
}

} // namespace
} // namespace rezuror
