// The main window's Home, first-run wizard and command palette in the real program on the
// test desktop, driven as a user drives them (the accessibility bus, the keyboard) and
// checked where their effects land: the settings document, the window's own texts.
#include "app/DictationLanguage.h"
#include "app/UserDefaultsPreferenceStores.h"
#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "e2e/XTestKeyboard.h"
#include "onboarding/PermissionSetupWizardProgress.h"
#include "onboarding/PermissionSetupWizardProgressStoring.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "transcription/DictationRecordingMode.h"
#include "transcription/LiveTranslationLanguage.h"
#include "transcription/LiveTranslationMode.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;
using test::RezurorUnderTest;

QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

class HomeEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
    }

    std::unique_ptr<EndToEndSession> open(EndToEndSession::Options options)
    {
        options.modelPath = test::cachedTestWhisperModelPath();
        EXPECT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().toStdString());
        if (!opened)
            return nullptr;
        window = std::make_unique<AccessibleControls>((*opened)->program().processIdentifier());
        return std::move(*opened);
    }

    bool showsSoon(const QRegularExpression& text, std::chrono::milliseconds timeout = 30s)
    {
        return test::waitUntil([&] { return window->shows(text); }, timeout);
    }
    // Presses a control once it shows.
    ::testing::AssertionResult press(const QRegularExpression& name,
                                     std::chrono::milliseconds timeout = 30s)
    {
        QString error;
        if (test::waitUntil(
                [&] {
                    auto pressed = window->press(name);
                    if (!pressed)
                        error = pressed.error();
                    return pressed.has_value();
                },
                timeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "cannot press " << name.pattern().toStdString() << ": " << error.toStdString()
               << "\nthe program shows:\n"
               << window->describe().join(QLatin1Char('\n')).toStdString();
    }
    std::string described() const
    {
        return window->describe().join(QLatin1Char('\n')).toStdString();
    }

    std::unique_ptr<AccessibleControls> window;
};

// Gives the program's main window the keyboard focus, as a click on it would.
bool activateMainWindow(qint64 pid)
{
    test::ClientWindows windows;
    return windows.activateFirstViewableWindowOf(pid);
}

TEST_F(HomeEndToEndTest, TheFirstLaunchWalksThroughTheSetupStepsAndThenShowsHome)
{
    EndToEndSession::Options options;
    options.installModel = false;
    options.showsPermissionSetupWizard = true;
    auto session = open(options);
    ASSERT_TRUE(session);

    // The microphone step, against the test desktop's sound server and its pipe microphone.
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Step 1 of 7")))) << described();
    // The sound server answers and offers the pipe microphone: the step is ready.
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Setup status: Ready")))) << described();
    EXPECT_FALSE(window->shows(exactly(QStringLiteral("Back"))));
    ASSERT_TRUE(press(exactly(QStringLiteral("Next"))));

    // No model yet: the model step is required and blocks until one is downloaded, and its
    // action steps the wizard aside for the model list.
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Step 2 of 7")))) << described();
    EXPECT_TRUE(showsSoon(exactly(QStringLiteral("Setup status: Download needed")))) << described();
    // A user offline could go no further: the step says how to go on and offers Skip for Now.
    EXPECT_TRUE(window->shows(exactly(QStringLiteral("Skip for Now")))) << described();
    EXPECT_TRUE(window->shows(
        QRegularExpression(QStringLiteral("^No internet now\\? Choose Skip for Now"))))
        << described();
    ASSERT_TRUE(press(exactly(QStringLiteral("Open Models"))));
    // It opens the Models settings.
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Settings \u00B7 Models")))) << described();
    auto installed = session->installModelAsAUser();
    ASSERT_TRUE(installed.has_value()) << installed.error().toStdString();
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Setup status: Ready")), 60s)) << described();
    ASSERT_TRUE(press(exactly(QStringLiteral("Next"))));

    // Accessibility, screen recording and notifications are optional; the cloud disclosure
    // and analytics are disclosures.
    for (const int step : {3, 4, 5, 6}) {
        ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Step %1 of 7").arg(step)))) << described();
        ASSERT_TRUE(press(exactly(QStringLiteral("Skip"))));
    }
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Step 7 of 7")))) << described();
    EXPECT_FALSE(window->shows(exactly(QStringLiteral("Next"))));
    ASSERT_TRUE(press(exactly(QStringLiteral("Complete Setup"))));

    // The wizard is gone and Home shows; the progress is in the settings document.
    EXPECT_TRUE(test::waitUntil(
        [&] { return !window->shows(QRegularExpression(QStringLiteral("^Step \\d of 7$"))); }, 30s))
        << described();
    EXPECT_TRUE(showsSoon(exactly(QStringLiteral("USE-CASE PRESETS")))) << described();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return RezurorUnderTest::setting(
                       QLatin1String(UserDefaultsPermissionSetupWizardProgressStore::key)) ==
                   QVariant(PermissionSetupWizardProgress{true}.encoded());
        },
        30s));
}

