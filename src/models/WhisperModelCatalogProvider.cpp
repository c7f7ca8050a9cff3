#include "models/WhisperModelCatalogProvider.h"

#include <array>

namespace rezuror {

namespace {

struct CatalogRow {
    const char* id;
    const char* displayName;
    const char* sizeDescription;
    const char* speedDescription;
    const char* qualityDescription;
    const char* repositoryFileName;
};

constexpr std::array<CatalogRow, 6> catalogRows = {{
    {"whisper-tiny-en", "Whisper Tiny (English)", "~75 MB", "Fastest", "Good", "ggml-tiny.en.bin"},
    {"whisper-base-en", "Whisper Base (English)", "~142 MB", "Fast", "Better", "ggml-base.en.bin"},
    {"whisper-small-en", "Whisper Small (English)", "~466 MB", "Balanced", "Best",
     "ggml-small.en.bin"},
    {"whisper-medium-en", "Whisper Medium (English)", "~1.5 GB", "Slower", "Higher",
     "ggml-medium.en.bin"},
    {"whisper-medium", "Whisper Medium (Multilingual)", "~1.5 GB", "Slower", "Higher",
     "ggml-medium.bin"},
    {"whisper-large-v3-turbo", "Whisper Large V3 Turbo (Multilingual)", "~1.6 GB", "Slow",
     "Highest", "ggml-large-v3-turbo.bin"},
}};

std::optional<QUrl> downloadURL(const QString& baseAddress, const char* fileName)
{
    const QUrl url(baseAddress + QLatin1String(fileName), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

QString WhisperModelCatalogProvider::defaultDownloadBaseAddress()
{
    return QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/");
}

const QString WhisperModelCatalogProvider::developmentDownloadBaseAddressVariable =
    QStringLiteral("REZUROR_MODEL_DOWNLOAD_BASE_URL");

QString WhisperModelCatalogProvider::resolvedDownloadBaseAddress(
    bool isDevelopmentBuild, const QHash<QString, QString>& environment)
{
    if (!isDevelopmentBuild) {
        return defaultDownloadBaseAddress();
    }
    QString address = environment.value(developmentDownloadBaseAddressVariable).trimmed();
    if (address.isEmpty()) {
        return defaultDownloadBaseAddress();
    }
    if (!address.endsWith(QLatin1Char('/'))) {
        address.append(QLatin1Char('/'));
    }
    return address;
}

WhisperModelCatalogProvider::WhisperModelCatalogProvider(QString downloadBaseAddress)
    : downloadBaseAddress_(std::move(downloadBaseAddress))
{
}

std::vector<DictationModelOption> WhisperModelCatalogProvider::availableModels() const
{
    std::vector<DictationModelOption> options;
    options.reserve(catalogRows.size());
    for (const CatalogRow& row : catalogRows) {
        options.push_back({QString::fromLatin1(row.id), QString::fromLatin1(row.displayName),
                           QString::fromLatin1(row.sizeDescription),
                           QString::fromLatin1(row.speedDescription),
                           QString::fromLatin1(row.qualityDescription),
                           downloadURL(downloadBaseAddress_, row.repositoryFileName)});
    }
    return options;
}

} // namespace rezuror
