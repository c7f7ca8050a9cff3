// A model downloaded through the Local Models sheet of the real program, from a repository on
// 127.0.0.1 that sends it slowly: the user sees its progress move, finds it among the
// downloaded models, deletes it after the confirmation, and is offered its download again;
// the file and its registry entry are gone from the models folder.
#include "e2e/AccessibleControls.h"
#include "e2e/LocalModelsSheet.h"
#include "e2e/ModelRepositoryServer.h"
#include "e2e/RezurorUnderTest.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

// A namespace of its own: the workbench cases share a unit with these.
namespace rezuror::local_models_sheet {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::RezurorUnderTest;

const QString modelName = QStringLiteral("Whisper Tiny (English)");

QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

// The models the program has registered as downloaded, read from its own registry.
std::vector<DownloadedModelRecord> registeredModels()
{
    return AppSupportDownloadedModelStore().loadDownloadedModelRecords().value_or(
        std::vector<DownloadedModelRecord>{});
}

TEST(LocalModelsSheetEndToEndTest, ADownloadShowsItsProgressAndDeleteTakesTheModelAwayAgain)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString served = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(served.isEmpty()) << "no model to serve";
    // Slow enough that the progress is seen moving on a busy machine.
    auto repository = test::ModelRepositoryServer::serving(served, 10s);
    ASSERT_TRUE(repository.has_value()) << repository.error().toStdString();

    RezurorUnderTest program;
    ASSERT_TRUE(program
                    .start({{QStringLiteral("REZUROR_MODEL_DOWNLOAD_BASE_URL"),
                             (*repository)->downloadBaseURL().toString()}})
                    .has_value());
    AccessibleControls window(program.processIdentifier());
    const auto shown = [&] {
        return window.describe().join(QLatin1Char('\n')).toStdString();
    };
    const auto press = [&](const QString& name) {
        return test::waitUntil([&] { return window.press(exactly(name)).has_value(); }, 30s);
    };
    ASSERT_TRUE(test::openLocalModelsSheet(window, 60s)) << shown();
    ASSERT_TRUE(press(QStringLiteral("Download ") + modelName)) << shown();

    // The row's bar moves while the pieces come in.
    std::set<int> progressSeen;
    const auto arrived = [&] {
        for (const QString& file : RezurorUnderTest::modelFiles())
            if (QFileInfo(file).size() == (*repository)->modelBytes())
                return true;
        return false;
    };
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto value =
                window.currentValue(exactly(QStringLiteral("Progress of ") + modelName));
            if (value && *value > 0 && *value < 1000)
                progressSeen.insert(static_cast<int>(*value));
            return arrived();
        },
        120s))
        << "the model did not arrive; requested: "
        << (*repository)->requestedFiles().join(QStringLiteral(", ")).toStdString() << "\n"
        << shown();
    EXPECT_GE(progressSeen.size(), 2u) << "the progress was not seen moving";

    // Downloaded: the sheet offers to delete it, and the registry names it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.shows(exactly(QStringLiteral("Delete ") + modelName)); }, 30s))
        << shown();
    const std::vector<DownloadedModelRecord> registered = registeredModels();
    ASSERT_EQ(registered.size(), 1u);
    const QString modelFile = registered.front().filePath;
    EXPECT_TRUE(QFileInfo::exists(modelFile)) << modelFile.toStdString();
    EXPECT_FALSE(window.shows(exactly(QStringLiteral("Download ") + modelName)));

    // One press asks first; the model stays until the user confirms.
    ASSERT_TRUE(press(QStringLiteral("Delete ") + modelName)) << shown();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return window.shows(exactly(QStringLiteral("Delete ") + modelName + QLatin1Char('?')));
        },
        30s))
        << shown();
    EXPECT_TRUE(QFileInfo::exists(modelFile));
    ASSERT_TRUE(press(QStringLiteral("Delete"))) << shown();

    EXPECT_TRUE(test::waitUntil(
        [&] {
            return window.shows(exactly(QStringLiteral("Download ") + modelName)) &&
                   !window.shows(exactly(QStringLiteral("Delete ") + modelName));
        },
        30s))
        << shown();
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(modelFile); }, 30s))
        << modelFile.toStdString();
    EXPECT_TRUE(RezurorUnderTest::modelFiles().isEmpty())
        << RezurorUnderTest::modelFiles().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(registeredModels().empty());

    // The sheet and the settings close as usual, and the program runs on.
    EXPECT_TRUE(test::closeLocalModelsSheetAndSettings(window)) << shown();
    EXPECT_TRUE(program.isRunning());
    const auto quit = program.quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString() << "\n"
                                  << program.errorOutput().constData();
}

} // namespace
} // namespace rezuror::local_models_sheet