// A keyboard user walks the setup steps with Tab and Space only: after each Next or Skip the
// new step's first control has the focus, so the next Space acts at once.
TEST_F(HomeEndToEndTest, EachNextOrSkipOfTheSetupStepsGivesTheFocusToTheNewStepsFirstControl)
{
    EndToEndSession::Options options;
    options.installModel = false;
    options.showsPermissionSetupWizard = true;
    auto session = open(options);
    ASSERT_TRUE(session);
    auto& keyboard = session->keyboard();
    constexpr quint32 tabKey = 0xff09;
    const QRegularExpression wizard = exactly(QStringLiteral("Permission setup"));
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Step 1 of 7")))) << described();
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Setup status: Ready")))) << described();
    const qint64 pid = session->program().processIdentifier();
    ASSERT_TRUE(
        test::waitUntil([&] { return activateMainWindow(pid) && window->hasActiveWindow(); }, 30s))
        << "the main window did not take the focus";

    // Tabs until the wizard's button named `name` has the focus.
    const auto tabTo = [&](const QString& name) {
        for (int tabs = 0; tabs < 40; ++tabs) {
            const auto focused = window->focusedNameWithin(wizard);
            if (focused == name)
                return true;
            keyboard.tap(tabKey);
            (void)test::waitUntil([&] { return window->focusedNameWithin(wizard) != focused; }, 5s);
        }
        return false;
    };
    const auto focusIsOnTheFirstControl = [&](int step) -> ::testing::AssertionResult {
        const QString shown = QStringLiteral("Step %1 of 7").arg(step);
        if (!showsSoon(exactly(shown)))
            return ::testing::AssertionFailure() << shown.toStdString() << " never showed:\n" << described();
        std::optional<QString> first;
        std::optional<QString> focused;
        if (test::waitUntil(
                [&] {
                    first = window->firstButtonWithin(wizard);
                    focused = window->focusedNameWithin(wizard);
                    return first && focused == first;
                },
                15s))
            return ::testing::AssertionSuccess();
        // Where the keyboard went instead, and whether the window still has it at all: a
        // failure says whether the program gave the focus away or the desktop took the window's.
        const auto focusedInTheProgram = window->focusedNameWithin(exactly(QStringLiteral("rezuror")));
        const bool windowActive = window->hasActiveWindow();
        return ::testing::AssertionFailure()
               << "at step " << step << " the focus is on "
               << focused.value_or(QStringLiteral("nothing in the wizard")).toStdString()
               << ", not on its first control "
               << first.value_or(QStringLiteral("(none)")).toStdString()
               << " (in the whole program it is on "
               << focusedInTheProgram.value_or(QStringLiteral("nothing")).toStdString()
               << "; the main window is " << (windowActive ? "active" : "not active") << "):\n"
               << described();
    };

    ASSERT_TRUE(tabTo(QStringLiteral("Next"))) << described();
    keyboard.tap(test::XTestKeyboard::space);
    ASSERT_TRUE(focusIsOnTheFirstControl(2));
    // No model: the step is passed by "Skip for Now", the following ones by "Skip".
    ASSERT_TRUE(tabTo(QStringLiteral("Skip for Now"))) << described();
    keyboard.tap(test::XTestKeyboard::space);
    for (const int step : {3, 4, 5, 6, 7}) {
        EXPECT_TRUE(focusIsOnTheFirstControl(step));
        if (step == 7)
            break;
        ASSERT_TRUE(tabTo(QStringLiteral("Skip"))) << "at step " << step << ":\n" << described();
        keyboard.tap(test::XTestKeyboard::space);
    }
    // Back goes the other way, and the focus follows it too.
    ASSERT_TRUE(tabTo(QStringLiteral("Back"))) << described();
    keyboard.tap(test::XTestKeyboard::space);
    EXPECT_TRUE(focusIsOnTheFirstControl(6));
}

