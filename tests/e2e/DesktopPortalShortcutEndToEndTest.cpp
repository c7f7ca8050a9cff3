// The dictation shortcut where the desktop portal binds it: the real program in a Wayland
// session of the headless desktop, with the real portal frontend in front of the tests' stand-in
// backend, which plays the desktop. The stand-in's Activated and Deactivated are the user's
// press and release; the result is the dictation's history row (the text's way into another
// Wayland window is not this program's yet).
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"

#include "support/EventLoopWait.h"
#include "support/PortalStandIn.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;
using test::PortalStandIn;
using test::RezurorUnderTest;

const QString spokenWords = QStringLiteral("hello world, this is a test");

// Each test calls open() itself, because the recording mode and a refused bind have to be settled
// before the program starts. A fatal assertion inside open() returns from open() only, so the
// tests check the session before they use it.
class DesktopPortalShortcutEndToEndTest : public testing::Test {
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
        standIn.reset();
    }

    void TearDown() override
    {
        standIn.reset();
        // GoogleTest runs TearDown after a skipped or failed SetUp too, and open() can fail, so
        // there may be no program to quit.
        if (!session)
            return;
        // The output is read through the session, so it has to be printed before the session is
        // released below.
        if (HasFailure())
            std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                         session->program().errorOutput().constData());
        const auto quit = session->program().quit();
        EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
        session.reset();
    }

    // Tests that only look at the binding and the window pass false for installModel; those that
    // dictate need the model. The model path must be there in both cases.
    void open(DictationRecordingMode mode, bool installModel = true)
    {
        EndToEndSession::Options options;
        options.recordingMode = mode;
        options.shortcutFromDesktopPortal = true;
        options.installModel = installModel;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
    }

    // One more history row with a transcript, and no recording left open.
    void expectOneMoreDictation(std::size_t historyBefore)
    {
        // The caller counts the rows before the press, so a result that arrives quickly is still
        // seen as new.
        const auto result = session->waitForResult(historyBefore);
        ASSERT_TRUE(result.has_value()) << result.error().toStdString();
        const auto history = RezurorUnderTest::transcriptionHistory();
        // Equality catches a second recording as well as a missing one: with 3 rows before, both 3
        // and 5 fail. It also guarantees that back() below has a row to return.
        ASSERT_EQ(history.size(), historyBefore + 1);
        EXPECT_FALSE(history.back().cleanedTranscript.isEmpty());
        // Polled, since the recorder may close a little after the row is written. Any recorder
        // still on the microphone counts, not just one more than before.
        EXPECT_TRUE(test::waitUntil([] { return test::microphoneRecorderCount() == 0; }, 60s))
            << "a recording is still open";
    }

    // Press, speak and release through the portal.
    void dictateThroughThePortal()
    {
        const std::size_t before = RezurorUnderTest::transcriptionHistory().size();
        // startSpeaking() makes the press as well, so only the release is left to do here.
        const auto spoken = session->startSpeaking(spokenWords);
        ASSERT_TRUE(spoken.has_value()) << spoken.error().toStdString();
        const auto released = session->releaseShortcutEdge();
        ASSERT_TRUE(released.has_value()) << released.error().toStdString();
        expectOneMoreDictation(before);
    }

    // Declared before the session, so it is destroyed after it.
    PortalStandIn standIn;
    std::unique_ptr<EndToEndSession> session;
};

