#pragma once

#include "models/DictationModelCatalogProviding.h"

#include <QString>

namespace rezuror {

// The six built-in Whisper models. Each download address is the repository's base address
// followed by the model's file name there (which is not the local file name).
class WhisperModelCatalogProvider final : public DictationModelCatalogProviding {
public:
    // The public repository of whisper.cpp's ggml model files (raw files, over HTTPS).
    static QString defaultDownloadBaseAddress();

    // `downloadBaseAddress` ends with a slash; tests point it at a local server.
    explicit WhisperModelCatalogProvider(
        QString downloadBaseAddress = defaultDownloadBaseAddress());

    std::vector<DictationModelOption> availableModels() const override;

private:
    QString downloadBaseAddress_;
};

} // namespace rezuror
