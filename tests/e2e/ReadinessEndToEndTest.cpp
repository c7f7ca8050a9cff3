// Readiness in the real program on a fresh home: before any model the main window says a
// model is needed and the setup centre needs attention; once the user downloaded a model
// from the (local) repository it says dictation is ready and nothing blocks setup. And the
// tray's "Choose Model" still opens the model choice when the model dictation is set to use
// is gone although another one is downloaded. With the main window closed, each start the
// program refuses is told in a notification that offers the fix.
#include "../app/FakeStatusNotifierWatcher.h"
#include "dictation/DictationMenuController.h"
#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "e2e/EndToEndSession.h"
#include "e2e/LocalModelsSheet.h"
#include "e2e/SettingsThroughTheWindow.h"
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
using test::XTestKeyboard;

// The T of Ctrl+Shift+T, the translation shortcut an earlier run chose.
constexpr quint32 readinessTranslationKey = 0x0074;

QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

// Closes the program's shown windows as their title bars' close buttons do; true once none
// is shown any more.
bool closeEveryWindowOf(test::ClientWindows& windows, qint64 pid)
{
    for (const xcb_window_t shown : windows.of(pid))
        if (windows.isViewable(shown))
            windows.requestClose(shown);
    return test::waitUntil([&] { return !windows.hasViewableWindowOf(pid); }, 30s);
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
    // The sidebar's model card and the footer name the model dictation now uses, not "None".
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return window.shows(exactly(QStringLiteral("Whisper Tiny (English) - local"))) &&
                   window.shows(exactly(QStringLiteral("Whisper Tiny"))) &&
                   window.shows(exactly(QStringLiteral("Local \u00B7 English")));
        },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window.shows(exactly(QStringLiteral("None"))))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    // The Models settings' pickers name it too.
    test::SettingsThroughTheWindow settings(session);
    ASSERT_TRUE(test::done(settings.openModels()));
    for (const QString& picker :
         {QStringLiteral("Dictation Model"), QStringLiteral("Meeting/Note Model")})
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return window.shows(
                    exactly(picker + QStringLiteral(": Whisper Tiny (English) - local")));
            },
            30s))
            << picker.toStdString() << " names another model:\n"
            << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(test::done(settings.closeSettings()));
}

// How a user inside the main window asks for a dictation.
enum class StartFromTheWindow { shortcut, palette };

std::string startName(const testing::TestParamInfo<StartFromTheWindow>& info)
{
    return info.param == StartFromTheWindow::shortcut ? "TheShortcut" : "ThePalettesStartDictation";
}

class RefusalInTheWindowEndToEndTest : public testing::TestWithParam<StartFromTheWindow> {};

// Without a model, a dictation asked for from inside the main window is refused where the
// user is: no notification comes (the window is on screen), so the window itself says it,
// in the footer under every tab.
TEST_P(RefusalInTheWindowEndToEndTest, AStartRefusedForWantOfAModelIsSaidInTheWindow)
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
    const qint64 pid = session.program().processIdentifier();
    AccessibleControls window(pid);
    const auto described = [&] {
        return window.describe().join(QLatin1Char('\n')).toStdString();
    };
    const QRegularExpression refusal(
        QRegularExpression::escape(DictationMenuController::modelUnavailableText));
    ASSERT_TRUE(
        test::waitUntil([&] { return window.shows(exactly(QStringLiteral("Needs model"))); }, 30s))
        << described();
    ASSERT_FALSE(window.shows(refusal)) << "refused before anything was asked:\n" << described();

    // The user is in the main window, on the Dictionary tab.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return window.press(QRegularExpression(QStringLiteral("^Dictionary(, .*)?$")))
                .has_value();
        },
        30s))
        << described();
    test::ClientWindows windows;
    ASSERT_TRUE(test::waitUntil(
        [&] { return windows.activateFirstViewableWindowOf(pid) && window.hasActiveWindow(); },
        30s))
        << "the main window did not take the focus";
    const qsizetype notificationsBefore = session.notifications().notifications().size();
    if (GetParam() == StartFromTheWindow::shortcut) {
        session.keyboard().tapDictationShortcut();
    } else {
        session.keyboard().press({XTestKeyboard::controlLeft}, 'k');
        session.keyboard().release();
        ASSERT_TRUE(test::waitUntil(
            [&] { return window.press(exactly(QStringLiteral("Start dictation"))).has_value(); },
            30s))
            << described();
    }
    const QString expected =
        QStringLiteral("Needs model \u00B7 ") + DictationMenuController::modelUnavailableText;
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(exactly(expected)); }, 30s))
        << "the refusal is not said in the window; it shows:\n"
        << described();
    // The window said it: no notification repeats it over the window (the notifier posts in
    // the same turn as the refusal the window shows).
    for (qsizetype index = notificationsBefore;
         index < session.notifications().notifications().size(); ++index)
        EXPECT_NE(session.notifications().notifications()[index].body,
                  DictationMenuController::modelUnavailableText);
}

