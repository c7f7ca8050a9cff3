#pragma once

#include "cloud/CloudSTTProvider.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace rezuror {

// The cloud models; the raw value of each is its case name.
enum class CloudSTTModel {
    deepgramNova3,
    deepgramNova2,
    openAIGPT4oTranscribe,
    openAIMiniTranscribe,
    assemblyAIUniversal,
    groqWhisperLargeV3Turbo,
};

inline constexpr std::array<CloudSTTModel, 6> allCloudSTTModels = {
    CloudSTTModel::deepgramNova3,         CloudSTTModel::deepgramNova2,
    CloudSTTModel::openAIGPT4oTranscribe, CloudSTTModel::openAIMiniTranscribe,
    CloudSTTModel::assemblyAIUniversal,   CloudSTTModel::groqWhisperLargeV3Turbo};

QString toRawValue(CloudSTTModel model);
std::optional<CloudSTTModel> cloudSTTModelFromRawValue(const QString& raw);

CloudSTTProvider providerOf(CloudSTTModel model);
// The model's name in pickers, summaries and reports.
QString displayName(CloudSTTModel model);
// The model identifier sent to the provider.
QString apiModelID(CloudSTTModel model);

// The provider's models in case order; never empty, and the first is the provider's default.
std::vector<CloudSTTModel> modelsForProvider(CloudSTTProvider provider);

} // namespace rezuror
