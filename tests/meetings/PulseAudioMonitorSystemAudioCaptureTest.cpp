/*
 * Runs the system audio capture on a real stream builder and real sessions, with a scripted
 * stream, in-memory hardware and a scripted permission beneath them. The builder gets two
 * closures: one returns the fixture's content, the other records the filter and wraps a new
 * scripted stream in a session. Tests push blocks in at the bottom with deliver() and check what
 * comes out at the top: frames handed on, files in a temporary folder and error texts. The streams
 * of a test share one call list, so the order of calls across two captures can be compared at
 * once.
 */
#include "meetings/PulseAudioMonitorStreamSession.h"
#include "meetings/PulseAudioMonitorSystemAudioCapture.h"
#include "meetings/PulseAudioMonitorStreamBuilder.h"
#include "platform/audio/InMemoryAudioHardware.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// The capture stream under a session, as a script: records the calls, fails where told.
class ScriptedStream final : public MonitorStreamControlling {
public:
    // The list is held by reference and shared by the streams of a test, so it must outlive them;
    // calls on two streams land in one sequence.
    explicit ScriptedStream(QStringList& calls) : calls_(calls) {}
    std::expected<void, SystemAudioLookupError> addStreamOutput(SystemAudioStreamBuilding::SampleCallback callback) override
    {
        calls_.append(QStringLiteral("addOutput"));
        output = std::move(callback);
        return {};
    }
    std::expected<void, SystemAudioLookupError> removeStreamOutput() override
    {
        calls_.append(QStringLiteral("removeOutput"));
        output = {};
        return {};
    }
    std::expected<void, SystemAudioLookupError> startCapture() override
    {
        calls_.append(QStringLiteral("start"));
        return {};
    }
    std::expected<void, SystemAudioLookupError> stopCapture() override
    {
        calls_.append(QStringLiteral("stop"));
        if (failStop)
            return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(-50));
        return {};
    }
    // Calls the output directly on the test's thread, so its effects can be checked on the next
    // line. With no output registered the block is dropped.
    void deliver(std::uint32_t frames)
    {
        // Room for at least one frame even when frames is 0; the length set below is what makes
        // the block empty.
        auto buffer = platform::AudioPCMBuffer::make(*platform::AudioFormat::standard(48000, 2), std::max(frames, 1u));
        buffer->setFrameLength(frames);
        if (output)
            output(*buffer);
    }
    SystemAudioStreamBuilding::SampleCallback output;
    bool failStop = false;

private:
    QStringList& calls_;
};

// Counts both kinds of call, so a test can show that a step was never reached, not just that it
// failed.
class ScriptedPermission final : public ScreenRecordingPermissionControlling {
public:
    ScreenRecordingPermissionStatus currentStatus() override
    {
        ++statusReads;
        return status;
    }
    bool requestAccess() override
    {
        ++requests;
        if (grant)
            status = ScreenRecordingPermissionStatus::authorized;
        return grant;
    }
    ScreenRecordingPermissionStatus status = ScreenRecordingPermissionStatus::authorized;
    bool grant = false;
    int statusReads = 0;
    int requests = 0;
};

