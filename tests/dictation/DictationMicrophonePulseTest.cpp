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
#include "platform/audio/SystemAudioStream.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/MicrophoneFeeder.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <thread>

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

// The real hardware, noting for each device question the test's thread asks (the thread the
// controller runs on) which batch of questions it belongs to: 0 outside any, otherwise the
// number of the outermost batch open. Questions of one batch share one reading of the device
// list from the server. Other threads' questions are passed on unnoted.
class BatchNotingHardware final : public platform::AudioHardware {
public:
    explicit BatchNotingHardware(platform::AudioHardware& real) : real_(real) {}

    const std::vector<int>& batchOfEachQuestion() const { return batches_; }
    void forgetQuestions() { batches_.clear(); }

    std::optional<std::vector<platform::AudioDeviceID>> deviceIDs() override
    {
        note();
        return real_.deviceIDs();
    }
    std::optional<platform::AudioDeviceID> defaultInputDevice() override
    {
        note();
        return real_.defaultInputDevice();
    }
    std::optional<QString> deviceUID(platform::AudioDeviceID device) override
    {
        note();
        return real_.deviceUID(device);
    }
    std::optional<QString> deviceName(platform::AudioDeviceID device) override
    {
        note();
        return real_.deviceName(device);
    }
    std::optional<std::vector<std::uint32_t>>
    inputStreamChannelCounts(platform::AudioDeviceID device) override
    {
        note();
        return real_.inputStreamChannelCounts(device);
    }
    std::optional<double> nominalSampleRate(platform::AudioDeviceID device) override
    {
        note();
        return real_.nominalSampleRate(device);
    }
    std::optional<std::uint32_t> transportType(platform::AudioDeviceID device) override
    {
        note();
        return real_.transportType(device);
    }
    std::optional<QString> aggregateMainSubDeviceUID(platform::AudioDeviceID device) override
    {
        note();
        return real_.aggregateMainSubDeviceUID(device);
    }
    platform::AudioCaptureAvailability captureAvailability() override
    {
        return real_.captureAvailability();
    }
    std::expected<std::uint32_t, platform::AudioStatus> defaultSystemOutputDevice() override
    {
        return real_.defaultSystemOutputDevice();
    }
    std::expected<std::vector<platform::AudioProcessObject>, platform::AudioStatus>
    processObjects() override
    {
        return real_.processObjects();
    }
    std::expected<platform::AudioStreamDescription, platform::AudioStatus>
    tapStreamDescription(std::uint32_t tap) override
    {
        return real_.tapStreamDescription(tap);
    }
    ListenerToken addHardwareListener(std::function<void()> onChange) override
    {
        return real_.addHardwareListener(std::move(onChange));
    }
    void removeHardwareListener(ListenerToken token) override
    {
        real_.removeHardwareListener(token);
    }
    std::unique_ptr<platform::AudioInputStream>
    makeInputStream(platform::AudioDeviceID device, const platform::AudioFormat& format,
                    platform::AudioInputProc proc) override
    {
        return real_.makeInputStream(device, format, std::move(proc));
    }
    std::unique_ptr<platform::SystemAudioStream>
    makeSystemAudioStream(platform::SystemAudioTapDescription description,
                          platform::SystemAudioProc proc) override
    {
        return real_.makeSystemAudioStream(std::move(description), std::move(proc));
    }
    void beginDeviceQueryBatch() override
    {
        if (isTestThread() && depth_++ == 0)
            ++outermost_;
        real_.beginDeviceQueryBatch();
    }
    void endDeviceQueryBatch() override
    {
        real_.endDeviceQueryBatch();
        if (isTestThread() && depth_ > 0)
            --depth_;
    }

private:
    bool isTestThread() const { return std::this_thread::get_id() == testThread_; }
    void note()
    {
        if (isTestThread())
            batches_.push_back(depth_ > 0 ? outermost_ : 0);
    }

    platform::AudioHardware& real_;
    const std::thread::id testThread_ = std::this_thread::get_id();
    // Touched by the test's thread only.
    int depth_ = 0;
    int outermost_ = 0;
    std::vector<int> batches_;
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
        noted = std::make_unique<BatchNotingHardware>(*hardware);
        platform::AudioHardware& audio = *noted;
        deviceManager = std::make_unique<SystemMicrophoneInputDeviceManager>(audio);
        permission = std::make_unique<SystemMicrophonePermissionController>(audio);
        monitor = std::make_unique<SystemRecordingFeedbackMonitor>(audio, latestAudio);
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        auto dependencies = stores->dependencies(registrar);
        dependencies.audioHardware = &audio;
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
    std::unique_ptr<BatchNotingHardware> noted;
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

// From the key to the first samples the press asks about the devices many times: both route
// refreshes list them and look up the default, the recorder resolves its device and reads
// its format. Each batch of questions is one reading of the device list from the server, a
// round trip on the way to the first samples: the whole press is one batch.
TEST_F(PulseControllerTest, APressAsksAboutTheDevicesInOneBatchFromTheKeyToTheRecording)
{
    REZUROR_REQUIRE_PULSE();
    PrivatePulseDaemon daemon;
    ASSERT_TRUE(daemon.isRunning());
    const QString fifo = QDir(daemon.folder()).filePath(QStringLiteral("mic.fifo"));
    ASSERT_TRUE(daemon.addPipeInput(QStringLiteral("rezuror_pressed_mic"), fifo));
    ASSERT_TRUE(daemon.addInput(QStringLiteral("rezuror_other_mic"), QStringLiteral("Other-Mic")));
    ScopedPulseServer server(daemon.address());
    makeController();
    controller->setPreferredMicrophoneInputID(QStringLiteral("rezuror_pressed_mic"));
    ASSERT_EQ(controller->selectedMicrophoneCaptureInputID(),
              QStringLiteral("rezuror_pressed_mic"));
    noted->forgetQuestions();

    press();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    ASSERT_TRUE(controller->isLiveFeedbackActive()) << "the recorder started";
    EXPECT_EQ(routeRefreshes(QStringLiteral("dictation-attempt")), 1);
    EXPECT_EQ(routeRefreshes(QStringLiteral("dictation-start-route-refresh")), 1);

    const std::vector<int>& batches = noted->batchOfEachQuestion();
    ASSERT_FALSE(batches.empty()) << "the press asked nothing about the devices";
    const std::set<int> distinct(batches.begin(), batches.end());
    QStringList seen;
    for (const int batch : batches)
        seen << QString::number(batch);
    EXPECT_EQ(distinct.size(), 1u) << "batch of each question, 0 for none: "
                                   << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(*distinct.begin(), 0) << "the press's questions went to the server one by one";
    controller->stopDictation(false, false, false);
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
