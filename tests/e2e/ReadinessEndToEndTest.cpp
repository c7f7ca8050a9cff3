// Readiness in the real program on a fresh home: before any model the main window says a
// model is needed and the setup centre needs attention; once the user downloaded a model
// from the (local) repository it says dictation is ready and nothing blocks setup.
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;

QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

TEST(ReadinessEndToEndTest, AFreshHomeNeedsAModelAndIsReadyAfterItsDownload)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
    options.installModel = false;
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    auto& session = **opened;
    AccessibleControls window(session.program().processIdentifier());

    const auto shows = [&](const QString& text) {
        return test::waitUntil([&] { return window.shows(exactly(text)); }, 30s);
    };
    ASSERT_TRUE(shows(QStringLiteral("Needs model")))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shows(QStringLiteral("Download a model before dictation can start.")));
    EXPECT_TRUE(shows(QStringLiteral("Setup needs attention")));
    const auto blockedSummary = window.nameMatching(QRegularExpression(
        QStringLiteral("^\\d+ ready \u00B7 \\d+ optional \u00B7 1 blocked \u00B7 \\d+ skipped$")));
    EXPECT_TRUE(blockedSummary.has_value())
        << window.describe().join(QLatin1Char('\n')).toStdString();

    auto installed = session.installModelAsAUser();
    ASSERT_TRUE(installed.has_value()) << installed.error().toStdString();
    // The headline reads "Ready" (or "Ready with caveats" when, say, auto-paste waits for
    // accessibility), and nothing in setup is blocked any more.
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.shows(QRegularExpression(QStringLiteral("^Ready( with caveats)?$"))); },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window.shows(exactly(QStringLiteral("Needs model"))));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return window.shows(QRegularExpression(QStringLiteral(
                "^\\d+ ready \u00B7 \\d+ optional \u00B7 0 blocked \u00B7 \\d+ skipped$")));
        },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window.shows(exactly(QStringLiteral("Setup needs attention"))));
}

} // namespace
} // namespace rezuror
