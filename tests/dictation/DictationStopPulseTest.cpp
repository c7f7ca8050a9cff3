// A dictation from the pipe microphone to its transcription: the real recorder over the test
// services' PulseAudio daemon, fed with espeak-ng speech, and the real job scheduler with
// whisper.cpp on the generated model.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "audio/SystemMicrophoneInputDeviceManager.h"
#include "audio/SystemMicrophonePermissionController.h"
#include "audio/SystemRecordingFeedbackMonitor.h"
#include "models/DownloadedModelArtifact.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/MicrophoneFeeder.h"
#include "support/SmallFileSystem.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "transcription/DeterministicSemanticTranscriptCleaner.h"
#include "transcription/LocalTranscriptionSignalLogging.h"
#include "transcription/SystemTranscriptionJobScheduler.h"
#include "transcription/WhisperContextCache.h"
#include "transcription/WhisperCppModelTranscriber.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// The length of a recording file in seconds, as sox reads it; none when it cannot.
std::optional<double> recordedSeconds(const QString& path)
{
    // Asks sox's soxi for the duration, which the option -D prints as a plain number of seconds.
    // Standard input is the null device, so the child cannot wait for or consume the test's own
    // input.
    QProcess soxi;
    soxi.setStandardInputFile(QProcess::nullDevice());
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-D"), path});
    // Covers a program that is missing or takes longer than 10 seconds, one that crashed, and one
    // that ended with an error, as for a file it cannot read. The wait comes first, since the exit
    // values mean something once the process has ended.
    if (!soxi.waitForFinished(10000) || soxi.exitStatus() != QProcess::NormalExit ||
        soxi.exitCode() != 0)
        return std::nullopt;
    // The line break after the number is trimmed off. Empty or other text leaves ok false, so it
    // gives no value instead of a length of 0.
    bool ok = false;
    const double seconds = QString::fromUtf8(soxi.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

// Passes everything to the real scheduler and keeps what went through: the requests the
// controller scheduled, and each result on its way to the handler the controller installed.
class ObservedScheduler final : public TranscriptionJobScheduling {
public:
    // Keeps a reference and does not own the scheduler, so the scheduler has to outlive the calls
    // made through this object.
    explicit ObservedScheduler(TranscriptionJobScheduling& scheduler) : scheduler_(scheduler) {}
    void setTranscriptionResultHandler(ResultHandler handler) override
    {
        ++handlerInstallations;
        // The real scheduler gets a wrapper in place of the controller's handler. Each result is
        // noted first and then passed on unchanged; an empty handler is skipped, as calling it
        // would throw.
        scheduler_.setTranscriptionResultHandler(
            [this, handler = std::move(handler)](const TranscriptionJobResult& result) {
                results.push_back(result);
                if (handler)
                    handler(result);
            });
    }
    void scheduleTranscriptionJob(const TranscriptionJobRequest& request) override
    {
        // The request is noted and its recording measured before it is passed on, because from
        // then on the job may finish and remove the file.
        requests.push_back(request);
        // The job removes the recording when it ends; keep what it held for the test.
        if (request.recordingURL)
            recordedDurations.push_back(recordedSeconds(request.recordingURL->toLocalFile()));
        scheduler_.scheduleTranscriptionJob(request);
    }

    int handlerInstallations = 0;
    std::vector<TranscriptionJobRequest> requests;
    // Has an entry for each request that names a recording. An entry without a value means that
    // sox could not read the file, which differs from having no entry.
    std::vector<std::optional<double>> recordedDurations;
    std::vector<TranscriptionJobResult> results;

private:
    TranscriptionJobScheduling& scheduler_;
};

class DictationStopPulseTest : public testing::Test {
protected:
    // Prepares the shared model once before the first test. The result is not checked here; SetUp
    // asks for the path again and fails if it is empty.
    static void SetUpTestSuite() { test::cachedTestWhisperModelPath(); }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(downloads.isValid());
        ASSERT_TRUE(recordings.isValid());
        const QString modelSource = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(modelSource.isEmpty());
        // Registered the way a finished download is: the store moves the file into place.
        const QString downloaded = downloads.filePath(QStringLiteral("model.bin"));
        // A copy is registered, because the store moves the file it is given and the cached model
        // has to remain for the other tests.
        ASSERT_TRUE(QFile::copy(modelSource, downloaded));
        const auto record = stores->modelStore.markModelDownloaded(
            stores->catalog.availableModels().front().id,
            DownloadedModelArtifact{QUrl::fromLocalFile(downloaded), std::nullopt,
                                    QFileInfo(downloaded).size()});
        ASSERT_TRUE(record.has_value());
        // Kept so that the scheduled request can be compared with the model ID and the path the
        // store settled on.
        model = *record;
    }
    // The controller goes first, while the recorder, the device services and the scheduler it
    // points to still exist.
    void TearDown() override { controller.reset(); }

    // Builds the real audio services and puts them in place of the harness's doubles. Set
    // recordingFolder and fallbackFolder before calling it, since they are read here and copied
    // into the recorder's options.
    void makeController()
    {
        // The hardware comes first, because the device manager, the permission controller and the
        // recorder all refer to it.
        hardware = std::make_unique<platform::PulseAudioHardware>();
        deviceManager = std::make_unique<SystemMicrophoneInputDeviceManager>(*hardware);
        permission = std::make_unique<SystemMicrophonePermissionController>(*hardware);
        SystemRecordingFeedbackMonitor::Options options;
        const QString folder = recordingFolder.value_or(recordings.path());
        // The folder is captured by value, as the recorder calls this function after
        // makeController has returned.
        options.temporaryDirectory = [folder]() -> std::expected<QString, QString> {
            return folder;
        };
        const QString fallback = fallbackFolder.value_or(recordings.path());
        options.fallbackDirectory = [fallback]() -> std::expected<QString, QString> {
            return fallback;
        };
        recorder =
            std::make_unique<SystemRecordingFeedbackMonitor>(*hardware, latestAudio, options);
        // Toggle mode and English are saved before the controller is built; the language comes
        // back as "en" in the scheduled request.
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        stores->stopLanguageStore.saveDictationLanguage(DictationLanguage::english);
        auto dependencies = stores->dependencies(registrar);
        dependencies.audioHardware = hardware.get();
        dependencies.microphoneInputDeviceManager = deviceManager.get();
        dependencies.microphonePermissionController = permission.get();
        dependencies.recordingFeedbackMonitor = recorder.get();
        dependencies.latestDictationAudioStore = &latestAudio;
        // The controller talks to the observing scheduler, which passes the work on to the real
        // one.
        dependencies.transcriptionJobScheduler = &scheduler;
        controller = std::make_unique<DictationMenuController>(dependencies);
        stores->controller = controller.get();
    }

    test::TemporaryHome home;
    QTemporaryDir downloads;
    QTemporaryDir recordings; // where the recorder writes its files
    // In place of `recordings`: the folder for recordings, and the one used when it is full.
    std::optional<QString> recordingFolder;
    std::optional<QString> fallbackFolder;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    DownloadedModelRecord model;

    // The logger and the context cache are declared before the scheduler, whose transcriber refers
    // to them, so they are destroyed after it.
    NoOpLocalTranscriptionSignalLogger engineSignals;
    WhisperContextCache contextCache;
    SystemTranscriptionJobScheduler realScheduler{SystemTranscriptionJobScheduler::Services{
        .transcriptCleaner = std::make_shared<DeterministicSemanticTranscriptCleaner>(),
        .modelTranscriber =
            std::make_shared<WhisperCppModelTranscriber>(engineSignals, 2, contextCache),
    }};
    ObservedScheduler scheduler{realScheduler};

    LatestDictationAudioStore latestAudio;
    std::unique_ptr<platform::PulseAudioHardware> hardware;
    std::unique_ptr<SystemMicrophoneInputDeviceManager> deviceManager;
    std::unique_ptr<SystemMicrophonePermissionController> permission;
    std::unique_ptr<SystemRecordingFeedbackMonitor> recorder;
    std::unique_ptr<DictationMenuController> controller;
};

// Runs one whole dictation: start, speech, stop, one job, one result. The utterance ID taken at
// the start has to come back in both the request and the result, which ties the three stages
// together.
TEST_F(DictationStopPulseTest, SpokenDictationBecomesOneJobWhoseResultReachesTheController)
{
    REZUROR_REQUIRE_PULSE();
    REZUROR_REQUIRE_MICROPHONE();
    makeController();
    // Construction has to install the result handler, and do it once; without it a result would
    // have nowhere to go.
    ASSERT_EQ(scheduler.handlerInstallations, 1);
    // Holds the peak, because the level drops again between words and a look at the current value
    // could miss it.
    double loudest = 0;
    QObject::connect(controller.get(), &DictationMenuController::liveFeedbackChanged,
                     [&] { loudest = std::max(loudest, controller->liveFeedback().level); });

    controller->toggleDictationFromMenu();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    ASSERT_TRUE(controller->isLiveFeedbackActive());
    ASSERT_TRUE(controller->activeDictationUtterance().has_value());
    // Copied now, since the controller forgets the utterance once its result has arrived.
    const QUuid utteranceID = controller->activeDictationUtterance()->id;

    test::MicrophoneFeeder feeder;
    ASSERT_TRUE(feeder.start()) << feeder.error().toStdString();
    ASSERT_TRUE(feeder.feedSpeech(QStringLiteral("Hello world, this dictation stops now.")));
    ASSERT_TRUE(feeder.waitUntilDrained(20s));
    // The level shows that the speech came through Pulse to the recorder and not merely that the
    // pipe took it.
    ASSERT_TRUE(test::waitUntil([&] { return loudest >= 0.3; })) << "the speech was heard";
    // The end of the speech is still in the pipe and Pulse's buffers; the silence after it
    // pushes it through to the recorder before the stop.
    feeder.feedSilence(500ms);
    ASSERT_TRUE(feeder.waitUntilDrained(5s));

    // The second toggle is the stop. The checks below follow without turning the event loop, so
    // the job has to be scheduled before this call returns.
    controller->toggleDictationFromMenu();

    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->isLiveFeedbackActive());
    ASSERT_EQ(scheduler.requests.size(), 1u);
    // The reference stays valid because no further request is added to the list during this test.
    const TranscriptionJobRequest& request = scheduler.requests.front();
    EXPECT_EQ(request.utteranceID, utteranceID);
    EXPECT_EQ(request.mode, DictationProcessingMode::offline);
    EXPECT_EQ(request.modelID, model.modelID);
    EXPECT_EQ(request.modelFilePath, model.filePath);
    EXPECT_EQ(request.dictationLanguageCode, QStringLiteral("en"));
    EXPECT_FALSE(request.cloudSTTEnabled);
    EXPECT_FALSE(request.useRealtimeFastPath);
    EXPECT_FALSE(request.realtimeFinal.has_value());
    EXPECT_EQ(request.liveTranslationMode, LiveTranslationMode::disabled());
    // The recording is the committed file of this capture, holding the spoken audio.
    ASSERT_TRUE(request.recordingURL.has_value());
    ASSERT_EQ(scheduler.recordedDurations.size(), 1u);
    ASSERT_TRUE(scheduler.recordedDurations.front().has_value()) << "an audio file sox can read";
    // Longer than 1.5 s means that the file holds the spoken sentence and not just a header or its
    // first moments.
    EXPECT_GT(*scheduler.recordedDurations.front(), 1.5);
    // The controller has already taken the recording for the job, so a second taker must find
    // nothing.
    EXPECT_FALSE(latestAudio.takeLatestRecordingURL().has_value());
    EXPECT_TRUE(controller->isTranscriptionInProgress());

    // The real engine does the work here, so the limit is generous; the wait ends as soon as a
    // result arrives.
    ASSERT_TRUE(test::waitUntil([&] { return !scheduler.results.empty(); }, 60s));
    ASSERT_EQ(scheduler.results.size(), 1u);
    EXPECT_EQ(scheduler.results.front().metadata().utteranceID(), utteranceID);
    EXPECT_EQ(scheduler.results.front().metadata().source(),
              TranscriptionResultSource::localWhisper);
    // The controller took the result: the job's pending event is gone and the lifecycle ended.
    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_FALSE(controller->activeDictationUtterance().has_value());
    // The job's recording is removed once the result is delivered.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !QFileInfo::exists(request.recordingURL->toLocalFile()); }, 5s));
}

