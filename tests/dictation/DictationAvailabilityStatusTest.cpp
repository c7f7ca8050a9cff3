// The one status line of dictation: every situation the availability refresh tells apart,
// each set up through the controller and its real stores, then refreshed. The first row
// that applies wins, and a refresh keeps what it found (a shown start failure included).
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <functional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Checks the single status that the controller publishes for dictation, one table row per
// situation. Each row arranges the stores and hardware, the test builds the controller over them,
// the row may then act through it, and a refresh must publish the expected state twice running.
// The order matters: arrange works on what the controller finds when it is built, while act needs
// the controller to exist. The rows' functions take the fixture and the fixture is parameterised
// by the row, so the fixture's name has to be declared ahead of both.
class AvailabilityStatusTest;

struct StatusRow {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // Before the controller exists: the stores, the desktop, the audio hardware.
    std::function<void(AvailabilityStatusTest&)> arrange;
    // Through the controller, before the refresh.
    std::function<void(AvailabilityStatusTest&)> act;
    // The state the refresh must publish; it may read the controller (the recording line).
    std::function<DictationUXState(const DictationMenuController&)> expected;
};

// The members are public because the rows' lambdas and usable() reach into the fixture from
// outside the class.
class AvailabilityStatusTest : public testing::TestWithParam<StatusRow> {
public:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    void downloadModel()
    {
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
    }
    void plugInMicrophone()
    {
        // The added device is made the default input in the same step. Its name, "Desk
        // Microphone", is what the recording and fallback messages are expected to quote.
        stores->startAudioHardware.setDefaultInputDevice(stores->startAudioHardware.addDevice(
            {QStringLiteral("mic-1"), QStringLiteral("Desk Microphone"), {1}}));
    }
    void makeController()
    {
        // Saved before the controller is built, so that it is already in the store when the
        // controller starts.
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        auto dependencies = stores->dependencies(registrar);
        // The devices are the hardware's own: no stand-in microphone for an empty list.
        dependencies.isRunningUnitTests = false;
        controller = std::make_unique<DictationMenuController>(dependencies);
        // A plain pointer for the test helpers; the fixture keeps ownership.
        stores->controller = controller.get();
    }
    void startRecording() { test::startDictationFromMenu(*controller); }
    void stopWithSpeech()
    {
        test::stopDictationWithSpeech(*controller, *stores);
        // The request stays unanswered, which holds the controller in the transcribing phase for
        // the refresh.
        ASSERT_EQ(stores->resultScheduler.requests.size(), 1u);
    }

    test::TemporaryHome home;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    // Declared last so that it is destroyed first, before the registrar and stores it was built
    // on.
    std::unique_ptr<DictationMenuController> controller;
};

// A desktop where dictation can start, unless a row takes something away.
void usable(AvailabilityStatusTest& test)
{
    test.downloadModel();
    test.plugInMicrophone();
}

// A failed state carries a button title and the action behind it, so each failure row states how
// the user can get out of it.
DictationUXState failed(const QString& message, const QString& title, ReadyCheckAction action)
{
    return {DictationUXPhase::failed, message, title, action};
}

const QString startFailure = QStringLiteral(
    "Couldn't start microphone capture. Check your mic permission and input device.");

