// The main window's workbench in the real program on the test desktop: the sidebar's tab
// buttons switch the panel, the model card opens the Models settings, which the overlay's
// "Close settings", the footer's "Close" and the Escape key close back to the tab that was
// showing, and Ctrl+K opens and closes the command palette; a screen reader that asks a scroll
// area for the bar it showed before its page went away gets no child, and the program runs
// on; quitting while a shortcut field listens ends the program cleanly. Every settings section
// is opened from the section list in turn and one setting of it changed there; after a quit and
// a new start each change is in the settings document and shown again by its pane.
#include "e2e/AccessibleControls.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/XTestKeyboard.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "refinement/UserDefaultsWritingStyleSettingsStore.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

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

class WorkbenchEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(home.isValid());
        start();
    }

    // Starts the program in the test's home; the main window opens on the Home tab.
    void start()
    {
        ASSERT_TRUE(program.start().has_value());
        window = std::make_unique<AccessibleControls>(program.processIdentifier());
        ASSERT_TRUE(test::waitUntil([&] { return window->shows(exactly(QStringLiteral("Home"))); },
                                    60s))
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

    std::string describe() { return window->describe().join(QLatin1Char('\n')).toStdString(); }

    bool press(const QString& name)
    {
        return test::waitUntil([&] { return window->press(exactly(name)).has_value(); }, 30s);
    }
    bool showsSoon(const QString& text)
    {
        return test::waitUntil([&] { return window->shows(exactly(text)); }, 30s);
    }
    bool goneSoon(const QString& text)
    {
        return test::waitUntil([&] { return !window->shows(exactly(text)); }, 30s);
    }
    std::optional<bool> checkedSoon(const QString& name)
    {
        std::optional<bool> checked;
        test::waitUntil(
            [&] {
                checked = window->isChecked(exactly(name));
                return checked.has_value();
            },
            30s);
        return checked;
    }

    test::TemporaryHome home;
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

// One setting of one section: the row of the section list, what the pane needs pressed before
// the control shows (a sheet, a disclosure) and after (closing the sheet), the control, and
// where the program keeps it. A switch is flipped; a text field gets `typed`.
struct SectionChange {
    const char* caseName;
    QString section;
    QStringList opensWith;
    QString control;
    QStringList closesWith;
    // The stored value of a switch, as the program reads it back; none while unset.
    std::function<std::optional<bool>(platform::UserDefaults&)> storedSwitch;
    QString typed;
};

std::function<std::optional<bool>(platform::UserDefaults&)> storedBool(const char* key)
{
    return [key](platform::UserDefaults& settings) {
        return settings.boolValue(QString::fromLatin1(key));
    };
}

const std::vector<SectionChange>& sectionChanges()
{
    static const std::vector<SectionChange> changes{
        {"DictationClipboardHistory",
         QStringLiteral("Dictation"),
         {},
         QStringLiteral("Clipboard History"),
         {},
         storedBool("dictation.output.clipboard.history.enabled"),
         {}},
        {"ModelsUnloadWhenIdle",
         QStringLiteral("Models"),
         {QStringLiteral("Manage"), QStringLiteral("Advanced")},
         QStringLiteral("Unload model when idle"),
         {QStringLiteral("Close local models")},
         storedBool("dictation.model.warmup.unload.when.idle"),
         {}},
        {"MeetingWindowAutoOpen",
         QStringLiteral("Meeting"),
         {},
         QStringLiteral("Auto-open Meeting Window"),
         {},
         storedBool("meeting.window.auto_open_on_session_start"),
         {}},
        {"TranslationEnabled",
         QStringLiteral("Translation"),
         {},
         QStringLiteral("Enable translation"),
         {},
         [](platform::UserDefaults& settings) -> std::optional<bool> {
             return UserDefaultsLiveTranslationSettingsStore(settings)
                 .loadLiveTranslationSettings()
                 .mode.isEnabled;
         },
         {}},
        {"DeveloperCLIRewrite",
         QStringLiteral("Developer / CLI"),
         {},
         QStringLiteral("CLI Rewrite"),
         {},
         storedBool("cli.masterToggleEnabled"),
         {}},
        {"PrivacyAppContext",
         QStringLiteral("Privacy"),
         {},
         QStringLiteral("Capture app context"),
         {},
         storedBool("dictation.context.enabled"),
         {}},
        {"WritingStylesCustomHabits",
         QStringLiteral("Writing Styles"),
         {},
         QStringLiteral("Custom habits"),
         {},
         {},
         QStringLiteral("Short sentences, no exclamation marks")},
    };
    return changes;
}

TEST_F(WorkbenchEndToEndTest, EverySectionsChangeMadeInTheWindowHoldsAfterARestart)
{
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

    // Each section in turn, without leaving settings: a switch flipped, a text typed.
    ASSERT_TRUE(press(QStringLiteral("Open Dictation settings"))) << describe();
    std::map<std::string, bool> flippedTo;
    for (const SectionChange& change : sectionChanges()) {
        SCOPED_TRACE(change.caseName);
        ASSERT_TRUE(openSection(change)) << describe();
        if (change.typed.isEmpty()) {
            const std::optional<bool> before = checkedSoon(change.control);
            ASSERT_TRUE(before.has_value()) << describe();
            ASSERT_TRUE(press(change.control)) << describe();
            EXPECT_TRUE(test::waitUntil(
                [&] { return window->isChecked(exactly(change.control)) == !*before; }, 30s))
                << "the switch did not change:\n"
                << describe();
            flippedTo[change.caseName] = !*before;
        } else {
            ASSERT_TRUE(window->setText(exactly(change.control), change.typed).has_value())
                << describe();
            EXPECT_TRUE(showsSoon(change.typed)) << describe();
        }
        ASSERT_TRUE(leaveSection(change)) << describe();
    }
    ASSERT_TRUE(press(QStringLiteral("Close settings"))) << describe();
    ASSERT_TRUE(goneSoon(QStringLiteral("Close settings"))) << describe();
    const auto quit = program.quit();
    ASSERT_TRUE(quit.has_value()) << quit.error().toStdString();

    // Where the program keeps each of them.
    {
        platform::JsonFileUserDefaults settings(RezurorUnderTest::settingsDocumentPath());
        for (const SectionChange& change : sectionChanges()) {
            SCOPED_TRACE(change.caseName);
            if (change.typed.isEmpty()) {
                EXPECT_EQ(change.storedSwitch(settings), flippedTo[change.caseName]);
                continue;
            }
            bool stored = false;
            for (const auto& [category, profile] :
                 UserDefaultsWritingStyleSettingsStore(settings).loadWritingStyleProfiles())
                stored = stored || profile.customHabits == change.typed;
            EXPECT_TRUE(stored) << "no writing style keeps the typed habits";
        }
    }

    // A new start shows every change in its pane.
    start();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(press(QStringLiteral("Open Dictation settings"))) << describe();
    for (const SectionChange& change : sectionChanges()) {
        SCOPED_TRACE(change.caseName);
        ASSERT_TRUE(openSection(change)) << describe();
        if (change.typed.isEmpty())
            EXPECT_EQ(checkedSoon(change.control), flippedTo[change.caseName]) << describe();
        else
            EXPECT_TRUE(showsSoon(change.typed)) << describe();
        ASSERT_TRUE(leaveSection(change)) << describe();
    }
}

} // namespace
} // namespace rezuror