// The microphone delivers audio, but without speech. The stop therefore has a real recording in
// hand and has to decide against a job, delete the file and finish the utterance at once, since no
// result will come to do so.
TEST_F(DictationStopPulseTest, SilenceFromTheMicrophoneSchedulesNothingAndDeletesTheRecording)
{
    REZUROR_REQUIRE_PULSE();
    REZUROR_REQUIRE_MICROPHONE();
    makeController();
    controller->toggleDictationFromMenu();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    test::MicrophoneFeeder feeder;
    ASSERT_TRUE(feeder.start()) << feeder.error().toStdString();
    feeder.feedSilence(1500ms);
    ASSERT_TRUE(feeder.waitUntilDrained(10s));
    // The recorder has written frames by now: the stop commits a real file.
    ASSERT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 1.0; }));
    const QDir folder(recordings.path());
    // Shows that a file exists before the stop; without this, the empty folder at the end would
    // prove nothing.
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 1) << "the recording being written";

    controller->toggleDictationFromMenu();

    EXPECT_TRUE(scheduler.requests.empty());
    EXPECT_FALSE(latestAudio.takeLatestRecordingURL().has_value());
    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_FALSE(controller->activeDictationUtterance().has_value());
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{}) << "the recording is deleted";
}

// Tells where the fallback folder lies. Both cases begin with a full disk under the recordings'
// folder.
struct FullFolderCase {
    const char* name;
    bool fallbackHasRoom; // the fallback folder is on another disk with room; else on the full one
};

