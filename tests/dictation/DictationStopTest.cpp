// The stop of a capture and the job it hands on, against the controller's real stores. The
// recorder is a double that commits a real WAV file the way the recorder does; the scheduler
// is a double that keeps the requests and the result handler the controller installed.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "delivery/SystemAppContextAtSpiReader.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/SpeechSamples.h"
#include "transcription/TranscriptionJobScheduling.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;

// Real speech, made once per test process; each recording is a copy of it.
QString speechTemplate()
{
    // Declared before path so that it exists when the lambda writes into it. As a static it also
    // outlives each fixture, and its destructor removes the folder at the end of the process.
    static QTemporaryDir folder;
    // The lambda runs on the first call alone, so a failed synthesis is not tried again: the empty
    // string stays for the rest of the process, and SetUp then fails each test with the hint about
    // the needed tools.
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("speech.wav"));
        return test::synthesizeSpeechWav(QStringLiteral("please schedule this dictation"), 16000, 1,
                                         file)
                   ? file
                   : QString();
    }();
    return path;
}

// Commits a copy of the speech file to the latest-recording store on stop, as the recorder
// does with a recording that has audio. The sample callback lets the test play levels.
class CommittingRecorder final : public RecordingFeedbackMonitoring {
public:
    // Keeps a reference to the store, so the store has to outlive the recorder. In the fixture
    // latestAudio is declared ahead of recorder for that reason.
    CommittingRecorder(LatestDictationAudioStore& store, QString folder)
        : store_(store), folder_(std::move(folder))
    {
    }
    std::optional<QString> debugAudioRetentionDirectoryURL() const override { return {}; }
    void setDebugAudioRetentionDirectoryURL(const std::optional<QString>&) override {}
    // Keeps the sample callback and ignores the device, the buffer callback and the capture-lost
    // callback. It reports success each time, so no test here can reach a failed start through
    // this double.
    bool start(const std::optional<QString>&, SampleCallback sample, BufferCallback,
               CaptureLostCallback) override
    {
        onSample = std::move(sample);
        ++startCount;
        return true;
    }
    // Does its whole work before returning: when the controller's call to stop() comes back, the
    // file is on disk and the store already knows it.
    void stop() override
    {
        ++stopCount;
        // Once the callback is dropped, playLevel() fails at its first assertion until the next
        // start(), so a test cannot feed levels into a capture that has ended.
        onSample = {};
        // The number goes up before it is used, so the first file is rezuror-recording-1.wav and
        // the second rezuror-recording-2.wav. Names must differ because QFile::copy refuses to
        // overwrite an existing file.
        const QString file =
            QStringLiteral("%1/rezuror-recording-%2.wav").arg(folder_).arg(++recordingNumber);
        // When the copy fails, nothing is listed and the store is not told. Tests therefore assert
        // the size of committed before they read its front.
        if (QFile::copy(speechTemplate(), file)) {
            committed.push_back(file);
            store_.storeLatestRecordingURL(file);
        }
    }
    // Counts as a stop but commits no file. stopCount covers both ways of ending a capture, while
    // an entry in committed shows that it went through stop().
    void cancel() override { ++stopCount; }
    void keepConnected(const std::optional<QString>&) override {}
    void disconnect() override {}

    // Empty before the first start() and after stop(), which is what playLevel() checks before it
    // calls it.
    SampleCallback onSample;
    // Paths stay listed after the controller deletes the files, so a test can ask whether a given
    // recording is still on disk.
    std::vector<QString> committed;
    int startCount = 0;
    int stopCount = 0;
    int recordingNumber = 0;

private:
    LatestDictationAudioStore& store_;
    QString folder_;
};

// Runs no job. A test ends a job by calling handler itself, so it chooses the moment, the order
// and the content of each result.
class KeepingScheduler final : public TranscriptionJobScheduling {
public:
    void setTranscriptionResultHandler(ResultHandler value) override
    {
        handler = std::move(value);
        ++handlerInstallations;
    }
    // Stores a copy, so the request can be inspected after the controller's own object is gone.
    // The newest request is at the back.
    void scheduleTranscriptionJob(const TranscriptionJobRequest& request) override
    {
        requests.push_back(request);
    }
    ResultHandler handler;
    int handlerInstallations = 0;
    std::vector<TranscriptionJobRequest> requests;
};

// The order of the members matters. Each one that takes a path, pointer or reference from another
// is declared after it: stores after home, registrar after system, recorder after latestAudio and
// recordings, selectionReader after stores.
class DictationStopTest : public testing::Test {
protected:
    // Before any test points TMPDIR at its own folder, so that the speech outlives every test.
    static void SetUpTestSuite() { speechTemplate(); }

