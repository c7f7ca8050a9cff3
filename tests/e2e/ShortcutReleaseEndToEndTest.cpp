// How the user's fingers leave the held shortcut, in the real program on a desktop whose
// keyboard repeats: whichever key goes up first ends the recording, and nothing of the
// shortcut reaches the focused field but the dictated text.
#include "e2e/EndToEndSession.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <algorithm>
#include <vector>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::RezurorUnderTest;
using test::XTestKeyboard;

constexpr quint32 keysymX = 'x';

// A quick keyboard, so that each key still held repeats a dozen times while the user's
// fingers leave the keys one after the other.
constexpr test::X11KeyboardRepeat quickRepeat{150, 25};
// How far apart in time the user lets go of the keys.
constexpr auto fingersApart = 400ms;

class ShortcutReleaseEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        EndToEndSession::Options options;
        options.recordingMode = DictationRecordingMode::pushToHold;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
    }

    void TearDown() override
    {
        if (!session) {
            return;
        }
        session->keyboard().release();
        if (HasFailure()) {
            std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                         session->program().errorOutput().constData());
        }
        auto quit = session->program().quit();
        EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
        session.reset();
    }

    QString field() { return session->target().fieldText(QStringLiteral("line")); }

    std::unique_ptr<EndToEndSession> session;
};

// With Ctrl let go of a moment before Space, Space's repeats used to reach the focused field
// as a space typed just before the text.
TEST_F(ShortcutReleaseEndToEndTest, LettingGoOfTheKeysInAnyOrderTypesNothingButTheText)
{
    ASSERT_TRUE(session);
    auto& keyboard = session->keyboard();
    const auto previousRepeat = keyboard.setRepeat(quickRepeat);
    ASSERT_TRUE(previousRepeat.has_value()) << "the display has no keyboard controls";
    const auto restoreRepeat = qScopeGuard([&] { keyboard.setRepeat(*previousRepeat); });

    // The display repeats a held key into the focused field: Space held alone types spaces.
    keyboard.press({}, XTestKeyboard::space);
    const bool repeated = test::waitUntil([&] { return field().size() >= 3; }, 20s);
    keyboard.release();
    ASSERT_TRUE(repeated) << "the held Space did not repeat: \"" << field().toStdString() << "\"";
    ASSERT_TRUE(session->clearTargetField().has_value());

    struct Case {
        const char* name;
        std::vector<quint32> releaseOrder;
    };
    const std::vector<Case> cases = {
        {"Ctrl, then Shift, then Space",
         {XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft, XTestKeyboard::space}},
        {"Shift, then Ctrl, then Space",
         {XTestKeyboard::shiftLeft, XTestKeyboard::controlLeft, XTestKeyboard::space}},
        {"Ctrl, then Space, then Shift",
         {XTestKeyboard::controlLeft, XTestKeyboard::space, XTestKeyboard::shiftLeft}},
        {"Shift, then Space, then Ctrl",
         {XTestKeyboard::shiftLeft, XTestKeyboard::space, XTestKeyboard::controlLeft}},
        {"Space, then Shift, then Ctrl",
         {XTestKeyboard::space, XTestKeyboard::shiftLeft, XTestKeyboard::controlLeft}},
    };
    for (const Case& run : cases) {
        ASSERT_TRUE(session->clearTargetField().has_value()) << run.name;
        const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();
        const QStringList recordersBefore = test::microphoneRecorderIds();
        const auto recording = [&] {
            const QStringList now = test::microphoneRecorderIds();
            return std::any_of(now.begin(), now.end(),
                               [&](const QString& id) { return !recordersBefore.contains(id); });
        };

        auto spoken = session->startSpeaking(QStringLiteral("hello world, this is a test"));
        ASSERT_TRUE(spoken.has_value()) << run.name << ": " << spoken.error().toStdString();
        keyboard.release(run.releaseOrder.front());
        // The first key let go of ends the recording; the others are still down.
        EXPECT_TRUE(test::waitUntil([&] { return !recording(); }, 30s))
            << run.name << ": the recording went on after the first key was let go of";
        for (std::size_t next = 1; next < run.releaseOrder.size(); ++next) {
            EndToEndSession::pump(fingersApart);
            keyboard.release(run.releaseOrder[next]);
        }

        const auto written = session->waitForResult(historyBefore);
        ASSERT_TRUE(written.has_value()) << run.name << ": " << written.error().toStdString();
        const QString delivered =
            RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
        ASSERT_FALSE(delivered.isEmpty()) << run.name;
        ASSERT_TRUE(test::waitUntil([&] { return field().contains(delivered); }, 60s))
            << run.name << ": the text never arrived; the field reads \"" << field().toStdString()
            << "\"";
        // A key the user types next reaches the field after everything that came before it.
        keyboard.tap(keysymX);
        ASSERT_TRUE(test::waitUntil([&] { return field().endsWith(QLatin1Char('x')); }, 60s))
            << run.name << ": the field reads \"" << field().toStdString() << "\"";
        EXPECT_EQ(field().toStdString(), (delivered + QLatin1Char('x')).toStdString()) << run.name;
    }
}

} // namespace
} // namespace rezuror
