/*
 * Turns a fixed table of Whisper models into the catalogue's options, joining one base address
 * with each row's file name. The base address is picked first, by resolvedDownloadBaseAddress or
 * by the default, and is then fixed in the constructor. availableModels builds a new list from it
 * on each call, and attaches the published checksums only when the base is the default repository.
 */
#include "models/WhisperModelCatalogProvider.h"

#include <array>

namespace rezuror {

namespace {

// Plain character pointers let the whole table be a compile-time constant; availableModels makes
// the Qt strings.
struct CatalogRow {
    const char* id;
    const char* displayName;
    const char* sizeDescription;
    const char* speedDescription;
    const char* qualityDescription;
    const char* repositoryFileName;
    const char* publishedSHA1; // from whisper.cpp's table of its published ggml files
};

// The rows' order is the order of the returned options. Keep the 6 in step with the rows: with a
// larger number the extra rows would hold null pointers and become blank models.
constexpr std::array<CatalogRow, 6> catalogRows = {{
    {"whisper-tiny-en", "Whisper Tiny (English)", "~75 MB", "Fastest", "Good", "ggml-tiny.en.bin",
     "c78c86eb1a8faa21b369bcd33207cc90d64ae9df"},
    {"whisper-base-en", "Whisper Base (English)", "~142 MB", "Fast", "Better", "ggml-base.en.bin",
     "137c40403d78fd54d454da0f9bd998f78703390c"},
    {"whisper-small-en", "Whisper Small (English)", "~466 MB", "Balanced", "Best",
     "ggml-small.en.bin", "db8a495a91d927739e50b3fc1cc4c6b8f6c2d022"},
    {"whisper-medium-en", "Whisper Medium (English)", "~1.5 GB", "Slower", "Higher",
     "ggml-medium.en.bin", "8c30f0e44ce9560643ebd10bbe50cd20eafd3723"},
    {"whisper-medium", "Whisper Medium (Multilingual)", "~1.5 GB", "Slower", "Higher",
     "ggml-medium.bin", "fd9727b6e1217c2f614f9b698455c4ffd82463b4"},
    {"whisper-large-v3-turbo", "Whisper Large V3 Turbo (Multilingual)", "~1.6 GB", "Slow",
     "Highest", "ggml-large-v3-turbo.bin", "4af2b29d7ec73d781377bfd1758ca957a807e941"},
}};

std::optional<QUrl> downloadURL(const QString& baseAddress, const char* fileName)
{
    // The parts are simply joined, so the base must already end in a slash. Strict mode rejects
    // malformed text where the default mode would try to repair it.
    const QUrl url(baseAddress + QLatin1String(fileName), QUrl::StrictMode);
    // QUrl also accepts relative addresses as valid: a base of "models/" gives
    // "models/ggml-tiny.en.bin", which has neither scheme nor host and is refused here.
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

QString
WhisperModelCatalogProvider::resolvedDownloadBaseAddress(bool isDevelopmentBuild,
                                                         const QHash<QString, QString>& environment)
{
    if (!isDevelopmentBuild) {
        return defaultDownloadBaseAddress();
    }
    // Trimming comes before the empty test, so a value of spaces alone counts as unset.
    QString address = environment.value(developmentDownloadBaseAddressVariable).trimmed();
    if (address.isEmpty()) {
        return defaultDownloadBaseAddress();
    }
    // Without the slash, a base ending in "/models" would give "/modelsggml-tiny.en.bin" instead
    // of "/models/ggml-tiny.en.bin".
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
    // A development build's stand-in repository serves other files under the same names.
    const bool fromPublishedRepository = downloadBaseAddress_ == defaultDownloadBaseAddress();
    // The base is compared as exact text, so another spelling of the default address also leaves
    // the checksums out.
    for (const CatalogRow& row : catalogRows) {
        // The values are matched by position to the fields of DictationModelOption. A row whose
        // address is refused is still listed, with no download address.
        options.push_back(
            {QString::fromLatin1(row.id), QString::fromLatin1(row.displayName),
             QString::fromLatin1(row.sizeDescription), QString::fromLatin1(row.speedDescription),
             QString::fromLatin1(row.qualityDescription),
             downloadURL(downloadBaseAddress_, row.repositoryFileName),
             fromPublishedRepository ? std::optional<QByteArray>(QByteArray(row.publishedSHA1))
                                     : std::nullopt});
    }
    return options;
}

} // namespace rezuror