    // A fatal failure here keeps GoogleTest from running the test body, so the bodies can rely on
    // valid folders, existing speech and a model record.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(recordings.isValid());
        ASSERT_FALSE(speechTemplate().isEmpty()) << "espeak-ng and sox are needed";
        // Marks the first model of the catalog as downloaded, before any controller exists. The
        // record is kept because tests compare its id and file path with those in the request, and
        // one test deletes the file.
        const auto record = stores->modelStore.markModelDownloaded(
            stores->catalog.availableModels().front().id, std::nullopt);
        ASSERT_TRUE(record.has_value());
        model = *record;
    }

    // Called by the test body and not by SetUp, so that a test can first put languages,
    // glossaries, permissions or selections into the stores that the controller is built on.
    void makeController(DictationRecordingMode mode = DictationRecordingMode::toggle)
    {
        stores->recordingModeStore.saveRecordingMode(mode);
        auto dependencies = stores->dependencies(registrar);
        // The doubles and the selection reader replace what the harness filled in. They are passed
        // as plain pointers to members of the fixture, which keeps owning them.
        dependencies.recordingFeedbackMonitor = &recorder;
        dependencies.latestDictationAudioStore = &latestAudio;
        dependencies.transcriptionJobScheduler = &scheduler;
        dependencies.appContextAtSpiReader = &selectionReader;
        controller = std::make_unique<DictationMenuController>(dependencies);
        // Session mode is never stored: it is set on the running controller.
        controller->setRecordingMode(mode);
        stores->controller = controller.get();
    }
    // Uses the menu's toggle, so it expects a controller that is not recording. Its assertions
    // return from this helper and not from the test, which is why several callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void startRecording()
    {
        controller->toggleDictationFromMenu();
        // The state is polled while events are processed, because the start may finish on a later
        // turn of the loop.
        ASSERT_TRUE(test::waitUntil([&] {
            return controller->menuState().recordingState == DictationRecordingState::recording;
        }));
        // Callers dereference activeDictationUtterance() right after this helper, so a recording
        // without an utterance has to fail here.
        ASSERT_TRUE(controller->activeDictationUtterance().has_value());
    }
    // Levels reach the controller on a later turn of the event loop, as from the audio thread.
    void playLevel(double elapsedSeconds, double level)
    {
        // A clear failure in place of a call through an empty callback, for instance when the
        // recorder was not started.
        ASSERT_TRUE(recorder.onSample);
        recorder.onSample({elapsedSeconds, level});
        // The elapsed time serves as the mark that the sample has arrived. It is the same double
        // on both sides, so exact comparison works, but it must differ from the value already
        // shown or the wait ends before the sample is handled.
        ASSERT_TRUE(test::waitUntil(
            [&] { return controller->liveFeedback().elapsedSeconds == elapsedSeconds; }, 2s));
    }
    // Records one utterance with speech and stops it, which schedules its one job.
    void recordAndStopWithSpeech()
    {
        // Counting first lets the helper be used again in a test that already has requests: with
        // one scheduled before, it expects two afterwards.
        const auto scheduled = scheduler.requests.size();
        ASSERT_NO_FATAL_FAILURE(startRecording());
        // Level 0.6 stands for speech in these tests. The cases without a job use 0.02 for silence
        // at the same elapsed time.
        ASSERT_NO_FATAL_FAILURE(playLevel(0.4, 0.6));
        // The first argument asks for a transcription job. The count is checked right after the
        // call with no wait, so the job has to be scheduled before stopDictation() returns.
        ASSERT_TRUE(controller->stopDictation(true, false, false));
        ASSERT_EQ(scheduler.requests.size(), scheduled + 1);
    }
    // Built anew from the controller's signals on each call, in the order they are held. Signals
    // of other kinds, and stage signals without a stage, are left out.
    std::vector<DictationStage> stages() const
    {
        std::vector<DictationStage> result;
        for (const auto& event : controller->observabilitySignalEvents())
            if (event.kind == ObservabilitySignalKind::dictationStage && event.dictationStage)
                result.push_back(*event.dictationStage);
        return result;
    }
    // Looks at the whole life of the controller. With two utterances in one test it cannot tell
    // which of them reached the stage.
    bool hasStage(DictationStage stage) const { return std::ranges::count(stages(), stage) > 0; }

    test::TemporaryHome home;
    QTemporaryDir recordings;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    LatestDictationAudioStore latestAudio;
    CommittingRecorder recorder{latestAudio, recordings.path()};
    KeepingScheduler scheduler;
    // The focused field of the in-memory desktop's editor, read as the program reads it.
    SystemAppContextAtSpiReader selectionReader{*stores->resultDesktop.workspace,
                                             *stores->resultDesktop.accessibility};
    // The record SetUp obtained for the one model it marked as downloaded.
    DownloadedModelRecord model;
    // Declared last and so destroyed first, while the stores, the recorder, the scheduler and the
    // reader it was given pointers to still exist.
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(DictationStopTest, StopWithSpeechSchedulesExactlyOneCompleteRequest)
{
    stores->stopLanguageStore.saveDictationLanguage(DictationLanguage::korean);
    // Context capture is on by default; the permission it needs is granted on this desktop.
    stores->accessibilitySettings.refreshPermissionStatus();
    makeController();
    // The user selected "hello" in the editor's line before starting; the selection changes
    // afterwards, as the paste of the text will change it.
    stores->resultDesktop.select(stores->resultDesktop.line, 0, 5);
    startRecording();
    stores->resultDesktop.select(stores->resultDesktop.line, 6, 5);
    playLevel(0.4, 0.6);
    // A copy and not a reference, because the stop changes the active utterance, for example its
    // hasScheduledTerminalRequest flag.
    const ActiveDictationUtterance utterance = *controller->activeDictationUtterance();

    EXPECT_TRUE(controller->stopDictation(true, false, false));

    EXPECT_EQ(recorder.stopCount, 1);
    ASSERT_EQ(recorder.committed.size(), 1u);
    ASSERT_EQ(scheduler.requests.size(), 1u);
    // The request is compared as a whole. Fields not set here keep their defaults, so the
    // glossary, for one, is expected to be at its default too. A new field of the request may need
    // a line here.
    TranscriptionJobRequest expected;
    expected.mode = DictationProcessingMode::offline;
    expected.modelID = model.modelID;
    expected.modelFilePath = model.filePath;
    expected.foregroundAppIdentifier = QStringLiteral("org.example.Editor");
    expected.selectedTextSnippet = QStringLiteral("hello");
    // Taken from the utterance itself, so this checks that the context is handed on unchanged and
    // not what it contains. The next test looks at the content.
    expected.writingStyleContext = utterance.requestContext.writingStyleContext;
    expected.liveTranslationMode = LiveTranslationMode::disabled();
    expected.dictationLanguageCode = QStringLiteral("ko");
    expected.utteranceID = utterance.id;
    expected.recordingURL = QUrl::fromLocalFile(recorder.committed.front());
    expected.realtimeResultSource = TranscriptionResultSource::realtime;
    expected.initialFallbackTier = TranscriptionFallbackTier::none;
    EXPECT_EQ(scheduler.requests.front(), expected);

    // The file now belongs to the job: the store let go of it without deleting it.
    EXPECT_TRUE(QFileInfo::exists(recorder.committed.front()));
    EXPECT_FALSE(latestAudio.takeLatestRecordingURL().has_value());

    ASSERT_EQ(controller->pendingDictationEvents().size(), 1u);
    const PendingDictationEvent& pending = controller->pendingDictationEvents().front();
    EXPECT_EQ(pending.utteranceID, utterance.id);
    EXPECT_EQ(pending.mode, DictationProcessingMode::offline);
    EXPECT_GE(pending.inputDuration, 0.0);
    EXPECT_EQ(pending.appContext,
              QStringLiteral(
                  R"({"foregroundAppIdentifier":"org.example.Editor","selectedTextSnippet":"hello"})"));

    // The utterance is finalising: one job, latched, with the batch telemetry.
    ASSERT_TRUE(controller->activeDictationUtterance().has_value());
    EXPECT_TRUE(controller->activeDictationUtterance()->hasScheduledTerminalRequest);
    EXPECT_EQ(controller->activeDictationUtterance()->telemetrySource,
              DictationTelemetrySource::batch);
    EXPECT_EQ(controller->activeDictationUtterance()->telemetryFallback,
              DictationTelemetryFallback::none);
    EXPECT_TRUE(controller->isTranscriptionInProgress());
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::dictation);
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::transcribing);
    EXPECT_EQ(controller->dictationUXState().message, QStringLiteral("Transcribing…"));
    EXPECT_EQ(controller->lastScheduledTranscriptionMode(), DictationProcessingMode::offline);
    EXPECT_TRUE(hasStage(DictationStage::release));
    EXPECT_TRUE(hasStage(DictationStage::schedulerCommitted));

    // A second stop finds nothing recording and schedules nothing more.
    EXPECT_FALSE(controller->stopDictation(true, false, false));
    EXPECT_EQ(scheduler.requests.size(), 1u);
    EXPECT_EQ(recorder.stopCount, 1);
}

