// A meeting session through the controller: the tray's start, the stop that summarises or
// saves into a real session database, the warnings a finished session carries, and a start
// refused while the previous summary runs.
#include "ControllerHarness.h"

#include "app/CarbonGlobalHotkeyRegistrar.h"
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/UserDefaultsMeetingWindowSettingsStore.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace rezuror {
namespace {

using test::ControllerStores;

// Answers a fixed summary once the test lets it, so that a summary can be held running.
class HeldSummarizer final : public SessionSummarizing {
public:
    explicit HeldSummarizer(SessionRecordingSummaryStoring& store) : store_(store) {}
    SessionSummarizationResult summarizeAndPersist(const SessionTranscript& transcript,
                                                   const QString& source) override
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return isReleased_; });
        SessionSummarizationResult result;
        result.record = SessionRecordingSummaryRecord::make(
            transcript.sessionID, transcript.startedAt, transcript.endedAt, 30,
            static_cast<int>(transcript.segments.size()), static_cast<int>(transcript.speakers.size()),
            std::nullopt, transcript.fullText(), QStringLiteral("Fake summary."), std::nullopt, std::nullopt,
            std::nullopt, source, QDateTime::currentDateTimeUtc());
        result.saveOutcome = store_.saveSessionRecording(result.record, transcript);
        return result;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        isReleased_ = true;
        released_.notify_all();
    }

private:
    SessionRecordingSummaryStoring& store_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
};

TranscriptSegment segment(int index, TranscriptAudioSource source, const QString& speaker, const QString& text)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.index = index;
    s.timestamp = QDateTime::currentDateTimeUtc();
    s.offsetSeconds = index * 8.0;
    s.source = source;
    s.speakerID = speaker;
    s.text = text;
    return s;
}

SessionTranscript meetingTranscript(const QUuid& id, bool withSystem)
{
    std::vector<TranscriptSegment> segments{
        segment(0, TranscriptAudioSource::microphone, QStringLiteral("you"), QStringLiteral("Hello there."))};
    if (withSystem)
        segments.push_back(
            segment(1, TranscriptAudioSource::system, QStringLiteral("system_1"), QStringLiteral("Hi, welcome.")));
    const QDateTime end = QDateTime::currentDateTimeUtc();
    return SessionTranscript(id, end.addSecs(-30), end, segments, {}, std::nullopt);
}

class MeetingSessionControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(stores->modelStore
                        .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                        .has_value());
    }
    void TearDown() override
    {
        summarizer.release();
        // A summary still running on the pool finishes before the stores go.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    void makeController(bool summariesOn,
                        const std::function<void(DictationMenuController::Dependencies&)>& more = {})
    {
        ruleStore.saveMeetingSummaryEnabled(summariesOn);
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::pushToHold);
        auto d = stores->dependencies(registrar);
        d.sessionRecordingStore = &sessionStore;
        d.sessionSummarizer = &summarizer;
        d.cliAppRuleStore = &ruleStore;
        if (more)
            more(d);
        controller = std::make_unique<DictationMenuController>(d);
        stores->controller = controller.get();
    }
    QString status() const { return controller->dictationUXState().message; }

    QTemporaryDir home;
    std::unique_ptr<ControllerStores> stores = std::make_unique<ControllerStores>(home.path());
    platform::InMemoryGlobalHotKeys hotKeys;
    CarbonGlobalHotkeyRegistrar registrar{hotKeys};
    platform::JsonFileUserDefaults ruleDefaults{home.filePath(QStringLiteral("rules.json"))};
    UserDefaultsCLIAppRuleStore ruleStore{ruleDefaults};
    SQLiteSessionRecordingSummaryStore sessionStore{home.filePath(QStringLiteral("support"))};
    HeldSummarizer summarizer{sessionStore};
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(MeetingSessionControlTest, StartMeetingRecordsAndStopAndSummariseStoresTheSummary)
{
    makeController(true);
    controller->startMeetingRecording();
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting);
    EXPECT_EQ(controller->stopActionTitle(), QStringLiteral("Stop Meeting Recording"));
    EXPECT_EQ(stores->sessionRecorder.bundleIDs, (std::vector<std::optional<QString>>{std::nullopt}))
        << "a manual start records all system audio";
    ASSERT_EQ(stores->sessionRecorder.transcribers.size(), 1u);
    auto* transcriber = dynamic_cast<test::SessionChunkTranscriberDouble*>(stores->sessionRecorder.transcribers[0].get());
    ASSERT_TRUE(transcriber);
    EXPECT_TRUE(std::holds_alternative<SessionChunkLocalMode>(transcriber->mode));
    ASSERT_TRUE(controller->latestMeetingSessionDiagnostics());
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->action, QStringLiteral("recording_started"));
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->systemAudioTarget, QStringLiteral("all_apps"));

    stores->sessionRecorder.endTranscript = meetingTranscript(stores->sessionRecorder.sessionID, true);
    summarizer.release();
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, std::chrono::seconds(20)));
    EXPECT_EQ(status(), QStringLiteral("Session summarized and saved."));
    EXPECT_FALSE(controller->sessionSummaryWarningMessage());
    const auto stored = sessionStore.loadSessionRecording(stores->sessionRecorder.sessionID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->summary, QStringLiteral("Fake summary."));
    EXPECT_EQ(stored->source, QStringLiteral("manual"));
    ASSERT_EQ(controller->sessionRecordingSummaries().size(), 1u);
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->action, QStringLiteral("summarized"));
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->systemSegments, 1);
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->microphoneSegments, 1);
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::pushToHold)
        << "the saved mode comes back after the session";
}

