/*
 * Runs the Pulse audio classes against a sound server: device listing, change reports, capture
 * start, permission status and the lookup of a playing application. Several tests change the
 * server with pactl or a LoadedModule, then query PulseAudioHardware through the device manager,
 * the query helpers or a capture and compare the answers. Change reports arrive asynchronously, so
 * the tests that depend on them wait for a condition up to a deadline. Modules and the default
 * source belong to the server, not to a test, which makes the order of loading, querying and
 * unloading matter. The transport and no-server tests need no running server.
 */
#include "audio/PulseAudioDeviceQueries.h"
#include "audio/PulseAudioHardwareObserver.h"
#include "audio/PulseAudioPropertyReader.h"
#include "audio/PulseAudioMicrophoneCapture.h"
#include "audio/SystemMicrophoneInputDeviceManager.h"
#include "audio/SystemMicrophonePermissionController.h"
#include "platform/audio/PulseAudioHardware.h"
#include "support/TestServices.h"

#include "PulseTestHelpers.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Returns a copy, because callers pass the list as a temporary that is gone after the call. The id
// must match exactly; without a match the result is empty.
std::optional<MicrophoneInputDevice> findDevice(const std::vector<MicrophoneInputDevice>& devices,
                                                      const QString& id)
{
    for (const auto& device : devices) {
        if (device.id == id) {
            return device;
        }
    }
    return std::nullopt;
}

TEST(PulseAudioHardware, ListsThePipeMicrophoneAsTheDefaultInputAndNoMonitors)
{
    REZUROR_REQUIRE_PULSE();
    platform::PulseAudioHardware hardware;
    SystemMicrophoneInputDeviceManager manager(hardware);
    const QString mic = test::microphoneSourceName();
    EXPECT_EQ(manager.defaultInputDeviceID(), mic);
    const auto devices = manager.availableInputDevices();
    const auto found = findDevice(devices, mic);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("Rezuror-Test-Microphone"));
    EXPECT_TRUE(found->isDefault);
    EXPECT_EQ(found->displayName(), QStringLiteral("Rezuror-Test-Microphone (System Default)"));
    EXPECT_EQ(devices.front().id, mic); // the default comes first
    // Pulse offers the output of each sink as a source named after it with ".monitor" at the end.
    // Such a source, or the sink itself, must not be offered as a microphone.
    for (const auto& device : devices) {
        EXPECT_FALSE(device.id.endsWith(QStringLiteral(".monitor"))) << device.id.toStdString();
        EXPECT_NE(device.id, test::systemAudioSinkName());
    }
    const auto id = PulseAudioDeviceQueries::audioDeviceID(hardware, mic);
    ASSERT_TRUE(id);
    EXPECT_EQ(PulseAudioDeviceQueries::inputChannelCount(hardware, *id), 1u);
    EXPECT_EQ(hardware.nominalSampleRate(*id), 48000.0);
    // A pipe has no bus: Pulse says nothing about its transport.
    EXPECT_FALSE(PulseAudioDeviceQueries::resolvedTransportType(hardware, *id, 3));
    // Device names are compared with case, unlike the application ids looked up further below.
    EXPECT_FALSE(PulseAudioDeviceQueries::audioDeviceID(hardware, mic.toUpper()));
}

TEST(PulseAudioHardware, TransportTypesFromDeviceProperties)
{
    using platform::PulseAudioHardware;
    namespace Transport = platform::AudioTransportType;
    // The first argument is the bus, the second the form factor. The form factor turns "pci" with
    // "internal" into builtIn, while "bluetooth" with "headset" stays bluetooth. With both empty
    // there is no type at all.
    EXPECT_EQ(PulseAudioHardware::transportTypeFromProperties("usb", ""), Transport::usb);
    EXPECT_EQ(PulseAudioHardware::transportTypeFromProperties("pci", "internal"), Transport::builtIn);
    EXPECT_EQ(PulseAudioHardware::transportTypeFromProperties("pci", ""), Transport::pci);
    EXPECT_EQ(PulseAudioHardware::transportTypeFromProperties("bluetooth", "headset"), Transport::bluetooth);
    EXPECT_FALSE(PulseAudioHardware::transportTypeFromProperties("", ""));
}