TEST_F(DictationStopTest, TheRequestCarriesTheGlossaryAndTheWritingStyleInEffect)
{
    // A user of an older version: only the legacy list, padded and with a case variant.
    stores->defaults.setData("dictation.glossary.terms",
                             R"(["Postgres"," postgres ","Kubernetes",""])");
    stores->writingStyleStore.saveWritingStyleProfiles(
        {{WritingStyleCategory::email,
          WritingStyleProfile::make(WritingTone::casual, std::nullopt, WritingLength::direct,
                                    "sign with J")}});
    stores->resultDesktop.setFrontmost("thunderbird");
    // Context capture is on by default; the permission it needs is granted on this desktop.
    stores->accessibilitySettings.refreshPermissionStatus();
    makeController();
    // Four entries become two: " postgres " is trimmed and then matches "Postgres" without regard
    // to case, the first spelling stays, and the empty entry is dropped.
    EXPECT_EQ(controller->glossaryTerms(), (QStringList{"Postgres", "Kubernetes"}));
    recordAndStopWithSpeech();

    const TranscriptionJobRequest& request = scheduler.requests.back();
    EXPECT_EQ(request.glossaryTerms, (QStringList{"Postgres", "Kubernetes"}));
    ASSERT_TRUE(request.foregroundAppIdentifier.has_value());
    ASSERT_TRUE(request.writingStyleContext.has_value());
    // The mail client is known by its desktop id.
    EXPECT_EQ(request.writingStyleContext->foregroundAppIdentifier, QString("thunderbird"));
    EXPECT_EQ(request.writingStyleContext->category, WritingStyleCategory::email);
    EXPECT_EQ(request.writingStyleContext->profile.tone, WritingTone::casual);
    EXPECT_EQ(request.writingStyleContext->profile.customHabits, "sign with J");

    // The start migrated the legacy list into the document the next launch reads.
    ASSERT_TRUE(stores->defaults.flush());
    // A second reader opened on the same file after the flush, so the check covers what was
    // written to disk and not what the first object holds in memory.
    platform::JsonFileUserDefaults reread(
        QDir(home.configHome()).filePath("rezuror/defaults.json"));
    const auto document = GlossaryDocumentV1::decode(
        reread.dataValue("dictation.glossary.document.v1").value_or(QByteArray()));
    ASSERT_TRUE(document.has_value());
    // The expected document is built from the four legacy entries as they were stored, not from
    // the two terms the controller reports.
    EXPECT_EQ(*document,
              GlossaryDocumentV1::withTerms({"Postgres", " postgres ", "Kubernetes", ""}));
}

