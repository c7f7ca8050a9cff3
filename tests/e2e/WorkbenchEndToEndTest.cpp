// The main window's workbench in the real program on the test desktop: the sidebar's tab
// buttons switch the panel, the model card opens the Models settings, which the overlay's
// "Close settings", the footer's "Close" and the Escape key close back to the tab that was
// showing, and Ctrl+K opens and closes the command palette; a screen reader that asks a scroll
// area for the bar it showed before its page went away gets no child, and the program runs
// on; quitting while a shortcut field listens ends the program cleanly. Every settings section
// is opened from the section list in turn and one thing changed there as a user changes it;
// after a quit and a new start each change is where the program keeps it and shown again by
// its pane (a section that keeps nothing shows the effect that lasts).
#include "app/DictationHotkeyKey.h"
#include "delivery/ClipboardHistoryEntry.h"
#include "delivery/PasteTestTargetApp.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "delivery/UserDefaultsPasteTestMatrixStore.h"
#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "e2e/PictureLightness.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/XTestKeyboard.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/PortalStandIn.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::RezurorUnderTest;

QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

// The window as a user works it: every press and every read waited for.
struct WindowSteps {
    AccessibleControls& window;

    std::string describe() const { return window.describe().join(QLatin1Char('\n')).toStdString(); }
    bool press(const QString& name) const { return press(exactly(name)); }
    bool press(const QRegularExpression& name) const
    {
        return test::waitUntil([&] { return window.press(name).has_value(); }, 30s);
    }
    // Presses `control` where it stands beside `label` (in a dialog: beside its Cancel).
    bool pressBeside(const QString& label, const QString& control) const
    {
        return test::waitUntil(
            [&] { return window.pressBeside(exactly(label), exactly(control)).has_value(); }, 30s);
    }
    bool showsSoon(const QString& text) const { return showsSoon(exactly(text)); }
    bool showsSoon(const QRegularExpression& text, std::chrono::milliseconds timeout = 30s) const
    {
        return test::waitUntil([&] { return window.shows(text); }, timeout);
    }
    bool goneSoon(const QString& text) const
    {
        return test::waitUntil([&] { return !window.shows(exactly(text)); }, 30s);
    }
    std::optional<bool> checkedSoon(const QString& name) const
    {
        std::optional<bool> checked;
        test::waitUntil(
            [&] {
                checked = window.isChecked(exactly(name));
                return checked.has_value();
            },
            30s);
        return checked;
    }
};

class WorkbenchEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(home.isValid());
        prepareHome();
        if (HasFatalFailure())
            return;
        start();
    }

    // What an earlier run and the desktop left for the program before its first start.
    virtual void prepareHome() {}

    // Starts the program in the test's home; the main window opens on the Home tab.
    void start()
    {
        ASSERT_TRUE(program.start(environment).has_value());
        window = std::make_unique<AccessibleControls>(program.processIdentifier());
        ASSERT_TRUE(
            test::waitUntil([&] { return window->shows(exactly(QStringLiteral("Home"))); }, 60s))
            << describe();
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
        if (HasFailure() && !quit)
            std::fprintf(stderr, "%s\n", qPrintable(quit.error()));
    }

    WindowSteps steps() { return WindowSteps{*window}; }
    std::string describe() { return steps().describe(); }
    bool press(const QString& name) { return steps().press(name); }
    bool showsSoon(const QString& text) { return steps().showsSoon(text); }
    bool goneSoon(const QString& text) { return steps().goneSoon(text); }
    std::optional<bool> checkedSoon(const QString& name) { return steps().checkedSoon(name); }

    test::TemporaryHome home;
    // Variables for the program beyond this process's own.
    QMap<QString, QString> environment;
    RezurorUnderTest program;
    std::unique_ptr<AccessibleControls> window;
};

