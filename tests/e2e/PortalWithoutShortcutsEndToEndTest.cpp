// A Wayland desktop whose portal binds no shortcut (sway and the other wlroots desktops, GNOME up
// to 47): the test desktop's real portal frontend replaced by one whose desktop side offers no
// GlobalShortcuts. On Wayland alone the real program says so where the user looks, its Dictation
// settings and its first-launch setup show the lines to bind a key in the desktop, and the
// launches such a key runs (`rezuror --dictation-press`, `--dictation-release`) dictate. Under
// Xwayland the program's own X11 shortcut serves, and the user is told it works only over X11
// windows.
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"

#include "support/EventLoopWait.h"
#include "support/ReplacedPortalFrontend.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRegularExpression>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;
using test::RezurorUnderTest;

const QString spokenWords = QStringLiteral("hello world, this is a test");

class PortalWithoutShortcutsEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_WAYLAND();
        REZUROR_REQUIRE_DESKTOP_PORTAL();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        // The desktop offers the keyboard (RemoteDesktop) and no global shortcuts.
        frontend = std::make_unique<test::ReplacedPortalFrontend>(
            QStringList{QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop")});
        const auto started = frontend->start();
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
    }

    void TearDown() override
    {
        if (session) {
            if (HasFailure())
                std::fprintf(stderr, "--- rezuror output ---\n%s\n--- portal frontend ---\n%s\n",
                             session->program().errorOutput().constData(),
                             frontend ? frontend->log().constData() : "");
            const auto quit = session->program().quit();
            EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
            session.reset();
        }
        frontend.reset();
    }

    void open(EndToEndSession::Options options)
    {
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
    }

    bool notified(const QString& text)
    {
        return test::waitUntil(
            [&] {
                for (const auto& shown : session->notifications().notifications())
                    if (shown.body.contains(text))
                        return true;
                return false;
            },
            60s);
    }

    // The one dictation made, in the history and in the field that had the focus.
    void expectOneDictation(const QString& fieldText)
    {
        ASSERT_TRUE(test::waitUntil(
            [] { return RezurorUnderTest::transcriptionHistory().size() == 1; }, 30s));
        const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
        EXPECT_FALSE(dictated.isEmpty());
        EXPECT_EQ(fieldText.toStdString(), dictated.toStdString());
    }

    // The lines a user pastes into the desktop for the default shortcut; the program file is
    // not on the path, so they name it.
    static void expectTheLinesToPaste(AccessibleControls& window)
    {
        const QString command = QFileInfo(RezurorUnderTest::binary()).canonicalFilePath();
        const QString swayLines =
            QStringLiteral("bindsym --no-repeat Ctrl+Shift+space exec %1 --dictation-press\n"
                           "bindsym --release Ctrl+Shift+space exec %1 --dictation-release")
                .arg(command);
        EXPECT_TRUE(test::waitUntil([&] { return window.shows(test::exactly(swayLines)); }, 60s))
            << window.describe().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(window.shows(test::exactly(command + QStringLiteral(" --dictation-toggle"))))
            << window.describe().join(QLatin1Char('\n')).toStdString();
    }

    std::unique_ptr<test::ReplacedPortalFrontend> frontend;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(PortalWithoutShortcutsEndToEndTest, OnWaylandAloneTheCommandLineIsOfferedItsLinesShownAndItsLaunchesDictate)
{
    EndToEndSession::Options options;
    options.shortcutFromCommandLine = true;
    options.waylandSession = true;
    open(options);
    ASSERT_TRUE(session);
    auto& program = session->program();
    // What the desktop offers, and what the user is to do, said at once.
    EXPECT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(
            R"(^\[rezuror\] desktop: Shortcut: set it in your desktop's keyboard settings$)")),
        60s))
        << program.errorOutput().constData();
    EXPECT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(
            R"(^\[rezuror\] shortcut problem: This is a Wayland session: Rezuror cannot take a )"
            R"(shortcut by itself here\. Bind a key .*"rezuror --dictation-press")")),
        60s))
        << program.errorOutput().constData();
    EXPECT_TRUE(notified(QStringLiteral("Rezuror cannot take a shortcut by itself here")));

    // The launches a key bound in the desktop runs: press, speak, release.
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    expectOneDictation(utterance->fieldText);

    // The Dictation settings show the lines to paste, for the shortcut the user has.
    test::SettingsThroughTheWindow settings(*session);
    const auto opened = settings.openSection(QStringLiteral("Dictation"));
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    AccessibleControls window(program.processIdentifier());
    expectTheLinesToPaste(window);
}

TEST_F(PortalWithoutShortcutsEndToEndTest, OnAFirstLaunchOnWaylandAloneEverySetupStepShowsTheLinesToPaste)
{
    EndToEndSession::Options options;
    options.shortcutFromCommandLine = true;
    options.waylandSession = true;
    options.installModel = false;
    options.showsPermissionSetupWizard = true;
    open(options);
    ASSERT_TRUE(session);
    AccessibleControls window(session->program().processIdentifier());
    ASSERT_TRUE(test::waitUntil([&] { return window.shows(test::exactly(QStringLiteral("Step 1 of 7"))); },
                                60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    expectTheLinesToPaste(window);
    // The next step shows them as well.
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(test::exactly(QStringLiteral("Next"))).has_value(); }, 60s));
    ASSERT_TRUE(test::waitUntil([&] { return window.shows(test::exactly(QStringLiteral("Step 2 of 7"))); },
                                60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    expectTheLinesToPaste(window);
}

TEST_F(PortalWithoutShortcutsEndToEndTest, UnderXwaylandTheX11ShortcutServesAndTheUserIsToldItWorksOnlyOverX11Windows)
{
    // A Wayland session whose program runs on the X display (Xwayland): the program's own
    // shortcut is what it has.
    EndToEndSession::Options options;
    options.extraEnvironment = {{QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland")},
                                {QStringLiteral("WAYLAND_DISPLAY"), test::waylandDisplayPath()}};
    open(options);
    ASSERT_TRUE(session);
    auto& program = session->program();
    const QString onlyOverX11 =
        QStringLiteral("the dictation shortcut works only while a window of an X11 application has focus");
    ASSERT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] shortcut problem: This is a Wayland )"
                                          R"(session: the dictation shortcut works only while a )"
                                          R"(window of an X11 application has focus\.)")),
        60s))
        << program.errorOutput().constData();
    EXPECT_TRUE(notified(onlyOverX11));
    EXPECT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] desktop: Shortcut: set it in your )"
                                          R"(desktop's keyboard settings \(Rezuror's own works only )"
                                          R"(over X11 windows\)$)")),
        60s))
        << program.errorOutput().constData();
    AccessibleControls window(program.processIdentifier());
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.shows(QRegularExpression(QRegularExpression::escape(onlyOverX11))); }, 60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();

    // Over the X11 text window the program's own shortcut dictates.
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    expectOneDictation(utterance->fieldText);
}

} // namespace
} // namespace rezuror