TEST(PulseAudioHardware, LoadingAModuleFiresTheHardwareObserver)
{
    REZUROR_REQUIRE_PULSE();
    platform::PulseAudioHardware hardware;
    SerialQueue queue(PulseAudioHardwareObserver::queueLabel());
    PulseAudioHardwareObserver observer(hardware, queue);
    test::Signal signal;
    int changes = 0;
    bool onQueue = true;
    // The callback is set before start(), so the first report already finds it.
    observer.setOnChange([&] {
        signal.notify([&] {
            ++changes;
            // Once false it stays false, so a single call outside the queue is still seen at the
            // end of the test.
            onQueue = onQueue && queue.isCurrent();
        });
    });
    observer.start();
    test::LoadedModule sink({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=rezuror_observer_probe")});
    ASSERT_TRUE(sink.isLoaded());
    EXPECT_TRUE(signal.waitFor([&] { return changes > 0; }, 5000ms));
    // One load may cause several reports, so the count reached so far is taken as the baseline and
    // the next wait asks for growth, not for a fixed number. The lock is needed because the
    // callback writes the counter on another thread.
    const int afterLoad = [&] {
        std::lock_guard guard(signal.mutex());
        return changes;
    }();
    sink.unload();
    EXPECT_TRUE(signal.waitFor([&] { return changes > afterLoad; }, 5000ms));
    {
        // A new default input is a change too.
        test::DefaultSourceGuard guard;
        test::LoadedModule source({QStringLiteral("module-null-source"), QStringLiteral("source_name=rezuror_observer_src")});
        ASSERT_TRUE(source.isLoaded());
        // Taken after the source has loaded, since loading it is a change of its own and should
        // not pass for the change of the default.
        const int beforeDefault = [&] {
            std::lock_guard lock(signal.mutex());
            return changes;
        }();
        ASSERT_TRUE(test::pactl({QStringLiteral("set-default-source"), QStringLiteral("rezuror_observer_src")}));
        EXPECT_TRUE(signal.waitFor([&] { return changes > beforeDefault; }, 5000ms));
    }
    // The callback refers to locals declared after the observer, which are destroyed before it.
    // The observer is therefore stopped while they still exist.
    observer.stop();
    std::lock_guard guard(signal.mutex());
    EXPECT_TRUE(onQueue);
}

TEST(PulseAudioHardware, PreferredInputThatDisappearsFallsBackToTheDefault)
{
    REZUROR_REQUIRE_PULSE();
    platform::PulseAudioHardware hardware;
    SystemMicrophoneInputDeviceManager manager(hardware);
    const QString preferred = QStringLiteral("rezuror_preferred_probe");
    // A null source serves as a second microphone that can be removed again without touching the
    // default one.
    test::LoadedModule source({QStringLiteral("module-null-source"), QStringLiteral("source_name=") + preferred,
                               QStringLiteral("description=Preferred-Probe")});
    ASSERT_TRUE(source.isLoaded());
    const auto listed = findDevice(manager.availableInputDevices(), preferred);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name, QStringLiteral("Preferred-Probe"));
    EXPECT_FALSE(listed->isDefault);

    PulseAudioMicrophoneCapture capture(hardware, AudioDiagnostics{});
    // The callback ignores the audio: what counts is the device the capture picks.
    ASSERT_TRUE(capture.start(preferred, [](const auto&) {}));
    EXPECT_EQ(capture.selectedDeviceUID(), preferred);
    capture.stop();

    source.unload();
    EXPECT_FALSE(findDevice(manager.availableInputDevices(), preferred));
    // The same preferred name as before, now of a missing device. The start still succeeds, and
    // the capture reports the default microphone as its choice.
    ASSERT_TRUE(capture.start(preferred, [](const auto&) {}));
    EXPECT_EQ(capture.selectedDeviceUID(), test::microphoneSourceName());
    capture.stop();
}

// One reading of the device list answers the queries of a batch until the server reports a
// change: a microphone plugged in, unplugged or made the default while the batch is open is
// seen by its next queries, as it is outside one.
struct BatchChangeCase {
    // Also becomes the last part of the test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    bool presentBefore;      // the probe microphone is there when the batch first reads
    bool becomesDefault;     // the change makes it the default input
    bool presentAfter;       // it is there after the change
};

// GoogleTest finds this overload by argument type and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const BatchChangeCase& change, std::ostream* out)
{
    *out << change.name;
}

class PulseAudioHardwareBatch : public ::testing::TestWithParam<BatchChangeCase> {};

TEST_P(PulseAudioHardwareBatch, SeesAChangeTheServerReportsWhileItIsOpen)
{
    REZUROR_REQUIRE_PULSE();
    const BatchChangeCase& change = GetParam();
    const QString probe = QStringLiteral("rezuror_batch_probe");
    const QStringList loadProbe{QStringLiteral("module-null-source"), QStringLiteral("source_name=") + probe,
                                QStringLiteral("description=Batch-Probe")};
    test::DefaultSourceGuard defaultSource;
    // Optional, because the probe is loaded either before the batch opens or while it is open.
    // Declared after the guard, it is destroyed first.
    std::optional<test::LoadedModule> module;
    if (change.presentBefore) {
        module.emplace(loadProbe);
        ASSERT_TRUE(module->isLoaded());
    }
    platform::PulseAudioHardware hardware;
    SystemMicrophoneInputDeviceManager manager(hardware);
    // Asks the manager anew on each call, so a later call can show whether the open batch has
    // noticed the change.
    const auto listed = [&] { return findDevice(manager.availableInputDevices(), probe).has_value(); };
    const auto probeIsDefault = [&] { return manager.defaultInputDeviceID() == probe; };
    // Polls every 10 ms for up to 10 s. The condition is tested before the deadline, so one that
    // already holds returns at once.
    const auto waitFor = [](const std::function<bool()>& condition) {
        QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(10);
        }
        return true;
    };

    // Stays open to the end of the test, so all the queries below run inside it.
    const platform::AudioDeviceQueryBatch batch(hardware);
    // This query matters beyond its check: it makes the batch read the device list before the
    // change. Without it the first reading could come after the change and would prove nothing
    // about a list already held.
    ASSERT_EQ(listed(), change.presentBefore);
    ASSERT_FALSE(probeIsDefault());
    if (!change.presentBefore) {
        module.emplace(loadProbe);
        ASSERT_TRUE(module->isLoaded());
    }
    if (change.becomesDefault) {
        ASSERT_TRUE(test::pactl({QStringLiteral("set-default-source"), probe}));
    }
    if (!change.presentAfter) {
        module->unload();
    }
    EXPECT_TRUE(waitFor([&] { return listed() == change.presentAfter; }));
    // Checked in all cases: where the probe should not become the default, this passes as long as
    // the default is another device.
    EXPECT_TRUE(waitFor([&] { return probeIsDefault() == change.becomesDefault; }));
    // Looks the probe up by name through the hardware itself, so the batch must give this path the
    // new state as well as the manager.
    const auto device = PulseAudioDeviceQueries::audioDeviceID(hardware, probe);
    EXPECT_EQ(device.has_value(), change.presentAfter);
    if (device) {
        EXPECT_EQ(hardware.deviceName(*device), QStringLiteral("Batch-Probe"));
    }
}

