// The tray's "Settings" in the real program: the main window comes back with its settings
// shown, whichever tab it was left at.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/AccessibleControls.h"
#include "e2e/RezurorUnderTest.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Plays the desktop's tray host: the program's menu is read and clicked through a watcher
// published here, and its window is read over the accessibility bus, both found by process
// identifier. Home is seen without the settings first, so a header seen after the click comes from
// the click.
TEST(TraySettingsEndToEndTest, TheTraysSettingsOpensTheSettingsNotHome)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    test::FakeStatusNotifierWatcher watcher;
    // Published before the program starts, so a tray host is already there when it looks for one.
    ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    // Declared after the home and the watcher, so it is destroyed before them.
    test::RezurorUnderTest program;
    ASSERT_TRUE(program.start().has_value());
    test::AccessibleControls window(program.processIdentifier());
    const auto shown = [&] {
        return window.describe().join(QLatin1Char('\n')).toStdString();
    };
    // The anchor and the dot keep a bare "Settings" or "Open Dictation settings" from matching.
    const QRegularExpression settingsHeader(QStringLiteral("^Settings \u00B7 "));
    // The main window shows Home, without the settings.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return window.shows(QRegularExpression(QStringLiteral("^Open Dictation settings$")));
        },
        60s))
        << shown();
    ASSERT_FALSE(window.shows(settingsHeader)) << shown();

    const auto trayOffers = [&](const QString& label) {
        // The menu is read anew on each call; an empty one gives false, so the wait below goes on.
        for (const auto& item : watcher.menuOf(program.processIdentifier()))
            if (item.label == label && item.enabled)
                return true;
        return false;
    };
    ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Settings")); }, 60s))
        << "the tray offers no Settings";
    ASSERT_TRUE(watcher.clickMenuItem(program.processIdentifier(), QStringLiteral("Settings")));
    // An EXPECT, so the program is still asked to quit when the settings do not open.
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(settingsHeader); }, 30s))
        << "the settings did not open:\n"
        << shown();
    EXPECT_TRUE(program.quit().has_value());
}

} // namespace
} // namespace rezuror