// A second start while the first session's summary ran used to have the summary's end
// reset the new session's source, capture kind and progress.
TEST_F(MeetingSessionControlTest, AStartWhileTheSummaryRunsIsRefusedAndTheSummaryStillLands)
{
    makeController(true);
    controller->startMeetingRecording();
    stores->sessionRecorder.endTranscript = meetingTranscript(stores->sessionRecorder.sessionID, true);
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    ASSERT_TRUE(controller->isSessionSummaryInProgress());
    EXPECT_EQ(status(), QStringLiteral("Summarizing session…"));

    controller->startMeetingRecording();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_EQ(stores->sessionRecorder.bundleIDs.size(), 1u) << "no second session started";
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting) << "the finish still owns it";

    summarizer.release();
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, std::chrono::seconds(20)));
    EXPECT_EQ(status(), QStringLiteral("Session summarized and saved."));
    EXPECT_TRUE(sessionStore.loadSessionRecording(stores->sessionRecorder.sessionID));
    controller->startMeetingRecording();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
}

TEST_F(MeetingSessionControlTest, ASessionWithoutSystemAudioIsSavedWithTheNoSystemAudioWarning)
{
    makeController(false);
    controller->startMeetingRecording();
    stores->sessionRecorder.endTranscript = meetingTranscript(stores->sessionRecorder.sessionID, false);
    ASSERT_TRUE(controller->stopDictation(false, false, true));
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, std::chrono::seconds(20)));
    EXPECT_EQ(status(), QStringLiteral("Session saved with warning. Review diagnostics."));
    const QString warning = QStringLiteral(
        "No system audio was captured. Check System Audio Recording permission and meeting capture scope.");
    EXPECT_EQ(controller->sessionSummaryWarningMessage(), warning);
    EXPECT_TRUE(stores->startFailureNotifications.messages.contains(warning));
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->action, QStringLiteral("saved_transcript_only"));
    const auto stored = sessionStore.loadSessionRecording(stores->sessionRecorder.sessionID);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->summary);
    EXPECT_EQ(stored->fullTranscript, QStringLiteral("Hello there."));
}

TEST_F(MeetingSessionControlTest, ARecorderThatEndsWithoutTranscriptSavesNothing)
{
    makeController(true);
    controller->startMeetingRecording();
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, std::chrono::seconds(20)));
    const QString text = QStringLiteral("Session ended without transcript data.");
    EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::failed);
    EXPECT_EQ(status(), text);
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->action,
              QStringLiteral("summarize_failed_no_transcript"));
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->source, QStringLiteral("manual"));
    EXPECT_TRUE(sessionStore.loadSessionRecordings().empty());
}

TEST_F(MeetingSessionControlTest, DiscardingStopDeletesWhatWasStoredUnderTheSessionID)
{
    makeController(false);
    const SessionTranscript transcript = meetingTranscript(stores->sessionRecorder.sessionID, true);
    ASSERT_TRUE(sessionStore.saveSessionRecording(
        SessionRecordingSummaryRecord::make(transcript.sessionID, transcript.startedAt, transcript.endedAt, 30, 2, 0,
                                            std::nullopt, transcript.fullText(), std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, QStringLiteral("manual"),
                                            QDateTime::currentDateTimeUtc()),
        transcript).saved);
    controller->startMeetingRecording();
    stores->sessionRecorder.endTranscript = transcript;
    ASSERT_TRUE(controller->stopDictation(false, true, false));
    EXPECT_TRUE(sessionStore.loadSessionRecordings().empty());
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->activeCaptureKind());
}

