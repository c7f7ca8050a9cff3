// The start of dictation and the microphone routing against real PulseAudio servers: the test
// services' daemon with its pipe microphone fed with speech, and private daemons whose
// devices the test adds and removes.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "audio/LatestDictationAudioStore.h"
#include "audio/SystemMicrophoneInputDeviceManager.h"
#include "audio/SystemMicrophonePermissionController.h"
#include "audio/SystemRecordingFeedbackMonitor.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/MicrophoneFeeder.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// A PulseAudio daemon of the test's own, with a null sink and no input at all, so that the
// test can add and remove inputs without disturbing anyone else's. Stopped with the object.
class PrivatePulseDaemon {
public:
    PrivatePulseDaemon()
    {
        const QString dir = folder_.path();
        socket_ = QDir(dir).filePath(QStringLiteral("native"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir);
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir);
        // Off the session bus: the test services' daemon owns the server's bus name there.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
        daemon_.setProcessEnvironment(environment);
        daemon_.setStandardInputFile(QProcess::nullDevice());
        daemon_.setStandardOutputFile(QDir(dir).filePath(QStringLiteral("pulse.out")));
        daemon_.setStandardErrorFile(QDir(dir).filePath(QStringLiteral("pulse.err")));
        daemon_.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
             QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
             QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=rezuror_private_speakers")});
        if (!daemon_.waitForStarted(5000))
            return;
        isRunning_ =
            test::waitUntil([&] { return pactl({QStringLiteral("info")}).has_value(); }, 15s);
    }
    ~PrivatePulseDaemon()
    {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(5000)) {
                daemon_.kill();
                daemon_.waitForFinished(5000);
            }
        }
    }
    PrivatePulseDaemon(const PrivatePulseDaemon&) = delete;
    PrivatePulseDaemon& operator=(const PrivatePulseDaemon&) = delete;

    bool isRunning() const { return isRunning_; }
    QString address() const { return QStringLiteral("unix:") + socket_; }

    // pactl against this daemon; its trimmed output, or none when it failed.
    std::optional<QString> pactl(const QStringList& arguments) const
    {
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("pactl"),
                      QStringList{QStringLiteral("--server=") + address()} + arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // Adds a silent input; the module index, to remove it again.
    std::optional<QString> addInput(const QString& name, const QString& description) const
    {
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                      QStringLiteral("source_name=") + name,
                      QStringLiteral("description=") + description});
    }
    // Adds a pipe microphone reading `fifo` in the feeder's format; the module index.
    std::optional<QString> addPipeInput(const QString& name, const QString& fifo) const
    {
        return pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                      QStringLiteral("source_name=") + name, QStringLiteral("file=") + fifo,
                      QStringLiteral("format=%1").arg(test::MicrophoneFormat::pulseFormat),
                      QStringLiteral("rate=%1").arg(test::MicrophoneFormat::sampleRate),
                      QStringLiteral("channels=%1").arg(test::MicrophoneFormat::channels),
                      QStringLiteral("source_properties=device.description=Pipe-Mic")});
    }
    QString folder() const { return folder_.path(); }
    bool removeInput(const QString& moduleIndex) const
    {
        return pactl({QStringLiteral("unload-module"), moduleIndex}).has_value();
    }

private:
    QTemporaryDir folder_;
    QString socket_;
    QProcess daemon_;
    bool isRunning_ = false;
};

// Points the Pulse client library at another server while it lives. The hardware reads the
// address when it first connects.
class ScopedPulseServer {
public:
    explicit ScopedPulseServer(const QString& address) : previous_(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address.toUtf8());
    }
    ~ScopedPulseServer()
    {
        if (previous_.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", previous_);
    }

private:
    QByteArray previous_;
};

