// A meeting session through the controller: the tray's start, the stop that summarises or
// saves into a real session database, the warnings a finished session carries, and a start
// refused while the previous summary runs.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "dictation/MeetingSessionRecovery.h"
#include "meetings/HeuristicMeetingSpeakerDiarizer.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/MeetingSessionJournal.h"
#include "support/SmallFileSystem.h"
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
                                                   const QString& source,
                                                   const std::optional<QString>& notes) override
    {
        std::unique_lock lock(mutex_);
        // The predicate checks the flag and not just the notification, so a release() that comes
        // before the call still counts. Several tests release first and stop the meeting
        // afterwards, and then this returns at once.
        released_.wait(lock, [this] { return isReleased_; });
        SessionSummarizationResult result;
        // The notes are put on the record here, because saving under the same session ID replaces
        // the raw record stored before the summary. Without withNotes() a summarised session would
        // lose what the user typed.
        result.record = SessionRecordingSummaryRecord::make(
            transcript.sessionID, transcript.startedAt, transcript.endedAt, 30,
            static_cast<int>(transcript.segments.size()), static_cast<int>(transcript.speakers.size()),
            std::nullopt, transcript.fullText(), QStringLiteral("Fake summary."), std::nullopt, std::nullopt,
            std::nullopt, source, QDateTime::currentDateTimeUtc())
                            .withNotes(notes);
        // The summary is already in the store when the call returns, and the result only reports
        // how the save went. Tests can therefore load the session by its ID as soon as the
        // controller says the summary is over.
        result.saveOutcome = store_.saveSessionRecording(result.record, transcript);
        return result;
    }
    // Opens the gate for good: nothing sets the flag back, so later summaries in the same test
    // also pass without waiting. Calling it twice is harmless, which lets TearDown() call it
    // whatever the test did.
    void release()
    {
        std::lock_guard lock(mutex_);
        isReleased_ = true;
        released_.notify_all();
    }

private:
    // Borrowed, not owned. The fixture declares the session store before the summarizer, so the
    // store is still there when the summarizer is destroyed.
    SessionRecordingSummaryStoring& store_;
    std::mutex mutex_;
    std::condition_variable released_;
    // Read and written only under mutex_.
    bool isReleased_ = false;
};

// Builds one segment with a fresh ID. Offsets follow from the index at 8 seconds each, so index 0
// starts at 0.0 and index 1 at 8.0, which keeps the segments in order within the session.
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

// The transcript a recorder hands over at the end of a 30 second session. It always has one
// microphone segment, and its full text is "Hello there."; with system audio a second segment
// makes it "Hello there. Hi, welcome.". The tests compare stored transcripts with these exact
// strings.
SessionTranscript meetingTranscript(const QUuid& id, bool withSystem)
{
    std::vector<TranscriptSegment> segments{
        segment(0, TranscriptAudioSource::microphone, QStringLiteral("you"), QStringLiteral("Hello there."))};
    // The system segment decides whether the controller warns about missing system audio, so
    // leaving it out is how a test asks for that warning.
    if (withSystem)
        segments.push_back(
            segment(1, TranscriptAudioSource::system, QStringLiteral("system_1"), QStringLiteral("Hi, welcome.")));
    const QDateTime end = QDateTime::currentDateTimeUtc();
    return SessionTranscript(id, end.addSecs(-30), end, segments, {}, std::nullopt);
}