// Covers the plain hold, then reads the first bind request to see which shortcut the program asked
// for.
TEST_F(DesktopPortalShortcutEndToEndTest, APressAndReleaseFromThePortalRecordAndTranscribe)
{
    open(DictationRecordingMode::pushToHold);
    ASSERT_TRUE(session);
    dictateThroughThePortal();
    // The program asked for its own combination as the preferred trigger.
    const QJsonArray binds = standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts"));
    ASSERT_FALSE(binds.isEmpty());
    bool askedForTheCombination = false;
    // A shortcut arrives as a pair: its id at 0 and its options at 1. One entry with both the
    // dictation id and the trigger is enough; an entry lacking either reads as an empty string and
    // simply does not match.
    for (const auto& shortcut : binds.first().toObject().value(QStringLiteral("shortcuts")).toArray())
        askedForTheCombination |=
            shortcut.toArray().at(0).toString() == EndToEndSession::portalDictationShortcut
            && shortcut.toArray().at(1).toObject().value(QStringLiteral("preferred_trigger"))
                       .toString() == QStringLiteral("CTRL+SHIFT+space");
    EXPECT_TRUE(askedForTheCombination) << QJsonDocument(binds).toJson().toStdString();
}

TEST_F(DesktopPortalShortcutEndToEndTest, InToggleModeOnePressStartsAndTheNextEnds)
{
    open(DictationRecordingMode::toggle);
    ASSERT_TRUE(session);
    const std::size_t before = RezurorUnderTest::transcriptionHistory().size();
    // A tap starts; the recording runs on after its release.
    const auto spoken = session->startSpeaking(spokenWords);
    ASSERT_TRUE(spoken.has_value()) << spoken.error().toStdString();
    // No new row yet: the release that ended the first tap must not have ended the recording, as
    // it would in push-to-hold mode.
    EXPECT_EQ(RezurorUnderTest::transcriptionHistory().size(), before);
    // The second tap, as a press and then a release, called through member pointers so that both
    // edges get the same check.
    for (auto edge : {&EndToEndSession::pressShortcut, &EndToEndSession::releaseShortcutEdge}) {
        const auto passed = ((*session).*edge)();
        ASSERT_TRUE(passed.has_value()) << passed.error().toStdString();
    }
    expectOneMoreDictation(before);
}

// Push-to-hold normally ends on the release. Here none is sent, so a new row can appear only if
// the program ends the recording by itself once the activations stop.
TEST_F(DesktopPortalShortcutEndToEndTest, RepeatedActivationsStartOneRecordingThatEndsWhenTheRepeatsStopWithoutARelease)
{
    open(DictationRecordingMode::pushToHold);
    ASSERT_TRUE(session);
    const std::size_t before = RezurorUnderTest::transcriptionHistory().size();
    const auto spoken = session->startSpeaking(spokenWords);
    ASSERT_TRUE(spoken.has_value()) << spoken.error().toStdString();
    // The desktop repeats the press while the key is held, then loses the release.
    for (int repeat = 0; repeat < 30; ++repeat)
        ASSERT_GT(standIn.activate(EndToEndSession::portalDictationShortcut), 0u);
    // One press and 30 repeats have to add exactly one row; a repeat taken for a new press would
    // add more or leave a recorder open.
    expectOneMoreDictation(before);
    EXPECT_EQ(standIn.requests(QStringLiteral("test.Deactivated")).size(), 0);
}

