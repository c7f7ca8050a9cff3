/*
 * Maps a provider to a newly built transcriber that the caller owns. Each case joins the
 * provider's base endpoint with its API paths and passes on the shared network session. Nothing is
 * cached between calls, so a changed model or key-term list takes effect with the next transcriber
 * requested.
 */
#include "cloud/DefaultCloudSpeechToTextTranscriberResolver.h"

#include "cloud/AssemblyAISpeechToTextTranscriber.h"
#include "cloud/DeepgramSpeechToTextTranscriber.h"
#include "cloud/OpenAISpeechToTextTranscriber.h"

namespace rezuror {

DefaultCloudSpeechToTextTranscriberResolver::DefaultCloudSpeechToTextTranscriberResolver(
    std::shared_ptr<platform::NetworkSession> session, CloudProviderEndpoints endpoints)
    : session_(std::move(session)), endpoints_(std::move(endpoints))
{
}

std::unique_ptr<CloudSpeechToTextTranscribing>
DefaultCloudSpeechToTextTranscriberResolver::transcriber(CloudSTTProvider provider,
                                                         CloudSTTModel model,
                                                         const QStringList& keyterms)
{
    using Endpoints = CloudProviderEndpoints;
    switch (provider) {
    case CloudSTTProvider::deepgram: {
        // Fields not set below keep the defaults of Configuration, such as smart formatting and
        // punctuation switched on and a requestTimeout of 240 seconds.
        DeepgramSpeechToTextTranscriber::Configuration configuration;
        configuration.httpEndpoint =
            Endpoints::endpoint(endpoints_.deepgram, QStringLiteral("/v1/listen"));
        configuration.webSocketEndpoint =
            Endpoints::endpoint(endpoints_.deepgramStreaming, QStringLiteral("/v1/listen"));
        configuration.model = apiModelID(model);
        // Key terms are used in this case only; the other providers are built without them.
        configuration.keyterms = keyterms;
        // With this transport the websocket endpoint set above is not contacted.
        configuration.transport =
            DeepgramSpeechToTextTranscriber::TranscriptionTransport::httpBatch;
        return std::make_unique<DeepgramSpeechToTextTranscriber>(session_,
                                                                 std::move(configuration));
    }
    // The configuration is filled by position: transcriptions, translations, model. The two
    // endpoints have the same type, so swapping them would still compile.
    case CloudSTTProvider::openAI:
        return std::make_unique<OpenAISpeechToTextTranscriber>(
            session_,
            OpenAISpeechToTextTranscriber::Configuration{
                Endpoints::endpoint(endpoints_.openAI, QStringLiteral("/v1/audio/transcriptions")),
                Endpoints::endpoint(endpoints_.openAI, QStringLiteral("/v1/audio/translations")),
                apiModelID(model)});
    // Needs two endpoints, one for the upload and one for the transcript; the requested model is
    // not passed on.
    case CloudSTTProvider::assemblyAI: {
        AssemblyAISpeechToTextTranscriber::Configuration configuration;
        configuration.uploadEndpoint =
            Endpoints::endpoint(endpoints_.assemblyAI, QStringLiteral("/v2/upload"));
        configuration.transcriptEndpoint =
            Endpoints::endpoint(endpoints_.assemblyAI, QStringLiteral("/v2/transcript"));
        return std::make_unique<AssemblyAISpeechToTextTranscriber>(session_,
                                                                   std::move(configuration));
    }
    // Groq's paths mirror OpenAI's below "/openai", so an OpenAI transcriber pointed at them does
    // the work inside the Groq one.
    case CloudSTTProvider::groq:
        // The translations endpoint is never reached: Groq refuses translation first.
        return std::make_unique<GroqSpeechToTextTranscriber>(OpenAISpeechToTextTranscriber(
            session_,
            {Endpoints::endpoint(endpoints_.groq,
                                 QStringLiteral("/openai/v1/audio/transcriptions")),
             Endpoints::endpoint(endpoints_.groq, QStringLiteral("/openai/v1/audio/translations")),
             apiModelID(model)}));
    }
    // A provider without a case above yields a null pointer, which the caller has to check for.
    return nullptr;
}

} // namespace rezuror
