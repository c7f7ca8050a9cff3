/*
 * Checks microphone capture against simulated audio hardware: which device a start picks, which
 * format it asks for, and what happens to a running capture on a second start, a failure or a
 * stop. Tests add devices, start the capture with a callback, then push samples through the
 * hardware and count what arrives. Running stream counts and the list of started formats show
 * whether a stream was really opened or merely reused. Diagnostics go to a callback, so the log
 * lines can be compared as text.
 */
#include "audio/PulseAudioMicrophoneCapture.h"
#include "platform/audio/InMemoryAudioHardware.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Device = platform::InMemoryAudioHardware::Device;

// Describes a device that uses its uid as its name as well. Each number in the list is the channel
// count of one input stream, and an empty rate means that the rate cannot be read.
Device captureInput(const char* uid, std::vector<std::uint32_t> channels = {1},
                    std::optional<double> rate = 48000.0)
{
    Device device;
    device.uid = QString::fromUtf8(uid);
    device.name = QString::fromUtf8(uid);
    device.inputStreamChannelCounts = std::move(channels);
    device.nominalSampleRate = rate;
    return device;
}

// GoogleTest builds a new fixture for each test, so devices never carry over. The list of printed
// lines is declared before the diagnostics that append to it, and so outlives them.
struct CaptureFixture : ::testing::Test {
    platform::InMemoryAudioHardware hardware;
    std::vector<QString> printed;
    AudioDiagnostics diagnostics{false, [this](const QString& line) { printed.push_back(line); }};
};

TEST_F(CaptureFixture, AbsentOrUnknownUidStartsOnTheDefaultInput)
{
    const auto builtin = hardware.addDevice(captureInput("builtin"));
    const auto usb = hardware.addDevice(captureInput("usb"));
    hardware.setDefaultInputDevice(builtin);
    PulseAudioMicrophoneCapture capture(hardware, diagnostics);
    // The uid matches no device, so the capture falls back to the default input and reports the
    // uid it really uses.
    ASSERT_TRUE(capture.start(QStringLiteral("gone"), [](const auto&) {}));
    EXPECT_EQ(capture.selectedDeviceUID(), QStringLiteral("builtin"));
    EXPECT_EQ(hardware.runningStreamCount(builtin), 1);
    // Without a uid the default is chosen again. It is already running, so the count stays at 1
    // and no second stream is opened.
    ASSERT_TRUE(capture.start(std::nullopt, [](const auto&) {}));
    EXPECT_EQ(hardware.runningStreamCount(builtin), 1);
    ASSERT_TRUE(capture.start(QStringLiteral("usb"), [](const auto&) {}));
    // Changing to another device also ends the stream on the old one, so two microphones are not
    // captured at once.
    EXPECT_EQ(hardware.runningStreamCount(builtin), 0);
    EXPECT_EQ(hardware.runningStreamCount(usb), 1);
    EXPECT_EQ(capture.selectedDeviceUID(), QStringLiteral("usb"));
}

TEST_F(CaptureFixture, NoDefaultInputFailsAndStaysIdle)
{
    // The only device present is not made the default, and a start without a uid must not pick it
    // by itself.
    hardware.addDevice(captureInput("usb"));
    PulseAudioMicrophoneCapture capture(hardware, diagnostics);
    EXPECT_FALSE(capture.start(std::nullopt, [](const auto&) {}));
    EXPECT_FALSE(capture.isRunning());
    // A default that cannot be read has the same result as none: an unknown uid has nothing to
    // fall back on.
    hardware.setDefaultInputReadable(false);
    EXPECT_FALSE(capture.start(QStringLiteral("absent"), [](const auto&) {}));
    EXPECT_FALSE(capture.isRunning());
}

TEST_F(CaptureFixture, FailingFirstStepKeepsARunningCapture)
{
    const auto usb = hardware.addDevice(captureInput("usb"));
    PulseAudioMicrophoneCapture capture(hardware, diagnostics);
    int first = 0;
    ASSERT_TRUE(capture.start(QStringLiteral("usb"), [&](const auto&) { ++first; }));
    // No default input is set, so the unknown uid leads to no device. This must fail before the
    // running stream or its callback is touched.
    EXPECT_FALSE(capture.start(QStringLiteral("absent"), [](const auto&) {}));
    EXPECT_TRUE(capture.isRunning());
    // The samples still reach the first callback, which shows that the failed start did not
    // replace it.
    hardware.deliver(usb, std::vector<float>(48, 0.1f));
    EXPECT_EQ(first, 1);
}