// What the job and the event log learn of the text the user had selected when the dictation
// started: the selection of a text field, trimmed and cut to 500 characters, and only while
// context capture is on.
struct SelectionCase {
    // Becomes the suffix of the test's name, so it has to be unique in its table and made of
    // letters and digits.
    const char* name;
    bool contextCapture;
    const char* field; // "line", "area" or "password"
    QString fieldText;
    // A start and a length, not a start and an end: 0 and 9 in "Dear team, hello" select "Dear
    // team".
    qint64 location, length;
    // No value means that the request carries no snippet at all, which is not the same as an empty
    // one.
    std::optional<QString> expected;
};

// Combines the fixture with the parameter interface, so each case gets its own home, stores and
// controller.
class DictationStopSelectionTest : public DictationStopTest,
                                   public testing::WithParamInterface<SelectionCase> {};

TEST_P(DictationStopSelectionTest, TheJobAndTheEventLogCarryTheSelectionOfTheStart)
{
    const SelectionCase& c = GetParam();
    auto& desktop = stores->resultDesktop;
    stores->accessibilitySettings.refreshPermissionStatus();
    // Capture is on unless changed, so the settings are touched for the one case that needs it
    // off, and before the controller is built.
    if (!c.contextCapture) {
        ASSERT_TRUE(stores->accessibilitySettings.requestSettingsChange({false, true}));
    }
    // Any name other than "area" and "password" selects the line, so a case for another field
    // needs a branch of its own here.
    const platform::AccessibilityElement field = QLatin1String(c.field) == "area" ? desktop.area
                                                 : QLatin1String(c.field) == "password"
                                                     ? desktop.password
                                                     : desktop.line;
    // The text goes in before the selection, because the range refers to positions in it, and both
    // are in place before the dictation starts.
    desktop.accessibility->setText(field, c.fieldText);
    desktop.select(field, c.location, c.length);
    makeController();
    recordAndStopWithSpeech();

    const TranscriptionJobRequest& request = scheduler.requests.back();
    EXPECT_EQ(request.selectedTextSnippet, c.expected);
    ASSERT_EQ(controller->pendingDictationEvents().size(), 1u);
    const std::optional<QString> appContext = controller->pendingDictationEvents().front().appContext;
    // With capture off the application's identifier is withheld along with the text, and the
    // pending event stores no context, so there is nothing to parse below.
    if (!c.contextCapture) {
        EXPECT_FALSE(request.foregroundAppIdentifier.has_value());
        // GoogleTest evaluates the message when the expectation fails, which is when appContext
        // holds a value, so the dereference is valid.
        EXPECT_FALSE(appContext.has_value()) << appContext->toStdString();
        return;
    }
    ASSERT_TRUE(appContext.has_value());
    const QJsonObject stored = QJsonDocument::fromJson(appContext->toUtf8()).object();
    EXPECT_EQ(stored.value(QStringLiteral("foregroundAppIdentifier")).toString(),
              QStringLiteral("org.example.Editor"));
    // Reading a missing key also gives an empty string, so the case without a selection has to ask
    // whether the key is present.
    if (c.expected) {
        EXPECT_EQ(stored.value(QStringLiteral("selectedTextSnippet")).toString(), *c.expected);
    } else {
        EXPECT_FALSE(stored.contains(QStringLiteral("selectedTextSnippet")))
            << appContext->toStdString();
    }
}