TEST_F(DesktopPortalShortcutEndToEndTest, EscapeJoinsThePortalShortcutsWhileRecordingAndCancels)
{
    open(DictationRecordingMode::pushToHold);
    ASSERT_TRUE(session);
    auto& program = session->program();
    const std::size_t before = RezurorUnderTest::transcriptionHistory().size();
    // Counted before the press, because the same line may already be in the output from before the
    // recording. The newline is part of the match, so a tray name that merely begins with
    // "rezuror" is not counted.
    const qsizetype idleBefore = program.errorOutput().count("[rezuror] tray: rezuror\n");
    const int recordersBefore = test::microphoneRecorderCount();
    const auto pressed = session->pressShortcut();
    ASSERT_TRUE(pressed.has_value()) << pressed.error().toStdString();
    // Escape is bound only while recording, so the test first waits until the microphone is really
    // in use.
    ASSERT_TRUE(
        test::waitUntil([&] { return test::microphoneRecorderCount() > recordersBefore; }, 60s))
        << "nothing recorded from the microphone";
    // The desktop's Escape reaches the program once the recording bound it.
    const QString cancel = QStringLiteral("cancel");
    // activate() returns 0 until the shortcut is bound. The wait stops at the first activation
    // that gets through, so Escape is pressed once.
    ASSERT_TRUE(test::waitUntil([&] { return standIn.activate(cancel) > 0; }, 60s))
        << "Escape was never bound: " << program.errorOutput().constData();
    EXPECT_TRUE(test::waitUntil(
        [&] { return program.errorOutput().count("[rezuror] tray: rezuror\n") > idleBefore; }, 60s))
        << "the tray stayed busy after Escape";
    // The user still lets go of the key after cancelling. This late release must not bring the
    // cancelled dictation back, which the row count at the end checks.
    ASSERT_TRUE(session->releaseShortcutEdge().has_value());
    EXPECT_TRUE(
        test::waitUntil([&] { return test::microphoneRecorderCount() == recordersBefore; }, 60s))
        << "the microphone is still being recorded";
    // All bind requests are searched, as Escape is asked for in one made after the recording
    // began, not in the first.
    bool escapeAsked = false;
    for (const auto& bind : standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts")))
        for (const auto& shortcut : bind.toObject().value(QStringLiteral("shortcuts")).toArray())
            escapeAsked |= shortcut.toArray().at(0).toString() == cancel
                        && shortcut.toArray().at(1).toObject().value(QStringLiteral("preferred_trigger"))
                                   .toString() == QStringLiteral("Escape");
    EXPECT_TRUE(escapeAsked);

    // The next dictation is the only one transcribed: the cancelled hold left no row.
    dictateThroughThePortal();
    // Compared with the count from before the cancelled hold. dictateThroughThePortal() takes a
    // count of its own, so it would not notice a row the cancelled hold had left.
    EXPECT_EQ(RezurorUnderTest::transcriptionHistory().size(), before + 1);
}

TEST_F(DesktopPortalShortcutEndToEndTest, TheCombinationTheDesktopGrantedIsWhatTheWindowShows)
{
    open(DictationRecordingMode::pushToHold, false);
    ASSERT_TRUE(session);
    // The first grant has to be in before the trigger is changed, so that the change reaches a
    // shortcut that is already bound.
    ASSERT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] portal shortcut: granted CTRL\+SHIFT\+space$)")),
        60s));
    // Differs from the combination the program asked for, so a window that showed its own request
    // would fail.
    standIn.setGrantedTrigger(EndToEndSession::portalDictationShortcut, QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] portal shortcut: granted Ctrl\+Alt\+K$)")),
        60s));
    // The main window's footer names the shortcut as the desktop granted it.
    AccessibleControls window(session->program().processIdentifier());
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(test::exactly(QStringLiteral("Ctrl+Alt+K"))); },
                                60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesktopPortalShortcutEndToEndTest, TheDictationSettingsAskTheDesktopForTheChosenShortcutAndShowWhatItGranted)
{
    open(DictationRecordingMode::pushToHold, false);
    ASSERT_TRUE(session);
    auto& program = session->program();
    ASSERT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] portal shortcut: granted CTRL\+SHIFT\+space$)")),
        60s));
    // The user picks another shortcut in the Dictation settings: it is the one the program
    // asks the desktop for.
    test::SettingsThroughTheWindow settings(*session);
    const auto opened = settings.openSection(QStringLiteral("Dictation"));
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    const auto picked = settings.press(QStringLiteral("Alt+Space"));
    ASSERT_TRUE(picked.has_value()) << picked.error().toStdString();
    // Waiting for this grant also makes sure the new bind request has been recorded before it is
    // read below.
    EXPECT_TRUE(program.waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] portal shortcut: granted ALT\+space$)")),
        60s));
    // The last request belongs to the pick; the earlier one still carries CTRL+SHIFT+space.
    // Nothing is recording, so the dictation shortcut is expected first in the list.
    const QJsonArray binds = standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts"));
    ASSERT_FALSE(binds.isEmpty());
    const QJsonArray asked = binds.last().toObject().value(QStringLiteral("shortcuts")).toArray();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.at(0).toArray().at(1).toObject().value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("ALT+space"));
    // The desktop keeps a combination of its own: the settings show that one.
    standIn.setGrantedTrigger(EndToEndSession::portalDictationShortcut, QStringLiteral("Super+D"));
    AccessibleControls window(program.processIdentifier());
    // The shortcut field of the open Dictation settings, and the sidebar beside them.
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(test::exactly(QStringLiteral("Super+D"))); },
                                60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    // Read once without a wait, so the sidebar must already have changed by the time the field
    // has.
    EXPECT_TRUE(window.shows(test::exactly(QStringLiteral("Press Super+D to start"))))
        << window.describe().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesktopPortalShortcutEndToEndTest, AfterThePortalRestartsTheShortcutIsBoundAgainAndDictates)
{
    open(DictationRecordingMode::pushToHold);
    ASSERT_TRUE(session);
    // The first bind must be counted before the portal goes; otherwise it could pass for the bind
    // after the restart.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts")).isEmpty(); },
        60s));
    const auto bindsBefore = standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts")).size();
    // The portal frontend of this desktop goes; the bus starts it again when it is next called.
    auto* bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<uint> frontend = bus->servicePid(QStringLiteral("org.freedesktop.portal.Desktop"));
    // Also guards the kill below: an invalid reply gives 0, and kill() with process id 0 signals
    // the caller's whole process group, the test included.
    ASSERT_TRUE(frontend.isValid());
    ASSERT_EQ(::kill(static_cast<pid_t>(frontend.value()), SIGTERM), 0);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts")).size() > bindsBefore;
        },
        90s))
        << "the program did not bind its shortcut again";
    // A repeated request alone does not show that activations arrive again; a full dictation
    // through the new portal process does.
    dictateThroughThePortal();
}