// Builds a real controller over test stores, a fake recorder and a real session database in a
// temporary directory. A test calls makeController() first, sets the recorder's endTranscript
// before it stops the meeting, and calls summarizer.release() when it wants a summary to finish.
class MeetingSessionControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Marks the catalog's first model as downloaded, so that a meeting start finds a local
        // model. The tests that expect a local transcription mode depend on this, and a model that
        // is not marked counts as missing.
        ASSERT_TRUE(stores->modelStore
                        .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                        .has_value());
    }
    void TearDown() override
    {
        // The release has to come before the wait below. A test that never released the summarizer
        // may still have a pool thread blocked in it, and waitForDone() without a time limit would
        // then never return.
        summarizer.release();
        // A summary still running on the pool finishes before the stores go.
        QThreadPool::globalInstance()->waitForDone();
        // Runs what the pool's work has posted to this thread while the controller and the stores
        // still exist. The members are destroyed only after TearDown().
        QCoreApplication::processEvents();
    }
    // The settings are saved before the controller is built, so it starts with them. `more` runs
    // last and can add dependencies or replace those set here, as makeNotesController() does with
    // the session store. It is called before this method returns, so a lambda may capture the
    // caller's locals by reference.
    void makeController(bool summariesOn,
                        const std::function<void(DictationMenuController::Dependencies&)>& more = {})
    {
        ruleStore.saveMeetingSummaryEnabled(summariesOn);
        // A mode other than a meeting's own, saved so that a test can check that it comes back
        // once the session is over.
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::pushToHold);
        auto d = stores->dependencies(registrar);
        d.sessionRecordingStore = &sessionStore;
        d.sessionSummarizer = &summarizer;
        d.cliAppRuleStore = &ruleStore;
        if (more)
            more(d);
        controller = std::make_unique<DictationMenuController>(d);
        // The harness keeps a plain pointer to the controller. A test that destroys its controller
        // early has to clear this pointer itself.
        stores->controller = controller.get();
    }
    // The message the user would see for the current dictation state. Tests read it after waiting,
    // since the final text arrives only when the finish is done.
    QString status() const { return controller->dictationUXState().message; }

    // The order of these members matters. Each is built from ones above it: the stores, rules and
    // database take paths under home, the registrar takes the hot keys and the summarizer takes
    // the session store. Destruction runs the other way, so the controller goes before everything
    // here that it was given by pointer, and the directory goes last.
    QTemporaryDir home;
    std::unique_ptr<ControllerStores> stores = std::make_unique<ControllerStores>(home.path());
    platform::InMemoryGlobalHotKeys hotKeys;
    X11GlobalHotkeyRegistrar registrar{hotKeys};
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
    // One entry per started session. The entry without a value means that no application was
    // chosen, which the diagnostics below report as "all_apps".
    EXPECT_EQ(stores->sessionRecorder.applicationIdentifiers, (std::vector<std::optional<QString>>{std::nullopt}))
        << "a manual start records all system audio";
    ASSERT_EQ(stores->sessionRecorder.transcribers.size(), 1u);
    // The recorder holds its transcribers through a base type, so the cast is needed to read the
    // mode. It gives null for another type, hence the check before the mode is used.
    auto* transcriber = dynamic_cast<test::SessionChunkTranscriberDouble*>(stores->sessionRecorder.transcribers[0].get());
    ASSERT_TRUE(transcriber);
    EXPECT_TRUE(std::holds_alternative<SessionChunkLocalMode>(transcriber->mode));
    ASSERT_TRUE(controller->latestMeetingSessionDiagnostics());
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->action, QStringLiteral("recording_started"));
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->systemAudioTarget, QStringLiteral("all_apps"));

    // The fake recorder returns this transcript when it is stopped, so it must be set before the
    // stop. It carries the recorder's own session ID, under which the record is looked up later.
    stores->sessionRecorder.endTranscript = meetingTranscript(stores->sessionRecorder.sessionID, true);
    // Released ahead of the stop, because this test wants the finished state and not the one in
    // between.
    summarizer.release();
    // Of the three flags, the first asks for a summary, the second discards the session and the
    // third saves the transcript without a summary. The tests here set at most one of them.
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    // The stop returns before the session is finished, so the results can only be read after this
    // wait. The long limit only matters when the test fails.
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, std::chrono::seconds(20)));
    EXPECT_EQ(status(), QStringLiteral("Session summarized and saved."));
    EXPECT_FALSE(controller->sessionSummaryWarningMessage());
    const auto stored = sessionStore.loadSessionRecording(stores->sessionRecorder.sessionID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->summary, QStringLiteral("Fake summary."));
    EXPECT_EQ(stored->source, QStringLiteral("manual"));
    ASSERT_EQ(controller->sessionRecordingSummaries().size(), 1u);
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->action, QStringLiteral("summarized"));
    // The counts come from the transcript built above, which has one segment of each source.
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
    // The summarizer is not released here, so the finish of the first session stays open for as
    // long as the test needs it to attempt a second start.
    makeController(true);
    controller->startMeetingRecording();
    stores->sessionRecorder.endTranscript = meetingTranscript(stores->sessionRecorder.sessionID, true);
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    // Makes sure the second start really falls into the running summary. Without this check the
    // test could pass with the first session already finished.
    ASSERT_TRUE(controller->isSessionSummaryInProgress());
    EXPECT_EQ(status(), QStringLiteral("Summarizing session…"));

    controller->startMeetingRecording();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    // The list gets an entry with each recorder start, so a size still at 1 shows that the refused
    // start never reached the recorder, and not just that the state looks idle.
    EXPECT_EQ(stores->sessionRecorder.applicationIdentifiers.size(), 1u)
        << "no second session started";
    EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting) << "the finish still owns it";

    summarizer.release();
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, std::chrono::seconds(20)));
    EXPECT_EQ(status(), QStringLiteral("Session summarized and saved."));
    EXPECT_TRUE(sessionStore.loadSessionRecording(stores->sessionRecorder.sessionID));
    // The refusal lasts only as long as the summary: once it has landed, the same call starts a
    // new meeting.
    controller->startMeetingRecording();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
}

TEST_F(MeetingSessionControlTest, ASessionWithoutSystemAudioIsSavedWithTheNoSystemAudioWarning)
{
    makeController(false);
    controller->startMeetingRecording();
    stores->sessionRecorder.endTranscript = meetingTranscript(stores->sessionRecorder.sessionID, false);
    // Saves without asking for a summary. The summarizer is never released in this test, so a
    // finish that went through it would not end within the wait below.
    ASSERT_TRUE(controller->stopDictation(false, false, true));
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, std::chrono::seconds(20)));
    EXPECT_EQ(status(), QStringLiteral("Session saved with warning. Review diagnostics."));
    const QString warning = QStringLiteral(
        "No system audio was captured. Check that the sound server has an output device and the meeting "
        "capture scope.");
    // The same text has to reach both the controller's own warning and a notification, so a user
    // who does not have the window open also learns of it.
    EXPECT_EQ(controller->sessionSummaryWarningMessage(), warning);
    EXPECT_TRUE(stores->startFailureNotifications.messages.contains(warning));
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->action, QStringLiteral("saved_transcript_only"));
    const auto stored = sessionStore.loadSessionRecording(stores->sessionRecorder.sessionID);
    ASSERT_TRUE(stored);
    // No summary is stored, but the transcript is: the warning does not stop the session from
    // being saved.
    EXPECT_FALSE(stored->summary);
    EXPECT_EQ(stored->fullTranscript, QStringLiteral("Hello there."));
}