// The real audio side of the controller over one Pulse server; the rest comes from the
// harness. Declared before the controller, so that the recorder outlives it.
class PulseControllerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    void TearDown() override { controller.reset(); }

    void makeController(std::chrono::milliseconds hardwareDebounce = 200ms)
    {
        hardware = std::make_unique<platform::PulseAudioHardware>();
        deviceManager = std::make_unique<SystemMicrophoneInputDeviceManager>(*hardware);
        permission = std::make_unique<SystemMicrophonePermissionController>(*hardware);
        monitor = std::make_unique<SystemRecordingFeedbackMonitor>(*hardware, latestAudio);
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        auto dependencies = stores->dependencies(registrar);
        dependencies.audioHardware = hardware.get();
        dependencies.microphoneInputDeviceManager = deviceManager.get();
        dependencies.microphonePermissionController = permission.get();
        dependencies.recordingFeedbackMonitor = monitor.get();
        dependencies.latestDictationAudioStore = &latestAudio;
        dependencies.microphoneHardwareRefreshDebounce = hardwareDebounce;
        // Not a unit-test run: the hardware observer is installed and no stand-in device
        // hides a missing input.
        dependencies.isRunningUnitTests = false;
        controller = std::make_unique<DictationMenuController>(dependencies);
        stores->controller = controller.get();
    }
    void press()
    {
        controller->handleHotkeyKeyDown();
        controller->handleHotkeyKeyUp();
    }
    QStringList deviceIDs() const
    {
        QStringList ids;
        for (const auto& device : controller->availableMicrophoneInputDevices())
            ids << device.id;
        return ids;
    }
    int routeRefreshes(const QString& reason) const
    {
        int count = 0;
        for (const auto& event : controller->observabilitySignalEvents())
            count += event.kind == ObservabilitySignalKind::microphone &&
                     event.microphoneReason == reason;
        return count;
    }

    test::TemporaryHome home;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    LatestDictationAudioStore latestAudio;
    std::unique_ptr<platform::PulseAudioHardware> hardware;
    std::unique_ptr<SystemMicrophoneInputDeviceManager> deviceManager;
    std::unique_ptr<SystemMicrophonePermissionController> permission;
    std::unique_ptr<SystemRecordingFeedbackMonitor> monitor;
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(PulseControllerTest, WithoutAnInputAPressStaysIdleAndOffersTheSoundSettings)
{
    REZUROR_REQUIRE_PULSE();
    PrivatePulseDaemon daemon;
    ASSERT_TRUE(daemon.isRunning());
    ScopedPulseServer server(daemon.address());
    makeController();
    EXPECT_TRUE(controller->availableMicrophoneInputDevices().empty());
    EXPECT_EQ(controller->microphoneInputWarningMessage(),
              QStringLiteral("No microphone input device detected."));
    EXPECT_EQ(controller->selectedMicrophoneCaptureInputName(), QStringLiteral("Unavailable"));
    // The status says so before any press.
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::failed);

    press();
    // The press's start runs on a later turn; its routing refresh marks that it ran.
    ASSERT_TRUE(
        test::waitUntil([&] { return routeRefreshes(QStringLiteral("dictation-attempt")) >= 1; }));
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{
                  DictationUXPhase::failed, QStringLiteral("No microphone input device detected."),
                  QStringLiteral("Open Sound Input"), ReadyCheckAction::openSoundInputSettings}));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_FALSE(controller->isLiveFeedbackActive());
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());
    EXPECT_FALSE(latestAudio.takeLatestRecordingURL());
    // The attempt's refresh is on record as a failed routing.
    EXPECT_GE(routeRefreshes(QStringLiteral("dictation-attempt")), 1);
}

