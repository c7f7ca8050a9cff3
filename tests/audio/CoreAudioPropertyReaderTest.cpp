/*
 * Checks the lookup of audio processes, the output device and tap formats against in-memory
 * hardware whose answers each test sets first, and checks the error texts. Finding a process by
 * identifier can fail in two ways: the identifier is blank or matches nothing, or the hardware
 * itself returns a status. Its error is therefore a variant, which the tests open with std::get or
 * turn into text with descriptionOf.
 */
#include "audio/CoreAudioPropertyReader.h"
#include "platform/audio/InMemoryAudioHardware.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using platform::AudioProcessObject;

platform::AudioProcessObject process(std::uint32_t id, QStringList names, std::int32_t pid, bool playing)
{
    return AudioProcessObject{id, std::move(names), pid, playing};
}

TEST(CoreAudioSystemAudioCaptureError, Descriptions)
{
    // A status of 0 has no number worth showing, so its text drops the "with error" part that -50
    // gets.
    EXPECT_EQ(CoreAudioSystemAudioCaptureError::osStatus(-50).description(),
              QStringLiteral("System audio capture failed with error -50."));
    EXPECT_EQ(CoreAudioSystemAudioCaptureError::osStatus(0).description(), QStringLiteral("System audio capture failed."));
    EXPECT_EQ(CoreAudioSystemAudioCaptureError::invalidAudioFormat().description(),
              QStringLiteral("System audio stream format unsupported."));
    EXPECT_EQ(CoreAudioSystemAudioCaptureError::unsupported().description(),
              QStringLiteral("System audio capture is unavailable: the sound server (PulseAudio or "
                             "PipeWire) cannot be reached."));
    EXPECT_EQ(descriptionOf(SystemAudioCaptureError{SystemAudioCaptureError::Kind::appNotFound, "us.zoom.xos"}),
              QStringLiteral("Couldn't find a running app for bundle identifier us.zoom.xos."));
    EXPECT_EQ(descriptionOf(SystemAudioCaptureError{SystemAudioCaptureError::Kind::invalidAppBundleIdentifier, {}}),
              QStringLiteral("A valid app bundle identifier is required for system audio capture."));
}

TEST(CoreAudioPropertyReader, ResolvesTheProcessPlayingAudio)
{
    platform::InMemoryAudioHardware hardware;
    // Objects 4 and 5 share an identifier apart from its case, but only 5 is playing. Object 3
    // plays under another name, and object 6 plays under an empty one.
    hardware.setProcessObjects(std::vector<AudioProcessObject>{
        process(3, {"org.other.App"}, 10, true), process(4, {"com.example.Meet", "meet"}, 11, false),
        process(5, {"com.example.meet"}, 12, true), process(6, {""}, 13, true)});
    // The identifier is trimmed and compared without regard to case, so both 4 and 5 match; 5 wins
    // because it is playing, although 4 comes first in the list.
    EXPECT_EQ(CoreAudioPropertyReader::resolveProcessObjectID(hardware, "  COM.EXAMPLE.MEET\n"), 5u);
    EXPECT_EQ(CoreAudioPropertyReader::resolveProcessObjectID(hardware, "meet"), 4u); // only one, not playing
    // The message quotes the trimmed identifier, without the spaces around it.
    const auto missing = CoreAudioPropertyReader::resolveProcessObjectID(hardware, " com.absent ");
    ASSERT_FALSE(missing);
    EXPECT_EQ(descriptionOf(missing.error()),
              QStringLiteral("Couldn't find a running app for bundle identifier com.absent."));
    // White space trims to nothing, which must be refused as invalid and not matched with object 6
    // and its empty name.
    const auto blank = CoreAudioPropertyReader::resolveProcessObjectID(hardware, "  \t");
    ASSERT_FALSE(blank);
    EXPECT_EQ(std::get<SystemAudioCaptureError>(blank.error()).kind,
              SystemAudioCaptureError::Kind::invalidAppBundleIdentifier);

    // A lookup by pid takes the object whether or not it is playing: pid 11 belongs to object 4,
    // which is silent.
    EXPECT_EQ(CoreAudioPropertyReader::translatePIDToProcessObjectID(hardware, 11), 4u);
    const auto unknown = CoreAudioPropertyReader::translatePIDToProcessObjectID(hardware, 999);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().description(), QStringLiteral("System audio capture failed."));

    // When the process list itself cannot be read, status 7 must come through in the other variant
    // alternative, not be reported as an app that was not found.
    hardware.setProcessObjects(std::unexpected(platform::AudioStatus{7}));
    const auto failed = CoreAudioPropertyReader::resolveProcessObjectID(hardware, "meet");
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<CoreAudioSystemAudioCaptureError>(failed.error()), CoreAudioSystemAudioCaptureError::osStatus(7));
}

TEST(CoreAudioPropertyReader, OutputDeviceAndTapFormatCarryTheStatus)
{
    platform::InMemoryAudioHardware hardware;
    hardware.setDefaultSystemOutputDevice(42u);
    EXPECT_EQ(CoreAudioPropertyReader::readDefaultSystemOutputDevice(hardware), 42u);
    hardware.setDefaultSystemOutputDevice(std::unexpected(platform::AudioStatus{-1}));
    EXPECT_EQ(CoreAudioPropertyReader::readDefaultSystemOutputDevice(hardware).error(),
              CoreAudioSystemAudioCaptureError::osStatus(-1));
    platform::AudioStreamDescription description;
    description.sampleRate = 48000;
    description.channelsPerFrame = 2;
    // The format is registered for tap 9 alone, so the read of tap 8 below has to fail.
    hardware.setTapStreamDescription(9, description);
    EXPECT_EQ(CoreAudioPropertyReader::readTapStreamBasicDescription(hardware, 9), description);
    EXPECT_EQ(CoreAudioPropertyReader::readTapStreamBasicDescription(hardware, 8).error().kind,
              CoreAudioSystemAudioCaptureError::Kind::osStatus);
}

} // namespace
} // namespace rezuror