// The recorder's endTranscript is left unset, which stands for a recording that produced nothing.
// The phase must then be failed and the database empty, even though a summary was asked for. The
// held summarizer is not released, so the finish also shows that it was not called.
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
    // The fake recorder's session ID is known before the start, so a record can be stored under
    // the ID that the coming session will use.
    const SessionTranscript transcript = meetingTranscript(stores->sessionRecorder.sessionID, true);
    // Stands for a record that is already in the database when the user discards the meeting.
    // Checking that it was saved matters, as otherwise the empty list at the end would prove
    // nothing.
    ASSERT_TRUE(sessionStore.saveSessionRecording(
        SessionRecordingSummaryRecord::make(transcript.sessionID, transcript.startedAt, transcript.endedAt, 30, 2, 0,
                                            std::nullopt, transcript.fullText(), std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, QStringLiteral("manual"),
                                            QDateTime::currentDateTimeUtc()),
        transcript).saved);
    controller->startMeetingRecording();
    stores->sessionRecorder.endTranscript = transcript;
    // Discards, although the recorder does hand over a full transcript. The transcript must not be
    // saved and the record stored before must go. The database is read straight after the call,
    // without a wait, so the deletion has to be done when stopDictation() returns.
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
    // One start with the microphone off. The vector has an entry per start, so this also checks
    // that the recorder was started just once.
    EXPECT_EQ(stores->sessionRecorder.capturesMicrophone, std::vector<bool>{false});
    // With all three flags false there is nothing to summarise, discard or save: the test
    // recording simply ends.
    controller->stopDictation(false, false, false);
    EXPECT_FALSE(controller->isSystemAudioTestRecordingActive());
}

// The base is the warning that is already known for the session, and the transcript may add one of
// its own. No value in expected means that the user sees no warning.
struct WarningCase {
    const char* name;
    bool withSystem;
    std::optional<QString> base;
    std::optional<QString> expected;
};

class EffectiveMeetingWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(EffectiveMeetingWarning, JoinsTheBaseAndTheInferredWarning)
{
    // The segments' sources are all that differs between the cases, so a fresh ID will do.
    const SessionTranscript transcript = meetingTranscript(QUuid::createUuid(), GetParam().withSystem);
    EXPECT_EQ(DictationMenuController::effectiveMeetingSummaryWarningMessage(transcript, GetParam().base),
              GetParam().expected);
}

// Must match the controller's wording exactly, as it is compared as a whole string.
const QString noSystemAudio = QStringLiteral(
    "No system audio was captured. Check that the sound server has an output device and the meeting "
        "capture scope.");

// The inferred warning is added when the transcript has no system segment, except when the base
// already speaks of Screen Recording, which then stands alone. The base is trimmed and comes first
// on a line of its own: " A " without system audio gives "A", a line break and the inferred text.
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

// A tag without a display name expects no value, which is not the same as an empty string.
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

// An automatic tag loses its "auto_" prefix, its underscores turn into spaces and its words are
// capitalised, so "auto_meeting_app" reads "Meeting App". The translation tag has a fixed name and
// is recognised in capitals too. A manual tag and a blank one have no name.
INSTANTIATE_TEST_SUITE_P(
    Tags, SourceDisplayName,
    testing::Values(SourceCase{"Zoom", QStringLiteral("auto_zoom"), QStringLiteral("Zoom")},
                    SourceCase{"TwoParts", QStringLiteral("auto_meeting_app"), QStringLiteral("Meeting App")},
                    SourceCase{"Manual", QStringLiteral("manual"), std::nullopt},
                    SourceCase{"Empty", QStringLiteral("  "), std::nullopt},
                    SourceCase{"Translation", QStringLiteral("DICTATION_TRANSLATION"),
                               QStringLiteral("Translation Mode")}),
    [](const auto& info) { return std::string(info.param.name); });