TEST_F(PulseControllerTest, SpeechIsRecordedOnTheRoutedInputAndSilenceEndsTheToggleCapture)
{
    REZUROR_REQUIRE_MICROPHONE();
    stores->silenceAutoStopSettingsStore.saveSilenceAutoStopSettings({1, 120});
    makeController();
    ASSERT_EQ(controller->selectedMicrophoneCaptureInputID(), test::microphoneSourceName());

    // What the recording window saw: the last elapsed time with activity, and the last one.
    double lastActivity = -1;
    double lastElapsed = -1;
    double loudest = 0;
    QObject::connect(controller.get(), &DictationMenuController::liveFeedbackChanged, [&] {
        const auto& feedback = controller->liveFeedback();
        if (!feedback.isVisible)
            return;
        lastElapsed = feedback.elapsedSeconds;
        loudest = std::max(loudest, feedback.level);
        if (feedback.level >= 0.1)
            lastActivity = feedback.elapsedSeconds;
    });

    press();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    EXPECT_TRUE(controller->isLiveFeedbackActive());
    EXPECT_EQ(controller->dictationUXState().message,
              QStringLiteral("Recording from Rezuror-Test-Microphone…"));

    test::MicrophoneFeeder feeder;
    ASSERT_TRUE(feeder.start()) << feeder.error().toStdString();
    ASSERT_TRUE(feeder.feedSpeech(QStringLiteral("Dictation starts on the routed microphone.")));
    feeder.feedSilence(4s);

    ASSERT_TRUE(test::waitUntil([&] { return loudest > 0.3; })) << "speech levels reach the window";
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->menuState().recordingState == DictationRecordingState::idle; },
        15s));
    EXPECT_GT(lastActivity, 0.5) << "the speech was heard";
    // The capture ended at the first buffer one second after the last activity.
    EXPECT_GE(lastElapsed - lastActivity, 1.0);
    EXPECT_LT(lastElapsed - lastActivity, 1.1);
    EXPECT_TRUE(controller->activeDictationUtterance() == std::nullopt ||
                controller->activeDictationUtterance()->hasRecordedFirstAudio);
}

// The microphone goes away while it records (unplugged; here its server module is unloaded):
// the recording ends at once as a device loss, says so, and what was said until then still
// goes to transcription.
TEST_F(PulseControllerTest, AMicrophoneThatGoesAwayMidRecordingEndsTheRecordingAndKeepsIt)
{
    REZUROR_REQUIRE_PULSE();
    PrivatePulseDaemon daemon;
    ASSERT_TRUE(daemon.isRunning());
    const QString fifo = QDir(daemon.folder()).filePath(QStringLiteral("mic.fifo"));
    const auto module = daemon.addPipeInput(QStringLiteral("rezuror_unplugged_mic"), fifo);
    ASSERT_TRUE(module);
    ScopedPulseServer server(daemon.address());
    makeController();
    ASSERT_EQ(controller->selectedMicrophoneCaptureInputID(),
              QStringLiteral("rezuror_unplugged_mic"));

    double loudest = 0;
    QObject::connect(controller.get(), &DictationMenuController::liveFeedbackChanged,
                     [&] { loudest = std::max(loudest, controller->liveFeedback().level); });
    press();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    test::MicrophoneFeeder feeder(test::MicrophoneFeeder::Pacing::realTime, fifo);
    ASSERT_TRUE(feeder.start()) << feeder.error().toStdString();
    ASSERT_TRUE(feeder.feedSpeech(QStringLiteral("Half of a sentence before the cable")));
    ASSERT_TRUE(test::waitUntil([&] { return loudest > 0.3; }, 15s)) << "speech levels arrive";

    ASSERT_TRUE(daemon.removeInput(*module));
    feeder.stop();

    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->menuState().recordingState == DictationRecordingState::idle; },
        10s))
        << "the recording must end when its microphone goes away";
    EXPECT_FALSE(controller->isLiveFeedbackActive());
    ASSERT_FALSE(stores->startFailureNotifications.messages.empty());
    EXPECT_EQ(stores->startFailureNotifications.messages.back(),
              DictationMenuController::microphoneDisconnectedText);
    // What was recorded is handed on to transcription.
    ASSERT_EQ(stores->resultScheduler.requests.size(), 1u);
    const TranscriptionJobRequest& request = stores->resultScheduler.requests.front();
    ASSERT_TRUE(request.recordingURL.has_value());
    EXPECT_GT(QFileInfo(request.recordingURL->toLocalFile()).size(), 1000);
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::transcribing);
}