TEST_F(HomeEndToEndTest, APresetAppliedOnHomeChangesTheSettingsItNames)
{
    EndToEndSession::Options options;
    options.recordingMode = DictationRecordingMode::toggle;
    auto session = open(options);
    ASSERT_TRUE(session);
    ASSERT_TRUE(press(QRegularExpression(QStringLiteral("^Home(, .*)?$"))));
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("USE-CASE PRESETS")))) << described();

    // "Short dictation" is the preset shown first: it records while the shortcut is held.
    ASSERT_TRUE(press(exactly(QStringLiteral("Preview"))));
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Recording mode")))) << described();
    ASSERT_TRUE(press(exactly(QStringLiteral("Apply preset"))));
    EXPECT_TRUE(showsSoon(QRegularExpression(
        QStringLiteral("^Preset (applied\\.|partly applied\\. Not changed: .+\\.)$"))))
        << described();
    EXPECT_TRUE(test::waitUntil(
        [] {
            return RezurorUnderTest::setting(
                       QString::fromLatin1(UserDefaultsRecordingModeSettingsStore::key)) ==
                   QVariant(toRawValue(DictationRecordingMode::pushToHold));
        },
        30s))
        << RezurorUnderTest::setting(
               QString::fromLatin1(UserDefaultsRecordingModeSettingsStore::key))
               .toString()
               .toStdString();
}

// "Cloud accuracy" touches ten settings, the spoken language among them: its preview lists each
// change it makes, the one from the language the user chose to the automatic one included,
// before the apply writes it.
TEST_F(HomeEndToEndTest, ThePreviewOfAPresetListsEveryChangeItsApplyMakes)
{
    auto session = open({});
    ASSERT_TRUE(session);
    const QString languageKey = UserDefaultsDictationLanguageSettingsStore::key;
    {
        test::SettingsThroughTheWindow settings(*session);
        ASSERT_TRUE(test::done(settings.openModels()));
        ASSERT_TRUE(test::done(settings.choose(QStringLiteral("Spoken Language"),
                                               displayName(DictationLanguage::english))));
        ASSERT_TRUE(test::done(settings.closeSettings()));
    }
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return RezurorUnderTest::setting(languageKey) ==
                   QVariant(toRawValue(DictationLanguage::english));
        },
        30s))
        << RezurorUnderTest::setting(languageKey).toString().toStdString();

    ASSERT_TRUE(press(QRegularExpression(QStringLiteral("^Home(, .*)?$"))));
    {
        test::SettingsThroughTheWindow home(*session);
        ASSERT_TRUE(
            test::done(home.choose(QStringLiteral("Preset"), QStringLiteral("Cloud accuracy"))));
    }
    ASSERT_TRUE(press(exactly(QStringLiteral("Preview"))));
    // The last rows of the preview are there too: the language and the key guidance.
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("Provider API key")))) << described();
    EXPECT_TRUE(window->shows(exactly(QStringLiteral("Spoken language")))) << described();
    EXPECT_TRUE(
        window->shows(exactly(displayName(DictationLanguage::english) + QStringLiteral(" \u2192 ") +
                              displayName(DictationLanguage::automatic))))
        << described();
    EXPECT_FALSE(window->shows(QRegularExpression(QStringLiteral("more changes")))) << described();
    ASSERT_TRUE(press(exactly(QStringLiteral("Apply preset"))));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return RezurorUnderTest::setting(languageKey) ==
                   QVariant(toRawValue(DictationLanguage::automatic));
        },
        30s))
        << RezurorUnderTest::setting(languageKey).toString().toStdString();
}

