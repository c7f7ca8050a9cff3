// The program as users run it: the default build, with none of the development build's
// settings (no sign-in bypass, no stand-in addresses, the system's own accessibility budgets),
// on a desktop of its own. It starts, every settings section opens through its window, it
// refuses a start it cannot make and says why, and it dictates. It downloads models only from
// the real repository, which these machines cannot reach, so the case that dictates puts the
// model in place as a finished download leaves it.
#include "dictation/DictationMenuController.h"
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "storage/DictationEventFailureReason.h"
#include "storage/DictationEventStatus.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "ui/settings/SettingsSection.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QScopeGuard>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;
using test::exactly;
using test::RezurorUnderTest;
using test::XTestKeyboard;

// The T of Ctrl+Shift+T, the translation shortcut the user captures.
constexpr quint32 translationKey = 0x0074;

class ProductionBuildEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        // A new user's keyring holds no key.
        RezurorUnderTest::forgetStoredKeys();
    }

    void TearDown() override
    {
        if (session) {
            if (HasFailure())
                std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                             session->program().errorOutput().constData());
            auto quit = session->program().quit();
            EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
        }
        session.reset();
        RezurorUnderTest::forgetStoredKeys();
    }

    // The program started as a new user's; with `placesModel` its model is in place already.
    void open(bool placesModel)
    {
        EndToEndSession::Options options;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model";
        options.installModel = false;
        options.placesModel = placesModel;
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
        window = std::make_unique<AccessibleControls>(session->program().processIdentifier());
    }

    std::string described() const { return window->describe().join(QLatin1Char('\n')).toStdString(); }
    bool showsSoon(const QString& text) const
    {
        return test::waitUntil([&] { return window->shows(exactly(text)); }, 30s);
    }
    bool pressSoon(const QString& name) const
    {
        return test::waitUntil([&] { return window->press(exactly(name)).has_value(); }, 30s);
    }

    // The notifications, history rows and event log entries the program left, for a failure.
    std::string whatTheProgramSaid() const
    {
        QStringList said;
        for (const auto& notification : session->notifications().notifications())
            said << QStringLiteral("notification: ") + notification.summary +
                        QStringLiteral(" / ") + notification.body;
        said << QStringLiteral("history rows: %1")
                    .arg(RezurorUnderTest::transcriptionHistory().size());
        for (const auto& entry : RezurorUnderTest::eventLog())
            said << QStringLiteral("event: ") + toRawValue(entry.status) + QLatin1Char(' ') +
                        (entry.failureReason ? toRawValue(*entry.failureReason) : QString());
        said << QStringLiteral("window:") << window->describe();
        return said.join(QLatin1Char('\n')).toStdString();
    }

    std::unique_ptr<EndToEndSession> session;
    std::unique_ptr<AccessibleControls> window;
};

TEST_F(ProductionBuildEndToEndTest, EverySettingsSectionOpensInTheWindow)
{
    open(false);
    ASSERT_TRUE(session);
    test::SettingsThroughTheWindow settings(*session);
    for (const SettingsSection section : allSettingsSections()) {
        // Developer diagnostics are the development channel's alone.
        if (section == SettingsSection::observability)
            continue;
        ASSERT_TRUE(test::done(settings.openSection(title(section))))
            << title(section).toStdString();
        EXPECT_TRUE(showsSoon(summary(section))) << title(section).toStdString() << "\n"
                                                 << described();
    }
    ASSERT_TRUE(test::done(settings.closeSettings()));
}

TEST_F(ProductionBuildEndToEndTest, TheHeldShortcutPutsTheSpokenTextIntoTheFocusedField)
{
    open(true);
    ASSERT_TRUE(session);
    const auto utterance = session->dictate(QStringLiteral("hello world, this is a test"));
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString() << "\n"
                                       << whatTheProgramSaid();
    EXPECT_FALSE(utterance->fieldText.isEmpty());
    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().rawTranscript.toStdString(), utterance->fieldText.toStdString());
    EXPECT_EQ(history.front().mode, DictationProcessingMode::offline);
    EXPECT_TRUE(
        test::waitUntil([] { return RezurorUnderTest::temporaryRecordings().isEmpty(); }, 10s))
        << RezurorUnderTest::temporaryRecordings().join(QStringLiteral(", ")).toStdString();
}

// Without a Deepgram key the translation shortcut is refused: the window says why, and its
// fix opens the field where the key is saved.
TEST_F(ProductionBuildEndToEndTest, ATranslationWithoutItsKeyIsRefusedAndItsFixOpensTheKeyField)
{
    open(true);
    ASSERT_TRUE(session);
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->shows(QRegularExpression(QStringLiteral("^Ready( with caveats)?$"))); },
        60s))
        << described();
    {
        test::SettingsThroughTheWindow settings(*session);
        ASSERT_TRUE(test::done(settings.openSection(QStringLiteral("Translation"))));
        ASSERT_TRUE(test::done(settings.captureTranslationShortcut(
            {XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft}, translationKey)));
        ASSERT_TRUE(test::done(settings.closeSettings()));
    }
    session->keyboard().press({XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft},
                              translationKey);
    session->keyboard().release();
    ASSERT_TRUE(showsSoon(DictationMenuController::deepgramKeyRequiredForTranslationText))
        << described();
    EXPECT_TRUE(RezurorUnderTest::transcriptionHistory().empty());
    ASSERT_TRUE(pressSoon(QStringLiteral("Open Settings"))) << described();
    EXPECT_TRUE(showsSoon(QStringLiteral("Enter Deepgram API key"))) << described();
}

} // namespace
} // namespace rezuror
