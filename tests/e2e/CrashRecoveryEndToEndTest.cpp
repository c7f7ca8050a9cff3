// What a crash mid-dictation leaves behind in the real program, and what the next start
// does with it.
#include "e2e/EndToEndSession.h"

#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace rezuror {
namespace {

using test::EndToEndSession;
using test::RezurorUnderTest;

// A dictation killed while it records leaves its recording (the user's voice) in the private
// temporary folder; the next start of the program removes it.
TEST(CrashRecoveryEndToEndTest, AKilledDictationsRecordingIsGoneAfterTheNextStart)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty());
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    EndToEndSession& session = **opened;

    const auto left = session.killDuringDictation(QStringLiteral("this recording never ends"));
    ASSERT_TRUE(left.has_value()) << left.error().toStdString();
    ASSERT_TRUE(QFileInfo::exists(*left)) << "the killed program left no recording to clean up";
    EXPECT_FALSE(session.program().isRunning());

    auto restarted = session.restartProgram();
    ASSERT_TRUE(restarted.has_value()) << restarted.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(*left)) << "still there: " << left->toStdString();
    EXPECT_TRUE(RezurorUnderTest::temporaryRecordings().isEmpty())
        << RezurorUnderTest::temporaryRecordings().join(QStringLiteral(", ")).toStdString();

    // The program that cleaned up still dictates.
    const auto utterance = session.dictate(QStringLiteral("hello world, this is a test"));
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    EXPECT_FALSE(utterance->fieldText.isEmpty());
    auto quit = session.program().quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
}

} // namespace
} // namespace rezuror