// A known identifier decides the tag alone, so the name "x" is ignored for "zoom". For others the
// name is lowercased and made into a slug: "My Call!" gives "my_call". A name with nothing usable
// in it, such as "#!?", falls back to "meeting_app", so the tag never ends in a bare prefix.
TEST(AutoSessionSource, KnownIdentifiersTakeTheirSuffixAndOthersASlugOfTheName)
{
    EXPECT_EQ(DictationMenuController::autoSessionSummarySource(QStringLiteral("zoom"),
                                                                QStringLiteral("x")),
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
    // Never calls the callback, so the state returned here is the only one the coordinator gets
    // from it.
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
    // Counts calls and not visibility: a window presented twice would show 2, which a plain flag
    // would hide.
    int presented = 0;
    int hidden = 0;
};

struct AutoOpenCase {
    const char* name;
    QVariant stored; // invalid: nothing stored
    // Either 0 or 1. The test also uses it as the expected value of the setting and of the
    // window's visibility.
    int presentedAtStart;
};

// Adds a real coordinator to the controller fixture. The window is shared with the coordinator, so
// the test can read its counter while the coordinator drives it.
class MeetingWindowAutoOpen : public MeetingSessionControlTest,
                              public testing::WithParamInterface<AutoOpenCase> {
protected:
    NoWorkspaceSyncer syncer;
    std::shared_ptr<CountingMeetingWindow> window = std::make_shared<CountingMeetingWindow>();
    MeetingSessionCoordinator coordinator{
        std::make_shared<FileSystemSessionNotesDraftStore>(home.filePath(QStringLiteral("drafts"))), window,
        syncer, std::chrono::milliseconds(50)};
    // Works on the same defaults as the harness, so a value the test sets there is what this store
    // loads.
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
    // An invalid QVariant leaves the key out altogether, which is different from storing false.
    // The value is set before the controller is built, as it would be on a real start.
    if (GetParam().stored.isValid())
        stores->defaults.set(key, GetParam().stored);
    makeMeetingController();
    EXPECT_EQ(controller->meetingWindowSettings().autoOpenOnSessionStart, GetParam().presentedAtStart == 1);

    controller->startMeetingRecording();
    ASSERT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting);
    // The coordinator must follow the recorder's session ID and not make one of its own, since
    // notes and segments are kept under it.
    EXPECT_EQ(coordinator.activeSessionID(), stores->sessionRecorder.sessionID);
    EXPECT_EQ(window->presented, GetParam().presentedAtStart);
    EXPECT_EQ(controller->isMeetingWindowVisible(), GetParam().presentedAtStart == 1);
}

// The braces give an invalid QVariant, meaning no stored value, and that case expects the window
// to open. So the default is on, and only a stored false keeps the window closed.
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
    // Connected before the first change so that none is missed. The lambda writes to a local
    // variable by reference, which is fine because this controller is destroyed within the test.
    QObject::connect(controller.get(), &DictationMenuController::settingsChanged, [&] { ++changes; });
    // Nothing is stored yet and the default is on, so this is a real change and gives the one
    // signal counted below. The second call with the same value must give none.
    controller->setMeetingWindowAutoOpenOnSessionStart(false);
    EXPECT_FALSE(controller->meetingWindowSettings().autoOpenOnSessionStart);
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("meeting.window.auto_open_on_session_start")), false);
    controller->setMeetingWindowAutoOpenOnSessionStart(false);
    EXPECT_EQ(changes, 1) << "the same value changes nothing";
    // Destroys the first controller so that the second has only the stored flag to go by. The
    // harness's pointer is cleared in the next line, since it would otherwise point at the
    // destroyed controller until makeController() sets it again.
    controller.reset();
    stores->controller = nullptr;
    makeController(false, [&](auto& d) { d.meetingWindowSettingsStore = &windowSettingsStore; });
    EXPECT_FALSE(controller->meetingWindowSettings().autoOpenOnSessionStart);
}

