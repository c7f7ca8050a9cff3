#pragma once

#include "models/DictationModelCatalogProviding.h"

#include <QHash>
#include <QString>

namespace rezuror {

// The six built-in Whisper models. Each download address is the repository's base address
// followed by the model's file name there (which is not the local file name).
class WhisperModelCatalogProvider final : public DictationModelCatalogProviding {
public:
    // The public repository of whisper.cpp's ggml model files (raw files, over HTTPS).
    static QString defaultDownloadBaseAddress();
    // "REZUROR_MODEL_DOWNLOAD_BASE_URL": where a development build fetches models instead
    // (a local stand-in for the repository). Release builds ignore it.
    static const QString developmentDownloadBaseAddressVariable;
    // The default address, or in a development build the variable's value when it is set
    // (a slash is added when it lacks one).
    static QString resolvedDownloadBaseAddress(bool isDevelopmentBuild,
                                               const QHash<QString, QString>& environment);

    // `downloadBaseAddress` ends with a slash; tests point it at a local server.
    explicit WhisperModelCatalogProvider(
        QString downloadBaseAddress = defaultDownloadBaseAddress());

    std::vector<DictationModelOption> availableModels() const override;

private:
    QString downloadBaseAddress_;
};

} // namespace rezuror
