/*
 * Keeps the facts about each cloud model in one constant table and answers the lookups by scanning
 * it. Lookups by model go through rowOf, while the raw value and provider lookups walk the rows
 * themselves.
 */
#include "cloud/CloudSTTModel.h"

namespace rezuror {

namespace {

struct ModelRow {
    CloudSTTModel model;
    const char* rawValue;
    CloudSTTProvider provider;
    const char* displayName;
    const char* apiModelID;
};

// Row order matters: modelsForProvider keeps it, so a provider's first row is its default model. A
// new model needs a row here and a larger array size; without a row, rowOf would describe it as
// the first one.
constexpr std::array<ModelRow, 6> modelRows = {{
    {CloudSTTModel::deepgramNova3, "deepgramNova3", CloudSTTProvider::deepgram, "Nova 3", "nova-3"},
    {CloudSTTModel::deepgramNova2, "deepgramNova2", CloudSTTProvider::deepgram, "Nova 2", "nova-2"},
    {CloudSTTModel::openAIGPT4oTranscribe, "openAIGPT4oTranscribe", CloudSTTProvider::openAI,
     "GPT-4o Transcribe", "gpt-4o-transcribe"},
    {CloudSTTModel::openAIMiniTranscribe, "openAIMiniTranscribe", CloudSTTProvider::openAI,
     "GPT-4o Mini Transcribe", "gpt-4o-mini-transcribe"},
    {CloudSTTModel::assemblyAIUniversal, "assemblyAIUniversal", CloudSTTProvider::assemblyAI,
     "Universal", "universal-3-pro"},
    {CloudSTTModel::groqWhisperLargeV3Turbo, "groqWhisperLargeV3Turbo", CloudSTTProvider::groq,
     "Whisper Large V3 Turbo", "whisper-large-v3-turbo"},
}};

const ModelRow& rowOf(CloudSTTModel model)
{
    for (const ModelRow& row : modelRows) {
        if (row.model == model) {
            return row;
        }
    }
    // Reached only for a value that has no row. The reference stays valid because the table has
    // static storage.
    return modelRows.front();
}

} // namespace

QString toRawValue(CloudSTTModel model)
{
    return QString::fromLatin1(rowOf(model).rawValue);
}

std::optional<CloudSTTModel> cloudSTTModelFromRawValue(const QString& raw)
{
    for (const ModelRow& row : modelRows) {
        // The comparison is exact, so "deepgramnova3" finds nothing.
        if (raw == QLatin1String(row.rawValue)) {
            return row.model;
        }
    }
    return std::nullopt;
}

CloudSTTProvider providerOf(CloudSTTModel model)
{
    return rowOf(model).provider;
}

QString displayName(CloudSTTModel model)
{
    return QString::fromUtf8(rowOf(model).displayName);
}

QString apiModelID(CloudSTTModel model)
{
    return QString::fromLatin1(rowOf(model).apiModelID);
}

std::vector<CloudSTTModel> modelsForProvider(CloudSTTProvider provider)
{
    std::vector<CloudSTTModel> models;
    for (const ModelRow& row : modelRows) {
        if (row.provider == provider) {
            models.push_back(row.model);
        }
    }
    return models;
}

} // namespace rezuror