// 600 characters in two halves, so that the cut shows which end was kept: the first 500 are all
// 300 of "a" followed by 200 of "b".
const QString longSelection = QString(300, QLatin1Char('a')) + QString(300, QLatin1Char('b'));

// The area's 17 characters are its whole text: the outer blanks and the last newline go, the
// newline between the words stays. In "a     b" the range 1, 5 covers the five blanks alone, so
// trimming leaves nothing and the snippet is absent. The password field is fully selected and
// still yields no snippet.
INSTANTIATE_TEST_SUITE_P(
    Cases, DictationStopSelectionTest,
    testing::Values(
        SelectionCase{"wordOfALine", true, "line", QStringLiteral("Dear team, hello"), 0, 9,
                      QStringLiteral("Dear team")},
        SelectionCase{"paddedLinesOfAnArea", true, "area", QStringLiteral("  first\nsecond  \n"),
                      0, 17, QStringLiteral("first\nsecond")},
        SelectionCase{"cutToFiveHundredCharacters", true, "area", longSelection, 0, 600,
                      longSelection.left(500)},
        SelectionCase{"onlyBlanks", true, "line", QStringLiteral("a     b"), 1, 5, std::nullopt},
        SelectionCase{"nothingSelected", true, "line", QStringLiteral("hello"), 2, 0,
                      std::nullopt},
        SelectionCase{"passwordField", true, "password", QStringLiteral("hunter2"), 0, 7,
                      std::nullopt},
        SelectionCase{"contextCaptureOff", false, "line", QStringLiteral("Dear team"), 0, 9,
                      std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictationStopTest, ActiveLearnedTermsOfTheApplicationJoinTheGlossaryWhileLearningIsOn)
{
    stores->glossaryStore.saveGlossaryTerms({"Postgres"});
    // The entries differ in value, application and status; the other arguments are the same for
    // each, so that those three decide the outcome. make() returns an optional, which is
    // dereferenced unchecked because the values are fixed here.
    const auto entry = [](const QString& value, const QString& app,
                          LearnedGlossaryEntryStatus status) {
        return *LearnedGlossaryEntryV2::make(QUuid::createUuid(), value, app, 0.9, 2, status,
                                             QDateTime::currentDateTimeUtc(),
                                             QDateTime::currentDateTimeUtc());
    };
    stores->glossaryStore.saveGlossaryLearningDocument(
        {2,
         {entry("POSTGRES", "org.example.Editor", LearnedGlossaryEntryStatus::active),
          entry("Grafana", "org.example.Editor", LearnedGlossaryEntryStatus::active),
          entry("Loki", "org.example.Editor", LearnedGlossaryEntryStatus::pending),
          entry("Tempo", "org.example.other", LearnedGlossaryEntryStatus::active)}});
    stores->defaults.setBool("dictation.edit.feedback.enabled", true);
    stores->accessibilitySettings.refreshPermissionStatus();
    makeController();
    recordAndStopWithSpeech();
    // Learned terms are chosen by application, so a wrong identifier is reported first and not as
    // a puzzling difference in the glossary.
    ASSERT_EQ(scheduler.requests.back().foregroundAppIdentifier, QString("org.example.Editor"));
    // "POSTGRES" equals the user's own "Postgres" apart from case and adds nothing, "Loki" is
    // still pending, and "Tempo" belongs to another application. That leaves "Grafana", placed
    // after the user's term.
    EXPECT_EQ(scheduler.requests.back().glossaryTerms, (QStringList{"Postgres", "Grafana"}));
}

// A successful result that carries the utterance's id. The tests pass the id of a scheduled
// request, which ties the result to its pending event.
TranscriptionJobResult localResult(const QUuid& utteranceID, const QString& text)
{
    return TranscriptionJobResult::success(
        text, TranscriptionResultMetadata(utteranceID, TranscriptionResultSource::localWhisper,
                                          TranscriptionFallbackTier::none));
}

TEST_F(DictationStopTest, TheResultOfTheScheduledJobComesBackThroughTheInstalledHandler)
{
    makeController();
    // Counted before any recording: building the controller installs the handler, and does so
    // once.
    ASSERT_EQ(scheduler.handlerInstallations, 1);
    ASSERT_TRUE(scheduler.handler);
    ASSERT_NO_FATAL_FAILURE(recordAndStopWithSpeech());

    // The call is synchronous and the state is checked right after it without a wait, so the
    // controller has to finish with the result inside the handler.
    scheduler.handler(localResult(scheduler.requests.front().utteranceID,
                                  QStringLiteral("Please schedule this dictation.")));

    // Accepted: its pending event is consumed and the utterance's lifecycle is over.
    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_FALSE(controller->activeDictationUtterance().has_value());
    EXPECT_FALSE(controller->activeCaptureKind().has_value());
    EXPECT_TRUE(hasStage(DictationStage::asrFinal));
}

TEST_F(DictationStopTest, AnEarlierUtterancesResultIsStillDeliveredWhileTheNextOneRecords)
{
    makeController();
    ASSERT_NO_FATAL_FAILURE(recordAndStopWithSpeech());
    // Read before the second recording starts, since from then on the active utterance has another
    // id.
    const QUuid earlier = scheduler.requests.front().utteranceID;

    // A new dictation starts before the first one's result is back: the first keeps its job.
    startRecording();
    const QUuid current = controller->activeDictationUtterance()->id;
    ASSERT_NE(current, earlier);
    // A pending event appears at the stop and not at the start, so the running recording adds none
    // and the one entry is still the earlier utterance's.
    ASSERT_EQ(controller->pendingDictationEvents().size(), 1u);
    EXPECT_EQ(controller->pendingDictationEvents().front().utteranceID, earlier);
    // Taken while the second dictation records, to show at the end that the late result leaves the
    // visible status as it was.
    const DictationUXState statusBefore = controller->dictationUXState();

    // The id in the result names an utterance that is no longer the active one, so the controller
    // has to match it against its pending events.
    scheduler.handler(localResult(earlier, QStringLiteral("Late text.")));

    // The earlier text reached its target and its stages; the recording goes on untouched.
    ASSERT_TRUE(controller->lastPasteResult().has_value());
    EXPECT_TRUE(hasStage(DictationStage::asrFinal));
    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    ASSERT_TRUE(controller->activeDictationUtterance().has_value());
    EXPECT_EQ(controller->activeDictationUtterance()->id, current);
    EXPECT_EQ(controller->dictationUXState(), statusBefore);

    // The current utterance still ends in exactly one job of its own.
    playLevel(0.4, 0.6);
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    ASSERT_EQ(scheduler.requests.size(), 2u);
    EXPECT_EQ(scheduler.requests.back().utteranceID, current);
}

TEST_F(DictationStopTest, ClosingTheWindowWhileRecordingCancelsTheDictation)
{
    makeController();
    startRecording();
    playLevel(0.4, 0.6);
    // The controller installs this callback on the window. The test calls it directly, as a close
    // of the window would.
    ASSERT_TRUE(stores->recordingWindow.onCloseRequested);

    stores->recordingWindow.onCloseRequested();

    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_TRUE(stores->analytics.events.contains(QStringLiteral("dictation_cancelled")));
    EXPECT_TRUE(scheduler.requests.empty());
    // The double lists a file in stop() and not in cancel(), so this entry shows that closing the
    // window ends the capture through stop(). The controller then deletes the file.
    ASSERT_EQ(recorder.committed.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(recorder.committed.front()));
    EXPECT_TRUE(controller->isRecordingWindowDismissedByEscape());
    EXPECT_EQ(stores->recordingWindow.last(), QStringLiteral("hide"));
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());
}

TEST_F(DictationStopTest, ClosingTheWindowOverAResultStopsNothingAndHidesIt)
{
    makeController();
    ASSERT_NO_FATAL_FAILURE(recordAndStopWithSpeech());
    scheduler.handler(localResult(scheduler.requests.front().utteranceID,
                                  QStringLiteral("Please schedule this dictation.")));
    ASSERT_TRUE(controller->isShowingTranscriptionResult());
    // Taken after the result has arrived, so that events belonging to the dictation itself do not
    // count against the close.
    const auto analyticsBefore = stores->analytics.events.size();

    stores->recordingWindow.onCloseRequested();

    EXPECT_FALSE(controller->isShowingTranscriptionResult());
    EXPECT_TRUE(controller->isRecordingWindowDismissedByEscape());
    EXPECT_EQ(stores->recordingWindow.last(), QStringLiteral("hide"));
    EXPECT_EQ(stores->analytics.events.size(), analyticsBefore) << "nothing was cancelled";
    EXPECT_EQ(scheduler.requests.size(), 1u);
    EXPECT_EQ(recorder.stopCount, 1);
}

// Silence, a cancel and a stop that asks for no text all end without a job; the recording
// is deleted and the utterance forgotten.
struct NoJobCase {
    const char* name;
    // Chooses the level that is played, 0.6 for speech or 0.02 for silence.
    bool speaks;
    // Passed on as the first argument of stopDictation(). False is how a cancel ends the capture.
    bool triggerTranscriptionJob;
};

class DictationStopWithoutJobTest : public DictationStopTest,
                                    public testing::WithParamInterface<NoJobCase> {};

TEST_P(DictationStopWithoutJobTest, SchedulesNothingAndDeletesTheRecording)
{
    makeController();
    startRecording();
    playLevel(0.4, GetParam().speaks ? 0.6 : 0.02);

    // True although no job follows: the return value says that a capture was ended, not that
    // something was scheduled.
    EXPECT_TRUE(controller->stopDictation(GetParam().triggerTranscriptionJob, false, false));

    EXPECT_TRUE(scheduler.requests.empty());
    // The recorder commits its file in each case, even for silence, so the deletion checked next
    // is the controller's work.
    ASSERT_EQ(recorder.committed.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(recorder.committed.front()));
    EXPECT_FALSE(latestAudio.takeLatestRecordingURL().has_value());
    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    EXPECT_FALSE(controller->activeDictationUtterance().has_value());
    EXPECT_FALSE(controller->activeCaptureKind().has_value());
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_NE(controller->dictationUXState().phase, DictationUXPhase::transcribing);
    // The release is recorded for each stop of a capture tested here, while schedulerCommitted is
    // tied to a job being handed over.
    EXPECT_TRUE(hasStage(DictationStage::release));
    EXPECT_FALSE(hasStage(DictationStage::schedulerCommitted));
}

// The fourth combination, speech with a job requested, is missing on purpose from this table: it
// is the one that schedules, as the first test shows.
INSTANTIATE_TEST_SUITE_P(Cases, DictationStopWithoutJobTest,
                         testing::Values(NoJobCase{"silence", false, true},
                                         NoJobCase{"cancelAfterSpeech", true, false},
                                         NoJobCase{"cancelInSilence", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictationStopTest, StopWithoutRecordingReturnsFalseAndChangesNothing)
{
    makeController();
    const DictationUXState before = controller->dictationUXState();
    // The signals are counted as well as the state, so that a refused stop cannot leave a trace in
    // the log unnoticed.
    const auto signalsBefore = controller->observabilitySignalEvents().size();
    EXPECT_FALSE(controller->stopDictation(true, false, false));
    EXPECT_EQ(recorder.stopCount, 0);
    EXPECT_TRUE(scheduler.requests.empty());
    EXPECT_EQ(controller->dictationUXState(), before);
    EXPECT_EQ(controller->observabilitySignalEvents().size(), signalsBefore);
}

TEST_F(DictationStopTest, WithoutADownloadedModelTheJobIsAbandonedAndTheRecordingDeleted)
{
    makeController();
    startRecording();
    playLevel(0.4, 0.6);
    // The model file goes away while the user speaks: the health check before the job sees it.
    ASSERT_TRUE(QFile::remove(model.filePath));

    EXPECT_TRUE(controller->stopDictation(true, false, false));

    EXPECT_TRUE(scheduler.requests.empty());
    ASSERT_EQ(recorder.committed.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(recorder.committed.front()));
    EXPECT_TRUE(controller->pendingDictationEvents().empty());
    // SetUp marked a single model, so losing its file leaves the list of downloaded models empty.
    EXPECT_TRUE(controller->modelDownloadState().downloadedModelIDs.empty());
    EXPECT_EQ(controller->modelDownloadState().lastErrorMessage,
              DictationMenuController::modelUnavailableText);
    // The model was there before: the download prompt is shown again.
    EXPECT_GE(stores->settingsOpener.openCount, 1);
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_FALSE(controller->activeDictationUtterance().has_value());
}

// A mode change while a capture runs is refused, so the stop ends the capture that runs.
TEST_F(DictationStopTest, ModeChangeDuringADictationIsRefusedAndTheStopEndsTheDictation)
{
    makeController(DictationRecordingMode::toggle);
    startRecording();
    playLevel(0.4, 0.6);

    // The refusal is silent, as the call's result is not used here. The test therefore reads back
    // both the running mode and the stored one, which must not drift apart.
    controller->setRecordingMode(DictationRecordingMode::session);
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::toggle);
    EXPECT_EQ(stores->recordingModeStore.loadRecordingMode(), DictationRecordingMode::toggle);

    EXPECT_TRUE(controller->stopDictation(true, false, false));
    EXPECT_EQ(recorder.stopCount, 1);
    EXPECT_EQ(scheduler.requests.size(), 1u);

    // Once the capture is over the mode can change again.
    controller->setRecordingMode(DictationRecordingMode::pushToHold);
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::pushToHold);
    EXPECT_EQ(stores->recordingModeStore.loadRecordingMode(), DictationRecordingMode::pushToHold);
}

TEST_F(DictationStopTest, ModeChangeDuringAMeetingIsRefusedAndTheStopEndsTheMeeting)
{
    makeController(DictationRecordingMode::session);
    // Read back and not assumed, because session mode is not kept in the store. What matters is
    // that the refused change leaves this value alone.
    const DictationRecordingMode stored = stores->recordingModeStore.loadRecordingMode();
    // Asks for a dictation, but in session mode the capture that starts is a meeting, as the check
    // of the kind below shows.
    controller->startDictationIfAllowed(false, ActiveCaptureKind::dictation);
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    ASSERT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting);

    controller->setRecordingMode(DictationRecordingMode::toggle);
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::session);
    EXPECT_EQ(stores->recordingModeStore.loadRecordingMode(), stored);

    EXPECT_TRUE(controller->stopDictation(false, true, false));

    // The meeting path: the session's end is signalled, the dictation recorder and the job
    // scheduler are not involved, and nothing is left running.
    EXPECT_EQ(recorder.startCount, 0);
    EXPECT_EQ(recorder.stopCount, 0);
    EXPECT_TRUE(scheduler.requests.empty());
    // Collects each session signal other than the start, so that a second or unexpected ending
    // would make the comparison fail.
    std::vector<std::pair<SessionLifecycleObservabilityAction, QString>> sessionEnds;
    for (const auto& event : controller->observabilitySignalEvents())
        if (event.kind == ObservabilitySignalKind::sessionLifecycle && event.sessionAction &&
            *event.sessionAction != SessionLifecycleObservabilityAction::started)
            sessionEnds.emplace_back(*event.sessionAction, event.sessionSource.value_or(""));
    // Exactly one ending is expected, discarded and with "manual" as its source.
    EXPECT_EQ(sessionEnds, (std::vector<std::pair<SessionLifecycleObservabilityAction, QString>>{
                               {SessionLifecycleObservabilityAction::discarded, "manual"}}));
    EXPECT_FALSE(controller->activeCaptureKind().has_value());
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->isTranscriptionInProgress());
}

