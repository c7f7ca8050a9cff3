#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The cloud speech-to-text providers a user can bring a key for. The raw values are what
// stored selections carry; they are matched exactly (case-sensitive).
enum class CloudSTTProvider {
    deepgram,
    openAI,
    assemblyAI,
    groq,
};

inline constexpr std::array<CloudSTTProvider, 4> allCloudSTTProviders = {
    CloudSTTProvider::deepgram, CloudSTTProvider::openAI, CloudSTTProvider::assemblyAI,
    CloudSTTProvider::groq};

QString toRawValue(CloudSTTProvider provider);
std::optional<CloudSTTProvider> cloudSTTProviderFromRawValue(const QString& raw);

// The provider's name wherever the interface shows it.
QString displayName(CloudSTTProvider provider);
// Base name (without the ".png" extension) of the provider's logo among the application's
// resources. Lower case even where the raw value is not ("openai", "assemblyai").
QString logoResourceName(CloudSTTProvider provider);
// Whether the provider offers live (streaming) transcription.
bool supportsLiveStreaming(CloudSTTProvider provider);
// Whether the provider can translate speech straight into English.
bool supportsDirectTranslationToEnglish(CloudSTTProvider provider);

} // namespace rezuror
