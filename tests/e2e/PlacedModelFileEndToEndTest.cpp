// A model file the user put into the models folder himself (no internet, or the registry was
// reset after damage), in the real program: it is checked as a download is and becomes the
// active model, at start and when the Local Models sheet opens, with nothing downloaded.
#include "e2e/AccessibleControls.h"
#include "e2e/LocalModelsSheet.h"
#include "e2e/ModelRepositoryServer.h"
#include "e2e/RezurorUnderTest.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/foundation/PrivateFiles.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// A namespace of its own: the workbench cases share a unit with these.
namespace rezuror::placed_model_file {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::RezurorUnderTest;

const QString modelID = QStringLiteral("whisper-tiny-en");
const QString modelName = QStringLiteral("Whisper Tiny (English)");
const QString activeModelKey = QStringLiteral("dictation.models.active.id");
// The names the user may give the file: the catalogue's, and the one downloads are kept by.
const QString catalogueFileName = QStringLiteral("ggml-tiny.en.bin");
const QString storedFileName = QStringLiteral("whisper-tiny-en-v1.bin");

QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

QString modelsFolder()
{
    return AppSupportDownloadedModelStore().modelsDirectoryURL().value_or(QString());
}

QString registryFile()
{
    return AppSupportDownloadedModelStore().registryFileURL().value_or(QString());
}

std::vector<DownloadedModelRecord> registeredModels()
{
    return AppSupportDownloadedModelStore().loadDownloadedModelRecords().value_or(
        std::vector<DownloadedModelRecord>{});
}

// Copies the model into the models folder under `name`, as a user does with a file manager.
bool placeModelFile(const QString& name)
{
    const QString source = test::cachedTestWhisperModelPath();
    return !source.isEmpty() && platform::ensurePrivateDirectory(modelsFolder()).has_value() &&
           QFile::copy(source, modelsFolder() + QLatin1Char('/') + name);
}

class PlacedModelFileEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(test::cachedTestWhisperModelPath().isEmpty()) << "no model file";
        // A download would come from here; none may.
        auto served = test::ModelRepositoryServer::serving(test::cachedTestWhisperModelPath());
        ASSERT_TRUE(served.has_value()) << served.error().toStdString();
        repository = std::move(*served);
    }

    void TearDown() override
    {
        if (program && program->isRunning()) {
            if (HasFailure())
                std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                             program->errorOutput().constData());
            const auto quit = program->quit();
            EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
        }
    }

    void start()
    {
        if (program && program->isRunning()) {
            const auto quit = program->quit();
            ASSERT_TRUE(quit.has_value()) << quit.error().toStdString();
        }
        window.reset();
        program = std::make_unique<RezurorUnderTest>();
        ASSERT_TRUE(program
                        ->start({{QStringLiteral("REZUROR_MODEL_DOWNLOAD_BASE_URL"),
                                  repository->downloadBaseURL().toString()}})
                        .has_value());
        window = std::make_unique<AccessibleControls>(program->processIdentifier());
    }

    std::string shown() { return window->describe().join(QLatin1Char('\n')).toStdString(); }

    // The model is the program's active one, registered under the stored name; nothing was
    // fetched for it.
    void expectActiveWithoutADownload(const char* when)
    {
        EXPECT_TRUE(test::waitUntil(
            [&] { return RezurorUnderTest::setting(activeModelKey).toString() == modelID; }, 30s))
            << when << ": the active model is \""
            << RezurorUnderTest::setting(activeModelKey).toString().toStdString() << "\"";
        const auto records = registeredModels();
        ASSERT_EQ(records.size(), 1u) << when;
        EXPECT_EQ(records.front().modelID.toStdString(), modelID.toStdString()) << when;
        EXPECT_EQ(QFileInfo(records.front().filePath).fileName().toStdString(),
                  storedFileName.toStdString())
            << when;
        EXPECT_EQ(records.front().size, QFileInfo(test::cachedTestWhisperModelPath()).size())
            << when;
        EXPECT_EQ(RezurorUnderTest::modelFiles().size(), 1) << when;
        EXPECT_TRUE(repository->requestedFiles().isEmpty())
            << when << ": fetched "
            << repository->requestedFiles().join(QStringLiteral(", ")).toStdString();
    }

    // The Local Models sheet lists the model as downloaded.
    void expectDownloadedInTheSheet(const char* when)
    {
        ASSERT_TRUE(test::openLocalModelsSheet(*window, 60s)) << when << "\n" << shown();
        EXPECT_TRUE(test::waitUntil(
            [&] { return window->shows(exactly(QStringLiteral("Delete ") + modelName)); }, 30s))
            << when << "\n"
            << shown();
        EXPECT_TRUE(test::closeLocalModelsSheetAndSettings(*window)) << when << "\n" << shown();
    }

    test::TemporaryHome home;
    std::unique_ptr<test::ModelRepositoryServer> repository;
    std::unique_ptr<RezurorUnderTest> program;
    std::unique_ptr<AccessibleControls> window;
};

TEST_F(PlacedModelFileEndToEndTest, AFileUnderTheCataloguesNameIsSeenWhenTheSheetOpens)
{
    start();
    ASSERT_TRUE(test::openLocalModelsSheet(*window, 60s)) << shown();
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->shows(exactly(QStringLiteral("Download ") + modelName)); }, 30s))
        << shown();
    ASSERT_TRUE(test::closeLocalModelsSheetAndSettings(*window)) << shown();
    EXPECT_FALSE(RezurorUnderTest::setting(activeModelKey).isValid());

    ASSERT_TRUE(placeModelFile(catalogueFileName));
    expectDownloadedInTheSheet("placed while the program runs");
    expectActiveWithoutADownload("placed while the program runs");
    EXPECT_FALSE(QFileInfo::exists(modelsFolder() + QLatin1Char('/') + catalogueFileName))
        << "the file was not moved to the stored name";
}

TEST_F(PlacedModelFileEndToEndTest, AFileIsSeenAtStartWithAnEmptyRegistryAndAfterItsReset)
{
    struct Case {
        const char* name;
        QString fileName;
        // What is in the registry's place when the program starts.
        std::optional<QByteArray> registry;
    };
    const std::vector<Case> cases = {
        {"the catalogue's name, no registry", catalogueFileName, std::nullopt},
        {"the stored name, no registry", storedFileName, std::nullopt},
        {"the stored name, a damaged registry", storedFileName, QByteArray("{\"records\": [")},
    };
    for (const Case& run : cases) {
        if (program && program->isRunning()) {
            const auto quit = program->quit();
            ASSERT_TRUE(quit.has_value()) << quit.error().toStdString();
        }
        for (const QString& file : RezurorUnderTest::modelFiles())
            ASSERT_TRUE(QFile::remove(file)) << file.toStdString();
        QFile::remove(registryFile());
        platform::JsonFileUserDefaults(RezurorUnderTest::settingsDocumentPath())
            .removeObject(activeModelKey);
        ASSERT_FALSE(RezurorUnderTest::setting(activeModelKey).isValid()) << run.name;
        ASSERT_TRUE(placeModelFile(run.fileName)) << run.name;
        if (run.registry) {
            QFile registry(registryFile());
            ASSERT_TRUE(registry.open(QIODevice::WriteOnly)) << run.name;
            registry.write(*run.registry);
        }

        start();
        // Before anything opens the sheet. With a damaged registry, the record found is in
        // the one the reset began anew.
        expectActiveWithoutADownload(run.name);
        expectDownloadedInTheSheet(run.name);
    }
}

} // namespace
} // namespace rezuror::placed_model_file
