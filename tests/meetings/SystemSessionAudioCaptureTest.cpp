/*
 * Runs two sessions on one capture object over in-memory audio hardware and compares what their
 * callbacks receive for identical input. Equal first buffers show that nothing of the
 * conditioner's state carries over from one session to the next.
 */
#include "meetings/SystemSessionAudioCapture.h"
#include "platform/audio/InMemoryAudioHardware.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace rezuror {
namespace {

// One quiet mono buffer: the conditioner raises its gain over several buffers, so what it
// does with a buffer depends on what came before.
std::vector<float> quietTone()
{
    // A period of 48 frames fits 480 frames exactly ten times, so the same buffer can be delivered
    // repeatedly without a jump at the joins.
    std::vector<float> samples;
    for (int frame = 0; frame < 480; ++frame) {
        samples.push_back(0.02f *
                          static_cast<float>(std::sin(2 * std::numbers::pi * frame / 48.0)));
    }
    return samples;
}

// Copies the samples out, so they can be compared after the callback has returned.
std::vector<float> monoSamples(const platform::AudioPCMBuffer& buffer)
{
    const float* data = buffer.floatChannelData(0);
    return std::vector<float>(data, data + buffer.frameLength());
}

TEST(SessionMicrophone, EverySessionStartsWithAFreshConditioner)
{
    platform::InMemoryAudioHardware hardware;
    const auto device =
        hardware.addDevice({QStringLiteral("mic"), QStringLiteral("Microphone"), {1}});
    // Both sessions start without naming a device, so the microphone is made the default input
    // first.
    hardware.setDefaultInputDevice(device);
    SystemSessionAudioCapture capture(hardware);
    const std::vector<float> tone = quietTone();

    std::vector<std::vector<float>> first;
    ASSERT_TRUE(capture.start(std::nullopt, [&](const platform::AudioPCMBufferPtr& buffer) {
        first.push_back(monoSamples(*buffer));
    }));
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(hardware.deliver(device, tone), 1);
    }
    capture.stop();
    ASSERT_EQ(first.size(), 10u);
    // Guards the comparison at the end: had the gain stayed put, the second session would match
    // the first even with leftover state, and the test would prove nothing.
    ASSERT_NE(first.front(), first.back()) << "the gain moved during the first session";

    std::vector<std::vector<float>> second;
    ASSERT_TRUE(capture.start(std::nullopt, [&](const platform::AudioPCMBufferPtr& buffer) {
        second.push_back(monoSamples(*buffer));
    }));
    ASSERT_EQ(hardware.deliver(device, tone), 1);
    capture.stop();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front(), first.front())
        << "the second session's first buffer is shaped as the first session's was";
}

} // namespace
} // namespace rezuror