TEST_F(MeetingSessionControlTest, TheSystemAudioTestRecordsAllAppsWithoutTheMicrophone)
{
    makeController(false);
    controller->startSystemAudioTestRecording();
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_TRUE(controller->isSystemAudioTestRecordingActive());
    EXPECT_EQ(stores->sessionRecorder.capturesMicrophone, std::vector<bool>{false});
    controller->stopDictation(false, false, false);
    EXPECT_FALSE(controller->isSystemAudioTestRecordingActive());
}

struct WarningCase {
    const char* name;
    bool withSystem;
    std::optional<QString> base;
    std::optional<QString> expected;
};

class EffectiveMeetingWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(EffectiveMeetingWarning, JoinsTheBaseAndTheInferredWarning)
{
    const SessionTranscript transcript = meetingTranscript(QUuid::createUuid(), GetParam().withSystem);
    EXPECT_EQ(DictationMenuController::effectiveMeetingSummaryWarningMessage(transcript, GetParam().base),
              GetParam().expected);
}

const QString noSystemAudio = QStringLiteral(
    "No system audio was captured. Check System Audio Recording permission and meeting capture scope.");

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectiveMeetingWarning,
    testing::Values(WarningCase{"SystemSegmentsNoWarning", true, std::nullopt, std::nullopt},
                    WarningCase{"NoSystemSegmentsInferred", false, std::nullopt, noSystemAudio},
                    WarningCase{"ScreenRecordingBaseSuppresses", false,
                                QStringLiteral("Screen Recording was denied."),
                                QStringLiteral("Screen Recording was denied.")},
                    WarningCase{"BaseThenInferred", false, QStringLiteral(" A "),
                                QStringLiteral("A\n") + noSystemAudio}),
    [](const auto& info) { return std::string(info.param.name); });

struct SourceCase {
    const char* name;
    QString tag;
    std::optional<QString> displayName;
};

