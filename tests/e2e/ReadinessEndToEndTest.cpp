// Readiness in the real program on a fresh home: before any model the main window says a
// model is needed and the setup centre needs attention; once the user downloaded a model
// from the (local) repository it says dictation is ready and nothing blocks setup. And the
// tray's "Choose Model" still opens the model choice when the model dictation is set to use
// is gone although another one is downloaded.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "e2e/LocalModelsSheet.h"
#include "e2e/EndToEndSession.h"
#include "models/TranscriptionModelSelection.h"
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"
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
    // Home: the pill needs attention and the setup check lists the model step as blocked.
    EXPECT_TRUE(shows(QStringLiteral("Needs attention")));
    EXPECT_TRUE(shows(QStringLiteral("Download needed")));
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
    // The setup check lists no blocked step: its summary, or the all-clear row that carries it.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return window.shows(QRegularExpression(QStringLiteral(
                "^(Setup: you're all set\\. )?\\d+ ready \u00B7 \\d+ optional \u00B7 0 blocked "
                "\u00B7 \\d+ skipped$")));
        },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window.shows(exactly(QStringLiteral("Download needed"))));
}

TEST(ReadinessEndToEndTest, ChooseModelInTheTrayOpensTheModelsWhenTheChosenModelIsGone)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    // The desktop draws a tray, so closing the main window only hides it.
    test::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
    // An earlier run chose Whisper Base for dictation, and its file is gone since; the
    // user now downloads Whisper Tiny instead.
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
    options.extraSettings.insert(
        QString::fromLatin1(UserDefaultsModeModelSelectionSettingsStore::dictationKey),
        TranscriptionModelSelection::offline(QStringLiteral("whisper-base-en")).encoded());
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    auto& session = **opened;

    // A model is downloaded, but not the chosen one: dictation still needs a model.
    const qint64 pid = session.program().processIdentifier();
    AccessibleControls window(pid);
    ASSERT_TRUE(
        test::waitUntil([&] { return window.shows(exactly(QStringLiteral("Needs model"))); }, 30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    const auto trayOffers = [&](const QString& label) {
        for (const auto& item : watcher.menuOf(pid))
            if (item.label == label)
                return true;
        return false;
    };
    ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Choose Model")); }, 30s))
        << "the tray offers no model choice";

    // The user closes the main window, as with its title bar's close button.
    test::ClientWindows windows;
    for (const xcb_window_t shown : windows.of(pid))
        if (windows.isViewable(shown))
            windows.requestClose(shown);
    ASSERT_TRUE(test::waitUntil([&] { return !windows.hasViewableWindowOf(pid); }, 30s))
        << "the main window stayed open";

    ASSERT_TRUE(watcher.clickMenuItem(pid, QStringLiteral("Choose Model")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return windows.hasViewableWindowOf(pid) &&
                   window.shows(exactly(QStringLiteral("Needs model")));
        },
        30s))
        << "Choose Model opened nothing; the program shows:\n"
        << window.describe().join(QLatin1Char('\n')).toStdString();

    // Downloading the chosen model from the Models settings makes dictation ready.
    ASSERT_TRUE(test::openLocalModelsSheet(window))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return window
                .pressBeside(exactly(QStringLiteral("Whisper Base (English)")),
                             QRegularExpression(QStringLiteral("^Download")))
                .has_value();
        },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(test::closeLocalModelsSheetAndSettings(window))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.shows(QRegularExpression(QStringLiteral("^Ready( with caveats)?$"))); },
        120s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window.shows(exactly(QStringLiteral("Needs model"))));
}

} // namespace
} // namespace rezuror
