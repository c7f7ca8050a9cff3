// A meeting in the real program: "Start Meeting Recording" from the tray while the user
// speaks into the microphone and a meeting application plays the other side's words, then
// "Stop Meeting Recording" from the tray; the program's own session database holds the one
// saved session with both sides, and nothing of the recording is left behind.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/EndToEndSession.h"
#include "meetings/PlayingApplication.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;

QString sourceOutputs()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    pactl.waitForFinished(10000);
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

TEST(MeetingEndToEndTest, TheTraysMeetingStartRecordsBothSidesAndItsStopSavesTheSession)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_PULSE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    test::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    auto& session = **opened;
    const qint64 pid = session.program().processIdentifier();
    const auto trayOffers = [&](const QString& label) {
        for (const auto& item : watcher.menuOf(pid))
            if (item.label == label && item.enabled)
                return true;
        return false;
    };

    // The other side of the meeting: espeak's words played by a fake meeting application.
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    const QString track = QDir(media.path()).filePath(QStringLiteral("meeting.wav"));
    QProcess espeak;
    espeak.setStandardInputFile(QProcess::nullDevice());
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-w"), track, QStringLiteral("The budget review is finished, thank you all")});
    ASSERT_TRUE(espeak.waitForFinished(30000) && espeak.exitCode() == 0);

    ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 60s))
        << "the tray offers no meeting start";
    ASSERT_TRUE(watcher.clickMenuItem(pid, QStringLiteral("Start Meeting Recording")));
    ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Stop Meeting Recording")); }, 30s))
        << "no meeting started:\n" << session.program().errorOutput().toStdString();

    const auto speech = test::speechSamples(QStringLiteral("Please send me the slides"),
                                            test::MicrophoneFormat::sampleRate);
    ASSERT_TRUE(speech);
    session.microphone().feedSamples(*speech);
    test::PlayingApplication meeting(QStringLiteral("ZoomTest"), track);
    ASSERT_TRUE(meeting.started());
    EndToEndSession::pump(20s);

    ASSERT_TRUE(watcher.clickMenuItem(pid, QStringLiteral("Stop Meeting Recording")));
    SQLiteSessionRecordingSummaryStore store;
    ASSERT_TRUE(test::waitUntil([&] { return store.loadSessionRecordings().size() == 1; }, 180s))
        << "no session was saved:\n" << session.program().errorOutput().toStdString();
    const auto record = store.loadSessionRecordings().front();
    EXPECT_EQ(record.source, QStringLiteral("manual"));
    const auto detail = store.loadSessionRecordingDetail(record.id);
    ASSERT_TRUE(detail);
    bool microphone = false, system = false;
    for (const auto& segment : detail->segments)
        (segment.source == TranscriptAudioSource::microphone ? microphone : system) = true;
    EXPECT_TRUE(microphone) << "the user's words were transcribed";
    EXPECT_TRUE(system) << "the meeting application's words were transcribed";
    EXPECT_TRUE(test::waitUntil([] { return sourceOutputs().isEmpty(); }, 30s)) << "something still records";
    // The chunk files and the temporary system-audio files are all gone from the private
    // temporary folder.
    const QDir temporary(test::RezurorUnderTest::privateTemporaryFolder());
    const auto leftovers = [&] { return temporary.entryList({QStringLiteral("rezuror-*")}, QDir::Files | QDir::Hidden); };
    EXPECT_TRUE(test::waitUntil([&] { return leftovers().isEmpty(); }, 30s))
        << leftovers().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(session.program().quit().has_value());
}

} // namespace
} // namespace rezuror