class SourceDisplayName : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceDisplayName, NamesTheTag)
{
    EXPECT_EQ(DictationMenuController::sessionSourceDisplayName(GetParam().tag), GetParam().displayName);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, SourceDisplayName,
    testing::Values(SourceCase{"Zoom", QStringLiteral("auto_zoom"), QStringLiteral("Zoom")},
                    SourceCase{"TwoParts", QStringLiteral("auto_meeting_app"), QStringLiteral("Meeting App")},
                    SourceCase{"Manual", QStringLiteral("manual"), std::nullopt},
                    SourceCase{"Empty", QStringLiteral("  "), std::nullopt},
                    SourceCase{"Translation", QStringLiteral("DICTATION_TRANSLATION"),
                               QStringLiteral("Translation Mode")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoSessionSource, KnownIdentifiersTakeTheirSuffixAndOthersASlugOfTheName)
{
    EXPECT_EQ(DictationMenuController::autoSessionSummarySource(QStringLiteral("us.zoom.xos"), QStringLiteral("x")),
              QStringLiteral("auto_zoom"));
    EXPECT_EQ(DictationMenuController::autoSessionSummarySource(QStringLiteral("org.example"), QStringLiteral("My Call!")),
              QStringLiteral("auto_my_call"));
    EXPECT_EQ(DictationMenuController::autoSessionSummarySource(QStringLiteral("org.example"), QStringLiteral("#!?")),
              QStringLiteral("auto_meeting_app"));
}

// The live session's side of the meeting window: the coordinator of the running session and
// a window that counts how often it is shown.
class NoWorkspaceSyncer final : public AgentSessionWorkspaceLatestTranscriptSyncing {
public:
    MeetingTranscriptSyncState scheduleSync(const QUuid&, const std::vector<TranscriptSegment>&,
                                            StateCallback) override
    {
        return MeetingTranscriptSyncState::unavailable();
    }
};

class CountingMeetingWindow final : public MeetingWindowPresenting {
public:
    void present() override { ++presented; }
    void hide() override { ++hidden; }
    int presented = 0;
    int hidden = 0;
};

struct AutoOpenCase {
    const char* name;
    QVariant stored; // invalid: nothing stored
    int presentedAtStart;
};

class MeetingWindowAutoOpen : public MeetingSessionControlTest,
                              public testing::WithParamInterface<AutoOpenCase> {
protected:
    NoWorkspaceSyncer syncer;
    std::shared_ptr<CountingMeetingWindow> window = std::make_shared<CountingMeetingWindow>();
    MeetingSessionCoordinator coordinator{
        std::make_shared<FileSystemSessionNotesDraftStore>(home.filePath(QStringLiteral("drafts"))), window,
        syncer, std::chrono::milliseconds(50)};
    UserDefaultsMeetingWindowSettingsStore windowSettingsStore{stores->defaults};
    void makeMeetingController()
    {
        makeController(false, [&](DictationMenuController::Dependencies& d) {
            d.meetingSessionCoordinator = &coordinator;
            d.meetingWindowSettingsStore = &windowSettingsStore;
        });
    }
};

TEST_P(MeetingWindowAutoOpen, AMeetingStartOpensTheWindowAsTheStoredSettingSays)
{
    const QString key = QStringLiteral("meeting.window.auto_open_on_session_start");
    if (GetParam().stored.isValid())
        stores->defaults.set(key, GetParam().stored);
    makeMeetingController();
    EXPECT_EQ(controller->meetingWindowSettings().autoOpenOnSessionStart, GetParam().presentedAtStart == 1);

    controller->startMeetingRecording();
    ASSERT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting);
    EXPECT_EQ(coordinator.activeSessionID(), stores->sessionRecorder.sessionID);
    EXPECT_EQ(window->presented, GetParam().presentedAtStart);
    EXPECT_EQ(controller->isMeetingWindowVisible(), GetParam().presentedAtStart == 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, MeetingWindowAutoOpen,
                         testing::Values(AutoOpenCase{"NothingStoredOpens", {}, 1},
                                         AutoOpenCase{"StoredFalseKeepsItClosed", false, 0},
                                         AutoOpenCase{"StoredTrueOpens", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingSessionControlTest, TheAutoOpenSetterSavesTheFlagForTheNextStart)
{
    UserDefaultsMeetingWindowSettingsStore windowSettingsStore{stores->defaults};
    makeController(false, [&](auto& d) { d.meetingWindowSettingsStore = &windowSettingsStore; });
    int changes = 0;
    QObject::connect(controller.get(), &DictationMenuController::settingsChanged, [&] { ++changes; });
    controller->setMeetingWindowAutoOpenOnSessionStart(false);
    EXPECT_FALSE(controller->meetingWindowSettings().autoOpenOnSessionStart);
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("meeting.window.auto_open_on_session_start")), false);
    controller->setMeetingWindowAutoOpenOnSessionStart(false);
    EXPECT_EQ(changes, 1) << "the same value changes nothing";
    controller.reset();
    stores->controller = nullptr;
    makeController(false, [&](auto& d) { d.meetingWindowSettingsStore = &windowSettingsStore; });
    EXPECT_FALSE(controller->meetingWindowSettings().autoOpenOnSessionStart);
}

struct LiveMetadataCase {
    const char* name;
    MeetingCaptureScope scope;
    std::optional<QString> detectedAppDisplayName;
    std::optional<QString> systemAudioTarget;
    bool summaryInProgress;
    std::optional<QString> warning;
    QString mode;
    MeetingCaptureTarget expectedTarget;
    MeetingSummaryStatus expectedSummary;
    QString expectedMode;
};

class LiveMeetingSessionMetadata : public testing::TestWithParam<LiveMetadataCase> {};

TEST_P(LiveMeetingSessionMetadata, ResolvesTargetSummaryAndMode)
{
    const auto& c = GetParam();
    for (const bool microphone : {true, false}) {
        for (const bool retention : {true, false}) {
            const auto metadata = DictationMenuController::resolveLiveMeetingSessionMetadata(
                {c.scope, microphone}, c.detectedAppDisplayName, c.systemAudioTarget, c.summaryInProgress, c.warning,
                retention, c.mode);
            EXPECT_EQ(metadata, (rezuror::MeetingLiveSessionMetadata{microphone, c.expectedTarget, c.expectedSummary,
                                                                     retention, c.expectedMode}));
        }
    }
}

using Target = MeetingCaptureTarget;
using Summary = MeetingSummaryStatus;
const QString runningFact = QStringLiteral("Summary work is running for this session.");
INSTANTIATE_TEST_SUITE_P(
    Cases, LiveMeetingSessionMetadata,
    testing::Values(
        LiveMetadataCase{"AllAppsScopeWinsOverADetectedApp", MeetingCaptureScope::allApps, QStringLiteral("Zoom"),
                         QStringLiteral("us.zoom.xos"), false, {}, QStringLiteral("local:base:/m.bin"),
                         Target::allSystemAudio(), Summary::idle(), QStringLiteral("local:base:/m.bin")},
        LiveMetadataCase{"DetectedNameIsTrimmed", MeetingCaptureScope::automatic, QStringLiteral("  Zoom \n"),
                         QStringLiteral("us.zoom.xos"), false, {}, QStringLiteral("m"), Target::detectedApp("Zoom"),
                         Summary::idle(), QStringLiteral("m")},
        LiveMetadataCase{"KnownTargetIsNamedFromTheTable", MeetingCaptureScope::detectedAppOnly,
                         QStringLiteral("   "), QStringLiteral(" com.microsoft.teams2 "), false, {},
                         QStringLiteral("m"), Target::selectedApp("Microsoft Teams"), Summary::idle(),
                         QStringLiteral("m")},
        LiveMetadataCase{"UnknownTargetKeepsItsIdentifier", MeetingCaptureScope::automatic, {},
                         QStringLiteral("org.example.Call"), false, {}, QStringLiteral("m"),
                         Target::selectedApp("org.example.Call"), Summary::idle(), QStringLiteral("m")},
        LiveMetadataCase{"TableLookupKeepsLetterCase", MeetingCaptureScope::automatic, {},
                         QStringLiteral("US.ZOOM.XOS"), false, {}, QStringLiteral("m"),
                         Target::selectedApp("US.ZOOM.XOS"), Summary::idle(), QStringLiteral("m")},
        LiveMetadataCase{"AllAppsTargetIsUnavailable", MeetingCaptureScope::automatic, {},
                         QStringLiteral("all_apps"), false, {}, QStringLiteral("m"), Target::unavailable(),
                         Summary::idle(), QStringLiteral("m")},
        LiveMetadataCase{"UnknownMarkerIsUnavailable", MeetingCaptureScope::automatic, {}, QStringLiteral("unknown"),
                         false, {}, QStringLiteral("m"), Target::unavailable(), Summary::idle(), QStringLiteral("m")},
        LiveMetadataCase{"NoTargetIsUnavailable", MeetingCaptureScope::automatic, {}, {}, false, {},
                         QStringLiteral("m"), Target::unavailable(), Summary::idle(), QStringLiteral("m")},
        LiveMetadataCase{"AWarningWinsOverARunningSummary", MeetingCaptureScope::allApps, {}, {}, true,
                         QStringLiteral(" No system audio. "), QStringLiteral("m"), Target::allSystemAudio(),
                         Summary::warning("No system audio."), QStringLiteral("m")},
        LiveMetadataCase{"ABlankWarningLeavesTheRunningSummary", MeetingCaptureScope::allApps, {}, {}, true,
                         QStringLiteral(" \n "), QStringLiteral("m"), Target::allSystemAudio(),
                         Summary::inProgress(runningFact), QStringLiteral("m")},
        LiveMetadataCase{"ABlankModeReadsUnavailable", MeetingCaptureScope::allApps, {}, {}, false, {},
                         QStringLiteral("  "), Target::allSystemAudio(), Summary::idle(),
                         QStringLiteral("local:unavailable")},
        LiveMetadataCase{"TheModeIsTrimmed", MeetingCaptureScope::allApps, {}, {}, false, {},
                         QStringLiteral(" cloud:deepgram:deepgramNova3 "), Target::allSystemAudio(), Summary::idle(),
                         QStringLiteral("cloud:deepgram:deepgramNova3")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingSessionControlTest, TheLiveMetadataOfAManualStartNamesAllSystemAudioAsUnavailableTarget)
{
    makeController(false);
    controller->startMeetingRecording();
    ASSERT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting);
    const auto metadata = controller->liveMeetingSessionMetadata();
    EXPECT_EQ(metadata.captureTarget, MeetingCaptureTarget::unavailable())
        << "an automatic-scope start without an application records all apps, told as all_apps";
    EXPECT_EQ(metadata.summaryStatus, MeetingSummaryStatus::idle());
    EXPECT_EQ(metadata.isMeetingAudioRetentionEnabled, controller->saveMeetingAudioEnabled());
    EXPECT_EQ(metadata.transcriptionModeDescription, controller->meetingSessionTranscriptionModeDescription());
    EXPECT_TRUE(metadata.transcriptionModeDescription.startsWith(QStringLiteral("local:")));
}

} // namespace
} // namespace rezuror
