/*
 * Checks which of two pages the settings window shows, the sign-in gate or the main view, as the
 * sign-in state changes, and how the app commands reach that window. The gate applies only when
 * sign-in is required and the state is not signed in. The main view can be handed over ready-made
 * or as a factory, and the factory form ties its lifetime to the gate. The command test records
 * window and palette in one log, since their order is what matters.
 */
#include "ui/AppSettingsView.h"
#include "ui/AppCommands.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

#include <vector>

namespace rezuror {
namespace {

TEST(AppSettingsViewTest, GateOnlyWhileRequiredAndNotSignedIn)
{
    AppSettingsView gated(true, new QLabel(QStringLiteral("gate")),
                          new QLabel(QStringLiteral("main")));
    EXPECT_TRUE(gated.showsLoginGate());
    EXPECT_EQ(gated.size(), QSize(1200, 800));
    for (const auto state : {MenuBarAuthState::loading, MenuBarAuthState::signingIn,
                             MenuBarAuthState::awaitingOTPVerification, MenuBarAuthState::error}) {
        gated.setAuthState(state);
        EXPECT_TRUE(gated.showsLoginGate());
    }
    // Kept to compare identity later: after signing in and out, the page must be this very widget
    // and not a new one with the same text.
    QWidget* gate = gated.currentWidget();
    gated.setAuthState(MenuBarAuthState::signedIn);
    EXPECT_FALSE(gated.showsLoginGate());
    gated.setAuthState(MenuBarAuthState::signedOut);
    EXPECT_EQ(gated.currentWidget(), gate) << "the same gate comes back in place";

    AppSettingsView open(false, new QLabel(QStringLiteral("gate")),
                         new QLabel(QStringLiteral("main")));
    open.setAuthState(MenuBarAuthState::signedOut);
    EXPECT_FALSE(open.showsLoginGate());
}

TEST(AppSettingsViewTest, TheMainViewExistsOnlyWhileTheGateDoesNotApply)
{
    int built = 0;
    // With a factory in place of a widget, `built` counts how often the main view is made. It
    // stays 0 behind the gate, becomes 1 at the first sign-in and 2 at the second, because signing
    // out drops the view.
    AppSettingsView gated(true, new QLabel(QStringLiteral("gate")), [&built] {
        ++built;
        return new QLabel(QStringLiteral("main"));
    });
    EXPECT_TRUE(gated.showsLoginGate());
    EXPECT_EQ(gated.mainView(), nullptr);
    EXPECT_EQ(built, 0);
    gated.setAuthState(MenuBarAuthState::signedIn);
    ASSERT_NE(gated.mainView(), nullptr);
    EXPECT_EQ(gated.currentWidget(), gated.mainView());
    gated.setAuthState(MenuBarAuthState::signedIn);
    EXPECT_EQ(built, 1) << "an unchanged state keeps the view";
    gated.setAuthState(MenuBarAuthState::signedOut);
    EXPECT_TRUE(gated.showsLoginGate());
    EXPECT_EQ(gated.mainView(), nullptr);
    gated.setAuthState(MenuBarAuthState::signedIn);
    EXPECT_EQ(built, 2) << "signing in again starts a new main view";

    int builtOpen = 0;
    // With no gate to pass, the constructor itself calls the factory, before a state is set.
    AppSettingsView open(false, new QLabel(QStringLiteral("gate")), [&builtOpen] {
        ++builtOpen;
        return new QLabel(QStringLiteral("main"));
    });
    EXPECT_FALSE(open.showsLoginGate());
    EXPECT_EQ(builtOpen, 1);
}

class RecordingOpener : public AppSettingsOpening {
public:
    explicit RecordingOpener(std::vector<std::string>& log) : log_(log) {}
    bool openAppSettings() override
    {
        log_.push_back("open");
        return true;
    }

private:
    // A reference to the test's own log, so that "open" and "palette" land in one sequence.
    std::vector<std::string>& log_;
};

TEST(AppCommandsTest, CommandsOpensTheWindowThenThePaletteOnTheNextTurn)
{
    std::vector<std::string> log;
    RecordingOpener opener(log);
    AppCommands commands(opener);
    QObject::connect(&commands, &AppCommands::openCommandPaletteRequested,
                     [&log] { log.push_back("palette"); });
    QSignalSpy palette(&commands, &AppCommands::openCommandPaletteRequested);
    commands.openCommands();
    EXPECT_EQ(log, std::vector<std::string>{"open"}) << "the palette waits for one turn";
    // `wait` runs the event loop, which delivers the deferred request; it gives up after two
    // seconds.
    ASSERT_TRUE(palette.wait(2000));
    EXPECT_EQ(log, (std::vector<std::string>{"open", "palette"}));
    // The last entry was "palette", so "open" at the back proves that a new call was made.
    commands.openSettings();
    EXPECT_EQ(log.back(), "open");
}

} // namespace
} // namespace rezuror