INSTANTIATE_TEST_SUITE_P(Starts, RefusalInTheWindowEndToEndTest,
                         testing::Values(StartFromTheWindow::shortcut, StartFromTheWindow::palette),
                         startName);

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
    // An earlier run chose Whisper Base for dictation, and its file is gone since (the window
    // offers only downloaded models, so the choice is written); the user now downloads
    // Whisper Tiny instead.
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
    ASSERT_TRUE(closeEveryWindowOf(windows, pid)) << "the main window stayed open";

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
    // A screen reader's press is a button's animated click, which lands a moment later; the
    // sheet closed before it would take the press with it, as a user's second press would.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return session.repository().requestedFiles().contains(
                QStringLiteral("ggml-base.en.bin"));
        },
        30s))
        << "the download was not asked for; requested: "
        << session.repository().requestedFiles().join(QStringLiteral(", ")).toStdString();
    ASSERT_TRUE(test::closeLocalModelsSheetAndSettings(window))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.shows(QRegularExpression(QStringLiteral("^Ready( with caveats)?$"))); },
        120s))
        << window.describe().join(QLatin1Char('\n')).toStdString() << "\nprogram output:\n"
        << session.program().errorOutput().toStdString();
    EXPECT_FALSE(window.shows(exactly(QStringLiteral("Needs model"))));
}

