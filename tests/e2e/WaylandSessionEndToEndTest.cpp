// The real program in a Wayland session of the headless test desktop (sway): started with
// the Wayland platform of the toolkit and no X display at all, its main window is a native
// Wayland window of the compositor's, named by the program's application id, and a screen
// reader reaches it as on X11.
#include "e2e/AccessibleControls.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/SwayDesktop.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>
#include <optional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::exactly;
using test::RezurorUnderTest;
using test::SwayDesktop;

class WaylandSessionEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_WAYLAND();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(home.isValid());
    }

    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "--- rezuror output (%s) ---\n%s\n",
                         program.isRunning() ? "running" : "ended",
                         program.errorOutput().constData());
        if (!program.isRunning())
            return;
        const auto quit = program.quit();
        EXPECT_TRUE(quit.has_value()) << (quit ? "" : quit.error().toStdString());
    }

    // A Wayland session without Xwayland, as the desktop starts its programs: the compositor's
    // socket by its whole path, the session type said, and no X display to fall back on.
    static QMap<QString, QString> waylandSession()
    {
        return {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
                {QStringLiteral("WAYLAND_DISPLAY"), test::waylandDisplayPath()},
                {QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")},
                {QStringLiteral("DISPLAY"), QString()}};
    }

    // The program's window as the compositor lists it, once it has one.
    std::optional<SwayDesktop::View> programWindow(std::chrono::milliseconds timeout)
    {
        const SwayDesktop desktop(test::swaySocketPath());
        std::optional<SwayDesktop::View> found;
        test::waitUntil(
            [&] {
                const auto views = desktop.views();
                if (!views) {
                    lastError = views.error();
                    return false;
                }
                for (const auto& view : *views) {
                    if (view.processIdentifier == program.processIdentifier()) {
                        found = view;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }

    test::TemporaryHome home;
    RezurorUnderTest program;
    QString lastError;
};

TEST_F(WaylandSessionEndToEndTest, TheMainWindowIsANativeWaylandWindowNamedByTheApplicationId)
{
    ASSERT_TRUE(program.start(waylandSession()).has_value());
    const auto window = programWindow(60s);
    ASSERT_TRUE(window.has_value()) << "sway lists no window of the program: "
                                    << lastError.toStdString();
    EXPECT_EQ(window->shell, QStringLiteral("xdg_shell"));
    EXPECT_EQ(window->applicationId, QStringLiteral(REZUROR_E2E_BUNDLE_IDENTIFIER));

    // The window a user sees is the main window, on its Home tab, for a screen reader too.
    AccessibleControls controls(program.processIdentifier());
    EXPECT_TRUE(test::waitUntil([&] { return controls.shows(exactly(QStringLiteral("Home"))); },
                                60s));
    EXPECT_TRUE(program.isRunning());
}

TEST_F(WaylandSessionEndToEndTest, TheProgramSaysWhatTheWaylandDesktopOffersAndHasItsPortalBindTheShortcut)
{
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    auto session = waylandSession();
    session.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), test::portalDesktopName());
    ASSERT_TRUE(program.start(session).has_value());
    const QString desktop = test::portalDesktopName();
    // What it found, as the Support diagnostics and the Paste Reliability pane show it.
    for (const QString& line :
         {QStringLiteral("Session: Wayland (%1)").arg(desktop),
          QStringLiteral("Shortcut: desktop portal (%1)").arg(desktop),
          QStringLiteral("Clipboard: Rezuror can set it without focus"),
          QStringLiteral("Paste keys: the compositor's virtual keyboard")}) {
        EXPECT_TRUE(program.waitForOutput(
            QRegularExpression(QLatin1Char('^') +
                               QRegularExpression::escape(QStringLiteral("[rezuror] desktop: ") + line) +
                               QLatin1Char('$')),
            60s))
            << line.toStdString();
    }
    EXPECT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] desktop: Desktop portal: .*GlobalShortcuts 1)")),
        60s));
    // The portal has global shortcuts: it binds the program's, as the desktop grants it, and
    // nothing tells the user to bind a key instead.
    EXPECT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] portal shortcut: granted CTRL\+SHIFT\+space$)")),
        60s));
    EXPECT_FALSE(program.errorOutput().contains("[rezuror] shortcut problem:"))
        << program.errorOutput().constData();
    // Debian 12's portal has no application registry: the program goes on without it.
    EXPECT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(
            R"(^\[rezuror\] desktop portal: no application registry, the desktop names the program$)")),
        60s));
}

} // namespace
} // namespace rezuror
