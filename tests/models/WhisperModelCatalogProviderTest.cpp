/*
 * Checks the catalogue of downloadable models: its rows and texts, how a base address turns into
 * download URLs, and when the environment may replace that base. The expected rows are written out
 * here and compared by position. Base addresses pass through resolvedDownloadBaseAddress() and
 * then the provider's constructor, which the last test runs one after the other.
 */
#include "models/WhisperModelCatalogProvider.h"

#include <gtest/gtest.h>

#include <set>

namespace rezuror {
namespace {

// One expected catalogue row. The first five fields are compared as plain text, repositoryFile is
// appended to the base address, and publishedSHA1 is the file's digest as 40 hex digits.
struct ExpectedRow {
    const char* id;
    const char* displayName;
    const char* size;
    const char* speed;
    const char* quality;
    const char* repositoryFile;
    const char* publishedSHA1;
};

// The order counts, because row n is compared with option n. A new or moved model has to change
// here in the same place.
const ExpectedRow expectedRows[] = {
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
};

TEST(WhisperModelCatalogProvider, ListsTheSixModelsInOrderWithTheirTexts)
{
    const auto options = WhisperModelCatalogProvider().availableModels();
    // An ASSERT, because the loop uses the option's index on expectedRows and a longer list would
    // read past its end.
    ASSERT_EQ(options.size(), std::size(expectedRows));
    std::set<QString> ids;
    for (size_t index = 0; index < options.size(); ++index) {
        const ExpectedRow& row = expectedRows[index];
        const DictationModelOption& option = options[index];
        EXPECT_EQ(option.id, row.id);
        EXPECT_EQ(option.displayName, row.displayName);
        EXPECT_EQ(option.sizeDescription, row.size);
        EXPECT_EQ(option.speedDescription, row.speed);
        EXPECT_EQ(option.qualityDescription, row.quality);
        ASSERT_TRUE(option.downloadURL.has_value()) << row.id;
        EXPECT_EQ(option.downloadURL->scheme(), "https");
        // Base and file name are joined without a separator, so the default base has to bring its
        // own final slash.
        EXPECT_EQ(option.downloadURL->toString(),
                  WhisperModelCatalogProvider::defaultDownloadBaseAddress() + row.repositoryFile);
        EXPECT_EQ(option.publishedSHA1, QByteArray(row.publishedSHA1)) << row.id;
        ids.insert(option.id);
    }
    // A set drops duplicates, so six entries mean that no two models share an id.
    EXPECT_EQ(ids.size(), 6u);
    // Two separately built providers have to give equal lists, texts, addresses and checksums
    // included.
    EXPECT_EQ(options, WhisperModelCatalogProvider().availableModels());
}

TEST(WhisperModelCatalogProvider, AnInjectedBaseAddressServesEveryRowAndABadOneGivesNoAddress)
{
    const auto local =
        WhisperModelCatalogProvider("http://127.0.0.1:8123/models/").availableModels();
    EXPECT_EQ(local.front().downloadURL, QUrl("http://127.0.0.1:8123/models/ggml-tiny.en.bin"));
    EXPECT_EQ(local.back().downloadURL,
              QUrl("http://127.0.0.1:8123/models/ggml-large-v3-turbo.bin"));
    // A stand-in repository's files are not the published ones.
    for (const auto& option : local) {
        // Checking these files against the published digests would refuse them, so a replaced base
        // address also drops the checksums.
        EXPECT_EQ(option.publishedSHA1, std::nullopt) << option.id.toStdString();
    }

    // A base that is no valid URL still lists the models; they just have no address, which the
    // downloader reports as missingDownloadURL.
    for (const auto& option : WhisperModelCatalogProvider("not a url ::").availableModels()) {
        EXPECT_FALSE(option.downloadURL.has_value()) << option.id.toStdString();
    }
}

} // namespace
} // namespace rezuror

namespace rezuror {
namespace {

TEST(WhisperModelCatalogProvider, OnlyADevelopmentBuildTakesTheDownloadAddressFromTheEnvironment)
{
    const QString variable = WhisperModelCatalogProvider::developmentDownloadBaseAddressVariable;
    EXPECT_EQ(variable, QStringLiteral("REZUROR_MODEL_DOWNLOAD_BASE_URL"));
    const QString standard = WhisperModelCatalogProvider::defaultDownloadBaseAddress();
    struct Case {
        bool development;
        QHash<QString, QString> environment;
        QString expected;
    };
    // Outside a development build the variable is ignored, even with a usable address. In a
    // development build a missing final slash is added, so ".../models" becomes ".../models/", and
    // a value of three spaces counts as not set.
    const std::vector<Case> cases = {
        {false, {{variable, "http://127.0.0.1:8080/models/"}}, standard},
        {true, {{variable, "http://127.0.0.1:8080/models/"}}, "http://127.0.0.1:8080/models/"},
        {true, {{variable, "http://127.0.0.1:8080/models"}}, "http://127.0.0.1:8080/models/"},
        {true, {{variable, "   "}}, standard},
        {true, {}, standard},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            WhisperModelCatalogProvider::resolvedDownloadBaseAddress(c.development, c.environment),
            c.expected)
            << c.development << " " << c.environment.value(variable).toStdString();
    }
    // Joins both steps: "/m" is resolved to "/m/" and then gets the file name. Without the added
    // slash the path would read "/mggml-tiny.en.bin".
    const WhisperModelCatalogProvider local(
        WhisperModelCatalogProvider::resolvedDownloadBaseAddress(
            true, {{variable, "http://127.0.0.1:8080/m"}}));
    EXPECT_EQ(local.availableModels().front().downloadURL,
              QUrl("http://127.0.0.1:8080/m/ggml-tiny.en.bin"));
}

} // namespace
} // namespace rezuror
