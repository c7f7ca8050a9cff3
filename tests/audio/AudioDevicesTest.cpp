/*
 * Checks the listing, ordering and naming of audio inputs, the lookup of a device's transport
 * type, the storage of the preferred input and the reporting of hardware changes. Each test builds
 * its own in-memory hardware or defaults, so no state passes from one to the next. Devices are
 * mostly made with input(), adjusted where a test needs more, and added to the hardware; the
 * manager or the query functions then read them back. The observer test differs in that its
 * callback runs on a serial queue, so it has to synchronise with that queue before it judges the
 * result.
 */
#include "audio/PulseAudioDeviceQueries.h"
#include "audio/PulseAudioHardwareObserver.h"
#include "audio/SystemMicrophoneInputDeviceManager.h"
#include "audio/UserDefaultsMicrophoneInputSettingsStore.h"
#include "platform/audio/InMemoryAudioHardware.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <pthread.h>

namespace rezuror {
namespace {

using platform::AudioTransportType::aggregate;
using platform::AudioTransportType::builtIn;
using platform::AudioTransportType::usb;
using Device = platform::InMemoryAudioHardware::Device;

// With the default argument the device has one input stream of one channel, which is enough to be
// listed. An empty vector makes an output-only device. The transport type stays unset, and the
// lookup test relies on that for its device without a type.
Device input(const char* uid, const char* name, std::vector<std::uint32_t> channels = {1})
{
    Device device;
    device.uid = QString::fromUtf8(uid);
    device.name = QString::fromUtf8(name);
    device.inputStreamChannelCounts = std::move(channels);
    return device;
}

// Reduces a list to its names in the same order, so that one comparison checks both content and
// order.
std::vector<QString> namesOf(const std::vector<MicrophoneInputDevice>& devices)
{
    std::vector<QString> names;
    for (const auto& device : devices) {
        names.push_back(device.name);
    }
    return names;
}

TEST(SystemMicrophoneInputDeviceManager, DefaultFirstThenByNameIgnoringCase)
{
    platform::InMemoryAudioHardware hardware;
    hardware.addDevice(input("uid-c", "mic c"));
    const auto micB = hardware.addDevice(input("uid-b", "Mic B"));
    hardware.addDevice(input("uid-a", "Mic A"));
    // The default is neither the first device added nor the first by name, so its place at the
    // front can only come from being the default.
    hardware.setDefaultInputDevice(micB);
    SystemMicrophoneInputDeviceManager manager(hardware);
    const auto devices = manager.availableInputDevices();
    EXPECT_EQ(namesOf(devices), (std::vector<QString>{"Mic B", "Mic A", "mic c"}));
    EXPECT_TRUE(devices[0].isDefault);
    EXPECT_FALSE(devices[1].isDefault);
    EXPECT_EQ(manager.defaultInputDeviceID(), QStringLiteral("uid-b"));
}

TEST(SystemMicrophoneInputDeviceManager, EqualNamesKeepTheSystemOrder)
{
    // Three names are equal once case is ignored. A case-sensitive sort would put 4 ahead of 1,
    // because "USB MIC" is less than "USB Mic"; an unstable one could return 1, 2 and 4 in some
    // other order.
    std::vector<MicrophoneInputDevice> devices{{"1", "USB Mic", false, {}}, {"2", "usb mic", false, {}},
                                               {"3", "Array", false, {}}, {"4", "USB MIC", false, {}}};
    SystemMicrophoneInputDeviceManager::sortDevices(devices);
    EXPECT_EQ(devices[0].id, "3");
    EXPECT_EQ(devices[1].id, "1");
    EXPECT_EQ(devices[2].id, "2");
    EXPECT_EQ(devices[3].id, "4");
}

TEST(SystemMicrophoneInputDeviceManager, OnlyReadableDevicesWithInputChannelsAreListed)
{
    platform::InMemoryAudioHardware hardware;
    hardware.addDevice(input("speakers", "Speakers", {}));       // output only
    hardware.addDevice(input("zero", "Zero Channels", {0, 0})); // streams without channels
    hardware.addDevice(input("", "No UID"));
    hardware.addDevice(input("no-name", ""));
    hardware.addDevice(input("array", "Array", {2, 2}));
    SystemMicrophoneInputDeviceManager manager(hardware);
    const auto devices = manager.availableInputDevices();
    // Stops the test here if the count is wrong, since the lines below index the first element.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, "array");
    // No default input: nothing is marked default.
    EXPECT_FALSE(devices[0].isDefault);
    EXPECT_FALSE(manager.defaultInputDeviceID());
    // No default device and a default that cannot be read give the same result, an absent ID. An
    // unreadable device list likewise gives an empty list.
    hardware.setDefaultInputReadable(false);
    EXPECT_FALSE(manager.defaultInputDeviceID());
    hardware.setDeviceListReadable(false);
    EXPECT_TRUE(manager.availableInputDevices().empty());
}

TEST(SystemMicrophoneInputDeviceManager, DefaultRouteAggregateIsRenamed)
{
    platform::InMemoryAudioHardware hardware;
    const auto route = hardware.addDevice(input("CADefaultDeviceAggregate-1234-5", "Whatever"));
    hardware.setDefaultInputDevice(route);
    const auto devices = SystemMicrophoneInputDeviceManager(hardware).availableInputDevices();
    ASSERT_EQ(devices.size(), 1u);
    // The name given by the hardware, "Whatever", is dropped because of how the UID begins.
    EXPECT_EQ(devices[0].name, QStringLiteral("System Default Audio Route"));
    EXPECT_EQ(devices[0].displayName(), QStringLiteral("System Default Audio Route (Auto)"));
}

// One device and the text expected for it. GoogleTest finds PrintTo by argument-dependent lookup
// and uses it to describe the parameter when a case fails.
struct DisplayCase {
    MicrophoneInputDevice device;
    const char* displayName;