// With the main window closed, a start the program refuses is told in a notification whose
// button is the fix: the shortcut without a model, then the translation shortcut without a
// Deepgram key. Home, the footer and the tray then say the same reason.
TEST(ReadinessEndToEndTest, EachRefusedStartWithTheWindowClosedIsToldInANotificationWithItsFix)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    // The refusal for the translation shortcut needs a keyring without a Deepgram key.
    test::RezurorUnderTest::forgetStoredKeys();
    test::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
    options.installModel = false;
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    auto& session = **opened;
    const qint64 pid = session.program().processIdentifier();
    AccessibleControls window(pid);
    test::ClientWindows windows;
    ASSERT_TRUE(
        test::waitUntil([&] { return window.shows(exactly(QStringLiteral("Needs model"))); }, 30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    // In the Translation settings the user captures Ctrl+Shift+T; no key is saved for it.
    {
        test::SettingsThroughTheWindow settings(session);
        ASSERT_TRUE(test::done(settings.openSection(QStringLiteral("Translation"))));
        ASSERT_TRUE(test::done(settings.captureTranslationShortcut(
            {XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft}, readinessTranslationKey)));
        ASSERT_TRUE(test::done(settings.closeSettings()));
    }

    // The notification posted after `before` that says `body`, once it came.
    const auto toldAfter =
        [&](qsizetype before,
            const QString& body) -> std::optional<test::LocalNotificationServer::Notification> {
        std::optional<test::LocalNotificationServer::Notification> found;
        (void)test::waitUntil(
            [&] {
                const auto& posted = session.notifications().notifications();
                for (qsizetype index = before; index < posted.size(); ++index)
                    if (posted[index].body == body)
                        found = posted[index];
                return found.has_value();
            },
            30s);
        return found;
    };
    const auto postedBodies = [&] {
        QStringList bodies;
        for (const auto& notification : session.notifications().notifications())
            bodies << notification.body;
        return bodies.join(QStringLiteral(" | ")).toStdString();
    };

    // No model: the dictation shortcut is refused, and its notification offers the model.
    ASSERT_TRUE(closeEveryWindowOf(windows, pid)) << "the main window stayed open";
    qsizetype before = session.notifications().notifications().size();
    session.keyboard().tapDictationShortcut();
    const auto noModel = toldAfter(before, DictationMenuController::modelUnavailableText);
    ASSERT_TRUE(noModel.has_value()) << "posted: " << postedBodies();
    EXPECT_EQ(noModel->summary, QStringLiteral("rezuror"));
    EXPECT_TRUE(noModel->actions.contains(QStringLiteral("Choose Model")))
        << noModel->actions.join(QLatin1Char(' ')).toStdString();
    // Its button brings the main window back, from which the user downloads a model.
    ASSERT_FALSE(windows.hasViewableWindowOf(pid)) << "the refusal opened a window by itself";
    session.notifications().invokeAction(noModel->id, QStringLiteral("fix"));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return windows.hasViewableWindowOf(pid) &&
                   window.shows(exactly(QStringLiteral("Open Models settings")));
        },
        60s))
        << "the notification's button showed no window; the program shows:\n"
        << window.describe().join(QLatin1Char('\n')).toStdString() << "\nits output:\n"
        << session.program().errorOutput().toStdString();
    auto installed = session.installModelAsAUser();
    ASSERT_TRUE(installed.has_value()) << installed.error().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.shows(QRegularExpression(QStringLiteral("^Ready( with caveats)?$"))); },
        60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();

    // No Deepgram key: the translation shortcut is refused, and its notification offers
    // "Open Settings".
    const QString noKey = DictationMenuController::deepgramKeyRequiredForTranslationText;
    ASSERT_TRUE(closeEveryWindowOf(windows, pid)) << "the main window stayed open";
    before = session.notifications().notifications().size();
    session.keyboard().press({XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft},
                             readinessTranslationKey);
    session.keyboard().release();
    const auto noTranslationKey = toldAfter(before, noKey);
    ASSERT_TRUE(noTranslationKey.has_value()) << "posted: " << postedBodies();
    EXPECT_TRUE(noTranslationKey->actions.contains(QStringLiteral("Open Settings")))
        << noTranslationKey->actions.join(QLatin1Char(' ')).toStdString();
    // The tray says the same: its translation start is disabled with that reason under it.
    const auto trayItem = [&](const QString& label) {
        std::optional<test::FakeStatusNotifierWatcher::MenuItem> found;
        for (const auto& item : watcher.menuOf(pid))
            if (item.label == label)
                found = item;
        return found;
    };
    EXPECT_TRUE(test::waitUntil([&] { return trayItem(noKey).has_value(); }, 30s))
        << "the tray does not say why translation cannot start";
    bool offersTranslation = false;
    for (const auto& item : watcher.menuOf(pid)) {
        if (item.label.startsWith(QStringLiteral("Start Translation"))) {
            offersTranslation = true;
            EXPECT_FALSE(item.enabled) << item.label.toStdString();
        }
    }
    EXPECT_TRUE(offersTranslation) << "the tray lists no translation start";

    // The notification's button brings the main window back at the Models settings, where
    // the Deepgram key is saved.
    ASSERT_FALSE(windows.hasViewableWindowOf(pid)) << "the refusal opened a window by itself";
    session.notifications().invokeAction(noTranslationKey->id, QStringLiteral("fix"));
    ASSERT_TRUE(test::waitUntil([&] { return windows.hasViewableWindowOf(pid); }, 30s))
        << "the notification's button showed no window";
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.shows(exactly(QStringLiteral("Enter Deepgram API key"))); }, 30s))
        << "the button did not open where the key is saved; the program shows:\n"
        << window.describe().join(QLatin1Char('\n')).toStdString();
    // Closed again, the settings give way to Home, which with the footer gives the same
    // reason and no longer says all is set.
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(exactly(QStringLiteral("Close"))).has_value(); }, 30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return window.shows(exactly(QStringLiteral("Needs attention \u00B7 ") + noKey)) &&
                   window.shows(exactly(noKey));
        },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window.shows(QRegularExpression(QStringLiteral("^You're all set"))))
        << window.describe().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace rezuror
