// The dictation shortcut from a key the user bound in the desktop (where no portal binds one
// for the program): the desktop runs `rezuror --dictation-press` and `--dictation-release`
// (or `--dictation-toggle`), a second launch that passes the edge on to the running program
// over its single-instance socket. The real program, on the test desktop, dictates into the
// focused field from those launches alone; with no program running, the launch says so and
// fails without starting one.
#include "e2e/EndToEndSession.h"

#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::RezurorUnderTest;

const QString spokenWords = QStringLiteral("hello world, this is a test");

class ShortcutCommandLineEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
    }

    void TearDown() override
    {
        if (!session)
            return;
        if (HasFailure())
            std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                         session->program().errorOutput().constData());
        const auto quit = session->program().quit();
        EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
        session.reset();
    }

    void open(DictationRecordingMode mode)
    {
        EndToEndSession::Options options;
        options.recordingMode = mode;
        options.shortcutFromCommandLine = true;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
    }

    // The one dictation the program made, delivered into the field it left its text in.
    void expectOneDeliveredDictation(const QString& fieldText)
    {
        EXPECT_FALSE(fieldText.isEmpty());
        ASSERT_TRUE(test::waitUntil(
            [] { return RezurorUnderTest::transcriptionHistory().size() == 1; }, 30s));
        EXPECT_EQ(RezurorUnderTest::transcriptionHistory().front().cleanedTranscript.toStdString(),
                  fieldText.toStdString());
        EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());
    }

    std::unique_ptr<EndToEndSession> session;
};

TEST_F(ShortcutCommandLineEndToEndTest, PressAndReleaseFromTheCommandLineDictateIntoTheFocusedField)
{
    open(DictationRecordingMode::pushToHold);
    ASSERT_TRUE(session);
    // Press, speak, release: each edge a launch of its own that ends at once, successfully.
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    expectOneDeliveredDictation(utterance->fieldText);
}

TEST_F(ShortcutCommandLineEndToEndTest, ToggleFromTheCommandLineStartsAndThenEndsTheDictation)
{
    // GNOME's custom shortcuts give no release: one command, run once to start, once to end.
    open(DictationRecordingMode::toggle);
    ASSERT_TRUE(session);
    auto& program = session->program();
    const QStringList recordersBefore = test::microphoneRecorderIds();
    const auto started = program.runCommandLine({QStringLiteral("--dictation-toggle")});
    ASSERT_EQ(started.exitCode, 0) << started.errorOutput.toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QString& id : test::microphoneRecorderIds())
                if (!recordersBefore.contains(id))
                    return true;
            return false;
        },
        30s))
        << "no recording started on the toggle";
    ASSERT_TRUE(session->microphone().feedSpeech(spokenWords).has_value());
    session->microphone().feedSilence(1000ms);
    ASSERT_TRUE(session->microphone().waitUntilDrained(60s)) << session->microphone().error().toStdString();

    const auto ended = program.runCommandLine({QStringLiteral("--dictation-toggle")});
    ASSERT_EQ(ended.exitCode, 0) << ended.errorOutput.toStdString();
    QString fieldText;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            fieldText = session->target().fieldText(QStringLiteral("line"));
            return !fieldText.isEmpty();
        },
        120s))
        << "no text reached the field";
    expectOneDeliveredDictation(fieldText);
}

TEST_F(ShortcutCommandLineEndToEndTest, WithNothingRunningTheCommandSaysSoAndFails)
{
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const RezurorUnderTest notStarted;
    const struct {
        const char* option;
    } commands[] = {{"--dictation-press"}, {"--dictation-release"}, {"--dictation-toggle"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.option);
        const auto run = notStarted.runCommandLine({QLatin1String(command.option)});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.errorOutput.contains(QStringLiteral("Rezuror is not running")))
            << run.errorOutput.toStdString();
    }
    // Each launch ended (the runs above returned) and none became the program: the channel's
    // single-instance socket is not there for the next launch to find.
    EXPECT_FALSE(QFileInfo::exists(home.runtimeDir() + QStringLiteral("/rezuror/rezuror.instance")))
        << "a launch left a listening instance";
}

} // namespace
} // namespace rezuror