class StreamBuiltCapture : public testing::Test {
protected:
    platform::AudioProcessObject application(std::uint32_t id, QStringList names)
    {
        platform::AudioProcessObject process;
        process.id = id;
        process.applicationIdentifiers = std::move(names);
        process.isRunningOutput = true;
        return process;
    }
    void SetUp() override
    {
        content.displays = {7};
        content.applications = {application(1, {QStringLiteral("OtherApp")}), application(2, {QStringLiteral("ZoomTest")}),
                                application(3, {QStringLiteral("zoomtest")})};
    }
    // The closures capture the fixture and return content as it is when they are called, so a test
    // may change it after the builder is made.
    PulseAudioMonitorStreamBuilder builder()
    {
        return PulseAudioMonitorStreamBuilder(
            hardware, [this]() -> std::expected<SystemAudioShareableContent, SystemAudioLookupError> { return content; },
            [this](const SystemAudioContentFilter& filter, SystemAudioStreamBuilding::SampleCallback onSample) {
                filters.push_back(filter);
                auto stream = std::make_unique<ScriptedStream>(calls);
                // The pointer is taken before the move below hands the stream to the session,
                // which is then its only owner.
                streams.push_back(stream.get());
                return std::make_unique<PulseAudioMonitorStreamSession>(std::move(stream), std::move(onSample));
            });
    }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files); }

    platform::InMemoryAudioHardware hardware;
    SystemAudioShareableContent content;
    std::vector<SystemAudioContentFilter> filters;
    // Not owned: an entry dangles once its session is gone, so tests use only back(), and only
    // while that capture runs.
    std::vector<ScriptedStream*> streams;
    QStringList calls;
    QTemporaryDir folder;
    ScriptedPermission permission;
};

// The identifier is blank once trimmed, and zero status reads prove that it is checked first: as
// the permission is authorised by default, a wrong order would not show in the error.
TEST_F(StreamBuiltCapture, ABlankIdentifierIsRefusedBeforeThePermissionIsAsked)
{
    auto streamBuilder = builder();
    PulseAudioMonitorSystemAudioCapture capture(streamBuilder, [this]() -> std::expected<QString, QString> { return folder.path(); },
                                               permission);
    const auto started = capture.startCapture(QStringLiteral(" \n"));
    ASSERT_FALSE(started);
    EXPECT_EQ(descriptionOf(started.error()), "A valid application ID is required for system audio capture.");
    EXPECT_EQ(permission.statusReads, 0);
    EXPECT_TRUE(filters.empty());
}

struct PermissionCase {
    const char* name;
    ScreenRecordingPermissionStatus status;
    bool grant;
    bool starts;
    int requests;
};

class StreamBuiltCapturePermission : public StreamBuiltCapture, public testing::WithParamInterface<PermissionCase> {};

TEST_P(StreamBuiltCapturePermission, EveryStartChecksThePermission)
{
    permission.status = GetParam().status;
    permission.grant = GetParam().grant;
    auto streamBuilder = builder();
    PulseAudioMonitorSystemAudioCapture capture(streamBuilder, [this]() -> std::expected<QString, QString> { return folder.path(); },
                                               permission);
    const auto started = capture.startCaptureAllApps();
    EXPECT_EQ(started.has_value(), GetParam().starts);
    if (!started) {
        EXPECT_EQ(descriptionOf(started.error()),
                  QStringLiteral("rezuror cannot reach an output of the sound server to record system audio."));
    }
    EXPECT_EQ(permission.requests, GetParam().requests);
    EXPECT_EQ(filters.size(), GetParam().starts ? 1u : 0u) << "nothing is built without the permission";
    // Holds for the cases that start too: no block was delivered, and the file is opened by the
    // first one.
    EXPECT_TRUE(files().isEmpty());
}