// Pairs what a device reports with the format the capture should request from it.
struct FormatCase {
    std::vector<std::uint32_t> channels;
    std::optional<double> rate;
    double expectedRate;
    std::uint32_t expectedChannels;

    friend void PrintTo(const FormatCase& c, std::ostream* os)
    {
        *os << (c.rate ? std::to_string(static_cast<int>(*c.rate)) : std::string("unreadable")) << " Hz, streams";
        for (const std::uint32_t channels : c.channels) {
            *os << " " << channels;
        }
    }
};

class CaptureFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CaptureFormat, FollowsTheDeviceWithFallbacks)
{
    platform::InMemoryAudioHardware hardware;
    const auto device =
        hardware.addDevice(captureInput("mic", GetParam().channels, GetParam().rate));
    PulseAudioMicrophoneCapture capture(hardware, AudioDiagnostics{});
    ASSERT_TRUE(capture.start(QStringLiteral("mic"), [](const auto&) {}));
    const auto formats = hardware.startedFormats(device);
    // Exactly one format also means that the stream was opened once, without a first attempt in
    // another format.
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].sampleRate(), GetParam().expectedRate);
    EXPECT_EQ(formats[0].channelCount(), GetParam().expectedChannels);
    EXPECT_EQ(formats[0].commonFormat(), platform::AudioCommonFormat::pcmFloat32);
    EXPECT_FALSE(formats[0].isInterleaved());
}

// Channels are summed over the streams, so {1, 2} asks for 3. A rate that is unreadable or 0
// becomes 48000, and a total of 0 channels becomes 1.
INSTANTIATE_TEST_SUITE_P(Devices, CaptureFormat,
                         ::testing::Values(FormatCase{{2}, 44100.0, 44100, 2}, FormatCase{{1, 2}, 96000.0, 96000, 3},
                                           FormatCase{{1}, std::nullopt, 48000, 1}, FormatCase{{1}, 0.0, 48000, 1},
                                           FormatCase{{0}, 16000.0, 16000, 1}));