// The inputs to the metadata shown for a running meeting, followed by the three values derived
// from them. The microphone and retention flags are missing here because the test runs each case
// with both values of each.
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
    // Four runs per case, from two values for the microphone and two for retention. Both flags
    // must come out as they went in and leave the target, summary status and mode untouched, so
    // the expected values are the same in all four.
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
// The text shown with a running summary. It is compared exactly, so a change of the wording in the
// controller has to be made here as well.
const QString runningFact = QStringLiteral("Summary work is running for this session.");
// The all-apps scope wins first, then a detected name that is not blank, then the system audio
// target. The target is trimmed and looked up with its letter case, so "ZOOM" is not found and
// keeps its identifier; "all_apps", "unknown" and no target read as unavailable. A warning beats a
// running summary, but one of only spaces counts as none. A blank mode becomes
// "local:unavailable".
INSTANTIATE_TEST_SUITE_P(Cases, LiveMeetingSessionMetadata,
                         testing::Values(LiveMetadataCase{"AllAppsScopeWinsOverADetectedApp",
                                                          MeetingCaptureScope::allApps,
                                                          QStringLiteral("Zoom"),
                                                          QStringLiteral("zoom"),
                                                          false,
                                                          {},
                                                          QStringLiteral("local:base:/m.bin"),
                                                          Target::allSystemAudio(),
                                                          Summary::idle(),
                                                          QStringLiteral("local:base:/m.bin")},
                                         LiveMetadataCase{"DetectedNameIsTrimmed",
                                                          MeetingCaptureScope::automatic,
                                                          QStringLiteral("  Zoom \n"),
                                                          QStringLiteral("zoom"),
                                                          false,
                                                          {},
                                                          QStringLiteral("m"),
                                                          Target::detectedApp("Zoom"),
                                                          Summary::idle(),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"KnownTargetIsNamedFromTheTable",
                                                          MeetingCaptureScope::detectedAppOnly,
                                                          QStringLiteral("   "),
                                                          QStringLiteral(" teams-for-linux "),
                                                          false,
                                                          {},
                                                          QStringLiteral("m"),
                                                          Target::selectedApp("Microsoft Teams"),
                                                          Summary::idle(),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"UnknownTargetKeepsItsIdentifier",
                                                          MeetingCaptureScope::automatic,
                                                          {},
                                                          QStringLiteral("org.example.Call"),
                                                          false,
                                                          {},
                                                          QStringLiteral("m"),
                                                          Target::selectedApp("org.example.Call"),
                                                          Summary::idle(),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"TableLookupKeepsLetterCase",
                                                          MeetingCaptureScope::automatic,
                                                          {},
                                                          QStringLiteral("ZOOM"),
                                                          false,
                                                          {},
                                                          QStringLiteral("m"),
                                                          Target::selectedApp("ZOOM"),
                                                          Summary::idle(),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"AllAppsTargetIsUnavailable",
                                                          MeetingCaptureScope::automatic,
                                                          {},
                                                          QStringLiteral("all_apps"),
                                                          false,
                                                          {},
                                                          QStringLiteral("m"),
                                                          Target::unavailable(),
                                                          Summary::idle(),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"UnknownMarkerIsUnavailable",
                                                          MeetingCaptureScope::automatic,
                                                          {},
                                                          QStringLiteral("unknown"),
                                                          false,
                                                          {},
                                                          QStringLiteral("m"),
                                                          Target::unavailable(),
                                                          Summary::idle(),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"NoTargetIsUnavailable",
                                                          MeetingCaptureScope::automatic,
                                                          {},
                                                          {},
                                                          false,
                                                          {},
                                                          QStringLiteral("m"),
                                                          Target::unavailable(),
                                                          Summary::idle(),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"AWarningWinsOverARunningSummary",
                                                          MeetingCaptureScope::allApps,
                                                          {},
                                                          {},
                                                          true,
                                                          QStringLiteral(" No system audio. "),
                                                          QStringLiteral("m"),
                                                          Target::allSystemAudio(),
                                                          Summary::warning("No system audio."),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"ABlankWarningLeavesTheRunningSummary",
                                                          MeetingCaptureScope::allApps,
                                                          {},
                                                          {},
                                                          true,
                                                          QStringLiteral(" \n "),
                                                          QStringLiteral("m"),
                                                          Target::allSystemAudio(),
                                                          Summary::inProgress(runningFact),
                                                          QStringLiteral("m")},
                                         LiveMetadataCase{"ABlankModeReadsUnavailable",
                                                          MeetingCaptureScope::allApps,
                                                          {},
                                                          {},
                                                          false,
                                                          {},
                                                          QStringLiteral("  "),
                                                          Target::allSystemAudio(),
                                                          Summary::idle(),
                                                          QStringLiteral("local:unavailable")},
                                         LiveMetadataCase{
                                             "TheModeIsTrimmed",
                                             MeetingCaptureScope::allApps,
                                             {},
                                             {},
                                             false,
                                             {},
                                             QStringLiteral(" cloud:deepgram:deepgramNova3 "),
                                             Target::allSystemAudio(),
                                             Summary::idle(),
                                             QStringLiteral("cloud:deepgram:deepgramNova3")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingSessionControlTest, TheLiveMetadataOfAManualStartNamesAllSystemAudioAsUnavailableTarget)
{
    makeController(false);
    controller->startMeetingRecording();
    ASSERT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting);
    const auto metadata = controller->liveMeetingSessionMetadata();
    // The scope is not all apps here, so the resolver goes on to the target. It finds "all_apps",
    // which names no application, and answers unavailable; only the all-apps scope itself gives
    // allSystemAudio().
    EXPECT_EQ(metadata.captureTarget, MeetingCaptureTarget::unavailable())
        << "an automatic-scope start without an application records all apps, told as all_apps";
    EXPECT_EQ(metadata.summaryStatus, MeetingSummaryStatus::idle());
    // Compared with the controller's own getters and not with fixed values, so the test holds
    // whatever the defaults are.
    EXPECT_EQ(metadata.isMeetingAudioRetentionEnabled, controller->saveMeetingAudioEnabled());
    EXPECT_EQ(metadata.transcriptionModeDescription, controller->meetingSessionTranscriptionModeDescription());
    // Local because SetUp() marked a model as downloaded and no cloud model is chosen.
    EXPECT_TRUE(metadata.transcriptionModeDescription.startsWith(QStringLiteral("local:")));
}

// The window's Mode shows the meeting model by its name: never the route's ids or file path.
TEST_F(MeetingSessionControlTest, TheLiveMetadataNamesTheMeetingModelAsAPersonReadsIt)
{
    makeController(false);
    // SetUp() marks only the catalog's first model as downloaded, so choosing this one gives a
    // selection whose model is not there. The title has to say so instead of naming a model that
    // cannot run.
    controller->setMeetingModelSelection(
        TranscriptionModelSelection::offline(QStringLiteral("whisper-large-v3")));
    EXPECT_EQ(controller->liveMeetingSessionMetadata().transcriptionModeTitle,
              QStringLiteral("No local model"))
        << "the model was never downloaded";
    const auto nova = TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                                         CloudSTTModel::deepgramNova3);
    // Changes the selection on the same controller, so the metadata must follow the current choice
    // and not one remembered from before.
    controller->setMeetingModelSelection(nova);
    const auto metadata = controller->liveMeetingSessionMetadata();
    EXPECT_TRUE(metadata.transcriptionModeDescription.startsWith(QStringLiteral("cloud:deepgram")))
        << metadata.transcriptionModeDescription.toStdString();
    // If the controller had no description, value_or() would give an empty string, and an empty
    // title would pass here. The check for "Nova" further down rules that out.
    EXPECT_EQ(metadata.transcriptionModeTitle,
              controller->modelSelectionDisplayDescription(nova).value_or(QString()));
    // The parts of a route are joined by colons, as in "cloud:deepgram", so a colon in the title
    // would mean that the route itself is being shown.
    EXPECT_FALSE(metadata.transcriptionModeTitle.contains(QLatin1Char(':')))
        << metadata.transcriptionModeTitle.toStdString();
    EXPECT_TRUE(metadata.transcriptionModeTitle.contains(QStringLiteral("Nova")))
        << metadata.transcriptionModeTitle.toStdString();
}

