/*
 * Pins the user-visible text of each capture error, both the sound server's own errors through
 * description() and the app lookup errors through descriptionOf().
 */
#include "audio/PulseAudioSystemAudioCaptureError.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

TEST(PulseAudioSystemAudioCaptureError, Descriptions)
{
    // A nonzero status is appended with its sign, so -50 stays recognisable in a report.
    EXPECT_EQ(PulseAudioSystemAudioCaptureError::osStatus(-50).description(),
              QStringLiteral("System audio capture failed with error -50."));
    // With status 0 the "with error" part is dropped and the sentence ends early.
    EXPECT_EQ(PulseAudioSystemAudioCaptureError::osStatus(0).description(), QStringLiteral("System audio capture failed."));
    EXPECT_EQ(PulseAudioSystemAudioCaptureError::invalidAudioFormat().description(),
              QStringLiteral("System audio stream format unsupported."));
    EXPECT_EQ(PulseAudioSystemAudioCaptureError::unsupported().description(),
              QStringLiteral("System audio capture is unavailable: the sound server (PulseAudio or "
                             "PipeWire) cannot be reached."));
    // The second field is the identifier, which the message repeats as given.
    EXPECT_EQ(descriptionOf(SystemAudioCaptureError{SystemAudioCaptureError::Kind::appNotFound, "us.zoom.xos"}),
              QStringLiteral("Couldn't find a running app for bundle identifier us.zoom.xos."));
    EXPECT_EQ(descriptionOf(SystemAudioCaptureError{SystemAudioCaptureError::Kind::invalidAppBundleIdentifier, {}}),
              QStringLiteral("A valid app bundle identifier is required for system audio capture."));
}

} // namespace
} // namespace rezuror