TEST_F(CaptureFixture, SameDeviceSwapsTheCallbackWithoutRestarting)
{
    const auto mic = hardware.addDevice(captureInput("mic", {2}));
    PulseAudioMicrophoneCapture capture(hardware, diagnostics);
    int first = 0;
    int second = 0;
    ASSERT_TRUE(capture.start(QStringLiteral("mic"), [&](const auto&) { ++first; }));
    ASSERT_TRUE(capture.start(QStringLiteral("mic"), [&](const platform::AudioPCMBufferPtr& buffer) {
        ++second;
        EXPECT_EQ(buffer->frameLength(), 3u);
        EXPECT_EQ(buffer->format().channelCount(), 2u);
        EXPECT_FLOAT_EQ(buffer->floatChannelData(0)[2], 0.5f);
        EXPECT_FLOAT_EQ(buffer->floatChannelData(1)[2], -0.5f);
    }));
    // The list still holds one format after two starts, so the second start only exchanged the
    // callback.
    EXPECT_EQ(hardware.startedFormats(mic).size(), 1u);
    // Six interleaved values make three stereo frames. The last pair, 0.5 and -0.5, must arrive at
    // index 2 of channels 0 and 1, which proves the split into separate channels.
    hardware.deliver(mic, std::vector<float>{0.1f, -0.1f, 0.3f, -0.3f, 0.5f, -0.5f});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(CaptureFixture, RenderFailureDropsTheCycle)
{
    const auto mic = hardware.addDevice(captureInput("mic"));
    PulseAudioMicrophoneCapture capture(hardware, diagnostics);
    int buffers = 0;
    ASSERT_TRUE(capture.start(QStringLiteral("mic"), [&](const auto&) { ++buffers; }));
    // The failed cycle must not reach the callback, not even as silence, and the stream has to
    // survive it: the next delivery counts as the first buffer.
    hardware.deliverRenderFailure(mic, 480, -50);
    EXPECT_EQ(buffers, 0);
    hardware.deliver(mic, std::vector<float>(480, 0.0f));
    EXPECT_EQ(buffers, 1);
}

TEST_F(CaptureFixture, StopIsIdempotentAndAStartAfterItWorksLikeTheFirst)
{
    const auto mic = hardware.addDevice(captureInput("mic"));
    PulseAudioMicrophoneCapture capture(hardware, diagnostics);
    // Stopping before any start must do nothing and leave the capture usable.
    capture.stop();
    int buffers = 0;
    ASSERT_TRUE(capture.start(QStringLiteral("mic"), [&](const auto&) { ++buffers; }));
    capture.stop();
    capture.stop();
    EXPECT_FALSE(capture.isRunning());
    EXPECT_FALSE(capture.selectedDeviceUID());
    // A result of 0 means that no stream took the samples, so the stop really closed the stream.
    EXPECT_EQ(hardware.deliver(mic, std::vector<float>(10, 0.0f)), 0);
    ASSERT_TRUE(capture.start(QStringLiteral("mic"), [&](const auto&) { ++buffers; }));
    hardware.deliver(mic, std::vector<float>(10, 0.0f));
    EXPECT_EQ(buffers, 1);
}

TEST_F(CaptureFixture, StreamThatDoesNotStartLeavesTheCaptureIdle)
{
    Device broken = captureInput("broken");
    // The device is found and chosen here; the failure comes later, when its stream is started,
    // and must not leave the capture marked as running.
    broken.canStart = false;
    hardware.addDevice(broken);
    PulseAudioMicrophoneCapture capture(hardware, diagnostics);
    EXPECT_FALSE(capture.start(QStringLiteral("broken"), [](const auto&) {}));
    EXPECT_FALSE(capture.isRunning());
}

TEST(PulseAudioMicrophoneCaptureDiagnostics, OneLinePerStartOnlyWhenEnabled)
{
    // Only the exact text "1" turns the log on; "true", an empty value and an unset variable leave
    // it off.
    EXPECT_TRUE(AudioDiagnostics::debugAudioLogsEnabledFor(QByteArray("1")));
    EXPECT_FALSE(AudioDiagnostics::debugAudioLogsEnabledFor(QByteArray("true")));
    EXPECT_FALSE(AudioDiagnostics::debugAudioLogsEnabledFor(QByteArray("")));
    EXPECT_FALSE(AudioDiagnostics::debugAudioLogsEnabledFor(std::nullopt));

    platform::InMemoryAudioHardware hardware;
    hardware.addDevice(captureInput("mic", {2}, 44100.0));
    hardware.addDevice(captureInput("other"));
    std::vector<QString> lines;
    PulseAudioMicrophoneCapture capture(hardware, AudioDiagnostics{true, [&](const QString& line) { lines.push_back(line); }});
    ASSERT_TRUE(capture.start(QStringLiteral("mic"), [](const auto&) {}));
    ASSERT_TRUE(capture.start(QStringLiteral("mic"), [](const auto&) {})); // callback swap only
    ASSERT_TRUE(capture.start(QStringLiteral("other"), [](const auto&) {}));
    // Three starts give two lines, because the callback swap in the middle opens no stream.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], QStringLiteral("[rezuror] Started PulseAudio microphone capture device=mic sampleRate=44100 channels=2"));
    EXPECT_EQ(lines[1], QStringLiteral("[rezuror] Started PulseAudio microphone capture device=other sampleRate=48000 channels=1"));

    std::vector<QString> quiet;
    // This second capture has no state in common with the first, so its start opens a stream of
    // its own; the list stays empty because logging is off.
    PulseAudioMicrophoneCapture silent(hardware, AudioDiagnostics{false, [&](const QString& line) { quiet.push_back(line); }});
    ASSERT_TRUE(silent.start(QStringLiteral("mic"), [](const auto&) {}));
    EXPECT_TRUE(quiet.empty());
}

} // namespace
} // namespace rezuror