void type(test::XTestKeyboard& keyboard, const QString& text)
{
    for (const QChar character : text)
        keyboard.tap(character.unicode());
}

// On a fresh home the palette, the Translation settings and the translation they turn on name
// one pair of languages.
TEST_F(HomeEndToEndTest, ThePaletteAndTheTranslationSettingsNameThePairATranslationRuns)
{
    auto session = open({});
    ASSERT_TRUE(session);
    const qint64 pid = session->program().processIdentifier();
    auto& keyboard = session->keyboard();
    const QString korean = displayName(LiveTranslationLanguage::korean);
    ASSERT_TRUE(
        test::waitUntil([&] { return activateMainWindow(pid) && window->hasActiveWindow(); }, 30s))
        << "the main window did not take the focus";
    keyboard.press({test::XTestKeyboard::controlLeft}, 'k');
    keyboard.release();
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("9 commands")), 15s)) << described();
    EXPECT_TRUE(showsSoon(exactly(korean + QStringLiteral(" \u2192 English")))) << described();
    keyboard.tap(test::XTestKeyboard::escape);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !window->shows(exactly(QStringLiteral("9 commands"))); }, 15s));

    test::SettingsThroughTheWindow settings(*session);
    ASSERT_TRUE(test::done(settings.openSection(QStringLiteral("Translation"))));
    const auto fromShows = [&](const QString& language) {
        return test::waitUntil(
            [&] {
                const auto from = window->choicesOf(exactly(QStringLiteral("From")));
                return from && from->shown == language;
            },
            30s);
    };
    EXPECT_TRUE(fromShows(korean)) << described();
    // Switched on, translation runs that pair, and the settings keep showing it.
    ASSERT_TRUE(press(exactly(QStringLiteral("Enable translation"))));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // Read afresh each time: the program writes the document as the switch turns.
            platform::JsonFileUserDefaults stored(RezurorUnderTest::settingsDocumentPath());
            return UserDefaultsLiveTranslationSettingsStore(stored)
                       .loadLiveTranslationSettings()
                       .mode == LiveTranslationMode::koreanToEnglish();
        },
        30s));
    EXPECT_TRUE(fromShows(korean)) << described();
}

TEST_F(HomeEndToEndTest, CtrlKOpensThePaletteWhereTypingFiltersAndEnterRuns)
{
    auto session = open({});
    ASSERT_TRUE(session);
    const qint64 pid = session->program().processIdentifier();
    auto& keyboard = session->keyboard();
    constexpr quint32 returnKey = 0xff0d;

    const auto openPalette = [&] {
        if (!test::waitUntil([&] { return activateMainWindow(pid) && window->hasActiveWindow(); },
                             30s))
            return false;
        keyboard.press({test::XTestKeyboard::controlLeft}, 'k');
        keyboard.release();
        return showsSoon(exactly(QStringLiteral("9 commands")), 15s);
    };
    ASSERT_TRUE(openPalette()) << described();
    type(keyboard, QStringLiteral("settings"));
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("3 commands")))) << described();
    EXPECT_TRUE(window->shows(exactly(QStringLiteral("TOP HIT"))));
    keyboard.tap(returnKey);
    // The first match, "Open Dictation Settings", opened the settings on that section.
    EXPECT_TRUE(showsSoon(exactly(QStringLiteral("Settings \u00B7 Dictation")))) << described();
    EXPECT_TRUE(test::waitUntil(
        [&] { return !window->shows(exactly(QStringLiteral("3 commands"))); }, 15s));

    ASSERT_TRUE(openPalette()) << described();
    type(keyboard, QStringLiteral("sessions"));
    ASSERT_TRUE(showsSoon(exactly(QStringLiteral("1 command")))) << described();
    keyboard.tap(returnKey);
    // A tab switch closes the settings and shows the Sessions panel.
    EXPECT_TRUE(test::waitUntil(
        [&] { return !window->shows(exactly(QStringLiteral("Settings \u00B7 Dictation"))); }, 15s))
        << described();
    EXPECT_TRUE(
        test::waitUntil([&] { return !window->shows(exactly(QStringLiteral("1 command"))); }, 15s));
}

} // namespace
} // namespace rezuror
