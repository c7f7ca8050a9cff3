// The idle memory the real program reports when its model is unloaded while idle: the switch
// in the Local Models sheet is turned on as a user does, several dictations run (each loads
// the model and unloads it once the text is in), and the idle figure the sheet shows
// afterwards stays under its target: the memory of each freed context goes back to the
// system, rather than adding a context's worth to the figure at every dictation.
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/LocalModelsSheet.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;

// The figure of the line "Idle memory (model excluded): 51.2 MB / target 100 MB", in MB.
std::optional<double> shownIdleMegabytes(test::AccessibleControls& window)
{
    static const QRegularExpression line(
        QStringLiteral("^Idle memory \\(model excluded\\): ([0-9.]+) (KB|MB|GB) / target "));
    const std::optional<QString> name = window.nameMatching(line);
    if (!name)
        return std::nullopt;
    const auto match = line.match(*name);
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    return unit == QLatin1String("KB") ? value / 1024 : unit == QLatin1String("GB") ? value * 1024 : value;
}

TEST(IdleMemoryEndToEndTest, UnloadingTheModelWhenIdleGivesItsMemoryBackAfterEachDictation)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    auto& session = **opened;
    test::AccessibleControls window(session.program().processIdentifier());
    const auto shown = [&] { return window.describe().join(QLatin1Char('\n')).toStdString(); };
    const QRegularExpression unloadSwitch(QStringLiteral("^Unload model when idle$"));
    // The switch and the memory figures are under the sheet's "Advanced" disclosure.
    const QRegularExpression advanced(QStringLiteral("^Advanced$"));
    const auto openAdvanced = [&] {
        return test::openLocalModelsSheet(window, 60s) &&
               test::waitUntil(
                   [&] {
                       if (window.isChecked(advanced) == false)
                           (void)window.press(advanced);
                       return window.isChecked(unloadSwitch).has_value();
                   },
                   30s);
    };
    ASSERT_TRUE(openAdvanced()) << shown();
    ASSERT_EQ(window.isChecked(unloadSwitch), false) << "a new user's model stays loaded";
    ASSERT_TRUE(window.press(unloadSwitch).has_value()) << shown();
    ASSERT_TRUE(test::waitUntil([&] { return window.isChecked(unloadSwitch) == true; }, 30s)) << shown();
    ASSERT_TRUE(test::closeLocalModelsSheetAndSettings(window)) << shown();
    EXPECT_EQ(test::RezurorUnderTest::setting(QStringLiteral("dictation.model.warmup.unload.when.idle")),
              QVariant(true));

    // Back to the field the user dictates into.
    ASSERT_TRUE(session.target().activate());
    // Each dictation loads the model anew and unloads it once the text is in.
    constexpr int dictations = 5;
    for (int index = 0; index < dictations; ++index) {
        const auto utterance = session.dictate(QStringLiteral("hello world, this is a test"));
        ASSERT_TRUE(utterance.has_value()) << "dictation " << index << ": " << utterance.error().toStdString();
    }

    ASSERT_TRUE(openAdvanced()) << shown();
    std::optional<double> idle;
    // The figure follows the last unload once the engine has freed the context.
    const bool underTarget = test::waitUntil(
        [&] {
            idle = shownIdleMegabytes(window);
            return idle && *idle < 100;
        },
        60s);
    EXPECT_TRUE(underTarget) << "the idle figure after " << dictations << " dictations: "
                             << (idle ? QString::number(*idle).toStdString() + " MB" : "none shown") << "\n"
                             << shown();
    EXPECT_TRUE(session.program().quit().has_value());
}

} // namespace
} // namespace rezuror
