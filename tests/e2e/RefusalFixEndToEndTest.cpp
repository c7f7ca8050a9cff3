// A refused start's fix in the real program opens the settings that fix it, wherever the window
// offers it: Home's refusal row and Support's row. Without a Deepgram key the translation
// shortcut is refused and the fix shows where that key is saved; with it saved, the refusal
// for the Google key leads to where that key is saved.
#include "dictation/DictationMenuController.h"
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QScopeGuard>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;
using test::exactly;
using test::XTestKeyboard;

// The T of Ctrl+Shift+T, the translation shortcut the user captures.
constexpr quint32 translationKey = 0x0074;

TEST(RefusalFixEndToEndTest, HomeAndSupportOpenTheSettingsWhereTheMissingKeyIsSaved)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    // A new user's keyring holds no key, and the key this case saves is not left for the next.
    test::RezurorUnderTest::forgetStoredKeys();
    const auto forgetKeys = qScopeGuard([] { test::RezurorUnderTest::forgetStoredKeys(); });
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    auto& session = **opened;
    AccessibleControls window(session.program().processIdentifier());
    const auto described = [&] {
        return window.describe().join(QLatin1Char('\n')).toStdString();
    };
    const auto showsSoon = [&](const QString& text) {
        return test::waitUntil([&] { return window.shows(exactly(text)); }, 30s);
    };
    const auto pressSoon = [&](const QString& name) {
        return test::waitUntil([&] { return window.press(exactly(name)).has_value(); }, 30s);
    };
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.shows(QRegularExpression(QStringLiteral("^Ready( with caveats)?$"))); },
        60s))
        << described();
    // The translation shortcut, Ctrl+Shift+T, captured in the Translation settings.
    {
        test::SettingsThroughTheWindow settings(session);
        ASSERT_TRUE(test::done(settings.openSection(QStringLiteral("Translation"))));
        ASSERT_TRUE(test::done(settings.captureTranslationShortcut(
            {XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft}, translationKey)));
        ASSERT_TRUE(test::done(settings.closeSettings()));
    }
    const auto refuseTranslation = [&](const QString& refusal) {
        session.keyboard().press({XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft},
                                 translationKey);
        session.keyboard().release();
        return showsSoon(refusal);
    };

    // No Deepgram key: Home's fix shows its field, and so does Support's.
    const QString deepgramField = QStringLiteral("Enter Deepgram API key");
    ASSERT_TRUE(refuseTranslation(DictationMenuController::deepgramKeyRequiredForTranslationText))
        << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Open Settings"))) << described();
    EXPECT_TRUE(showsSoon(deepgramField)) << "Home's fix opened no key field:\n" << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Support"))) << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Open Settings"))) << described();
    EXPECT_TRUE(showsSoon(deepgramField)) << "Support's fix opened no key field:\n" << described();

    // The user saves a Deepgram key there; the Google key is the one missing now.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return window.setText(exactly(deepgramField), QStringLiteral("dg-e2e-refusal-key"))
                .has_value();
        },
        30s))
        << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Save Key"))) << described();
    ASSERT_TRUE(showsSoon(QStringLiteral("Saved key: Available"))) << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Close settings"))) << described();
    const QString googleField = QStringLiteral("Google Translation API key");
    ASSERT_TRUE(refuseTranslation(DictationMenuController::translationKeyRequiredText))
        << described();
    ASSERT_FALSE(window.shows(exactly(googleField))) << "the key field showed before the fix";
    ASSERT_TRUE(pressSoon(QStringLiteral("Open Settings"))) << described();
    EXPECT_TRUE(showsSoon(googleField)) << "Support's fix did not open Translation:\n"
                                        << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Close settings"))) << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Home"))) << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Open Settings"))) << described();
    EXPECT_TRUE(showsSoon(googleField)) << "Home's fix did not open Translation:\n" << described();
}

} // namespace
} // namespace rezuror