TEST_F(WorkbenchEndToEndTest, TabButtonsSwitchThePanel)
{
    ASSERT_TRUE(press(QStringLiteral("Support"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();
    ASSERT_TRUE(press(QStringLiteral("Home"))) << describe();
    EXPECT_TRUE(goneSoon(QStringLiteral("Copy Diagnostics"))) << describe();
    ASSERT_TRUE(press(QStringLiteral("Support"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();
}

TEST_F(WorkbenchEndToEndTest, ModelCardOpensTheModelsAndCloseOrEscapeReturnsToTheTab)
{
    ASSERT_TRUE(press(QStringLiteral("Support"))) << describe();
    ASSERT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();

    // The Models pane, whose Manage opens the local models.
    ASSERT_TRUE(press(QStringLiteral("Open Models settings"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Settings \u00B7 Models"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Cloud Speech-to-Text (BYO)"))) << describe();
    EXPECT_FALSE(window->shows(exactly(QStringLiteral("Copy Diagnostics"))));
    ASSERT_TRUE(press(QStringLiteral("Manage"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Whisper Tiny (English)"))) << describe();
    ASSERT_TRUE(press(QStringLiteral("Close local models"))) << describe();
    EXPECT_TRUE(goneSoon(QStringLiteral("Whisper Tiny (English)"))) << describe();

    // The overlay's own close button.
    ASSERT_TRUE(press(QStringLiteral("Close settings"))) << describe();
    EXPECT_TRUE(goneSoon(QStringLiteral("Settings \u00B7 Models"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();

    // The footer's Close.
    ASSERT_TRUE(press(QStringLiteral("Open Models settings"))) << describe();
    ASSERT_TRUE(showsSoon(QStringLiteral("Settings \u00B7 Models"))) << describe();
    ASSERT_TRUE(press(QStringLiteral("Close"))) << describe();
    EXPECT_TRUE(goneSoon(QStringLiteral("Settings \u00B7 Models"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();

    // Escape, typed while the main window has the focus, closes them too.
    ASSERT_TRUE(press(QStringLiteral("Open Models settings"))) << describe();
    ASSERT_TRUE(showsSoon(QStringLiteral("Settings \u00B7 Models"))) << describe();
    ASSERT_TRUE(test::waitUntil([&] { return window->hasActiveWindow(); }, 30s))
        << "the main window never took the focus";
    test::XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isConnected());
    keyboard.tap(test::XTestKeyboard::escape);
    EXPECT_TRUE(goneSoon(QStringLiteral("Settings \u00B7 Models"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();
}

TEST_F(WorkbenchEndToEndTest, CtrlKOpensAndClosesTheCommandPalette)
{
    ASSERT_TRUE(test::waitUntil([&] { return window->hasActiveWindow(); }, 30s))
        << "the main window never took the focus";
    EXPECT_FALSE(window->shows(exactly(QStringLiteral("Command palette"))));
    test::XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isConnected());
    constexpr quint32 letterK = 0x006b;
    keyboard.press({test::XTestKeyboard::controlLeft}, letterK);
    keyboard.release();
    EXPECT_TRUE(showsSoon(QStringLiteral("Command palette"))) << describe();
    keyboard.press({test::XTestKeyboard::controlLeft}, letterK);
    keyboard.release();
    EXPECT_TRUE(goneSoon(QStringLiteral("Command palette"))) << describe();

    // The sidebar's button opens it as well.
    ASSERT_TRUE(press(QStringLiteral("Open command palette"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Command palette"))) << describe();
}

// The desktop switches between light and dark through the Settings portal while the program
// runs: the open main window is drawn in the new colours at once, stays on the page the user
// was on, and answers a screen reader as before.
TEST_F(WorkbenchEndToEndTest, TheOpenWindowFollowsTheDesktopsLightOrDarkPreference)
{
    REZUROR_REQUIRE_DESKTOP_PORTAL();
    test::PortalStandIn desktop;
    // The preference is the test desktop's: it goes back to none whatever the case's end.
    struct NoPreferenceAfterwards {
        test::PortalStandIn& desktop;
        ~NoPreferenceAfterwards() { desktop.reset(); }
    } noPreferenceAfterwards{desktop};

    test::ClientWindows windows;
    const auto shownWindow = [&]() -> std::optional<QRect> {
        for (const xcb_window_t shown : windows.of(program.processIdentifier()))
            if (windows.isViewable(shown))
                return windows.geometry(shown);
        return std::nullopt;
    };
    // The window's share of dark pixels, once the screen shows the look asked for: light
    // colours leave only texts and lines dark, dark ones leave only texts and accents light.
    double darkShare = -1;
    const auto drawnDark = [&](bool dark) {
        return test::waitUntil(
            [&] {
                const auto area = shownWindow();
                darkShare = area ? test::shareOfDarkPixels(windows.screenArea(*area)) : -1;
                return dark ? darkShare > 0.6 : darkShare >= 0 && darkShare < 0.25;
            },
            60s);
    };

    ASSERT_TRUE(press(QStringLiteral("Support"))) << describe();
    ASSERT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();
    ASSERT_TRUE(drawnDark(false)) << "dark share " << darkShare << " with no preference";

    desktop.setColorScheme(1);
    EXPECT_TRUE(drawnDark(true)) << "dark share " << darkShare << " after the desktop went dark";
    EXPECT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();
    ASSERT_TRUE(press(QStringLiteral("Home"))) << describe();
    EXPECT_TRUE(goneSoon(QStringLiteral("Copy Diagnostics"))) << describe();

    desktop.setColorScheme(2);
    EXPECT_TRUE(drawnDark(false)) << "dark share " << darkShare << " after the desktop went light";
    ASSERT_TRUE(press(QStringLiteral("Support"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();
    EXPECT_TRUE(program.isRunning());
}

TEST_F(WorkbenchEndToEndTest, AScrollAreaAskedForAHiddenBarAnswersWithoutEndingTheProgram)
{
    // The Dictation settings are taller than the window: their scroll areas show a bar,
    // reported as a child after the viewport.
    ASSERT_TRUE(press(QStringLiteral("Open Dictation settings"))) << describe();
    ASSERT_TRUE(showsSoon(QStringLiteral("Settings \u00B7 Dictation"))) << describe();
    QList<int> counts;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            counts = window->holdScrollAreasShowingABar();
            return !counts.isEmpty();
        },
        30s))
        << describe();
    for (const int count : counts)
        EXPECT_GE(count, 2);

    // Another tab hides the settings, and with them their bars; a screen reader still asks
    // for the child it counted.
    ASSERT_TRUE(press(QStringLiteral("Sessions"))) << describe();
    ASSERT_TRUE(goneSoon(QStringLiteral("Settings \u00B7 Dictation"))) << describe();
    EXPECT_EQ(window->askHeldScrollAreasForTheirLastChild(), counts.size());

    // The program answers on.
    ASSERT_TRUE(press(QStringLiteral("Support"))) << describe();
    EXPECT_TRUE(showsSoon(QStringLiteral("Copy Diagnostics"))) << describe();
    EXPECT_TRUE(program.isRunning());
}

TEST_F(WorkbenchEndToEndTest, QuittingWhileTheShortcutFieldListensEndsCleanly)
{
    ASSERT_TRUE(press(QStringLiteral("Open Dictation settings"))) << describe();
    ASSERT_TRUE(press(QStringLiteral("Capture"))) << describe();
    ASSERT_TRUE(showsSoon(QStringLiteral("Stop"))) << describe();
    // The desktop's log-out while the field listens: the program ends without a fault.
    const auto quit = program.quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
}

// The shortcut field's "Saved …" line names the shortcut in use: once a preset replaces the
// captured one, the line no longer names the captured one.
TEST_F(WorkbenchEndToEndTest, AShortcutChosenAfterACaptureLeavesNoSavedLineForTheCapturedOne)
{
    constexpr quint32 altLeft = 0xffe9;
    constexpr quint32 letterD = 0x0064;
    ASSERT_TRUE(press(QStringLiteral("Open Dictation settings"))) << describe();
    const QString hint = QStringLiteral("Click Capture and press the key combination you want.");
    ASSERT_TRUE(showsSoon(hint)) << describe();
    ASSERT_TRUE(press(QStringLiteral("Capture"))) << describe();
    ASSERT_TRUE(showsSoon(QStringLiteral("Stop"))) << describe();
    test::XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isConnected());
    keyboard.press({test::XTestKeyboard::controlLeft, altLeft}, letterD);
    keyboard.release();
    const QString saved = QStringLiteral("Saved Ctrl+Alt+D");
    ASSERT_TRUE(showsSoon(saved)) << describe();

    ASSERT_TRUE(press(QStringLiteral("Ctrl+Shift+Space"))) << describe();
    EXPECT_TRUE(test::waitUntil(
        [] {
            return RezurorUnderTest::setting(QStringLiteral("dictation.hotkey.keyCode")).toInt() ==
                   int(DictationHotkeyKey::space);
        },
        30s))
        << "the preset was not saved";
    EXPECT_TRUE(goneSoon(saved)) << describe();
    EXPECT_TRUE(showsSoon(hint)) << describe();
}

// One change in one section: the row of the section list, what the pane needs pressed before
// the control shows (a sheet, a disclosure) and after (closing the sheet), the control, and
// three steps: the change made in the pane and seen there, the change found where the program
// keeps it once it has quit (none for a section that keeps nothing), and the change found in
// the pane again after a new start.
struct SectionChange {
    const char* caseName;
    QString section;
    QStringList opensWith;
    QString control;
    QStringList closesWith;
    std::function<testing::AssertionResult(const WindowSteps&)> change;
    std::function<testing::AssertionResult(platform::UserDefaults&)> kept;
    std::function<testing::AssertionResult(const WindowSteps&)> shownAgain;
};

testing::AssertionResult failure(const WindowSteps& steps, const std::string& what)
{
    return testing::AssertionFailure() << what << "; the window shows:\n" << steps.describe();
}

// A switch flipped, kept as a Boolean by `stored`.
SectionChange switchChange(const char* caseName, const QString& section, QStringList opensWith,
                           const QString& control, QStringList closesWith,
                           std::function<std::optional<bool>(platform::UserDefaults&)> stored)
{
    auto flippedTo = std::make_shared<bool>();
    return {caseName,
            section,
            std::move(opensWith),
            control,
            std::move(closesWith),
            [control, flippedTo](const WindowSteps& steps) {
                const std::optional<bool> before = steps.checkedSoon(control);
                if (!before)
                    return failure(steps, "no switch to flip");
                if (!steps.press(control))
                    return failure(steps, "the switch took no press");
                if (!test::waitUntil(
                        [&] { return steps.window.isChecked(exactly(control)) == !*before; }, 30s))
                    return failure(steps, "the switch did not change");
                *flippedTo = !*before;
                return testing::AssertionSuccess();
            },
            [stored, flippedTo](platform::UserDefaults& settings) {
                const std::optional<bool> value = stored(settings);
                if (value != *flippedTo)
                    return testing::AssertionFailure()
                           << "kept " << (value ? (*value ? "on" : "off") : "nothing");
                return testing::AssertionSuccess();
            },
            [control, flippedTo](const WindowSteps& steps) {
                if (steps.checkedSoon(control) != *flippedTo)
                    return failure(steps, "the switch shows the old state");
                return testing::AssertionSuccess();
            }};
}

// After the restart the pane shows `text` again.
std::function<testing::AssertionResult(const WindowSteps&)> showsAgain(const QString& text,
                                                                       const char* otherwise)
{
    return [text, otherwise](const WindowSteps& steps) {
        if (!steps.showsSoon(text))
            return failure(steps, otherwise);
        return testing::AssertionSuccess();
    };
}

std::function<std::optional<bool>(platform::UserDefaults&)> storedBool(const char* key)
{
    return [key](platform::UserDefaults& settings) {
        return settings.boolValue(QString::fromLatin1(key));
    };
}

// What the section rows below need of the desktop and of an earlier run.
namespace prepared {
// The development channel, whose settings show the Observability section too.
const QString channel = QStringLiteral("dev");
// A second input on the sound server, for the user to pick.
const QString headsetSource = QStringLiteral("rezuror_e2e_headset");
const QString headsetName = QStringLiteral("Rezuror-Test-Headset");
// Entries an earlier run kept in the clipboard history.
constexpr int clipboardEntries = 2;
// The version the update feed offers, newer than any build of this tree.
const QString offeredVersion = QStringLiteral("99.0.0");
} // namespace prepared

std::vector<SectionChange> sectionChanges(const test::LocalHttpServer& updateFeed)
{
    constexpr quint32 keyUp = 0xff52;
    constexpr quint32 keyDown = 0xff54;
    constexpr quint32 keyReturn = 0xff0d;
    const QString preferredHeadset =
        QStringLiteral("Preferred microphone: ") + prepared::headsetName;
    const QRegularExpression inputPicker(QStringLiteral("^Rezuror-Test-(Microphone|Headset)"));
    const QRegularExpression clipboardCount(
        QStringLiteral("\u00B7 %1 items$").arg(prepared::clipboardEntries));
    const QString clearClipboard = QStringLiteral("Clear Clipboard Entries");
    const QString terminalVerified = QStringLiteral("Mark GNOME Terminal unverified");
    const auto checkFindsTheUpdate = [&updateFeed](const WindowSteps& steps, qsizetype asked) {
        if (!steps.press(QStringLiteral("Check now")))
            return failure(steps, "no Check now");
        if (!steps.showsSoon(QStringLiteral("Update available")))
            return failure(steps, "the check found no update");
        if (static_cast<qsizetype>(updateFeed.requests().size()) != asked)
            return failure(steps, "the feed was asked " +
                                      std::to_string(updateFeed.requests().size()) + " times");
        return testing::AssertionSuccess();
    };
    const QString noSignIn = QStringLiteral("This build has no sign-in");
    const auto offersNoSignIn = [noSignIn](const WindowSteps& steps) {
        if (!steps.showsSoon(noSignIn))
            return failure(steps, "the pane does not say there is no sign-in");
        if (steps.window.shows(
                QRegularExpression(QStringLiteral("^(Sign in with .*|Sign Out|Verify)$"))))
            return failure(steps, "it offers a sign-in");
        return testing::AssertionSuccess();
    };

    return {
        switchChange("DictationClipboardHistory", QStringLiteral("Dictation"), {},
                     QStringLiteral("Clipboard History"), {},
                     storedBool("dictation.output.clipboard.history.enabled")),
        switchChange("ModelsUnloadWhenIdle", QStringLiteral("Models"),
                     {QStringLiteral("Manage"), QStringLiteral("Advanced")},
                     QStringLiteral("Unload model when idle"),
                     {QStringLiteral("Close local models")},
                     storedBool("dictation.model.warmup.unload.when.idle")),
        switchChange("MeetingWindowAutoOpen", QStringLiteral("Meeting"), {},
                     QStringLiteral("Auto-open Meeting Window"), {},
                     storedBool("meeting.window.auto_open_on_session_start")),
        switchChange("TranslationEnabled", QStringLiteral("Translation"), {},
                     QStringLiteral("Enable translation"), {},
                     [](platform::UserDefaults& settings) -> std::optional<bool> {
                         return UserDefaultsLiveTranslationSettingsStore(settings)
                             .loadLiveTranslationSettings()
                             .mode.isEnabled;
                     }),
        switchChange("DeveloperCLIRewrite", QStringLiteral("Developer / CLI"), {},
                     QStringLiteral("CLI Rewrite"), {}, storedBool("cli.masterToggleEnabled")),
        switchChange("PrivacyAppContext", QStringLiteral("Privacy"), {},
                     QStringLiteral("Capture app context"), {},
                     storedBool("dictation.context.enabled")),
        {"WritingStylesCustomHabits",
         QStringLiteral("Writing Styles"),
         {},
         QStringLiteral("Custom habits"),
         {},
         [](const WindowSteps& steps) {
             const QString typed = QStringLiteral("Short sentences, no exclamation marks");
             if (!steps.window.setText(exactly(QStringLiteral("Custom habits")), typed))
                 return failure(steps, "the habits field took no text");
             if (!steps.showsSoon(typed))
                 return failure(steps, "the typed habits do not show");
             return testing::AssertionSuccess();
         },
         [](platform::UserDefaults& settings) {
             for (const auto& [category, profile] :
                  UserDefaultsWritingStyleSettingsStore(settings).loadWritingStyleProfiles())
                 if (profile.customHabits ==
                     QStringLiteral("Short sentences, no exclamation marks"))
                     return testing::AssertionSuccess();
             return testing::AssertionFailure() << "no writing style keeps the typed habits";
         },
         showsAgain(QStringLiteral("Short sentences, no exclamation marks"),
                    "the habits are not shown again")},
        // The input picker as a keyboard user works it: its list opened, the other entry
        // chosen with an arrow key and Return.
        {"MicrophonePreferredInput",
         QStringLiteral("Microphone"),
         {},
         QStringLiteral("Input Device"),
         {},
         [=](const WindowSteps& steps) {
             if (!test::waitUntil([&] { return steps.window.hasActiveWindow(); }, 30s))
                 return failure(steps, "the main window never took the focus");
             test::XTestKeyboard keyboard;
             for (const quint32 key : {keyDown, keyUp}) {
                 // Named by its current entry, as the toolkit names a closed picker; its
                 // label is the "Input Device" beside it.
                 if (!steps.press(inputPicker))
                     return failure(steps, "the picker does not open");
                 if (!steps.showsSoon(prepared::headsetName))
                     return failure(steps, "the picker does not list the new input");
                 keyboard.tap(key);
                 keyboard.tap(keyReturn);
                 if (steps.showsSoon(exactly(preferredHeadset), 5s))
                     return testing::AssertionSuccess();
             }
             return failure(steps, "the picked input is not the preferred one");
         },
         [](platform::UserDefaults& settings) {
             const auto kept =
                 settings.stringValue(QStringLiteral("dictation.microphone.preferred.input.id"));
             if (kept != prepared::headsetSource)
                 return testing::AssertionFailure()
                        << "kept " << kept.value_or(QStringLiteral("nothing")).toStdString();
             return testing::AssertionSuccess();
         },
         showsAgain(preferredHeadset, "another input is preferred")},
        {"PasteReliabilityVerifiedApp",
         QStringLiteral("Paste Reliability"),
         {},
         QStringLiteral("GNOME Terminal"),
         {},
         [=](const WindowSteps& steps) {
             if (!steps.press(
                     QStringLiteral("Mark GNOME Terminal verified after I tested this app")))
                 return failure(steps, "no button to mark Terminal");
             if (!steps.showsSoon(terminalVerified))
                 return failure(steps, "Terminal is not marked verified");
             return testing::AssertionSuccess();
         },
         [](platform::UserDefaults& settings) {
             if (!UserDefaultsPasteTestMatrixStore(settings)
                      .loadPasteTestMatrixStatus()
                      .verifiedApps.contains(PasteTestTargetApp::gnomeTerminal))
                 return testing::AssertionFailure() << "Terminal is not kept as verified";
             return testing::AssertionSuccess();
         },
         showsAgain(terminalVerified, "Terminal is shown unverified again")},
        // Storage keeps no setting of its own: the entries it clears stay cleared.
        {"StorageClearClipboardEntries",
         QStringLiteral("Storage"),
         {},
         QStringLiteral("Clipboard history"),
         {},
         [=](const WindowSteps& steps) {
             if (!steps.showsSoon(clipboardCount))
                 return failure(steps, "the clipboard's entries are not counted");
             if (!steps.press(clearClipboard))
                 return failure(steps, "nothing offers to clear the clipboard entries");
             // The confirmation's own button, beside its Cancel.
             if (!steps.pressBeside(QStringLiteral("Cancel"), clearClipboard))
                 return failure(steps, "no confirmation");
             if (!steps.showsSoon(
                     QRegularExpression(QStringLiteral("^Clipboard history entries were cleared"))))
                 return failure(steps, "the pane does not say the entries were cleared");
             if (!steps.goneSoon(clearClipboard) || steps.window.shows(clipboardCount))
                 return failure(steps, "the entries are still counted");
             return testing::AssertionSuccess();
         },
         [](platform::UserDefaults& settings) {
             const auto entries =
                 UserDefaultsClipboardHistoryStore(settings).loadClipboardHistoryEntries();
             if (!entries.isEmpty())
                 return testing::AssertionFailure() << entries.size() << " entries kept";
             return testing::AssertionSuccess();
         },
         [=](const WindowSteps& steps) {
             if (steps.window.shows(clipboardCount) || steps.window.shows(exactly(clearClipboard)))
                 return failure(steps, "cleared entries came back");
             return testing::AssertionSuccess();
         }},
        // The update status belongs to a run of the program and nothing of it is kept; the
        // feed it checks is the build's (here a custom one on 127.0.0.1).
        {"UpdatesCheckNow",
         QStringLiteral("Updates"),
         {},
         QStringLiteral("Check now"),
         {},
         [=](const WindowSteps& steps) {
             if (!steps.showsSoon(QStringLiteral("Custom feed")) ||
                 !steps.showsSoon(QStringLiteral("Never checked")))
                 return failure(steps, "the pane does not show an unchecked custom feed");
             return checkFindsTheUpdate(steps, 1);
         },
         {},
         [=](const WindowSteps& steps) {
             if (!steps.showsSoon(QStringLiteral("Custom feed")) ||
                 !steps.showsSoon(QStringLiteral("Never checked")))
                 return failure(steps, "a new run does not start unchecked on the same feed");
             return checkFindsTheUpdate(steps, 2);
         }},
        // A build without an account service offers no sign-in, now and after a restart.
        {"AccountWithoutASignInService",
         QStringLiteral("Account"),
         {},
         noSignIn,
         {},
         offersNoSignIn,
         {},
         offersNoSignIn},
        switchChange("ObservabilitySaveMeetingAudio", QStringLiteral("Observability"), {},
                     QStringLiteral("Save meeting audio recordings locally"), {},
                     storedBool("dictation.audio.retention.meeting.enabled")),
    };
}

// Every section, on the development channel (the only one with Observability), with what its
// rows need: a second input on the sound server, clipboard entries of an earlier run and an
// update feed on 127.0.0.1.
class WorkbenchSectionsEndToEndTest : public WorkbenchEndToEndTest {
protected:
    void prepareHome() override
    {
        REZUROR_REQUIRE_MICROPHONE();
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                     QStringLiteral("source_name=") + prepared::headsetSource,
                     QStringLiteral("description=") + prepared::headsetName});
        ASSERT_TRUE(pactl.waitForFinished(15000) && pactl.exitCode() == 0)
            << pactl.readAllStandardError().toStdString();
        headsetModule = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();

        environment.insert(QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"), prepared::channel);
        // Without the development channel's stand-in user: the account pane shows what this
        // build's account service (none) offers.
        environment.insert(QStringLiteral("REZUROR_BYPASS_AUTH"), QStringLiteral("0"));
        {
            platform::JsonFileUserDefaults settings(
                RezurorUnderTest::settingsDocumentPath(prepared::channel));
            QList<ClipboardHistoryEntry> entries;
            for (int index = 0; index < prepared::clipboardEntries; ++index) {
                ClipboardHistoryEntry entry;
                entry.id = QUuid::createUuid();
                entry.text = QStringLiteral("Copied in an earlier run %1").arg(index);
                entry.timestamp = QDateTime::currentDateTimeUtc();
                entries.append(entry);
            }
            UserDefaultsClipboardHistoryStore(settings).saveClipboardHistoryEntries(entries);
        }

        // Signatures are only checked for an install, which this copy cannot do.
        const QByteArray feed =
            QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>"
                           "<item><title>Next</title><version>%1</version>"
                           "<enclosure url=\"%2\" signature=\"%3\" length=\"10\"/></item>"
                           "</channel></rss>")
                .arg(prepared::offeredVersion,
                     updateFeed.url(QStringLiteral("/rezuror.tar")).toString(),
                     QString::fromLatin1(QByteArray(64, '\0').toBase64()))
                .toUtf8();
        updateFeed.route("GET", QStringLiteral("/appcast.xml"), [feed](const test::HttpRequest&) {
            return test::HttpResponse::withBody(feed, "application/xml");
        });
        ASSERT_TRUE(updateFeed.listen()) << updateFeed.errorString().toStdString();
        environment.insert(QStringLiteral("REZUROR_UPDATE_FEED_URL"),
                           updateFeed.url(QStringLiteral("/appcast.xml")).toString());
    }

    void TearDown() override
    {
        WorkbenchEndToEndTest::TearDown();
        if (!headsetModule.isEmpty())
            QProcess::execute(QStringLiteral("pactl"),
                              {QStringLiteral("unload-module"), headsetModule});
    }

    test::LocalHttpServer updateFeed;
    QString headsetModule;
};

TEST_F(WorkbenchSectionsEndToEndTest, EverySectionsChangeMadeInTheWindowHoldsAfterARestart)
{
    const std::vector<SectionChange> changes = sectionChanges(updateFeed);
    // Opens the section from the section list, and whatever shows the control.
    const auto openSection = [&](const SectionChange& change) {
        return press(change.section) &&
               showsSoon(QStringLiteral("Settings \u00B7 ") + change.section) &&
               std::all_of(change.opensWith.begin(), change.opensWith.end(),
                           [&](const QString& opener) { return press(opener); }) &&
               showsSoon(change.control);
    };
    const auto leaveSection = [&](const SectionChange& change) {
        return std::all_of(change.closesWith.begin(), change.closesWith.end(),
                           [&](const QString& closer) { return press(closer); });
    };

    // Each section in turn, without leaving settings.
    ASSERT_TRUE(press(QStringLiteral("Open Dictation settings"))) << describe();
    for (const SectionChange& change : changes) {
        SCOPED_TRACE(change.caseName);
        ASSERT_TRUE(openSection(change)) << describe();
        EXPECT_TRUE(change.change(steps()));
        ASSERT_TRUE(leaveSection(change)) << describe();
    }
    ASSERT_TRUE(press(QStringLiteral("Close settings"))) << describe();
    ASSERT_TRUE(goneSoon(QStringLiteral("Close settings"))) << describe();
    const auto quit = program.quit();
    ASSERT_TRUE(quit.has_value()) << quit.error().toStdString();

    // Where the program keeps each of them.
    {
        platform::JsonFileUserDefaults settings(
            RezurorUnderTest::settingsDocumentPath(prepared::channel));
        for (const SectionChange& change : changes) {
            SCOPED_TRACE(change.caseName);
            if (change.kept) {
                EXPECT_TRUE(change.kept(settings));
            }
        }
    }

    // A new start shows every change in its pane.
    start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(press(QStringLiteral("Open Dictation settings"))) << describe();
    for (const SectionChange& change : changes) {
        SCOPED_TRACE(change.caseName);
        ASSERT_TRUE(openSection(change)) << describe();
        EXPECT_TRUE(change.shownAgain(steps()));
        ASSERT_TRUE(leaveSection(change)) << describe();
    }
    ASSERT_TRUE(press(QStringLiteral("Close settings"))) << describe();
    const auto quitAgain = program.quit();
    EXPECT_TRUE(quitAgain.has_value()) << quitAgain.error().toStdString();
}

} // namespace
} // namespace rezuror