// Runs the dictation fixture once per case, with its own folders and controller each time.
class DictationFullRecordingFolder : public DictationStopPulseTest,
                                     public testing::WithParamInterface<FullFolderCase> {};

// The disk of the recordings' folder is full when the dictation starts: the recording goes to
// the fallback folder and is transcribed whole; with no room there either, the user is told
// that the disk is full instead of that no audio was captured, and no job runs.
TEST_P(DictationFullRecordingFolder, AFullDiskKeepsTheRecordingElsewhereOrSaysWhatHappened)
{
    REZUROR_REQUIRE_PULSE();
    REZUROR_REQUIRE_MICROPHONE();
    test::SmallFileSystem disk;
    REZUROR_MOUNT_SMALL_FILE_SYSTEM(disk);
    // Set before makeController, which reads the folder. In the case with room the fallback stays
    // unset and so becomes the `recordings` folder on another disk; otherwise both paths lead to
    // the full disk.
    recordingFolder = disk.path();
    if (!GetParam().fallbackHasRoom)
        fallbackFolder = disk.path();
    // The disk is filled before the controller exists, so the recorder meets a full disk from its
    // first write.
    ASSERT_TRUE(disk.fill());
    makeController();
    double loudest = 0;
    QObject::connect(controller.get(), &DictationMenuController::liveFeedbackChanged,
                     [&] { loudest = std::max(loudest, controller->liveFeedback().level); });
    controller->toggleDictationFromMenu();
    // Recording has to begin in both cases: a full disk does not stop the start, and its effect
    // shows at the stop.
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    test::MicrophoneFeeder feeder;
    ASSERT_TRUE(feeder.start()) << feeder.error().toStdString();
    ASSERT_TRUE(feeder.feedSpeech(QStringLiteral("Hello world, the disk is full.")));
    ASSERT_TRUE(feeder.waitUntilDrained(20s));
    ASSERT_TRUE(test::waitUntil([&] { return loudest >= 0.3; })) << "the speech was heard";
    feeder.feedSilence(500ms);
    ASSERT_TRUE(feeder.waitUntilDrained(5s));
    controller->toggleDictationFromMenu();

    // The beginning of the message is enough to recognise it; the text after it is not compared.
    const QString told = QStringLiteral(
        "The recording could not be saved: the disk that holds rezuror's temporary folder");
    if (GetParam().fallbackHasRoom) {
        ASSERT_EQ(scheduler.requests.size(), 1u);
        ASSERT_TRUE(scheduler.requests.front().recordingURL.has_value());
        // The path has to lie under `recordings`, because the recordings' folder proper is on the
        // full disk.
        EXPECT_TRUE(
            scheduler.requests.front().recordingURL->toLocalFile().startsWith(recordings.path()))
            << "the recording went to the fallback folder";
        ASSERT_EQ(scheduler.recordedDurations.size(), 1u);
        ASSERT_TRUE(scheduler.recordedDurations.front().has_value());
        EXPECT_GT(*scheduler.recordedDurations.front(), 1.5) << "the whole utterance was kept";
        // With the recording saved elsewhere, the user must not be told that it was lost. Other
        // notifications are allowed.
        for (const QString& message : stores->startFailureNotifications.messages)
            EXPECT_FALSE(message.startsWith(told)) << message.toStdString();
        // The job has to run to its end with the file from the fallback folder, not merely be
        // scheduled.
        EXPECT_TRUE(test::waitUntil([&] { return !scheduler.results.empty(); }, 60s));
    } else {
        EXPECT_TRUE(scheduler.requests.empty()) << "a job without audio can only fail";
        EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::failed);
        EXPECT_TRUE(controller->dictationUXState().message.startsWith(told))
            << controller->dictationUXState().message.toStdString();
        // Keeps the messages that contain the text and requires exactly one, so the user is told
        // about the disk once.
        EXPECT_TRUE(stores->startFailureNotifications.messages.filter(told).size() == 1)
            << stores->startFailureNotifications.messages.join('|').toStdString();
        // Without a job no result will arrive, so the progress state must not be left waiting for
        // one.
        EXPECT_FALSE(controller->isTranscriptionInProgress());
    }
}

// The names given here are appended to the test names, so they hold just letters.
INSTANTIATE_TEST_SUITE_P(Cases, DictationFullRecordingFolder,
                         testing::Values(FullFolderCase{"fallbackHasRoom", true},
                                         FullFolderCase{"noRoomAnywhere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