// A meeting with the notes the user types in its window and the journal that keeps its
// segments for a crash, over the real coordinator, draft files, journal and session store.
class MeetingNotesAndJournal : public MeetingSessionControlTest {
protected:
    // A store given here takes the place of the fixture's own, because this lambda runs after
    // makeController() has filled in the defaults. With no store the fixture's database stays in
    // use.
    void makeNotesController(bool summariesOn, SessionRecordingSummaryStoring* store = nullptr)
    {
        makeController(summariesOn, [&](DictationMenuController::Dependencies& d) {
            d.meetingSessionCoordinator = &coordinator;
            d.meetingSessionJournal = &journal;
            // Short enough for the full-disk test to see several retries within its waits.
            d.unsavedSessionRetryInterval = std::chrono::milliseconds(100);
            if (store)
                d.sessionRecordingStore = store;
        });
    }
    // Starts the meeting, types the notes and lets the recorder hand over its first segment.
    void recordWithNotes(const QString& notes)
    {
        // A failed ASSERT only leaves this helper and not the test that called it. Callers
        // therefore check HasFatalFailure() right after, since id and the recorder's callback may
        // not be set.
        controller->startMeetingRecording();
        ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
        // Taken after the start, when the recorder's session is the running one. Tests use it to
        // find the record, the draft and the journal entry.
        id = stores->sessionRecorder.sessionID;
        coordinator.setActiveSessionNotes(notes);
        const SessionTranscript transcript = meetingTranscript(id, true);
        ASSERT_TRUE(stores->sessionRecorder.onSegments);
        // Only the first segment is handed over while recording, but the final transcript has
        // both. A stored text with both sentences therefore comes from the recorder's end
        // transcript and not from the segments seen so far.
        stores->sessionRecorder.onSegments({transcript.segments.front()});
        stores->sessionRecorder.endTranscript = transcript;
    }
    bool draftsGone() const { return drafts->orphanedDraftSessionIDs().empty(); }
    // Says only that no finish is running, which is also true before the stop. It is meant to be
    // waited for after stopDictation().
    bool finished() const { return !controller->isSessionSummaryInProgress(); }

    NoWorkspaceSyncer syncer;
    // Shared with the coordinator, so the tests look at the same drafts that it writes and
    // removes.
    std::shared_ptr<FileSystemSessionNotesDraftStore> drafts =
        std::make_shared<FileSystemSessionNotesDraftStore>(home.filePath(QStringLiteral("drafts")));
    // The quiet period before a draft is written is cut to 20 milliseconds to keep the waits
    // short. The window does nothing here, as these tests set the notes through the coordinator.
    MeetingSessionCoordinator coordinator{drafts, std::make_shared<NoOpMeetingWindowPresenter>(), syncer,
                                          std::chrono::milliseconds(20)};
    MeetingSessionJournal journal{home.filePath(QStringLiteral("journal"))};
    // Null until recordWithNotes() has started the meeting.
    QUuid id;
};

// The two flags are separate because a stop can ask for a summary while summaries are turned off,
// and the notes must be kept then too.
struct StopCase {
    const char* name;
    bool summarise;   // the shortcut's stop; else the Sessions tab's Stop, which saves
    bool summariesOn; // meeting summaries turned on
};

class NotesReachTheSession : public MeetingNotesAndJournal, public testing::WithParamInterface<StopCase> {};

// Whichever way the meeting is stopped, the notes typed in its window are stored with it and
// shown with it; then the draft that kept them through a crash, and the journal, go.
TEST_P(NotesReachTheSession, TheStoppedMeetingHoldsItsNotesAndLeavesNoDraftOrJournal)
{
    makeNotesController(GetParam().summariesOn);
    // Only the case with summaries on gets as far as the summarizer. For the others the early
    // release changes nothing.
    summarizer.release();
    recordWithNotes(QStringLiteral("- Budget approved\n- Send the slides"));
    ASSERT_FALSE(HasFatalFailure());
    // One unfinished entry from the start of the meeting, holding the one segment that was handed
    // over. This is what a later run would find after a crash.
    ASSERT_EQ(journal.unfinishedSessions().size(), 1u);
    EXPECT_EQ(journal.unfinishedSessions().front().segments.size(), 1u) << "the journal took the segment";
    // The draft is written after its quiet period: the notes are on disk while the meeting runs.
    ASSERT_TRUE(test::waitUntil([&] { return drafts->loadDraft(id).has_value(); }, std::chrono::seconds(10)));

    // Exactly one of the first and third flags is set: a summary is asked for, or else a plain
    // save. The discard flag stays false in every case.
    ASSERT_TRUE(controller->stopDictation(GetParam().summarise, false, !GetParam().summarise));
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }, std::chrono::seconds(20)));
    const auto stored = sessionStore.loadSessionRecording(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->notes, QStringLiteral("- Budget approved\n- Send the slides"));
    const auto& details = controller->sessionRecordingDetailsByID();
    ASSERT_TRUE(details.contains(id)) << "the Sessions tab reads the stored detail";
    // The details the controller holds must agree with the database, or the user would see the
    // session without its notes until the next load.
    EXPECT_EQ(details.at(id).record.notes, stored->notes);
    // The draft may go a moment after the session is finished, so this is waited for. It may only
    // go once the notes are in the store, which the checks above have shown.
    EXPECT_TRUE(test::waitUntil([&] { return draftsGone(); }, std::chrono::seconds(10))) << "the draft stayed";
    EXPECT_TRUE(journal.unfinishedSessions().empty());
}