    friend void PrintTo(const DisplayCase& c, std::ostream* os)
    {
        *os << c.device.id.toStdString() << " named " << c.device.name.toStdString()
            << (c.device.isDefault ? " default" : "");
    }
};

class DisplayNames : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayNames, ShowDefaultsAndTheRoute)
{
    EXPECT_EQ(GetParam().device.displayName(), QString::fromUtf8(GetParam().displayName));
}

// The route is recognised by its ID, by a name of the same form, or by the name it has already
// been given. The last two cases are also marked as default and still end in "(Auto)", so the
// route's text wins over the "(System Default)" suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayNames,
    ::testing::Values(DisplayCase{{"uid", "Headset", true, {}}, "Headset (System Default)"},
                      DisplayCase{{"uid", "Headset", false, {}}, "Headset"},
                      DisplayCase{{"CADefaultDeviceAggregate-9", "Aggregate", false, {}},
                                  "System Default Audio Route (Auto)"},
                      DisplayCase{{"uid", "CADefaultDeviceAggregate-9", true, {}}, "System Default Audio Route (Auto)"},
                      DisplayCase{{"uid", "System Default Audio Route", true, {}}, "System Default Audio Route (Auto)"}));

TEST(PulseAudioDeviceQueries, UidMatchIsExact)
{
    platform::InMemoryAudioHardware hardware;
    const auto device = hardware.addDevice(input("BuiltInMic", "Built-in"));
    EXPECT_EQ(PulseAudioDeviceQueries::audioDeviceID(hardware, "BuiltInMic"), device);
    EXPECT_FALSE(PulseAudioDeviceQueries::audioDeviceID(hardware, "builtinmic"));
    EXPECT_EQ(PulseAudioDeviceQueries::inputChannelCount(hardware, device), 1u);
    const auto outputOnly = hardware.addDevice(input("out", "Out", {}));
    EXPECT_EQ(PulseAudioDeviceQueries::inputChannelCount(hardware, outputOnly), 0u);
    // An ID that was never added counts as zero channels, the same as an output-only device.
    EXPECT_EQ(PulseAudioDeviceQueries::inputChannelCount(hardware, 999), 0u);
}

TEST(PulseAudioDeviceQueries, TransportTypeLooksThroughAggregates)
{
    platform::InMemoryAudioHardware hardware;
    Device builtin = input("builtin", "Built-in");
    builtin.transportType = builtIn;
    hardware.addDevice(builtin);
    // A chain: level3 -> level2 -> level1 -> builtin; level0 points at level3 too.
    auto aggregateOf = [](const char* uid, const char* main) {
        // The UID doubles as the name, because a device without a name would be left out of the
        // list read at the end of the test.
        Device device = input(uid, uid);
        device.transportType = aggregate;
        device.aggregateMainSubDeviceUID = QString::fromUtf8(main);
        return device;
    };
    const auto level1 = hardware.addDevice(aggregateOf("level1", "builtin"));
    hardware.addDevice(aggregateOf("level2", "level1"));
    const auto level3 = hardware.addDevice(aggregateOf("level3", "level2"));
    const auto level4 = hardware.addDevice(aggregateOf("level4", "level3"));
    const auto missing = hardware.addDevice(aggregateOf("missing", "gone"));
    Device noMain = input("noMain", "noMain");
    noMain.transportType = aggregate;
    const auto withoutMain = hardware.addDevice(noMain);
    Device usbMic = input("usb", "USB");
    usbMic.transportType = usb;
    const auto usbDevice = hardware.addDevice(usbMic);
    const auto unreadable = hardware.addDevice(input("plain", "Plain"));

    // The last argument limits how many steps are followed. From level3 the steps are level2,
    // level1 and builtin, exactly three, so the built-in type is reached.
    EXPECT_EQ(PulseAudioDeviceQueries::resolvedTransportType(hardware, level1, 3), builtIn);
    EXPECT_EQ(PulseAudioDeviceQueries::resolvedTransportType(hardware, level3, 3), builtIn);
    // Three levels down from level4 is level1, whose own type is returned unchanged.
    EXPECT_EQ(PulseAudioDeviceQueries::resolvedTransportType(hardware, level4, 3), aggregate);
    // When the main sub-device does not exist, or none is named as in the next check, the search
    // ends and the aggregate's own type is the answer.
    EXPECT_EQ(PulseAudioDeviceQueries::resolvedTransportType(hardware, missing, 3), aggregate);
    EXPECT_EQ(PulseAudioDeviceQueries::resolvedTransportType(hardware, withoutMain, 3), aggregate);
    EXPECT_EQ(PulseAudioDeviceQueries::resolvedTransportType(hardware, usbDevice, 3), usb);
    // A device whose type is unset gives an empty result, not a substitute type.
    EXPECT_FALSE(PulseAudioDeviceQueries::resolvedTransportType(hardware, unreadable, 3));
    const auto devices = SystemMicrophoneInputDeviceManager(hardware).availableInputDevices();
    const auto found = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.id == "level3"; });
    ASSERT_NE(found, devices.end());
    // The list carries the resolved type, not the aggregate type that level3 itself has.
    EXPECT_EQ(found->transportType, builtIn);
}

