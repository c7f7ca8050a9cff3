// The stream-built system-audio capture over the test services' sound server: its builder finds
// the fake meeting application among the server's playback streams and its stream records it.
#include "meetings/AudioFileReading.h"
#include "meetings/OwnPlayback.h"
#include "meetings/PlayingApplication.h"
#include "meetings/PulseAudioMonitorSystemAudioCapture.h"
#include "meetings/PulseAudioMonitorStreamBuilder.h"
#include "meetings/SystemScreenRecordingPermissionController.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Runs a stream-built system-audio capture from start to file, against real playback on the sound
// server. Each test has sox write a tone to a temporary folder, wires hardware, builder,
// permission and capture together, and sets a buffer callback before starting. The callback
// tallies what is delivered while the test thread polls that tally, so the tally is atomic or
// guarded by a mutex. Stopping hands over a file, which the test then removes itself.
TEST(StreamBuiltSystemAudio, RecordsTheMeetingApplicationFoundAmongThePlayingStreams)
{
    REZUROR_REQUIRE_PULSE();
    QTemporaryDir media;
    QTemporaryDir captures;
    const QString tone = QDir(media.path()).filePath(QStringLiteral("tone.wav"));
    // Ten seconds of a 440 Hz sine at volume 0.4, so its samples peak near 0.4 and clear the 0.2
    // threshold checked below.
    ASSERT_EQ(QProcess::execute(QStringLiteral("sox"),
                                {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                 QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), tone, QStringLiteral("synth"),
                                 QStringLiteral("10"), QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                                 QStringLiteral("0.4")}),
              0);
    platform::PulseAudioHardware hardware;
    platform::InMemoryUserDefaults defaults;
    SystemScreenRecordingPermissionController permission(
        defaults, [&] { return hardware.defaultSystemOutputDevice().has_value(); });
    PulseAudioMonitorStreamBuilder builder(hardware);
    PulseAudioMonitorSystemAudioCapture capture(builder, [&]() -> std::expected<QString, QString> { return captures.path(); },
                                               permission);
    std::atomic_llong frames = 0;
    capture.setOnAudioBuffer([&](const platform::AudioPCMBuffer& buffer) { frames += buffer.frameLength(); });

    // Started before the application exists, so the lookup has to fail. The same capture object is
    // started again below, so a failed start must leave it usable.
    const auto absent = capture.startCapture(QStringLiteral("ZoomTest"));
    ASSERT_FALSE(absent);
    EXPECT_EQ(descriptionOf(absent.error()), "Couldn't find a running app with the application ID ZoomTest.");

    test::PlayingApplication meeting(QStringLiteral("ZoomTest"), tone);
    ASSERT_TRUE(meeting.started());
    // The capture looks the application up when it starts, so the server has to list the client
    // first; otherwise this start would fail like the one above. A failed listing counts as not
    // there yet.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto processes = hardware.processObjects();
        return processes && std::any_of(processes->begin(), processes->end(), [](const auto& p) {
                   return p.applicationIdentifiers.contains(QStringLiteral("ZoomTest"));
               });
    }, 15s));
    // The spaces and lower case are deliberate: the identifier has to match "ZoomTest" regardless
    // of both.
    ASSERT_TRUE(capture.startCapture(QStringLiteral(" zoomtest ")));
    ASSERT_TRUE(test::waitUntil([&] { return frames.load() >= 44100; }, 20s)) << frames.load();
    const auto file = capture.stopCapture();
    // Two checks in one: the stop succeeded, and it returned a file. A stop can succeed with no
    // file to give.
    ASSERT_TRUE(file && *file);
    const auto audio = test::readAudioFile((*file)->toLocalFile());
    ASSERT_TRUE(audio);
    EXPECT_GE(audio->frames(), 44100);
    float peak = 0;
    for (float sample : audio->samples)
        peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 0.2f) << "the application's tone is in the file";
    EXPECT_EQ(permission.currentStatus(), ScreenRecordingPermissionStatus::authorized);
    QFile::remove((*file)->toLocalFile());
    // With the recording removed nothing may remain, so neither the refused start nor the capture
    // left another file behind.
    EXPECT_TRUE(QDir(captures.path()).isEmpty());
}

// All applications, built as a stream: this process's own sound stays out, while the time runs
// on as silence, and an application that starts to play is heard.
TEST(StreamBuiltSystemAudio, AllApplicationsLeaveThisProcessOut)
{
    REZUROR_REQUIRE_PULSE();
    QTemporaryDir media;
    QTemporaryDir captures;
    const QString tone = QDir(media.path()).filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                           QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                           QStringLiteral("16"), tone, QStringLiteral("synth"),
                           QStringLiteral("10"), QStringLiteral("sine"), QStringLiteral("440"),
                           QStringLiteral("vol"), QStringLiteral("0.4")}),
        0);
    // Playing before the capture starts, so this process's stream is already there to be left out.
    test::OwnPlayback own(2500);
    ASSERT_TRUE(own.started());
    platform::PulseAudioHardware hardware;
    platform::InMemoryUserDefaults defaults;
    SystemScreenRecordingPermissionController permission(
        defaults, [&] { return hardware.defaultSystemOutputDevice().has_value(); });
    PulseAudioMonitorStreamBuilder builder(hardware);
    PulseAudioMonitorSystemAudioCapture capture(
        builder, [&]() -> std::expected<QString, QString> { return captures.path(); }, permission);
    std::mutex lock;
    long long frames = 0;
    float peak = 0;
    capture.setOnAudioBuffer([&](const platform::AudioPCMBuffer& buffer) {
        std::lock_guard guard(lock);
        // Samples of one channel lie a stride apart: with a stride of 2, frame 3 is at index 6
        // from that channel's pointer.
        for (std::uint32_t channel = 0; channel < buffer.format().channelCount(); ++channel)
            for (std::uint32_t frame = 0; frame < buffer.frameLength(); ++frame)
                peak = std::max(
                    peak, std::abs(buffer.floatChannelData(channel)[frame * buffer.stride()]));
        // Counted under the same lock as the peak, so once 44100 frames are seen, the peak covers
        // all of them.
        frames += buffer.frameLength();
    });
    const auto heard = [&] {
        std::lock_guard guard(lock);
        return std::pair{frames, peak};
    };

    ASSERT_TRUE(capture.startCaptureAllApps());
    ASSERT_TRUE(test::waitUntil([&] { return heard().first >= 44100; }, 20s)) << heard().first;
    // Must be checked before the application starts: the peak never falls, so its tone would hide
    // whether the earlier stretch was silent.
    EXPECT_LT(heard().second, 0.001f) << "this process's own sound was captured";

    test::PlayingApplication meeting(QStringLiteral("ZoomTest"), tone);
    ASSERT_TRUE(meeting.started());
    // The peak was below 0.001 until now, so passing 0.2 takes sound that arrived after that
    // check.
    EXPECT_TRUE(test::waitUntil([&] { return heard().second > 0.2f; }, 20s))
        << "the application's tone is not heard: peak " << heard().second;
    const auto file = capture.stopCapture();
    ASSERT_TRUE(file && *file);
    QFile::remove((*file)->toLocalFile());
}

} // namespace
} // namespace rezuror