// The flags are presentBefore, becomesDefault and presentAfter. With false, false, true the probe
// is loaded inside the batch; with true, false, false it is loaded first and unloaded inside; with
// true, true, true it stays loaded and just the default moves to it.
INSTANTIATE_TEST_SUITE_P(
    Changes, PulseAudioHardwareBatch,
    ::testing::Values(BatchChangeCase{"AMicrophonePluggedIn", false, false, true},
                      BatchChangeCase{"AMicrophoneUnplugged", true, false, false},
                      BatchChangeCase{"AMicrophoneMadeTheDefault", true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PulseAudioHardware, CaptureWithoutAnyInputFailsAtOnce)
{
    REZUROR_REQUIRE_PULSE();
    test::DefaultSourceGuard guard;
    // "System audio" as the default source is no microphone.
    ASSERT_TRUE(test::pactl({QStringLiteral("set-default-source"), test::systemAudioSinkName() + ".monitor"}));
    platform::PulseAudioHardware hardware;
    // The server answers, so there is a value, and that value says there is no usable input.
    // Without a server, as in the next test, there is no value at all.
    ASSERT_EQ(hardware.defaultInputDevice(), platform::unknownAudioDevice);
    PulseAudioMicrophoneCapture capture(hardware, AudioDiagnostics{});
    // Started before both attempts, so together they have to fail within three seconds.
    QDeadlineTimer deadline(3000);
    EXPECT_FALSE(capture.start(std::nullopt, [](const auto&) {}));
    // An unknown name falls back to the default input, and since there is none here, this fails
    // too.
    EXPECT_FALSE(capture.start(QStringLiteral("no-such-source"), [](const auto&) {}));
    EXPECT_FALSE(deadline.hasExpired());
    EXPECT_FALSE(capture.isRunning());
    EXPECT_FALSE(SystemMicrophoneInputDeviceManager(hardware).defaultInputDeviceID());
}

TEST(PulseAudioHardware, NoServerMeansNoCaptureNotAHang)
{
    // A null result means the variable was not set, which differs from set but empty. The end of
    // the test needs this to restore the exact state.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/rezuror-no-server");
    {
        // Created after the variable is changed, because the Pulse client library takes the server
        // address from it. The inner scope destroys the object before the old value returns.
        platform::PulseAudioHardware hardware(QStringLiteral("rezuror-test"), std::chrono::milliseconds(1500));
        QDeadlineTimer deadline(5000);
        PulseAudioMicrophoneCapture capture(hardware, AudioDiagnostics{});
        // The checks in this scope are EXPECT, not ASSERT: an early return would skip the
        // restoring below and leave later tests in this process with the wrong server.
        EXPECT_FALSE(capture.start(std::nullopt, [](const auto&) {}));
        EXPECT_FALSE(hardware.deviceIDs());
        EXPECT_FALSE(hardware.defaultInputDevice());
        // An unreachable server is reported as restricted, not as a permission that could still be
        // asked for.
        EXPECT_EQ(SystemMicrophonePermissionController(hardware).currentStatus(), MicrophonePermissionStatus::restricted);
        EXPECT_FALSE(deadline.hasExpired());
    }
    if (saved.isNull()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", saved);
    }
}

TEST(PulseAudioHardware, FindsTheApplicationPlayingAudio)
{
    REZUROR_REQUIRE_PULSE();
    platform::PulseAudioHardware hardware;
    const auto output = PulseAudioPropertyReader::readDefaultSystemOutputDevice(hardware);
    ASSERT_TRUE(output) << output.error().description().toStdString();
    EXPECT_NE(*output, 0u);

    QProcess player;
    player.setStandardInputFile(QProcess::nullDevice());
    // /dev/zero never ends, so the silent stream lasts until the player is killed and cannot
    // finish before the lookup.
    player.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--property=application.id=com.rezuror.Probe"),
                                           QStringLiteral("/dev/zero")});
    ASSERT_TRUE(player.waitForStarted(5000));
    // Starts as an error on purpose. A default-constructed expected holds a value, 0, and would
    // count as found even if no lookup had succeeded.
    std::expected<std::uint32_t, SystemAudioLookupError> found =
        std::unexpected(SystemAudioCaptureError{SystemAudioCaptureError::Kind::appNotFound, {}});
    // The player's stream appears once pacat has connected.
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); QThread::msleep(20)) {
        // The spaces around the id and the difference in case from "com.rezuror.Probe" must not
        // prevent the match.
        found = PulseAudioPropertyReader::resolveProcessObjectID(hardware, QStringLiteral("  COM.REZUROR.PROBE "));
        if (found) {
            break;
        }
    }
    ASSERT_TRUE(found) << descriptionOf(found.error()).toStdString();
    // Looking up by process id has to lead to the same object as looking up by application id.
    EXPECT_EQ(PulseAudioPropertyReader::translatePIDToProcessObjectID(hardware, static_cast<std::int32_t>(player.processId())),
              *found);
    player.kill();
    player.waitForFinished(5000);

    // Process 1 plays nothing here. The failed lookup by process id reports status 0, while the
    // failed lookup by application id below has a message naming the id.
    EXPECT_EQ(PulseAudioPropertyReader::translatePIDToProcessObjectID(hardware, 1).error(),
              PulseAudioSystemAudioCaptureError::osStatus(0));
    EXPECT_EQ(descriptionOf(PulseAudioPropertyReader::resolveProcessObjectID(hardware, QStringLiteral("com.absent")).error()),
              QStringLiteral("Couldn't find a running app with the application ID com.absent."));
    // Pulse has no capture taps; system audio comes from a sink's monitor.
    EXPECT_FALSE(PulseAudioPropertyReader::readTapStreamBasicDescription(hardware, 1));
}

TEST(PulseAudioHardware, PermissionIsGrantedWhenTheServerOffersAMicrophone)
{
    REZUROR_REQUIRE_PULSE();
    platform::PulseAudioHardware hardware;
    EXPECT_EQ(SystemMicrophonePermissionController(hardware).currentStatus(), MicrophonePermissionStatus::authorized);
}

} // namespace
} // namespace rezuror