struct PreferredCase {
    std::optional<QString> saved;
    std::optional<QString> stored; // what the key holds afterwards
    std::optional<QString> loaded;

    friend void PrintTo(const PreferredCase& c, std::ostream* os)
    {
        QString shown = c.saved.value_or(QStringLiteral("absent"));
        // Escapes line breaks and tabs so that a case made only of blanks is still readable on one
        // line.
        shown.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
        *os << "[" << shown.toStdString() << "]";
    }
};

class PreferredInput : public ::testing::TestWithParam<PreferredCase> {};

TEST_P(PreferredInput, IsTrimmedAndBlankRemovesTheKey)
{
    platform::InMemoryUserDefaults defaults;
    // The key starts out filled, so the blank and absent cases pass only if saving really removes
    // it. On an empty store, a save that did nothing would pass as well.
    defaults.setString(UserDefaultsMicrophoneInputSettingsStore::preferredInputKey(), "old");
    UserDefaultsMicrophoneInputSettingsStore store(defaults);
    store.savePreferredMicrophoneInputID(GetParam().saved);
    // Reads through the literal key although the seed used preferredInputKey(), so a change to the
    // key's text fails here.
    EXPECT_EQ(defaults.stringValue("dictation.microphone.preferred.input.id"), GetParam().stored);
    EXPECT_EQ(store.loadPreferredMicrophoneInputID(), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(Cases, PreferredInput,
                         ::testing::Values(PreferredCase{QStringLiteral("usb-mic"), QStringLiteral("usb-mic"),
                                                         QStringLiteral("usb-mic")},
                                           PreferredCase{QStringLiteral("  usb-mic\n"), QStringLiteral("usb-mic"),
                                                         QStringLiteral("usb-mic")},
                                           PreferredCase{QStringLiteral(" \t\n"), std::nullopt, std::nullopt},
                                           PreferredCase{std::nullopt, std::nullopt, std::nullopt}));

TEST(PreferredInput, StoredValueWithBlanksLoadsTrimmedAndOtherKindsReadAsAbsent)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsMicrophoneInputSettingsStore store(defaults);
    // Writes past the store's own save, which trims, to show that loading trims too.
    defaults.setString("dictation.microphone.preferred.input.id", "  mic-1  ");
    EXPECT_EQ(store.loadPreferredMicrophoneInputID(), QStringLiteral("mic-1"));
    defaults.setInteger("dictation.microphone.preferred.input.id", 5);
    EXPECT_FALSE(store.loadPreferredMicrophoneInputID());
}

TEST(PulseAudioHardwareObserver, ReportsChangesOnItsOwnQueueUntilStopped)
{
    platform::InMemoryAudioHardware hardware;
    SerialQueue queue(PulseAudioHardwareObserver::queueLabel());
    PulseAudioHardwareObserver observer(hardware, queue);
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool onQueue = true;
    observer.setOnChange([&] {
        // The callback runs on the queue while the test thread reads the same variables, so both
        // sides take the mutex.
        std::lock_guard guard(mutex);
        // Once false it stays false, so a single call from elsewhere fails the check at the end.
        onQueue = onQueue && queue.isCurrent();
        ++calls;
        changed.notify_all();
    });
    observer.start();
    observer.start(); // idempotent: one listener
    const auto device = hardware.addDevice(input("new", "New"));
    hardware.setDefaultInputDevice(device);
    {
        // The inner scope releases the lock before the test goes on. The same thread locks this
        // mutex again at the end, and a std::mutex must not be locked twice by one thread.
        std::unique_lock guard(mutex);
        // Two calls are expected, one for the added device and one for the new default.
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return calls == 2; }));
    }
    observer.stop();
    observer.stop();
    // This would be a third change if the observer were still listening.
    hardware.removeDevice(device);
    // Let whatever was queued run, then check nothing more came.
    std::promise<void> drained;
    // A serial queue runs its work in order, so when this block runs, every callback queued before
    // it has finished. Without the wait, a late call could arrive after the count was read.
    queue.async([&] { drained.set_value(); });
    drained.get_future().wait();
    std::lock_guard guard(mutex);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(onQueue);
}

} // namespace
} // namespace rezuror