// The third case asks for a summary with summaries turned off. The session and its notes have to
// be stored all the same.
INSTANTIATE_TEST_SUITE_P(Cases, NotesReachTheSession,
                         testing::Values(StopCase{"saved", false, false}, StopCase{"summarised", true, true},
                                         StopCase{"summariesOff", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The session is in the store with its raw transcript and notes while the agent still works:
// a quit or a kill then loses nothing, and the summary replaces the record when it lands.
TEST_F(MeetingNotesAndJournal, TheRawTranscriptIsStoredBeforeTheSummaryRuns)
{
    makeNotesController(true);
    recordWithNotes(QStringLiteral("Notes before the summary"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    // Waits for the record and not for the finish, which cannot come yet: the summarizer is still
    // held.
    ASSERT_TRUE(test::waitUntil([&] { return sessionStore.loadSessionRecording(id).has_value(); },
                                std::chrono::seconds(20)));
    // Guards the checks that follow. They say something about the raw record only while the
    // summary has not landed.
    ASSERT_TRUE(controller->isSessionSummaryInProgress()) << "the held summary still runs";
    auto stored = sessionStore.loadSessionRecording(id);
    EXPECT_FALSE(stored->summary);
    EXPECT_EQ(stored->fullTranscript, QStringLiteral("Hello there. Hi, welcome."));
    EXPECT_EQ(stored->notes, QStringLiteral("Notes before the summary"));
    // The journal can go as soon as the raw record is stored, since a crash from here on loses at
    // most the summary.
    EXPECT_TRUE(journal.unfinishedSessions().empty());

    // A quit now has nothing to wait for: the session is stored.
    const auto quitStarted = std::chrono::steady_clock::now();
    // The summary is still held and would never end by itself. A quit that waited for it would use
    // up its 5 seconds, so returning in under 3 shows that it does not wait.
    controller->finishWorkBeforeQuit(std::chrono::seconds(5));
    EXPECT_LT(std::chrono::steady_clock::now() - quitStarted, std::chrono::seconds(3));

    summarizer.release();
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }, std::chrono::seconds(20)));
    // Loaded again under the same ID: the summary has replaced the raw record, and the notes that
    // went through the summarizer are still on it.
    stored = sessionStore.loadSessionRecording(id);
    EXPECT_EQ(stored->summary, QStringLiteral("Fake summary."));
    EXPECT_EQ(stored->notes, QStringLiteral("Notes before the summary")) << "the summary keeps the notes";
}

// The program quits while the meeting records: the meeting is stopped and stored with what it
// has, before anything of the program goes.
TEST_F(MeetingNotesAndJournal, AQuitDuringAMeetingStoresItWithItsTranscriptSoFarAndItsNotes)
{
    makeNotesController(false);
    recordWithNotes(QStringLiteral("Quit while recording"));
    ASSERT_FALSE(HasFatalFailure());
    // Stops the recording and stores it before returning. The checks below read the database
    // without a wait, because after a real quit no event loop would be left to finish the work.
    controller->finishWorkBeforeQuit(std::chrono::seconds(10));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    const auto stored = sessionStore.loadSessionRecording(id);
    ASSERT_TRUE(stored) << "nothing was stored before the quit returned";
    // Both sentences, although only the first was handed over during the recording: the quit takes
    // the transcript the recorder gives when it is stopped.
    EXPECT_EQ(stored->fullTranscript, QStringLiteral("Hello there. Hi, welcome."));
    EXPECT_EQ(stored->notes, QStringLiteral("Quit while recording"));
    EXPECT_TRUE(journal.unfinishedSessions().empty());
}

struct FullDiskCase {
    const char* name;
    bool quits; // room comes back and the program quits; else the retry finds the room
};

class FullDiskMeeting : public MeetingNotesAndJournal, public testing::WithParamInterface<FullDiskCase> {};

// A meeting stopped while the disk is full reaches neither the database nor a recovery file:
// it is kept in memory, said so, and stored as soon as a write succeeds, at the latest when
// the program quits; its draft stays until then.
TEST_P(FullDiskMeeting, AMeetingNoWriteTookIsKeptAndStoredOnceThereIsRoom)
{
    test::SmallFileSystem disk;
    // 2 MiB, or 2097152 bytes: enough for the database to be created, yet small enough to fill
    // quickly.
    REZUROR_MOUNT_SMALL_FILE_SYSTEM(disk, 2 * 1024 * 1024);
    // Only this database is on the small disk. The drafts and the journal lie under home, so the
    // notes can still be written while the session cannot.
    SQLiteSessionRecordingSummaryStore full(disk.path());
    ASSERT_TRUE(full.loadSessionRecordings().empty()); // the database exists before the disk fills
    makeNotesController(false, &full);
    recordWithNotes(QStringLiteral("Kept through a full disk"));
    ASSERT_FALSE(HasFatalFailure());
    // Filled after the start and the notes, so that the stop is the first to meet the lack of
    // room.
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(controller->stopDictation(false, false, true));
    ASSERT_TRUE(test::waitUntil([&] { return finished(); }, std::chrono::seconds(20)));
    // The finish is over although nothing was written, so this count is what tells that a session
    // is still waiting in memory.
    EXPECT_EQ(controller->unsavedFinishedSessionCount(), 1u);
    ASSERT_TRUE(controller->sessionSummaryWarningMessage());
    EXPECT_TRUE(controller->sessionSummaryWarningMessage()->contains(
        QStringLiteral("keeps it and saves it as soon as there is room")))
        << controller->sessionSummaryWarningMessage()->toStdString();
    EXPECT_EQ(status(), QStringLiteral("Session saved with warning. Review diagnostics."));
    EXPECT_FALSE(full.loadSessionRecording(id));
    // The stop hands the notes to the draft writer's thread; its write may land a moment later.
    EXPECT_TRUE(test::waitUntil([&] { return !draftsGone(); }, std::chrono::seconds(10)))
        << "the notes stay on disk too while the session waits";
    // Checked again after the wait above, which gives the 100 millisecond retries a chance to run.
    // A failed retry must leave neither a record nor a missing draft.
    EXPECT_FALSE(full.loadSessionRecording(id)) << "a retry while the disk is still full stored nothing";
    EXPECT_FALSE(draftsGone()) << "the retries while the disk is full keep the draft";

    // Two ways on from here. On a quit the session has to be stored by the time the call returns;
    // otherwise nothing is called, and the controller's own retry has to find the room.
    disk.makeRoom();
    if (GetParam().quits)
        controller->finishWorkBeforeQuit(std::chrono::seconds(2));
    else
        EXPECT_TRUE(test::waitUntil([&] { return full.loadSessionRecording(id).has_value(); },
                                    std::chrono::seconds(10)));
    const auto stored = full.loadSessionRecording(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fullTranscript, QStringLiteral("Hello there. Hi, welcome."));
    EXPECT_EQ(stored->notes, QStringLiteral("Kept through a full disk"));
    // The session must leave memory once it is stored, or the next retry or the quit would handle
    // it again.
    EXPECT_EQ(controller->unsavedFinishedSessionCount(), 0u);
    // Only now may the draft go, as the notes are in the database.
    EXPECT_TRUE(test::waitUntil([&] { return draftsGone(); }, std::chrono::seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDiskMeeting,
                         testing::Values(FullDiskCase{"retriedWhileRunning", false}, FullDiskCase{"storedAtQuit", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The controller's start stores what an earlier run left: a killed meeting's journal with its
// notes draft, and says so.
TEST_F(MeetingNotesAndJournal, TheStartStoresAMeetingAnEarlierRunLeftAndSaysSo)
{
    // Lays out what a killed run leaves behind: a journal with a header and a segment, and a
    // draft, both under one session ID. The shared ID is how the recovery brings the notes and the
    // transcript together.
    const QUuid killed = QUuid::createUuid();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-120);
    MeetingSessionJournal::Header header;
    header.sessionID = killed;
    header.startedAt = start;
    // The header opens the session in the journal, so it comes before the segments. Nothing marks
    // the session as finished, which is why it counts as left over.
    ASSERT_TRUE(journal.begin(header));
    ASSERT_TRUE(journal.append(killed, meetingTranscript(killed, false).segments));
    ASSERT_TRUE(drafts->saveDraft(killed, QStringLiteral("Typed before the crash")));
    QTemporaryDir temporary;
    HeuristicMeetingSpeakerDiarizer diarizer;
    MeetingSessionRecovery::Services services;
    services.journal = &journal;
    services.drafts = drafts.get();
    services.store = &sessionStore;
    services.diarizer = &diarizer;
    // Returns the path of a directory that lives as long as this test, so it is still there while
    // the recovery runs.
    services.temporaryDirectory = [&]() -> std::optional<QString> { return temporary.path(); };
    MeetingSessionRecovery recovery(std::move(services));

    // The journal and the draft are written before this, because building the controller is what
    // starts the recovery. No meeting is started or stopped in this test.
    makeController(false, [&](DictationMenuController::Dependencies& d) {
        d.meetingSessionCoordinator = &coordinator;
        d.meetingSessionJournal = &journal;
        d.meetingSessionRecovery = &recovery;
    });
    // The recovery goes on after the controller is built, so the list, the notification and the
    // journal are read only once it is over.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isMeetingSessionRecoveryRunning(); }, std::chrono::seconds(20)));
    const auto& listed = controller->sessionRecordingSummaries();
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& r) { return r.id == killed; });
    // Has to be fatal, because the lines below read through the iterator.
    ASSERT_NE(found, listed.end()) << "the recovered meeting is listed";
    EXPECT_EQ(found->notes, QStringLiteral("Typed before the crash"));
    EXPECT_EQ(found->fullTranscript, QStringLiteral("Hello there."));
    EXPECT_TRUE(stores->startFailureNotifications.messages.contains(MeetingSessionRecovery::recoveredMeetingText));
    // Once the meeting is stored, its journal and draft are removed. If they stayed, the next
    // start would find the same meeting again.
    EXPECT_TRUE(journal.unfinishedSessions().empty());
    EXPECT_TRUE(draftsGone());
}

} // namespace
} // namespace rezuror
