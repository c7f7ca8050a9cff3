// Microphone routing, the level test and the diagnostics of the controller, over the real
// device manager on in-memory audio hardware.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Device = platform::InMemoryAudioHardware::Device;

// Gives every device one input stream with a single channel. Leaving out the transport keeps the
// type unset, so only a test that passes one describes a Bluetooth device.
Device input(const char* uid, const char* name, std::optional<std::uint32_t> transport = {})
{
    Device device;
    device.uid = QString::fromUtf8(uid);
    device.name = QString::fromUtf8(name);
    device.inputStreamChannelCounts = {1};
    device.transportType = transport;
    return device;
}

// Members are built from top to bottom and destroyed in reverse, and that order matters: the
// stores need the home's folder, the registrar refers to the hot keys, and the controller is built
// on both. Keep the controller last, so that it goes first.
class DictationMicrophoneRoutingTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    // Called by each test rather than by SetUp, because devices, saved preferences and store flags
    // have to be in place before the controller is constructed.
    void makeController(bool isRunningUnitTests = true)
    {
        auto dependencies = stores->dependencies(registrar);
        // With no hardware present this flag decides what is listed: true gives the single "Test
        // Microphone", false gives no input at all.
        dependencies.isRunningUnitTests = isRunningUnitTests;
        controller = std::make_unique<DictationMenuController>(dependencies);
    }
    auto& hardware() { return stores->startAudioHardware; }

    test::TemporaryHome home;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(DictationMicrophoneRoutingTest, DefaultIsActiveWhilePreferredIsCaptured)
{
    const auto a = hardware().addDevice(input("mic-a", "Mic A"));
    const auto b = hardware().addDevice(input("mic-b", "Mic B"));
    hardware().setDefaultInputDevice(a);
    // Saved before the controller exists, which is how it learns the preference here; nothing
    // later in this test sets one.
    stores->startMicrophoneSettingsStore.savePreferredMicrophoneInputID(QStringLiteral("mic-b"));
    makeController();
    // Active and captured input are two separate answers: the system default mic-a is active,
    // while recording would use the preferred mic-b.
    EXPECT_EQ(controller->activeMicrophoneInputID(), QStringLiteral("mic-a"));
    EXPECT_EQ(controller->selectedMicrophoneCaptureInputID(), QStringLiteral("mic-b"));
    EXPECT_EQ(controller->selectedMicrophoneCaptureInputName(), QStringLiteral("Mic B"));
    EXPECT_FALSE(controller->microphoneInputWarningMessage());

    // The preferred input goes away: capture falls back, the preference is kept.
    hardware().removeDevice(b);
    // The refresh works out the route again after the removal. Its text is not just a label: it
    // comes back as the reason of the newest observability event below.
    controller->refreshMicrophoneInputRouting(QStringLiteral("manual-refresh"));
    EXPECT_EQ(controller->microphoneInputWarningMessage(),
              QStringLiteral("Preferred microphone unavailable. Fell back to Mic A."));
    EXPECT_EQ(controller->selectedMicrophoneCaptureInputID(), QStringLiteral("mic-a"));
    // Falling back must not overwrite the user's choice, so mic-b is expected both in the
    // controller and in the store while mic-a is captured.
    EXPECT_EQ(controller->preferredMicrophoneInputID(), QStringLiteral("mic-b"));
    EXPECT_EQ(stores->startMicrophoneSettingsStore.loadPreferredMicrophoneInputID(),
              QStringLiteral("mic-b"));
    const auto events = controller->recentMicrophoneObservabilityEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().microphoneReason, QStringLiteral("manual-refresh"));
    EXPECT_EQ(events.front().microphoneStatus, MicrophoneObservabilityStatus::success);
    EXPECT_EQ(events.front().microphoneTargetInputID, QStringLiteral("mic-a"));
    // The argument is an upper limit, so zero means no events and not "no limit".
    EXPECT_TRUE(controller->recentMicrophoneObservabilityEvents(0).empty());
}

TEST_F(DictationMicrophoneRoutingTest, UnlistedDefaultMakesTheFirstDeviceActiveAndUnlistedChoicesAreIgnored)
{
    // No default device is set, and Zeta is added first on purpose: insertion order would make
    // mic-z active, sorting by name makes it mic-a.
    hardware().addDevice(input("mic-z", "Zeta"));
    hardware().addDevice(input("mic-a", "Alpha", platform::AudioTransportType::bluetooth));
    makeController();
    EXPECT_EQ(controller->activeMicrophoneInputID(), QStringLiteral("mic-a")) << "sorted by name";
    // An ID that matches no listed device is dropped without being stored, so the preference stays
    // empty instead of naming something that can't be captured.
    controller->setPreferredMicrophoneInputID(QStringLiteral("not-listed"));
    EXPECT_FALSE(controller->preferredMicrophoneInputID());
    controller->setPreferredMicrophoneInputID(QStringLiteral("mic-z"));
    EXPECT_EQ(controller->preferredMicrophoneInputID(), QStringLiteral("mic-z"));
    EXPECT_EQ(stores->startMicrophoneSettingsStore.loadPreferredMicrophoneInputID(),
              QStringLiteral("mic-z"));
    const auto events = controller->recentMicrophoneObservabilityEvents(5);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().microphoneReason, QStringLiteral("preferred-input-changed"));
    // The flag describes the active input and not the capture target: mic-a was added as
    // Bluetooth, mic-z without any transport, and the event still says true.
    EXPECT_EQ(events.front().microphoneIsBluetooth, true) << "the active input is a headset";
    const QString report = controller->microphoneDiagnosticsReport(5);
    // The line breaks at both ends of the searched text make it match a complete report line,
    // indentation included, rather than a part of one.
    EXPECT_TRUE(report.contains(QStringLiteral("\n- Active input is Bluetooth: true\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n- Capture target input: Zeta (id=mic-z)\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n  - Alpha id=mic-a bluetooth=true\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("reason=preferred-input-changed active=mic-a target=mic-z "
                                               "bluetooth=true switched=false warning=none")));
}