using Status = ScreenRecordingPermissionStatus;
// In Denied a request would be granted, so zero requests and no start prove that a denial is not
// asked about again. Only notDetermined leads to a request, and its answer decides whether the
// capture starts.
INSTANTIATE_TEST_SUITE_P(Cases, StreamBuiltCapturePermission,
                         testing::Values(PermissionCase{"Authorized", Status::authorized, false, true, 0},
                                         PermissionCase{"Denied", Status::denied, true, false, 0},
                                         PermissionCase{"AskedAndGranted", Status::notDetermined, true, true, 1},
                                         PermissionCase{"AskedAndRefused", Status::notDetermined, false, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Blanks are trimmed and case is ignored for the match, but the filter keeps the spelling asked
// for: " ZOOMTEST " matches ZoomTest and is passed on as ZOOMTEST.
TEST_F(StreamBuiltCapture, FindsTheApplicationInAnyCaseAndOnlyWithAnOutput)
{
    auto streamBuilder = builder();
    ASSERT_TRUE(streamBuilder.makeStream(QStringLiteral(" ZOOMTEST "), {}));
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].display, 7u);
    EXPECT_EQ(filters[0].applicationIdentifier, QStringLiteral("ZOOMTEST"));

    const auto missing = streamBuilder.makeStream(QStringLiteral(" com.example.gone "), {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(descriptionOf(missing.error()), "Couldn't find a running app with the application ID com.example.gone.");

    content.displays.clear();
    for (const auto& made : {streamBuilder.makeStream(QStringLiteral("ZoomTest"), {}), streamBuilder.makeAllAppsStream({})}) {
        ASSERT_FALSE(made);
        EXPECT_EQ(descriptionOf(made.error()), "No display is available for system audio capture.");
    }
}

TEST_F(StreamBuiltCapture, WritesBlocksHandsThemOnAndAStartWhileCapturingEndsTheFirst)
{
    auto streamBuilder = builder();
    PulseAudioMonitorSystemAudioCapture capture(streamBuilder, [this]() -> std::expected<QString, QString> { return folder.path(); },
                                               permission);
    std::int64_t handedOn = 0;
    capture.setOnAudioBuffer([&](const platform::AudioPCMBuffer& buffer) { handedOn += buffer.frameLength(); });
    ASSERT_TRUE(capture.startCapture(QStringLiteral("ZoomTest")));
    streams.back()->deliver(0);
    streams.back()->deliver(480);
    EXPECT_EQ(handedOn, 480) << "empty blocks never reach the capture";
    ASSERT_EQ(files().size(), 1);
    EXPECT_TRUE(files().front().startsWith(QStringLiteral("rezuror-system-audio-")));

    ASSERT_TRUE(capture.startCaptureAllApps());
    // The first stream is stopped and its output removed before the second is set up, so the two
    // never run side by side.
    EXPECT_EQ(calls, (QStringList{"addOutput", "start", "stop", "removeOutput", "addOutput", "start"}));
    EXPECT_TRUE(files().isEmpty()) << "the first capture's file went with it; the new one opens with its first block";
    const auto nothing = capture.stopCapture();
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing) << "no frame written: no file";
    EXPECT_TRUE(files().isEmpty());
}

// The stop error reaches the caller with its code, yet the clean-up still runs: the last recorded
// call is removeOutput, and the file that the 480 frames opened is gone.
TEST_F(StreamBuiltCapture, AFailingStopStillUnregistersTheOutputAndRemovesTheFile)
{
    auto streamBuilder = builder();
    PulseAudioMonitorSystemAudioCapture capture(streamBuilder, [this]() -> std::expected<QString, QString> { return folder.path(); },
                                               permission);
    ASSERT_TRUE(capture.startCaptureAllApps());
    streams.back()->deliver(480);
    streams.back()->failStop = true;
    const auto stopped = capture.stopCapture();
    ASSERT_FALSE(stopped);
    EXPECT_EQ(descriptionOf(stopped.error()), "System audio capture failed with error -50.");
    EXPECT_EQ(calls.last(), QStringLiteral("removeOutput"));
    EXPECT_TRUE(files().isEmpty());
}

// The second start skips the registration but still calls the stream, so the sequence has one
// addOutput and two starts. Stopping clears the flag.
TEST(StreamSession, StartingTwiceRegistersTheOutputOnce)
{
    QStringList calls;
    PulseAudioMonitorStreamSession session(std::make_unique<ScriptedStream>(calls), {});
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.start());
    EXPECT_EQ(calls, (QStringList{"addOutput", "start", "start"}));
    EXPECT_TRUE(session.hasAddedAudioOutput());
    ASSERT_TRUE(session.stop());
    EXPECT_FALSE(session.hasAddedAudioOutput());
}

} // namespace
} // namespace rezuror
