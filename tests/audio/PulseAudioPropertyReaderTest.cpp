/*
 * Looks up audio processes, the output device and tap formats over in-memory hardware whose
 * answers each test sets first. A lookup gives either the value or an error, and the error's type
 * tells what went wrong: SystemAudioCaptureError for an unusable or unmatched identifier,
 * PulseAudioSystemAudioCaptureError for a status from the hardware. Resolving an identifier can
 * fail in both ways, so its error is a variant, read with std::get or descriptionOf. The hardware
 * keeps what it was last told, so each set call decides what the reads after it see.
 */
#include "audio/PulseAudioPropertyReader.h"
#include "platform/audio/InMemoryAudioHardware.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using platform::AudioProcessObject;

platform::AudioProcessObject process(std::uint32_t id, QStringList names, std::int32_t pid, bool playing)
{
    return AudioProcessObject{id, std::move(names), pid, playing};
}

TEST(PulseAudioSystemAudioCaptureError, Descriptions)
{
    EXPECT_EQ(PulseAudioSystemAudioCaptureError::osStatus(-50).description(),
              QStringLiteral("System audio capture failed with error -50."));
    // Status 0 carries no useful number, so the text leaves it out instead of saying "error 0".
    EXPECT_EQ(PulseAudioSystemAudioCaptureError::osStatus(0).description(), QStringLiteral("System audio capture failed."));
    EXPECT_EQ(PulseAudioSystemAudioCaptureError::invalidAudioFormat().description(),
              QStringLiteral("System audio stream format unsupported."));
    EXPECT_EQ(PulseAudioSystemAudioCaptureError::unsupported().description(),
              QStringLiteral("System audio capture is unavailable: the sound server (PulseAudio or "
                             "PipeWire) cannot be reached."));
    EXPECT_EQ(
        descriptionOf(SystemAudioCaptureError{SystemAudioCaptureError::Kind::appNotFound, "zoom"}),
        QStringLiteral("Couldn't find a running app with the application ID zoom."));
    EXPECT_EQ(descriptionOf(SystemAudioCaptureError{SystemAudioCaptureError::Kind::invalidAppIdentifier, {}}),
              QStringLiteral("A valid application ID is required for system audio capture."));
}

TEST(PulseAudioPropertyReader, ResolvesTheProcessPlayingAudio)
{
    platform::InMemoryAudioHardware hardware;
    // Objects 4 and 5 share an identifier but for its case, and differ in whether they play;
    // object 4 also has a second name.
    hardware.setProcessObjects(std::vector<AudioProcessObject>{
        process(3, {"org.other.App"}, 10, true), process(4, {"com.example.Meet", "meet"}, 11, false),
        process(5, {"com.example.meet"}, 12, true), process(6, {""}, 13, true)});
    // The identifier is trimmed and compared without regard to case, so it matches 4 and 5. Object
    // 5 wins because it is playing, although 4 comes first in the list.
    EXPECT_EQ(PulseAudioPropertyReader::resolveProcessObjectID(hardware, "  COM.EXAMPLE.MEET\n"), 5u);
    EXPECT_EQ(PulseAudioPropertyReader::resolveProcessObjectID(hardware, "meet"), 4u); // only one, not playing
    // The message below quotes the trimmed identifier, not the text as typed.
    const auto missing = PulseAudioPropertyReader::resolveProcessObjectID(hardware, " com.absent ");
    ASSERT_FALSE(missing);
    EXPECT_EQ(descriptionOf(missing.error()),
              QStringLiteral("Couldn't find a running app with the application ID com.absent."));
    // Nothing is left after trimming, which is reported as an invalid identifier, not as an app
    // that was not found.
    const auto blank = PulseAudioPropertyReader::resolveProcessObjectID(hardware, "  \t");
    ASSERT_FALSE(blank);
    EXPECT_EQ(std::get<SystemAudioCaptureError>(blank.error()).kind,
              SystemAudioCaptureError::Kind::invalidAppIdentifier);

    // 11 is the process ID and 4 the object ID; the two number spaces must not be mixed up.
    EXPECT_EQ(PulseAudioPropertyReader::translatePIDToProcessObjectID(hardware, 11), 4u);
    // An unknown process ID gives the same text as status 0, without a number.
    const auto unknown = PulseAudioPropertyReader::translatePIDToProcessObjectID(hardware, 999);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().description(), QStringLiteral("System audio capture failed."));

    // Now the process list itself cannot be read. The status 7 must come through unchanged, not
    // turn into "not found".
    hardware.setProcessObjects(std::unexpected(platform::AudioStatus{7}));
    const auto failed = PulseAudioPropertyReader::resolveProcessObjectID(hardware, "meet");
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<PulseAudioSystemAudioCaptureError>(failed.error()), PulseAudioSystemAudioCaptureError::osStatus(7));
}

TEST(PulseAudioPropertyReader, OutputDeviceAndTapFormatCarryTheStatus)
{
    platform::InMemoryAudioHardware hardware;
    hardware.setDefaultSystemOutputDevice(42u);
    EXPECT_EQ(PulseAudioPropertyReader::readDefaultSystemOutputDevice(hardware), 42u);
    hardware.setDefaultSystemOutputDevice(std::unexpected(platform::AudioStatus{-1}));
    EXPECT_EQ(PulseAudioPropertyReader::readDefaultSystemOutputDevice(hardware).error(),
              PulseAudioSystemAudioCaptureError::osStatus(-1));
    platform::AudioStreamDescription description;
    description.sampleRate = 48000;
    description.channelsPerFrame = 2;
    hardware.setTapStreamDescription(9, description);
    EXPECT_EQ(PulseAudioPropertyReader::readTapStreamBasicDescription(hardware, 9), description);
    // No format was set for tap 8. The test fixes the kind of error but leaves its number open.
    EXPECT_EQ(PulseAudioPropertyReader::readTapStreamBasicDescription(hardware, 8).error().kind,
              PulseAudioSystemAudioCaptureError::Kind::osStatus);
}

} // namespace
} // namespace rezuror