// Table of the stored app-context text: sorted keys, absent values left out.
struct AppContextCase {
    const char* name;
    std::optional<QString> application;
    std::optional<QString> snippet;
    // No value stands for no context at all, which is different from an empty JSON object.
    std::optional<QString> json;
};

// Needs no controller, stores or speech, because serializedAppContext() is a static function of
// the request alone.
class SerializedAppContextTest : public testing::TestWithParam<AppContextCase> {};

TEST_P(SerializedAppContextTest, IsCompactJsonWithSortedKeys)
{
    TranscriptionJobRequest request;
    request.foregroundAppIdentifier = GetParam().application;
    request.selectedTextSnippet = GetParam().snippet;
    EXPECT_EQ(DictationMenuController::serializedAppContext(request), GetParam().json);
}

// With both values absent the result is no text rather than "{}". The last case checks escaping:
// the quotes around the word quote come out with a backslash before each. Its expected JSON is
// split over two raw literals that the language joins into one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerializedAppContextTest,
    testing::Values(
        AppContextCase{"neither", std::nullopt, std::nullopt, std::nullopt},
        AppContextCase{"applicationOnly", QStringLiteral("com.example.editor"), std::nullopt,
                       QStringLiteral(R"({"foregroundAppIdentifier":"com.example.editor"})")},
        AppContextCase{"snippetOnly", std::nullopt, QStringLiteral("Dear team"),
                       QStringLiteral(R"({"selectedTextSnippet":"Dear team"})")},
        AppContextCase{"both", QStringLiteral("org.example.mail"), QStringLiteral("a \"quote\""),
                       QStringLiteral(R"({"foregroundAppIdentifier":"org.example.mail",)"
                                      R"("selectedTextSnippet":"a \"quote\""})")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