TEST_F(DictationMicrophoneRoutingTest, ReportWithoutDevicesOrSignals)
{
    stores->isSignalLoggingEnabled = false;
    // Passing false keeps the test microphone out of the list; otherwise the report would have an
    // input to show.
    makeController(false);
    // The whole text is compared, which pins the order of the lines and both placeholders: a
    // missing name reads "Unavailable", a missing ID reads "none".
    EXPECT_EQ(controller->microphoneDiagnosticsReport(5),
              QStringLiteral("Microphone Diagnostics\n"
                             "- Active input: Unavailable\n"
                             "- Active route input: Unavailable (id=none)\n"
                             "- Capture target input: Unavailable (id=none)\n"
                             "- Default input id: none\n"
                             "- Preferred input id: none\n"
                             "- Active input is Bluetooth: false\n"
                             "- Warning: No microphone input device detected.\n"
                             "- Input quality: none\n"
                             "- Inputs detected: 0\n"
                             "- Recent microphone signals: 0\n"
                             "  - none"));
}

TEST_F(DictationMicrophoneRoutingTest, UnitTestRunWithoutDevicesRoutesToTheTestMicrophone)
{
    makeController();
    ASSERT_EQ(controller->availableMicrophoneInputDevices().size(), 1u);
    EXPECT_EQ(controller->activeMicrophoneInputID(), QStringLiteral("test-microphone"));
    EXPECT_EQ(controller->activeMicrophoneInputName(), QStringLiteral("Test Microphone"));
    EXPECT_FALSE(controller->hasPulseAudioHardwareObserver()) << "no observer in a unit-test run";
    // The count is taken right after construction, so the one disconnect comes from building the
    // controller and not from any later call.
    EXPECT_EQ(stores->startRecorder.disconnectCount, 1) << "no remote microphone is kept connected";
}

TEST_F(DictationMicrophoneRoutingTest, LevelTestListensReportsLevelsAndStops)
{
    makeController();
    EXPECT_EQ(controller->microphoneLevelTestMessage(), QStringLiteral("Ready to test microphone input."));
    controller->startMicrophoneLevelTest();
    EXPECT_TRUE(controller->isMicrophoneLevelTestActive());
    EXPECT_EQ(controller->microphoneLevelTestMessage(), QStringLiteral("Listening on Test Microphone…"));
    EXPECT_EQ(stores->startLevelTester.startedInputDeviceIDs.back(), QStringLiteral("test-microphone"));
    // The onboarding step counts as done as soon as the test has started; no level has been
    // reported at this point.
    EXPECT_TRUE(stores->checklistStore.loadOnboardingChecklistProgress().hasRunMicrophoneLevelTest);
    ASSERT_TRUE(stores->startLevelTester.onLevel);
    // The tester stands in for the audio side: the test calls the stored callback by hand, and the
    // value must arrive unchanged without altering the message.
    stores->startLevelTester.onLevel(0.5);
    EXPECT_EQ(controller->microphoneLevelTestLevel(), 0.5);
    EXPECT_EQ(controller->microphoneLevelTestMessage(), QStringLiteral("Listening on Test Microphone…"));
    controller->stopMicrophoneLevelTest();
    EXPECT_FALSE(controller->isMicrophoneLevelTestActive());
    // Stopping also resets the level, so the 0.5 reported above does not linger on the meter.
    EXPECT_EQ(controller->microphoneLevelTestLevel(), 0);
    EXPECT_EQ(controller->microphoneLevelTestMessage(), QStringLiteral("Ready to test microphone input."));
}

TEST_F(DictationMicrophoneRoutingTest, LevelTestThatCannotStartOffersTheSoundSettings)
{
    // Makes the level tester refuse the start, which is the only difference from the successful
    // run above.
    stores->startLevelTester.acceptsStart = false;
    makeController();
    controller->startMicrophoneLevelTest();
    EXPECT_FALSE(controller->isMicrophoneLevelTestActive());
    EXPECT_EQ(controller->microphoneLevelTestMessage(), QStringLiteral("Couldn't start microphone level test."));
    // The refusal shows up twice with the same sentence, as the level test's message and as a
    // failed dictation state, and the latter carries the button title and action that lead to the
    // sound settings.
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{DictationUXPhase::failed, QStringLiteral("Couldn't start microphone level test."),
                                QStringLiteral("Open Sound Input"), ReadyCheckAction::openSoundInputSettings}));
}

} // namespace
} // namespace rezuror
