// The real program started over damaged parts of the user's desktop: a model file damaged in
// any header field or cut short.
#include "e2e/AccessibleControls.h"
#include "e2e/RezurorUnderTest.h"

#include "models/AppSupportDownloadedModelStore.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>


namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::RezurorUnderTest;

const QString modelID = QStringLiteral("whisper-tiny-en");
const QRegularExpression modelName(QStringLiteral("^Whisper Tiny \\(English\\)$"));

// Registers `modelFile` as the downloaded model, as a finished download leaves it.
std::expected<void, QString> installModel(const QString& modelFile)
{
    AppSupportDownloadedModelStore store(std::nullopt);
    const auto installed = store.markModelDownloaded(
        modelID, DownloadedModelArtifact{QUrl::fromLocalFile(modelFile), std::nullopt,
                                         QFileInfo(modelFile).size()});
    if (!installed) {
        return std::unexpected(installed.error().description());
    }
    return {};
}

struct ModelCase {
    std::string name;
    std::optional<test::TestWhisperModelDamage> damage; // none: the sound model
};

void PrintTo(const ModelCase& modelCase, std::ostream* out)
{
    *out << modelCase.name;
}

std::vector<ModelCase> modelCases()
{
    std::vector<ModelCase> cases{{"soundModel", std::nullopt}};
    for (const test::TestWhisperModelDamage& damage : test::testWhisperModelDamages()) {
        cases.push_back({damage.name, damage});
    }
    return cases;
}

class DamagedModelAtStartTest : public testing::TestWithParam<ModelCase> {
protected:
    // The sound model is written once, outside every case's home (a home goes with its
    // case, and its temporary folder with it).
    static void SetUpTestSuite() { ASSERT_FALSE(test::cachedTestWhisperModelPath().isEmpty()); }

    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(home.isValid());
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::fprintf(stderr, "--- rezuror output ---\n%s\n", program.errorOutput().constData());
        }
    }

    test::TemporaryHome home;
    RezurorUnderTest program;
};

// The installed model is damaged in one header field, or cut: the program starts, its model
// list says the model is damaged, and it keeps running (whisper.cpp is never handed the file)
// until it is asked to quit. The sound model, as a control, shows as the active one.
TEST_P(DamagedModelAtStartTest, TheProgramStartsAndSaysTheModelIsDamaged)
{
    const QString file = QDir(home.tempDir()).filePath(QStringLiteral("downloaded.bin"));
    if (GetParam().damage) {
        const auto written = GetParam().damage->write(test::cachedTestWhisperModelPath(), file);
        ASSERT_TRUE(written.has_value()) << written.error().toStdString();
    } else {
        ASSERT_TRUE(QFile::copy(test::cachedTestWhisperModelPath(), file));
    }
    const auto installed = installModel(file);
    ASSERT_TRUE(installed.has_value()) << installed.error().toStdString();

    auto started = program.start();
    ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    ASSERT_TRUE(
        program.waitForOutput(QRegularExpression(QStringLiteral("^\\[rezuror\\] ready")), 60s))
        << "the program did not get ready";

    const QRegularExpression expected(GetParam().damage
                                          ? QStringLiteral("^Damaged — download it again$")
                                          : QStringLiteral("^Active$"));
    AccessibleControls window(program.processIdentifier());
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(expected); }, 30s))
        << "the model list shows:\n"
        << window.describe().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(window.shows(modelName));

    // The first warm-up of the active model runs shortly after the start; a damaged model
    // that reached the engine would take the program down about now.
    EXPECT_FALSE(
        program.waitForOutput(QRegularExpression(QStringLiteral("GGML_ASSERT|abort")), 3s));
    EXPECT_TRUE(program.isRunning());
    const auto quit = program.quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Models, DamagedModelAtStartTest, testing::ValuesIn(modelCases()),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace rezuror