TEST_F(DesktopPortalShortcutEndToEndTest, ARefusedBindIsToldWithWhatToDoAndItsFixAsksTheDesktopAgain)
{
    standIn.setBindResponse(2);
    open(DictationRecordingMode::pushToHold, false);
    ASSERT_TRUE(session);
    // The message has to name the command rezuror --dictation-toggle too, so the user is told
    // another way to dictate.
    EXPECT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral(
            R"(^\[rezuror\] shortcut problem: The desktop did not grant Rezuror's shortcut .*rezuror --dictation-toggle)")),
        60s));
    // The main window says it where the user looks.
    AccessibleControls window(session->program().processIdentifier());
    // Not anchored, so it finds the sentence inside a longer text. The last check uses it again to
    // see that the message is gone.
    const QRegularExpression refusal(QStringLiteral("The desktop did not grant Rezuror's shortcut"));
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(refusal); }, 60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();

    // Support lists it among the open issues, and its fix asks the desktop again, which now
    // grants the shortcut.
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(test::exactly(QStringLiteral("Support"))).has_value(); }, 60s));
    EXPECT_TRUE(test::waitUntil([&] { return window.shows(test::exactly(QStringLiteral("Global Hotkey"))); },
                                60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    // Changed before the button is pressed, so the new request already meets a desktop that
    // grants.
    standIn.setBindResponse(0);
    const auto bindsBefore = standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts")).size();
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(test::exactly(QStringLiteral("Re-register Hotkey"))).has_value(); },
        60s));
    // The first bind was refused, so this line can come only from the request the button made.
    EXPECT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] portal shortcut: granted CTRL\+SHIFT\+space$)")),
        60s));
    EXPECT_GT(standIn.requests(QStringLiteral("GlobalShortcuts.BindShortcuts")).size(), bindsBefore);
    EXPECT_TRUE(test::waitUntil([&] { return !window.shows(refusal); }, 60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace rezuror
