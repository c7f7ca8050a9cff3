/*
 * Maps each cloud provider to its stored value, display name, logo name and abilities. The raw
 * value switch is the single source for both directions, since the reverse lookup compares its
 * results.
 */
#include "cloud/CloudSTTProvider.h"

namespace rezuror {

QString toRawValue(CloudSTTProvider provider)
{
    switch (provider) {
    case CloudSTTProvider::deepgram:
        return QStringLiteral("deepgram");
    case CloudSTTProvider::openAI:
        return QStringLiteral("openAI");
    case CloudSTTProvider::assemblyAI:
        return QStringLiteral("assemblyAI");
    case CloudSTTProvider::groq:
        return QStringLiteral("groq");
    }
    // Only a value outside the enumerators gets here, for example one made by a cast; it is
    // written as deepgram.
    return QStringLiteral("deepgram");
}

std::optional<CloudSTTProvider> cloudSTTProviderFromRawValue(const QString& raw)
{
    // A new provider must also join allCloudSTTProviders, or its own raw value would not be
    // recognised when read back.
    for (CloudSTTProvider provider : allCloudSTTProviders) {
        if (toRawValue(provider) == raw) {
            return provider;
        }
    }
    // The caller picks the fallback for unknown text, such as "openai" in place of "openAI".
    return std::nullopt;
}

QString displayName(CloudSTTProvider provider)
{
    switch (provider) {
    case CloudSTTProvider::deepgram:
        return QStringLiteral("Deepgram");
    case CloudSTTProvider::openAI:
        return QStringLiteral("OpenAI");
    case CloudSTTProvider::assemblyAI:
        return QStringLiteral("AssemblyAI");
    case CloudSTTProvider::groq:
        return QStringLiteral("Groq");
    }
    return {};
}

QString logoResourceName(CloudSTTProvider provider)
{
    switch (provider) {
    case CloudSTTProvider::deepgram:
        return QStringLiteral("deepgram");
    case CloudSTTProvider::openAI:
        return QStringLiteral("openai");
    case CloudSTTProvider::assemblyAI:
        return QStringLiteral("assemblyai");
    case CloudSTTProvider::groq:
        return QStringLiteral("groq");
    }
    return {};
}

bool supportsLiveStreaming(CloudSTTProvider provider)
{
    // Providers not named here, at present assemblyAI and groq, count as unable to stream.
    return provider == CloudSTTProvider::deepgram || provider == CloudSTTProvider::openAI;
}

bool supportsDirectTranslationToEnglish(CloudSTTProvider provider)
{
    return provider == CloudSTTProvider::openAI;
}

} // namespace rezuror