TEST_P(AvailabilityStatusTest, TheFirstRowThatAppliesIsPublished)
{
    const StatusRow& row = GetParam();
    row.arrange(*this);
    makeController();
    // Rows without an action leave act empty, and calling an empty std::function would throw.
    if (row.act) {
        // An ASSERT inside act returns from that lambda alone; this wrapper stops the test as
        // well, before it refreshes a half-prepared controller.
        ASSERT_NO_FATAL_FAILURE(row.act(*this));
    }
    controller->refreshDictationUXStateForAvailability();
    EXPECT_EQ(controller->dictationUXState(), row.expected(*controller))
        << controller->dictationUXState().message.toStdString();
    // A second refresh finds the same situation.
    controller->refreshDictationUXStateForAvailability();
    EXPECT_EQ(controller->dictationUXState(), row.expected(*controller));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AvailabilityStatusTest,
    testing::Values(
        StatusRow{"RecordingNamesTheMicrophone", usable,
                  [](AvailabilityStatusTest& t) { t.startRecording(); },
                  [](const DictationMenuController&) {
                      // No title and no action: a recording in progress offers no button.
                      return DictationUXState{DictationUXPhase::recording,
                                              QStringLiteral("Recording from Desk Microphone…"),
                                              std::nullopt, std::nullopt};
                  }},
        StatusRow{"Transcribing", usable,
                  [](AvailabilityStatusTest& t) {
                      // Recording has to start first, since the stop helper ends a running one.
                      t.startRecording();
                      t.stopWithSpeech();
                  },
                  [](const DictationMenuController&) {
                      return DictationUXState{DictationUXPhase::transcribing,
                                              QStringLiteral("Transcribing…"), std::nullopt,
                                              std::nullopt};
                  }},
        StatusRow{"MicrophoneDenied",
                  [](AvailabilityStatusTest& t) {
                      usable(t);
                      // The microphone and model are both in place, so the blocked permission is
                      // the one thing left to report.
                      t.stores->startMicrophonePermission.status =
                          MicrophonePermissionStatus::denied;
                  },
                  {},
                  [](const DictationMenuController&) {
                      return failed(QStringLiteral("Microphone access is blocked."),
                                    QStringLiteral("Open Privacy Settings"),
                                    ReadyCheckAction::openMicrophonePrivacySettings);
                  }},
        // Without a microphone nothing can record, whatever else is missing.
        StatusRow{"NoMicrophoneBeforeAMissingModel",
                  [](AvailabilityStatusTest&) {},
                  {},
                  [](const DictationMenuController&) {
                      // The model is missing here too, so getting this message instead of the
                      // model's proves the order. The arrange slot holds an empty lambda rather
                      // than {} because the test calls it without checking.
                      return failed(QStringLiteral("No microphone input device detected."),
                                    QStringLiteral("Open Sound Input"),
                                    ReadyCheckAction::openSoundInputSettings);
                  }},
        StatusRow{"MissingModel",
                  [](AvailabilityStatusTest& t) { t.plugInMicrophone(); },
                  {},
                  [](const DictationMenuController&) {
                      // With a microphone plugged in, the refresh gets past the device check and
                      // reaches the missing model.
                      return failed(QStringLiteral("Model unavailable — download in settings."),
                                    QStringLiteral("Choose Model"),
                                    ReadyCheckAction::openModelDownload);
                  }},
        StatusRow{"ShortcutTaken",
                  [](AvailabilityStatusTest& t) {
                      usable(t);
                      const DictationHotkey hotkey = DictationHotkey::defaultDictationHotkey();
                      // Takes the default hotkey's key and modifiers in the same in-memory system
                      // that the registrar uses, before the controller exists, so its own
                      // registration finds the combination occupied.
                      t.system.reserveCombination(toRawValue(hotkey.key),
                                                  hotkey.modifiers.registrationMask());
                  },
                  {},
                  [](const DictationMenuController&) {
                      return failed(
                          QStringLiteral(
                              "This shortcut is already in use by the desktop or another app."),
                          QStringLiteral("Re-register Hotkey"), ReadyCheckAction::reregisterHotkey);
                  }},
        // A refresh used to wipe the failure of the last start.
        StatusRow{"StartFailureStaysShown",
                  [](AvailabilityStatusTest& t) {
                      usable(t);
                      // Device, permission and model are all fine; the recorder itself refuses, so
                      // the failure shows up only when a start is tried.
                      t.stores->startRecorder.acceptsStart = false;
                  },
                  [](AvailabilityStatusTest& t) {
                      t.controller->toggleDictationFromMenu();
                      // The failure may arrive after the toggle call has returned. Refreshing
                      // before the message is set would test a desktop that still looks ready.
                      ASSERT_TRUE(test::waitUntil(
                          [&] { return t.controller->lastStartupErrorMessage().has_value(); }));
                  },
                  [](const DictationMenuController&) {
                      return failed(startFailure, QStringLiteral("Open Sound Input"),
                                    ReadyCheckAction::openSoundInputSettings);
                  }},
        StatusRow{"PreferredMicrophoneGone",
                  [](AvailabilityStatusTest& t) {
                      usable(t);
                      // No attached device has this ID, as the one plugged in is "mic-1", so the
                      // controller has to fall back to the default input.
                      t.stores->startMicrophoneSettingsStore.savePreferredMicrophoneInputID(
                          QStringLiteral("usb-headset"));
                  },
                  {},
                  [](const DictationMenuController&) {
                      // The phase stays ready because dictation can still start with the fallback;
                      // the message and button just point out the change.
                      return DictationUXState{
                          DictationUXPhase::ready,
                          QStringLiteral(
                              "Preferred microphone unavailable. Fell back to Desk Microphone."),
                          QStringLiteral("Open Sound Input"),
                          ReadyCheckAction::openSoundInputSettings};
                  }},
        StatusRow{
            "MicrophoneNotYetAsked",
            [](AvailabilityStatusTest& t) {
                usable(t);
                t.stores->startMicrophonePermission.status =
                    MicrophonePermissionStatus::notDetermined;
            },
            {},
            [](const DictationMenuController&) {
                // An undecided permission does not block dictation the way a denied one does, so
                // the phase is ready and no button is offered.
                return DictationUXState{
                    DictationUXPhase::ready,
                    QStringLiteral(
                        "Ready to dictate. Microphone access will be requested on first start."),
                    std::nullopt, std::nullopt};
            }},
        StatusRow{"Ready",
                  usable,
                  {},
                  [](const DictationMenuController&) {
                      // A default-constructed state is the plain ready one, so a change to its
                      // default members changes what this row expects.
                      return DictationUXState{};
                  }}),
    [](const testing::TestParamInfo<StatusRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