TEST_F(PulseControllerTest, WithoutASoundServerAPressSaysSoAndAsksForNoPermission)
{
    QTemporaryDir nowhere;
    ScopedPulseServer server(QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("native")));
    makeController();

    press();
    ASSERT_TRUE(
        test::waitUntil([&] { return !stores->startFailureNotifications.messages.empty(); }));
    EXPECT_EQ(controller->dictationUXState(),
              (DictationUXState{
                  DictationUXPhase::failed, DictationMenuController::soundServerNotRunningText,
                  QStringLiteral("Open Sound Input"), ReadyCheckAction::openSoundInputSettings}));
    EXPECT_TRUE(stores->startMicrophoneAlerts.presented.empty())
        << "no microphone-access prompt: no privacy setting can start a sound server";
    ASSERT_FALSE(stores->startFailureNotifications.messages.empty());
    EXPECT_EQ(stores->startFailureNotifications.messages.back(),
              DictationMenuController::soundServerNotRunningText);
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
}

TEST_F(PulseControllerTest, AddedAndRemovedInputsReRouteAfterTheDebounceButNotWhileRecording)
{
    REZUROR_REQUIRE_PULSE();
    PrivatePulseDaemon daemon;
    ASSERT_TRUE(daemon.isRunning());
    const auto first =
        daemon.addInput(QStringLiteral("rezuror_route_first"), QStringLiteral("Route-First"));
    ASSERT_TRUE(first);
    ScopedPulseServer server(daemon.address());
    makeController(300ms);
    ASSERT_TRUE(controller->hasPulseAudioHardwareObserver());
    EXPECT_EQ(deviceIDs(), QStringList{QStringLiteral("rezuror_route_first")});
    EXPECT_EQ(routeRefreshes(QStringLiteral("hardware-change")), 0);

    const auto second =
        daemon.addInput(QStringLiteral("rezuror_route_second"), QStringLiteral("Route-Second"));
    ASSERT_TRUE(second);
    ASSERT_TRUE(test::waitUntil([&] { return deviceIDs().size() == 2; }));
    // The burst of server events the new input causes gives one refresh after the quiet time.
    test::waitUntil([] { return false; }, 900ms);
    EXPECT_EQ(routeRefreshes(QStringLiteral("hardware-change")), 1);
    EXPECT_EQ(controller->activeMicrophoneInputID(), QStringLiteral("rezuror_route_first"));

    // The user prefers the new input; while it records, another input coming changes no
    // routing. (Its own removal ends the recording: see the test of a lost microphone.)
    controller->setPreferredMicrophoneInputID(QStringLiteral("rezuror_route_second"));
    ASSERT_EQ(controller->selectedMicrophoneCaptureInputID(),
              QStringLiteral("rezuror_route_second"));
    press();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    const auto third =
        daemon.addInput(QStringLiteral("rezuror_route_third"), QStringLiteral("Route-Third"));
    ASSERT_TRUE(third);
    test::waitUntil([] { return false; }, 900ms);
    EXPECT_EQ(deviceIDs().size(), 2) << "no re-route while recording";
    EXPECT_EQ(routeRefreshes(QStringLiteral("hardware-change")), 1);

    // Once idle, the next change re-routes: the preferred input is gone and capture falls back.
    controller->stopDictation(false, false, false);
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    ASSERT_TRUE(daemon.removeInput(*second));
    ASSERT_TRUE(
        test::waitUntil([&] { return routeRefreshes(QStringLiteral("hardware-change")) == 2; }));
    EXPECT_FALSE(deviceIDs().contains(QStringLiteral("rezuror_route_second")));
    EXPECT_EQ(controller->microphoneInputWarningMessage(),
              QStringLiteral("Preferred microphone unavailable. Fell back to Route-First."));
    EXPECT_EQ(controller->selectedMicrophoneCaptureInputID(),
              QStringLiteral("rezuror_route_first"));
    EXPECT_EQ(controller->preferredMicrophoneInputID(), QStringLiteral("rezuror_route_second"));
}

} // namespace
} // namespace rezuror
