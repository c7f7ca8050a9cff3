// Ready checks, the setup centre and the onboarding presets through the controller, on the
// real settings document of a temporary home.
#include "ControllerHarness.h"

#include "audio/SystemSettingsOpener.h"
#include "audio/SystemSettingsOpening.h"
#include "meetings/UserDefaultsMeetingCaptureSettingsStore.h"
#include "meetings/UserDefaultsMeetingWindowSettingsStore.h"
#include "onboarding/OnboardingPresetResolver.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "storage/AnalyticsClient.h"
#include "storage/PostHogAnalyticsTracker.h"
#include "support/LocalHttpServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>
#include <set>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// The desktop pages the controller asked for, in order.
class SettingsPagesRecorder final : public SystemSettingsOpening {
public:
    // The five open functions note a short page name instead of starting a program, so a test can
    // check which page was asked for without touching the desktop.
    void openMicrophonePrivacySettings() override { pages << QStringLiteral("microphone"); }
    void openScreenRecordingPrivacySettings() override { pages << QStringLiteral("screen"); }
    void openNotificationsSettings() override { pages << QStringLiteral("notifications"); }
    void openSoundInputSettings() override { pages << QStringLiteral("sound-input"); }
    void openAccessibilityPrivacySettings() override { pages << QStringLiteral("accessibility"); }
    // Each page counts as available here, so no fix is held back for lack of a page. Desktops that
    // lack pages are covered by DictationFixActionsTest with the real opener.
    bool canOpen(SystemSettingsPage) const override { return true; }
    // Repeated calls are kept, so comparing the whole list also catches a page that was opened
    // once too often.
    QStringList pages;
};

// Tests fill the stores first, then call makeController(), because the controller picks up stored
// settings when it starts. Resetting the controller and making another over the same stores stands
// for a restart of the program.
class DictationOnboardingTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }
    // The controller goes here and not with the members, because a derived fixture's members are
    // destroyed before those of this class. DictationOnboardingAnalyticsTest lends it a tracker
    // that would otherwise be gone while the controller still pointed to it.
    void TearDown() override { controller.reset(); }

    // The harness supplies the base set and this replaces four entries with the fixture's own
    // objects. They are passed as plain pointers, so the fixture must outlive the controller. A
    // test that needs one more entry changes the returned copy before building its controller.
    DictationMenuController::Dependencies dependencies()
    {
        auto d = stores->dependencies(registrar);
        d.systemSettingsOpener = &pages;
        d.cliAgentSettingsStore = &agentSettings;
        d.meetingCaptureSettingsStore = &meetingCaptureSettings;
        d.meetingWindowSettingsStore = &meetingWindowSettings;
        return d;
    }
    void makeController()
    {
        controller = std::make_unique<DictationMenuController>(dependencies());
    }
    // Waits for the global thread pool first and processes events second, because finished
    // background work may hand its result to this thread as a queued event. In the other order
    // such a result would still be waiting. Work that those events start in turn is not waited
    // for.
    void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    // Records a model as downloaded without fetching one. The assertion ends just this helper when
    // it fails, so the calling test goes on and reports the failure at its end.
    void downloadPlaceholderModel(const char* id)
    {
        ASSERT_TRUE(stores->modelStore.markModelDownloaded(QString::fromUtf8(id), std::nullopt)
                        .has_value());
    }
    // The settings document as it is on disk, once every pending write is out.
    QByteArray documentBytes() const
    {
        // Writes to the defaults can still be pending in memory, so without the flush the file
        // could show an older state.
        stores->defaults.flush();
        QFile file(home.configHome() + QStringLiteral("/rezuror/defaults.json"));
        // A file that cannot be opened gives an empty array. Two failed reads would compare equal,
        // which is why the stale-preview test first asserts that its bytes are not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The result refers into the given vector. With a temporary, as in
    // row(controller->readyCheckItems(), "model").detail, it is valid until the end of that full
    // expression, so it must not be kept as a reference.
    const ReadyCheckItem& row(const std::vector<ReadyCheckItem>& items, const char* id)
    {
        for (const ReadyCheckItem& item : items)
            if (item.id == QLatin1String(id))
                return item;
        // A missing row is reported as a failure, then the first row is returned because a
        // reference must refer to something. The list must therefore not be empty.
        ADD_FAILURE() << "no row " << id;
        return items.front();
    }

    // The order of the members matters: the stores open their document under the home's path, the
    // three settings stores refer to the defaults inside them, and the registrar refers to the
    // hotkey system.
    test::TemporaryHome home;
    std::unique_ptr<test::ControllerStores> stores =
        std::make_unique<test::ControllerStores>(home.configHome());
    // These three stores share one defaults object with the harness's own stores, so what the
    // controller writes through them ends up in the same document that documentBytes() reads.
    UserDefaultsCLIAgentSettingsStore agentSettings{stores->defaults};
    UserDefaultsMeetingCaptureSettingsStore meetingCaptureSettings{stores->defaults};
    UserDefaultsMeetingWindowSettingsStore meetingWindowSettings{stores->defaults};
    SettingsPagesRecorder pages;
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
};

// Follows the rows over two starts in one home: first with no model, then with one recorded while
// no controller was alive.
TEST_F(DictationOnboardingTest, ReadyCheckRowsFollowTheModelFromFirstLaunchToADownload)
{
    makeController();
    auto items = controller->readyCheckItems();
    // An assertion and not an expectation, because row() needs at least one item to fall back on.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(row(items, "model").detail, QStringLiteral("No model downloaded."));
    EXPECT_EQ(row(items, "model").level, ReadyCheckLevel::blocked);
    EXPECT_EQ(row(items, "model").action, ReadyCheckAction::openModelDownload);
    // The expected text is built from the controller's own hotkey, so the check covers the
    // sentence around it and does not depend on which default is set.
    EXPECT_EQ(row(items, "hotkey").detail, QStringLiteral("Registered as ") +
                                               controller->hotkey().displayString() +
                                               QLatin1Char('.'));
    EXPECT_EQ(row(items, "microphone-permission").level, ReadyCheckLevel::ready);
    EXPECT_EQ(row(items, "microphone-input").detail,
              QStringLiteral("Capturing from ") + controller->selectedMicrophoneCaptureInputName() +
                  QLatin1Char('.'));

    // The next start finds a downloaded model: the dictation and meeting rows name it once.
    controller.reset();
    // Recorded between two controllers, so the second one can learn of the model only from the
    // store at its start.
    downloadPlaceholderModel("whisper-base-en");
    makeController();
    items = controller->readyCheckItems();
    EXPECT_EQ(row(items, "model").level, ReadyCheckLevel::ready);
    EXPECT_EQ(row(items, "model").detail,
              *controller->modelSelectionDisplayDescription(controller->dictationModelSelection()) +
                  QLatin1Char('.'));
    EXPECT_EQ(row(items, "startup-error").detail, QStringLiteral("No recent startup issues."));

    // The microphone is asked of the system at every read.
    stores->startMicrophonePermission.status = MicrophonePermissionStatus::denied;
    EXPECT_EQ(row(controller->readyCheckItems(), "microphone-permission").detail,
              QStringLiteral("Microphone access is blocked."));
}

TEST_F(DictationOnboardingTest, ChooseModelOpensWheneverTheSelectedModelBlocksRecording)
{
    // Two models; the active one is deleted, so the selection names a model that is gone
    // while another is still downloaded.
    downloadPlaceholderModel("whisper-base-en");
    downloadPlaceholderModel("whisper-tiny-en");
    stores->activeModelStore.saveActiveModelID(QStringLiteral("whisper-tiny-en"));
    makeController();
    // Deleting through the controller leaves the active choice on whisper-tiny-en, although
    // whisper-base-en is still there. That is the blocked state the rest of the test needs.
    controller->deleteModel(QStringLiteral("whisper-tiny-en"));
    ASSERT_TRUE(controller->currentRecordingIsBlockedByMissingLocalModel());
    // The wording differs from the first launch's "No model downloaded.", because here a model had
    // been chosen and is gone.
    EXPECT_EQ(row(controller->readyCheckItems(), "model").detail,
              QStringLiteral("No usable model available. Re-download needed."));

    // Counts are compared with this starting value, so opens that happened earlier in the test do
    // not matter. The two actions below take it to opens + 1 and then opens + 2.
    const int opens = stores->settingsOpener.openCount;
    controller->performReadyCheckAction(ReadyCheckAction::openModelDownload);
    EXPECT_EQ(stores->settingsOpener.openCount, opens + 1);
    controller->performSetupCenterAction(SetupCenterAction::openModelSettings);
    EXPECT_EQ(stores->settingsOpener.openCount, opens + 2);
    EXPECT_TRUE(controller->hasShownModelDownloadPrompt());

    // Once the choice is repaired, neither opens anything.
    controller->setActiveModel(QStringLiteral("whisper-base-en"));
    ASSERT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());
    // Both actions are tried again and the count must stay at opens + 2, so the opening depends on
    // the blocked state and not on the action alone.
    controller->performReadyCheckAction(ReadyCheckAction::openModelDownload);
    controller->performSetupCenterAction(SetupCenterAction::openModelSettings);
    EXPECT_EQ(stores->settingsOpener.openCount, opens + 2);
}

// Separates three things that are easy to mix up: having no usable model, never having had one,
// and being unable to record. Here the first holds while the other two do not.
TEST_F(DictationOnboardingTest, ADamagedModelRecordIsNotAFirstLaunch)
{
    // A record whose file is gone: no healthy model, but a model was downloaded once.
    const auto record =
        stores->modelStore.markModelDownloaded(QStringLiteral("whisper-base-en"), std::nullopt);
    ASSERT_TRUE(record.has_value());
    // Removes the file but leaves the record, so the store still knows of a download that it can
    // no longer use.
    ASSERT_TRUE(QFile::remove(record->filePath));
    // A provider key together with cloud mode lets dictation run without a local model. Without
    // these two lines the missing file would block recording and the settings would be expected to
    // open.
    stores->modesProviderKeyStore.saveProviderAPIKey(QStringLiteral("dg-test-key"),
                                                     CloudSTTProvider::deepgram);
    stores->processingModeStore.saveProcessingMode(DictationProcessingMode::cloud);
    makeController();
    settle();
    ASSERT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());
    const int opens = stores->settingsOpener.openCount;
    // Not blocked and not a first launch: the forced prompt has nothing to ask.
    controller->promptForModelDownloadIfNeeded(false);
    controller->performReadyCheckAction(ReadyCheckAction::openModelDownload);
    EXPECT_EQ(stores->settingsOpener.openCount, opens);
}

TEST_F(DictationOnboardingTest, ReadyCheckActionsReachTheirPagesAndTheHotkey)
{
    makeController();
    controller->performReadyCheckAction(ReadyCheckAction::openMicrophonePrivacySettings);
    controller->performReadyCheckAction(ReadyCheckAction::openScreenRecordingPrivacySettings);
    controller->performReadyCheckAction(ReadyCheckAction::openSoundInputSettings);
    // Comparing the full list checks the order and also that no action opened a second page.
    EXPECT_EQ(pages.pages, (QStringList{QStringLiteral("microphone"), QStringLiteral("screen"),
                                        QStringLiteral("sound-input")}));
    // App settings go through a different opener than the desktop's pages, so they are counted
    // separately.
    const int opens = stores->settingsOpener.openCount;
    controller->performReadyCheckAction(ReadyCheckAction::openAppSettings);
    EXPECT_EQ(stores->settingsOpener.openCount, opens + 1);

    // The permission request runs later, and asks only while nothing is decided.
    stores->startMicrophonePermission.status = MicrophonePermissionStatus::notDetermined;
    controller->performReadyCheckAction(ReadyCheckAction::requestMicrophonePermission);
    // Still zero straight after the call, which shows that the request is deferred. The wait below
    // then lets the event loop run it.
    EXPECT_EQ(stores->startMicrophonePermission.requestCount, 0);
    ASSERT_TRUE(
        test::waitUntil([&] { return stores->startMicrophonePermission.requestCount == 1; }));
    stores->startMicrophonePermission.status = MicrophonePermissionStatus::denied;
    controller->performReadyCheckAction(ReadyCheckAction::requestMicrophonePermission);
    // Gives a wrongly queued request the chance to run before the count is checked. Without this
    // pass the count would still be 1 even if a second request were waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(stores->startMicrophonePermission.requestCount, 1);
}

// Both ways of logging a failure are tried, the immediate event and the finished job, since
// neither may count as a first dictation.
TEST_F(DictationOnboardingTest, AFirstDictationCountsOnlyOnceOneSucceeded)
{
    makeController();
    EXPECT_FALSE(controller->hasCompletedFirstDictation());
    ASSERT_TRUE(stores->eventLog.appendImmediateDictationFailureEvent(
        DictationEventFailureReason::emptyTranscription, DictationProcessingMode::offline,
        std::nullopt));
    ASSERT_TRUE(stores->eventLog.appendFinishedJobEntry(
        DictationEventStatus::failure, DictationEventFailureReason::transcriptionEngineUnavailable,
        DictationProcessingMode::offline, std::chrono::system_clock::now()));
    EXPECT_FALSE(controller->hasCompletedFirstDictation());

    // The same controller must notice this entry without a restart, so its answer may not be fixed
    // at construction.
    ASSERT_TRUE(stores->eventLog.appendFinishedJobEntry(DictationEventStatus::success, std::nullopt,
                                                        DictationProcessingMode::offline,
                                                        std::chrono::system_clock::now()));
    EXPECT_TRUE(controller->hasCompletedFirstDictation());
    // The next start reads it back from the stored log.
    controller.reset();
    makeController();
    EXPECT_TRUE(controller->hasCompletedFirstDictation());
}

TEST_F(DictationOnboardingTest, ChecklistDismissWritesOnlyChangesAndResetAlwaysWrites)
{
    makeController();
    const QString key = QLatin1String(UserDefaultsOnboardingChecklistProgressStore::key);
    // Nothing is dismissed in a fresh home, so setting false changes nothing and the key must stay
    // absent from the document.
    controller->setOnboardingChecklistDismissed(false);
    EXPECT_FALSE(stores->defaults.contains(key));
    controller->setOnboardingChecklistDismissed(true);
    EXPECT_TRUE(controller->onboardingChecklistProgress().isChecklistDismissed);
    EXPECT_EQ(stores->checklistStore.loadOnboardingChecklistProgress().isChecklistDismissed, true);
    controller->resetOnboardingChecklistProgress();
    EXPECT_EQ(controller->onboardingChecklistProgress(), OnboardingChecklistProgress{});
    // A reset stores the encoded default value and does not remove the key, so the document
    // afterwards holds an entry equal to a new progress object.
    EXPECT_EQ(stores->defaults.dataValue(key), OnboardingChecklistProgress{}.encoded());
    // With the key removed, the controller already holds the default progress while the document
    // has none. A reset that skipped equal values would write nothing here, so this step tells the
    // two behaviours apart.
    stores->defaults.removeObject(key);
    controller->resetOnboardingChecklistProgress();
    EXPECT_EQ(stores->defaults.dataValue(key), OnboardingChecklistProgress{}.encoded());
}

// Steps are read by zero-based position: index 1 is the local model and index 5 is the step on
// where audio may go. Adding or moving a setup step means changing these numbers in this test and
// its neighbours.
TEST_F(DictationOnboardingTest, SetupCentreNamesEveryCloudRouteThatHasAKey)
{
    downloadPlaceholderModel("whisper-base-en");
    makeController();
    settle();
    auto presentation = controller->setupCenterPresentation();
    // Start from the purely local state, so the later change in step 5 comes from the cloud routes
    // set below.
    EXPECT_EQ(presentation.steps[1].status, SetupCenterStepStatus::ready);
    EXPECT_EQ(presentation.steps[5].statusLabel, QStringLiteral("Local only"));

    // Meetings on OpenAI with its key, notes following them; dictation stays local.
    controller->saveProviderAPIKey(QStringLiteral("sk-test-openai"));
    settle();
    controller->setCloudSTTProvider(CloudSTTProvider::openAI);
    settle();
    // The key is saved a second time because this call names no provider and the selected provider
    // has just changed. This save is the one made with OpenAI selected.
    controller->saveProviderAPIKey(QStringLiteral("sk-test-openai"));
    settle();
    controller->setMeetingModelSelection(TranscriptionModelSelection::cloud(
        CloudSTTProvider::openAI, CloudSTTModel::openAIGPT4oTranscribe));
    controller->setNotesTranscriptionBackend(NotesTranscriptionBackend::cloud);
    presentation = controller->setupCenterPresentation();
    // The routes are joined with a semicolon, and dictation is absent from the sentence because it
    // still runs locally. The notes name the same model as the meetings although no notes model
    // was chosen.
    EXPECT_EQ(presentation.steps[5].shortDetail,
              QStringLiteral("Audio may use Meeting capture via OpenAI GPT-4o Transcribe; Notes "
                             "transcription via OpenAI GPT-4o Transcribe."));
    // A cloud route that has its key still makes this step a warning and not ready.
    EXPECT_EQ(presentation.steps[5].status, SetupCenterStepStatus::warning);
}

// Checks the start with a cloud selection and no model on disk, where the local-model step has to
// fall back on the dictation selection.
TEST_F(DictationOnboardingTest, CloudDictationWithoutALocalModelNamesItsOwnSelection)
{
    const auto deepgram = TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                                             CloudSTTModel::deepgramNova3);
    // The key, the mode and the selection are all stored before the controller exists, so that its
    // start sees a complete cloud setup.
    stores->modesProviderKeyStore.saveProviderAPIKey(QStringLiteral("dg-test-key"),
                                                     CloudSTTProvider::deepgram);
    stores->processingModeStore.saveProcessingMode(DictationProcessingMode::cloud);
    stores->modesSelectionSettings.saveDictationModelSelection(deepgram);
    makeController();
    settle();
    // Guards the checks below: if the start had replaced the selection, the expected name would be
    // built from something the controller no longer uses.
    ASSERT_EQ(controller->dictationModelSelection(), deepgram);
    // No local model is active: the local-model step names the dictation selection.
    const auto presentation = controller->setupCenterPresentation();
    EXPECT_EQ(presentation.steps[1].status, SetupCenterStepStatus::ready);
    EXPECT_EQ(presentation.steps[1].shortDetail, QStringLiteral("Active local model: ") +
                                                     controller->displayNameFor(deepgram) +
                                                     QLatin1Char('.'));
    // One route alone gives one phrase with no separator; meetings and notes are not named.
    EXPECT_EQ(presentation.steps[5].shortDetail,
              QStringLiteral("Audio may use Dictation via Deepgram Nova 3."));
}

// A fresh home starts without consent, so the first toggle opts in and the second returns to the
// starting value. The stored value is checked as well as the controller's answer.
TEST_F(DictationOnboardingTest, ToggleAnalyticsTwiceReturnsTheConsent)
{
    makeController();
    ASSERT_FALSE(controller->isAnalyticsEnabled());
    controller->performSetupCenterAction(SetupCenterAction::toggleAnalytics);
    EXPECT_TRUE(controller->isAnalyticsEnabled());
    EXPECT_EQ(controller->setupCenterPresentation().steps[6].statusLabel,
              QStringLiteral("Opted in"));
    controller->performSetupCenterAction(SetupCenterAction::toggleAnalytics);
    EXPECT_FALSE(controller->isAnalyticsEnabled());
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("analytics.consent.enabled")), false);
}

// The setup steps that ask for a permission make the request itself; only the steps that
// send the user to the desktop's settings open a page.
TEST_F(DictationOnboardingTest, PermissionStepsMakeTheirRequestsAndOpenNoPage)
{
    // The three requests are set up to succeed: the screen permission is granted when asked, the
    // prompts decide on authorized, and keystrokes are available, which the accessibility status
    // reports as trusted.
    stores->screenRecordingPermission.grantsOnRequest = true;
    stores->meetingPrompts.decision = MeetingNotificationPermissionStatus::authorized;
    stores->resultKeystrokes.setAvailable(true);
    makeController();

    controller->performSetupCenterAction(SetupCenterAction::requestScreenRecordingPermission);
    // The count is checked at once because the request is made within the call, while the status
    // that follows from it is waited for.
    EXPECT_EQ(stores->screenRecordingPermission.requestCount, 1);
    EXPECT_TRUE(test::waitUntil([&] {
        return controller->screenRecordingPermissionStatus() ==
               ScreenRecordingPermissionStatus::authorized;
    }));

    controller->performSetupCenterAction(SetupCenterAction::requestNotificationPermission);
    EXPECT_EQ(stores->meetingPrompts.requestCount, 1);
    EXPECT_TRUE(test::waitUntil([&] {
        return controller->meetingNotificationPermissionStatus() ==
               MeetingNotificationPermissionStatus::authorized;
    }));
    // The poll started by the request must end once the decision is in, and no poll should still
    // run during the later checks.
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isNotificationPermissionPollRunning(); }));

    controller->performSetupCenterAction(SetupCenterAction::requestAccessibilityPermission);
    EXPECT_EQ(controller->accessibilityPermissionStatus(), AccessibilityPermissionStatus::trusted);
    // On failure the message lists the pages that were opened.
    EXPECT_TRUE(pages.pages.isEmpty()) << pages.pages.join(',').toStdString();

    // Two steps that are meant to open pages follow, so the empty list above cannot be explained
    // by a recorder that is not connected.
    controller->performSetupCenterAction(SetupCenterAction::openScreenRecordingPrivacySettings);
    controller->performSetupCenterAction(SetupCenterAction::openNotificationSettings);
    EXPECT_EQ(pages.pages, (QStringList{QStringLiteral("screen"), QStringLiteral("notifications")}));
}

// Every fix the ready check's rows and the setup steps can show, on several desktops through
// the program's real settings opener: a fix that opens a settings page is shown only where the
// desktop has that page, and then opens it; every other fix does its own work; and no text
// names a permission or a place this system does not have.
struct FixDesktopCase {
    // Used as the suffix of the test name, so it must be unique and may contain only letters,
    // digits and underscores.
    const char* name;
    // Has the form of XDG_CURRENT_DESKTOP: several names may be joined by colons, as in
    // "ubuntu:GNOME", and an empty text stands for a desktop that gives no name.
    const char* currentDesktop;
    // The programs that the simulated desktop has. A program not listed here counts as not
    // installed, whatever the machine running the test has.
    QStringList installed;
};

// Does not build on DictationOnboardingTest, because its one test needs a new home, stores and
// controller for each of three states.
class DictationFixActionsTest : public testing::TestWithParam<FixDesktopCase> {};

// What a fix that opens no settings page does, so that the walk can see it happen.
enum class FixEffect {
    // Expected to happen later through the event loop, so the walk waits for it; the other effects
    // are checked directly after the action.
    microphoneRequest,
    appSettings,
    modelSettings,
    // Seen as a request counted by the screen recording permission object.
    systemAudioCheck,
    notificationRequest,
    analyticsToggle,
    accessibilityRequest,
    // Makes the walk fail, so a shown fix that has no mapping below cannot pass unnoticed.
    unknown,
};

// Says which effect a ready-check action must have when it opens no desktop page. Page-opening
// actions are found in rowPages before this is called. A new action that a row can show has to be
// added to one of the two, or it falls to the default and fails the test.
FixEffect effectOf(ReadyCheckAction action)
{
    switch (action) {
    case ReadyCheckAction::requestMicrophonePermission:
        return FixEffect::microphoneRequest;
    // Both actions have to open the app's settings. A row shows the model download just when a
    // model is needed, so unlike the setup step it gets no exception.
    case ReadyCheckAction::openModelDownload:
    case ReadyCheckAction::openAppSettings:
        return FixEffect::appSettings;
    default:
        return FixEffect::unknown;
    }
}

// The same mapping for the setup steps. Choosing a model has an effect of its own here, because
// the step is also shown when a model is present and the controller then need not open the
// settings.
FixEffect effectOf(SetupCenterAction action)
{
    switch (action) {
    case SetupCenterAction::requestMicrophonePermission:
        return FixEffect::microphoneRequest;
    case SetupCenterAction::openModelSettings:
        return FixEffect::modelSettings;
    case SetupCenterAction::requestScreenRecordingPermission:
        return FixEffect::systemAudioCheck;
    case SetupCenterAction::requestNotificationPermission:
        return FixEffect::notificationRequest;
    case SetupCenterAction::toggleAnalytics:
        return FixEffect::analyticsToggle;
    case SetupCenterAction::requestAccessibilityPermission:
        return FixEffect::accessibilityRequest;
    default:
        return FixEffect::unknown;
    }
}

// The starting situations of the walk: nothing decided yet and no model; permissions denied with a
// model present and analytics on; and notifications allowed but with alerts switched off.
enum class FixState { firstLaunch, blocked, alertsOff };

// Builds a controller for each state, performs every fix that its rows and steps show, and checks
// the effect. Fixes found in the page maps must start the desktop's settings program; the others
// must do what effectOf() names.
TEST_P(DictationFixActionsTest, EveryShownFixDoesSomethingOnThisDesktop)
{
    const FixDesktopCase& desktop = GetParam();
    // Each launch is kept as the program followed by its arguments, the same shape as the command
    // it is compared with. The list belongs to the whole walk and is not cleared between states.
    QList<QStringList> launched;
    SystemSettingsOpener::Environment environment;
    environment.currentDesktop = QString::fromUtf8(desktop.currentDesktop);
    // Both functions answer from the test case and start nothing, so the result does not depend on
    // the programs of the machine.
    environment.programExists = [&](const QString& program) {
        return desktop.installed.contains(program);
    };
    environment.launch = [&](const QString& program, const QStringList& arguments) {
        launched << (QStringList{program} + arguments);
    };
    SystemSettingsOpener opener(environment);
    // Asks the opener's own lookup which command a page has on this desktop. An empty result means
    // that there is no such page, and then no fix may offer it.
    const auto commandOf = [&](SystemSettingsPage page) {
        return SystemSettingsOpener::settingsCommand(page, environment.currentDesktop,
                                                     environment.programExists);
    };
    // Row actions that must open a desktop page. An action missing from this map is treated as one
    // that works inside the program.
    const std::map<ReadyCheckAction, SystemSettingsPage> rowPages{
        {ReadyCheckAction::openMicrophonePrivacySettings, SystemSettingsPage::microphonePrivacy},
        {ReadyCheckAction::openScreenRecordingPrivacySettings,
         SystemSettingsPage::screenRecordingPrivacy},
        {ReadyCheckAction::openSoundInputSettings, SystemSettingsPage::soundInput}};
    const std::map<SetupCenterAction, SystemSettingsPage> stepPages{
        {SetupCenterAction::openMicrophonePrivacySettings, SystemSettingsPage::microphonePrivacy},
        {SetupCenterAction::openScreenRecordingPrivacySettings,
         SystemSettingsPage::screenRecordingPrivacy},
        {SetupCenterAction::openNotificationSettings, SystemSettingsPage::notifications}};
    // The comparison is case-sensitive and takes whole phrases: "Check System Audio" is allowed,
    // while a text containing "System Audio Recording" is refused.
    const QStringList foreignWords{"System Audio Recording", "Screen Recording", "Screen &",
                                   "macOS", "System Settings", "System Preferences"};
    // Collects the shown titles with a "row:" or "step:" prefix. The checks at the end use it to
    // make sure the loops met the fixes they are meant to cover.
    std::set<QString> walked;

    // Each round has its own home, stores and controller, so settings changed by performing the
    // fixes of one state cannot reach the next.
    for (const FixState state : {FixState::firstLaunch, FixState::blocked, FixState::alertsOff}) {
        test::TemporaryHome home;
        ASSERT_TRUE(home.isValid());
        auto stores = std::make_unique<test::ControllerStores>(home.configHome());
        platform::InMemoryGlobalHotKeys system;
        X11GlobalHotkeyRegistrar registrar{system};
        stores->meetingPrompts.decidesAfter = 0;
        // Keystrokes start as unavailable, so accessibility is not yet granted when the steps are
        // built.
        stores->resultKeystrokes.setAvailable(false);
        switch (state) {
        case FixState::firstLaunch:
            stores->startMicrophonePermission.status = MicrophonePermissionStatus::notDetermined;
            stores->screenRecordingPermission.status = ScreenRecordingPermissionStatus::notDetermined;
            stores->meetingPrompts.decision = MeetingNotificationPermissionStatus::notDetermined;
            break;
        case FixState::blocked:
            // A model is present so that the microphone, and not a missing model, is what stops
            // the recording attempt below.
            ASSERT_TRUE(stores->modelStore
                            .markModelDownloaded(stores->catalog.availableModels().front().id,
                                                 std::nullopt)
                            .has_value());
            stores->startMicrophonePermission.status = MicrophonePermissionStatus::denied;
            stores->screenRecordingPermission.status = ScreenRecordingPermissionStatus::denied;
            stores->meetingPrompts.decision = MeetingNotificationPermissionStatus::denied;
            // Analytics starts on in this state and is not turned on in the other two, so the
            // toggle is walked in both directions.
            stores->analyticsConsentStore.saveAnalyticsEnabled(true);
            break;
        case FixState::alertsOff:
            stores->meetingPrompts.decision =
                MeetingNotificationPermissionStatus::authorizedAlertsDisabled;
            break;
        }
        auto d = stores->dependencies(registrar);
        d.systemSettingsOpener = &opener;
        auto controller = std::make_unique<DictationMenuController>(d);
        stores->controller = controller.get();
        controller->refreshPermissionStatuses();
        // The shown fixes depend on the notification status, so the walk may not begin before the
        // prepared decision has reached the controller.
        ASSERT_TRUE(test::waitUntil([&] {
            return controller->meetingNotificationPermissionStatus() == stores->meetingPrompts.decision;
        }));
        if (state == FixState::blocked)
            controller->toggleDictationFromMenu(); // refused: the microphone is blocked
        // In the blocked state, waits for the refused start to leave its error message, so the
        // startup row is walked with an error in it. In the other two states the first half of the
        // condition is true at once.
        ASSERT_TRUE(test::waitUntil([&] {
            return state != FixState::blocked || controller->lastStartupErrorMessage().has_value();
        }));

        // Does what a shown fix must do, and fails the test when it does nothing.
        const auto expectPageOpens = [&](SystemSettingsPage page, const std::string& what) {
            // An assertion inside this lambda leaves just the lambda. It still guards the lines
            // after it: the command is not read when it is empty, nor the last launch when there
            // was none.
            const auto command = commandOf(page);
            ASSERT_TRUE(command.has_value()) << what << " is shown but this desktop has no page for it";
            ASSERT_FALSE(launched.isEmpty()) << what << " opened nothing";
            EXPECT_EQ(launched.back(), *command) << what;
        };
        // Notes the counters and the consent, performs the fix and then checks that the one value
        // belonging to the effect has moved. Comparing with earlier values is needed because one
        // state performs many fixes on the same stores.
        const auto expectInProgramEffect = [&](auto perform, const std::string& what, FixEffect effect) {
            const int appSettings = stores->settingsOpener.openCount;
            const int microphone = stores->startMicrophonePermission.requestCount;
            const int screen = stores->screenRecordingPermission.requestCount;
            const int notifications = stores->meetingPrompts.requestCount;
            const bool analytics = controller->isAnalyticsEnabled();
            stores->resultKeystrokes.setAvailable(true); // the user turned it on meanwhile
            // Read before the fix runs, because performing it may itself change whether a model is
            // missing.
            const bool modelMissing = controller->currentRecordingIsBlockedByMissingLocalModel();
            perform();
            switch (effect) {
            case FixEffect::microphoneRequest:
                EXPECT_TRUE(test::waitUntil([&] {
                    return stores->startMicrophonePermission.requestCount > microphone;
                })) << what;
                break;
            case FixEffect::appSettings:
                EXPECT_GT(stores->settingsOpener.openCount, appSettings) << what;
                break;
            case FixEffect::modelSettings:
                // With a model downloaded the views open their Models settings themselves.
                EXPECT_TRUE(!modelMissing || stores->settingsOpener.openCount > appSettings) << what;
                break;
            case FixEffect::systemAudioCheck:
                EXPECT_GT(stores->screenRecordingPermission.requestCount, screen) << what;
                break;
            case FixEffect::notificationRequest:
                EXPECT_GT(stores->meetingPrompts.requestCount, notifications) << what;
                break;
            case FixEffect::analyticsToggle:
                EXPECT_NE(controller->isAnalyticsEnabled(), analytics) << what;
                break;
            case FixEffect::accessibilityRequest:
                EXPECT_EQ(controller->accessibilityPermissionStatus(),
                          AccessibilityPermissionStatus::trusted)
                    << what;
                break;
            case FixEffect::unknown:
                ADD_FAILURE() << what << " has no known effect";
                break;
            }
            // Turned off again so that the steps, which are built after the row loop, still show
            // accessibility as not granted.
            stores->resultKeystrokes.setAvailable(false);
        };

        // The list is taken once for the loop, so performing one fix does not change which rows
        // are still to be walked.
        for (const ReadyCheckItem& item : controller->readyCheckItems()) {
            for (const QString& word : foreignWords)
                EXPECT_FALSE(item.title.contains(word) || item.detail.contains(word) ||
                             item.actionTitle.value_or(QString()).contains(word))
                    << item.id.toStdString() << ": " << item.detail.toStdString();
            // An action and its title must come together: a title alone would be a button that
            // does nothing, and an action alone could not be shown.
            ASSERT_EQ(item.action.has_value(), item.actionTitle.has_value());
            if (!item.action)
                continue;
            const std::string what = "row " + item.id.toStdString() + " \"" +
                                     item.actionTitle->toStdString() + "\"";
            walked.insert(QStringLiteral("row:") + *item.actionTitle);
            // Being in the page map decides how a fix is judged: by the launched command, or by a
            // change inside the program.
            if (const auto page = rowPages.find(*item.action); page != rowPages.end()) {
                controller->performReadyCheckAction(*item.action);
                expectPageOpens(page->second, what);
            } else {
                expectInProgramEffect([&] { controller->performReadyCheckAction(*item.action); },
                                      what, effectOf(*item.action));
            }
        }
        for (const SetupCenterStepPresentation& step : controller->setupCenterPresentation().steps) {
            // Includes the explanations and both button titles, so a foreign phrase is caught even
            // where no fix is offered. An absent title counts as an empty text.
            for (const QString& text : {step.title, step.shortDetail, step.rationale,
                                        step.testOrRecoveryInstruction, step.skippedOrBlockedBehavior,
                                        step.primaryActionTitle.value_or(QString()),
                                        step.secondaryActionTitle.value_or(QString())})
                for (const QString& word : foreignWords)
                    EXPECT_FALSE(text.contains(word)) << toRawValue(step.id).toStdString() << ": "
                                                      << text.toStdString();
            // The primary and the secondary button go through the same checks, each as a pair of
            // title and action.
            for (const auto& [title, action] :
                 {std::pair{step.primaryActionTitle, step.primaryAction},
                  std::pair{step.secondaryActionTitle, step.secondaryAction}}) {
                ASSERT_EQ(title.has_value(), action.has_value());
                if (!action)
                    continue;
                const std::string what = "step " + toRawValue(step.id).toStdString() + " \"" +
                                         title->toStdString() + "\"";
                walked.insert(QStringLiteral("step:") + *title);
                if (const auto page = stepPages.find(*action); page != stepPages.end()) {
                    controller->performSetupCenterAction(*action);
                    expectPageOpens(page->second, what);
                } else {
                    // Copied into a plain variable because a lambda cannot capture a structured
                    // binding in C++17.
                    const SetupCenterAction chosen = *action;
                    expectInProgramEffect([&] { controller->performSetupCenterAction(chosen); },
                                          what, effectOf(chosen));
                }
            }
        }
        // The controller holds pointers to this round's stores and registrar, so it has to go
        // before they do at the end of the loop body.
        controller.reset();
    }
    // The walk met the fixes it is about: the system-audio check and the model choice at least.
    EXPECT_TRUE(walked.contains(QStringLiteral("step:Check System Audio")));
    EXPECT_TRUE(walked.contains(QStringLiteral("row:Choose Model")));
    // Holds in both directions: the row must have been met where the desktop has that page, and
    // must not have been met where it has none.
    EXPECT_EQ(walked.contains(QStringLiteral("row:Open Sound Settings")),
              commandOf(SystemSettingsPage::screenRecordingPrivacy).has_value());
}

// The two window manager cases share an empty desktop name and differ only in the installed volume
// control. In the last case nothing is installed, so no fix that needs a program to open a page
// can be met.
INSTANTIATE_TEST_SUITE_P(
    Desktops, DictationFixActionsTest,
    testing::Values(
        FixDesktopCase{"gnomeWithItsSettings", "ubuntu:GNOME", {"gnome-control-center"}},
        FixDesktopCase{"plasmaWithItsSettings", "KDE", {"systemsettings"}},
        FixDesktopCase{"xfceWithTheVolumeControl", "XFCE", {"xfce4-notifyd-config", "pavucontrol"}},
        FixDesktopCase{"windowManagerWithTheVolumeControl", "", {"pavucontrol"}},
        FixDesktopCase{"bareWindowManager", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DictationOnboardingTest, ShortDictationIsAppliedAndReadBackFromTheDocument)
{
    downloadPlaceholderModel("whisper-base-en");
    // Three stored values that differ from what the preset proposes: toggle becomes push to hold,
    // the clipboard history goes off and Korean becomes automatic. They are the changed rows 2, 7
    // and 8 in the expected list.
    stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
    stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(true);
    stores->stopLanguageStore.saveDictationLanguage(DictationLanguage::korean);
    makeController();
    settle();
    const auto preview = OnboardingPresetResolver().preview(
        OnboardingPresetID::shortDictation, controller->currentOnboardingPresetSettingsSnapshot());
    // Positions count from zero, so index 3 is the row whose id begins with "4-".
    ASSERT_EQ(preview.orderedCommands[3].change.proposedDescription,
              QStringLiteral("Local model (whisper-base-en)"));

    const auto result = controller->applyOnboardingPreset(preview);
    // Joins each row's id and outcome into one text, so a single comparison checks the ids, their
    // order and the outcomes. An outcome other than changed or unchanged becomes "other" and
    // cannot match.
    QStringList outcomes;
    for (const auto& r : result.commandResults)
        outcomes << r.id() + QLatin1Char(' ') +
                        (r.outcome.kind == OnboardingPresetCommandOutcome::Kind::changed
                             ? QStringLiteral("changed")
                         : r.outcome.kind == OnboardingPresetCommandOutcome::Kind::unchanged
                             ? QStringLiteral("unchanged")
                             : QStringLiteral("other"));
    EXPECT_EQ(
        outcomes,
        (QStringList{"1-liveTranslation.mode unchanged", "2-recording.mode changed",
                     "3-processing.mode unchanged", "4-dictation.model.selection unchanged",
                     "5-context.enabled changed", "6-output.autoPaste.enabled unchanged",
                     "7-output.clipboardHistory.enabled changed", "8-dictation.language changed"}));
    // Rows that were already as proposed do not lower the result: four unchanged and four changed
    // rows still make it applied.
    EXPECT_EQ(result.aggregateStatus, OnboardingPresetApplyStatus::applied);

    // What the document holds now is what a fresh start reads.
    EXPECT_EQ(stores->defaults.stringValue(QStringLiteral("dictation.recording.mode")),
              QStringLiteral("push_to_hold"));
    EXPECT_EQ(stores->stopLanguageStore.loadDictationLanguage(), DictationLanguage::automatic);
    EXPECT_FALSE(stores->clipboardHistorySettingsStore.loadClipboardHistoryEnabled());
    EXPECT_TRUE(
        stores->accessibilitySettingsStore.loadAccessibilityDependentSettings().isAutoPasteEnabled);
    // Kept past the controller's reset, so that the settings read by the next start can be
    // compared with what the apply reported.
    const auto final = result.finalSnapshot;
    controller.reset();
    makeController();
    settle();
    EXPECT_EQ(controller->currentOnboardingPresetSettingsSnapshot(), final);
    // Applying the same settings again changes nothing and is no longer stale.
    const auto again = controller->applyOnboardingPreset(OnboardingPresetResolver().preview(
        OnboardingPresetID::shortDictation, controller->currentOnboardingPresetSettingsSnapshot()));
    EXPECT_EQ(again.aggregateStatus, OnboardingPresetApplyStatus::applied);
    for (const auto& r : again.commandResults)
        EXPECT_EQ(r.outcome.kind, OnboardingPresetCommandOutcome::Kind::unchanged)
            << r.id().toStdString();
}

TEST_F(DictationOnboardingTest, AStalePreviewIsRefusedWithTheDocumentUntouched)
{
    downloadPlaceholderModel("whisper-base-en");
    makeController();
    settle();
    // The preview remembers the settings it was computed from. Applying it compares them with the
    // current ones, so any such change in between makes it stale.
    const auto preview = OnboardingPresetResolver().preview(
        OnboardingPresetID::developerAgent, controller->currentOnboardingPresetSettingsSnapshot());
    // The user changes the recording mode in Settings after the preview was shown.
    controller->setRecordingMode(DictationRecordingMode::toggle);
    // Taken after the user's own change, which is allowed to be in the document. From here on
    // nothing may be written.
    const QByteArray before = documentBytes();
    ASSERT_FALSE(before.isEmpty());

    const auto result = controller->applyOnboardingPreset(preview);
    EXPECT_EQ(result.aggregateStatus, OnboardingPresetApplyStatus::stalePreview);
    // A refused preset still returns a result for each command, all blocked with the same reason,
    // so a caller can list the rows as usual.
    ASSERT_EQ(result.commandResults.size(), preview.orderedCommands.size());
    for (const auto& r : result.commandResults)
        EXPECT_EQ(r.outcome, OnboardingPresetCommandOutcome::blocked(QStringLiteral(
                                 "Settings changed; review this preset again before applying.")));
    EXPECT_EQ(documentBytes(), before);
    // The reported snapshot is the present state including the user's change, not the state the
    // preview was built from.
    EXPECT_EQ(result.finalSnapshot, controller->currentOnboardingPresetSettingsSnapshot());
}

TEST_F(DictationOnboardingTest, DeveloperAgentSurvivesAPermissionChangeButNotASecondApply)
{
    downloadPlaceholderModel("whisper-base-en");
    makeController();
    settle();
    const auto preview = OnboardingPresetResolver().preview(
        OnboardingPresetID::developerAgent, controller->currentOnboardingPresetSettingsSnapshot());
    // Accessibility is withdrawn after the preview: permissions are not part of the version.
    stores->resultKeystrokes.setAvailable(false);
    // The permission is read again explicitly, because switching the keystrokes off does not by
    // itself show that the controller's status has changed.
    stores->accessibilitySettings.refreshPermissionStatus();
    ASSERT_EQ(controller->accessibilityPermissionStatus(),
              AccessibilityPermissionStatus::notTrusted);

    const auto result = controller->applyOnboardingPreset(preview);
    // Checked before the results are read by position; index 1 is the second row, and 8 and 9 are
    // the last two.
    ASSERT_EQ(result.commandResults.size(), 10u);
    EXPECT_EQ(result.commandResults[1].outcome.kind, OnboardingPresetCommandOutcome::Kind::changed)
        << "push to hold becomes toggle";
    // No agent is selected or detected, and the style engine does not exist.
    EXPECT_EQ(
        result.commandResults[8].outcome,
        OnboardingPresetCommandOutcome::blocked(QStringLiteral("Requires a detected CLI agent")));
    EXPECT_EQ(
        result.commandResults[9].outcome,
        OnboardingPresetCommandOutcome::blocked(QStringLiteral("Requires writing style engine")));
    EXPECT_EQ(result.aggregateStatus, OnboardingPresetApplyStatus::partiallyApplied);
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::toggle);
    // The blocked agent row left the stored choice at "none", so a refused command writes nothing
    // while other rows of the same preset apply.
    EXPECT_EQ(agentSettings.loadCLIAgentSettings().selectedAgentID, QStringLiteral("none"));

    // The same preview again is stale now, and writes nothing.
    const QByteArray before = documentBytes();
    // The first apply changed the recording mode, so the settings no longer match the ones the
    // preview was built from. A second apply needs a new preview.
    const auto again = controller->applyOnboardingPreset(preview);
    EXPECT_EQ(again.aggregateStatus, OnboardingPresetApplyStatus::stalePreview);
    EXPECT_EQ(documentBytes(), before);
}

TEST_F(DictationOnboardingTest, CloudAccuracyWithoutAKeyAppliesOnlyWhatNeedsNoKey)
{
    downloadPlaceholderModel("whisper-base-en");
    // Stored as Groq so that the provider row has something to change when the preset proposes
    // Deepgram.
    stores->modesProviderSettings.saveCloudSTTProvider(CloudSTTProvider::groq);
    makeController();
    settle();
    const auto result = controller->applyOnboardingPreset(OnboardingPresetResolver().preview(
        OnboardingPresetID::cloudAccuracy, controller->currentOnboardingPresetSettingsSnapshot()));
    using Kind = OnboardingPresetCommandOutcome::Kind;
    // The gate names Deepgram, the provider the preset proposes, and not Groq, which was selected
    // before.
    const auto keyGate = OnboardingPresetGate::requiresProviderAPIKey(CloudSTTProvider::deepgram);
    // The numbers count from one as in the row ids, so row 5 is commandResults[4].
    for (int row : {5, 6, 7, 8, 10})
        EXPECT_EQ(result.commandResults[row - 1].outcome,
                  OnboardingPresetCommandOutcome::requiresAPIKey(keyGate))
            << row;
    EXPECT_EQ(result.commandResults[1].outcome.kind, Kind::changed); // Groq to Deepgram
    EXPECT_EQ(result.aggregateStatus, OnboardingPresetApplyStatus::partiallyApplied);
    // Choosing the provider needs no key and goes through, while the rows that would send audio to
    // it wait for one.
    EXPECT_EQ(controller->cloudSTTProvider(), CloudSTTProvider::deepgram);
    // The key-gated routing never moved.
    EXPECT_EQ(controller->processingMode(), DictationProcessingMode::offline);
    EXPECT_TRUE(controller->dictationModelSelection().isOffline());
}

TEST_F(DictationOnboardingTest, TranslationTurnsOnLiveTranslationAndLeavesKeyGatedRoutingAlone)
{
    downloadPlaceholderModel("whisper-base-en");
    makeController();
    settle();
    const auto preview = OnboardingPresetResolver().preview(
        OnboardingPresetID::translation, controller->currentOnboardingPresetSettingsSnapshot());
    // The ninth row asks for the translation key, which is a gate of its own apart from the
    // Deepgram key that other rows need.
    ASSERT_EQ(preview.orderedCommands[8].gate,
              OnboardingPresetGate::of(OnboardingPresetGate::Kind::requiresTranslationAPIKey));
    const auto result = controller->applyOnboardingPreset(preview);
    using Kind = OnboardingPresetCommandOutcome::Kind;
    ASSERT_EQ(result.commandResults.size(), 10u);
    EXPECT_EQ(result.commandResults[0].outcome.kind, Kind::changed);
    const auto keyGate = OnboardingPresetGate::requiresProviderAPIKey(CloudSTTProvider::deepgram);
    // One-based row numbers again. The missing provider key stops these rows, but the rows for
    // live translation and the language still apply.
    for (int row : {4, 5, 7, 10})
        EXPECT_EQ(result.commandResults[row - 1].outcome,
                  OnboardingPresetCommandOutcome::requiresAPIKey(keyGate))
            << row;
    // The missing translation key is reported as blocked with a text and not through
    // requiresAPIKey, so code that sorts outcomes has to expect both forms.
    EXPECT_EQ(result.commandResults[8].outcome,
              OnboardingPresetCommandOutcome::blocked(
                  QStringLiteral("Requires Google Translation API key")));
    EXPECT_EQ(result.commandResults[7].outcome.kind, Kind::changed) << "Korean language hint";
    EXPECT_EQ(result.aggregateStatus, OnboardingPresetApplyStatus::partiallyApplied);

    // Live translation is stored on, Korean to English; plain dictation still runs on the
    // downloaded model.
    EXPECT_EQ(stores->liveTranslationSettingsStore.loadLiveTranslationSettings().mode,
              LiveTranslationMode::koreanToEnglish());
    EXPECT_EQ(stores->stopLanguageStore.loadDictationLanguage(), DictationLanguage::korean);
    EXPECT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());

    // With the translation key saved, the key row is guidance only.
    controller->saveTranslationAPIKey(QStringLiteral("google-test-key"));
    settle();
    // The preview below is computed from the snapshot, so the saved key must be visible there
    // first or the gate would remain.
    ASSERT_TRUE(controller->currentOnboardingPresetSettingsSnapshot().hasTranslationAPIKey);
    const auto keyed = OnboardingPresetResolver().preview(
        OnboardingPresetID::translation, controller->currentOnboardingPresetSettingsSnapshot());
    EXPECT_EQ(keyed.orderedCommands[8].gate, OnboardingPresetGate::none());
}

TEST_F(DictationOnboardingTest, FullyLocalWithoutAModelBlocksOnlyTheModelRows)
{
    makeController();
    settle();
    const auto result = controller->applyOnboardingPreset(
        OnboardingPresetResolver().preview(OnboardingPresetID::fullyLocalPrivate,
                                           controller->currentOnboardingPresetSettingsSnapshot()));
    const auto blocked =
        OnboardingPresetCommandOutcome::blocked(QStringLiteral("Requires downloaded local model"));
    // The sixth and seventh rows choose a local model. Both are refused for the same reason when
    // none is downloaded.
    EXPECT_EQ(result.commandResults[5].outcome, blocked);
    EXPECT_EQ(result.commandResults[6].outcome, blocked);
    // The selections stay what they were.
    EXPECT_EQ(controller->dictationModelSelection(), TranscriptionModelSelection::offline({}));
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("dictation.cloud.stt.enabled")), false);
    EXPECT_EQ(agentSettings.loadCLIAgentSettings().selectedAgentID, QStringLiteral("none"));
    // Debug retention is on until turned off; the preset turns it off through its setter.
    EXPECT_EQ(result.commandResults[12].outcome.kind,
              OnboardingPresetCommandOutcome::Kind::changed);
    // The controller's value and the stored one are both checked, so a change kept only in memory
    // would be noticed.
    EXPECT_FALSE(controller->debugArtifactRetentionEnabled());
    EXPECT_FALSE(stores->retentionStore.loadDebugArtifactRetentionEnabled());
    EXPECT_EQ(result.aggregateStatus, OnboardingPresetApplyStatus::partiallyApplied);
}

// The Meetings preset from the meeting window's stored choice: its row shows that choice and
// the setter writes the proposal, so nothing of the preset is refused.
struct MeetingsPresetCase {
    const char* name;
    // The choice stored before the controller starts. The preset proposes that the window opens,
    // so this also tells whether the row has anything to change.
    bool storedAutoOpen;
    const char* shownCurrent; // the row's current value in the preview
    // Expected outcome of the third command: changed from a stored false, unchanged from a stored
    // true.
    OnboardingPresetCommandOutcome::Kind windowOutcome;
};

// WithParamInterface adds the parameter to an existing fixture. TestWithParam would bring a second
// testing::Test base next to the one inherited already.
class DictationOnboardingMeetingsTest : public DictationOnboardingTest,
                                        public testing::WithParamInterface<MeetingsPresetCase> {};

TEST_P(DictationOnboardingMeetingsTest, WritesTheCaptureAndWindowSettingsThroughTheirSetters)
{
    const MeetingsPresetCase& c = GetParam();
    downloadPlaceholderModel("whisper-base-en");
    // Both capture values differ from the proposal, which is automatic with the microphone, so the
    // fourth and fifth commands have to report a change in either case.
    meetingCaptureSettings.saveMeetingCaptureSettings({MeetingCaptureScope::allApps, false});
    meetingWindowSettings.saveMeetingWindowSettings({c.storedAutoOpen});
    makeController();
    settle();
    EXPECT_EQ(controller->currentOnboardingPresetSettingsSnapshot().meetingWindowAutoOpenOnSessionStart,
              c.storedAutoOpen);
    const auto preview = OnboardingPresetResolver().preview(
        OnboardingPresetID::meetings, controller->currentOnboardingPresetSettingsSnapshot());
    ASSERT_EQ(preview.orderedCommands.size(), 8u);
    const OnboardingPresetSettingChange& windowRow = preview.orderedCommands[2].change;
    ASSERT_EQ(windowRow.settingID, OnboardingPresetSettingID::meetingWindowAutoOpenOnSessionStart);
    EXPECT_EQ(windowRow.currentDescription, QString::fromUtf8(c.shownCurrent));
    // The proposed value is on, so the row is unchanged exactly when the stored choice is on:
    // false shows "Off" and a change, true shows "On" and none.
    EXPECT_EQ(windowRow.isUnchanged, c.storedAutoOpen);

    const auto result = controller->applyOnboardingPreset(preview);
    using Kind = OnboardingPresetCommandOutcome::Kind;
    ASSERT_EQ(result.commandResults.size(), 8u);
    EXPECT_EQ(result.commandResults[0].outcome.kind, Kind::changed);
    EXPECT_TRUE(controller->meetingDetectionEnabled());
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("dictation.meeting.detection.enabled")), true);
    EXPECT_EQ(result.commandResults[1].outcome.kind, Kind::unchanged);
    EXPECT_EQ(result.commandResults[2].outcome.kind, c.windowOutcome);
    EXPECT_EQ(result.commandResults[3].outcome.kind, Kind::changed);
    EXPECT_EQ(result.commandResults[4].outcome.kind, Kind::changed);
    for (const auto& commandResult : result.commandResults)
        EXPECT_NE(commandResult.outcome.kind, Kind::blocked) << commandResult.command.id().toStdString();
    EXPECT_EQ(result.aggregateStatus, OnboardingPresetApplyStatus::applied);
    EXPECT_TRUE(result.finalSnapshot.meetingWindowAutoOpenOnSessionStart);
    EXPECT_TRUE(controller->meetingWindowSettings().autoOpenOnSessionStart);

    // The settings went through the controller's setters into the document.
    const MeetingCaptureSettings expected{MeetingCaptureScope::automatic, true};
    EXPECT_EQ(controller->meetingCaptureSettings(), expected);
    // Called for the flush inside it; the returned bytes are not needed. Without it the file read
    // next could lack the latest writes.
    documentBytes();
    // A second defaults object reads the file by itself, so these values come from the disk and
    // not from the first object's memory.
    platform::JsonFileUserDefaults fromDisk(home.configHome() +
                                            QStringLiteral("/rezuror/defaults.json"));
    EXPECT_EQ(UserDefaultsMeetingCaptureSettingsStore(fromDisk).loadMeetingCaptureSettings(),
              expected);
    EXPECT_TRUE(UserDefaultsMeetingWindowSettingsStore(fromDisk).loadMeetingWindowSettings()
                    .autoOpenOnSessionStart);
    EXPECT_EQ(result.finalSnapshot.meetingCaptureScope, MeetingCaptureScope::automatic);
    EXPECT_TRUE(result.finalSnapshot.meetingCaptureIncludesMicrophone);

    // Applied once, the same preset finds everything as it proposes.
    const auto again = controller->applyOnboardingPreset(OnboardingPresetResolver().preview(
        OnboardingPresetID::meetings, controller->currentOnboardingPresetSettingsSnapshot()));
    // Unchanged in both cases now, because the first apply left the stored choice on.
    EXPECT_EQ(again.commandResults[2].outcome.kind, Kind::unchanged);
    EXPECT_EQ(again.aggregateStatus, OnboardingPresetApplyStatus::applied);
}

INSTANTIATE_TEST_SUITE_P(
    WindowChoices, DictationOnboardingMeetingsTest,
    testing::Values(MeetingsPresetCase{"windowTurnedOff", false, "Off",
                                       OnboardingPresetCommandOutcome::Kind::changed},
                    MeetingsPresetCase{"windowAlreadyOpens", true, "On",
                                       OnboardingPresetCommandOutcome::Kind::unchanged}),
    [](const auto& info) { return std::string(info.param.name); });

// A preset writes only what its preview shows: a row that reads the same before and after
// ("Off → Off") leaves the whole stored value alone, the parts the row does not show included
// (the translation languages of a mode that is off, the agent's time-out and command), and
// the result line names no internal identifier.
class DictationOnboardingPreviewFidelityTest
    : public DictationOnboardingTest,
      public testing::WithParamInterface<OnboardingPresetID> {};

TEST_P(DictationOnboardingPreviewFidelityTest, ChangesOnlyWhatItsPreviewShows)
{
    downloadPlaceholderModel("whisper-base-en");
    // Live translation is off but has languages chosen. The off state is all that a row shows, so
    // the languages are what a careless write would lose.
    const LiveTranslationMode savedLanguages{false, LiveTranslationLanguage::spanish,
                                             LiveTranslationLanguage::english};
    stores->liveTranslationSettingsStore.saveLiveTranslationSettings({savedLanguages});
    // The agent gets its own time-out, arguments and model, so replacing the settings with
    // defaults would be visible in the final checks.
    CLIAgentSettings agent;
    agent.selectedAgentID = QStringLiteral("claude");
    agent.timeoutSeconds = 75;
    agent.customArguments = QStringLiteral("--quiet");
    agent.modelOverride = QStringLiteral("small");
    agentSettings.saveCLIAgentSettings(agent);
    makeController();
    settle();
    // Makes sure that the start kept the saved languages; otherwise their loss could not be blamed
    // on the preset.
    ASSERT_EQ(controller->liveTranslationMode(), savedLanguages);

    const OnboardingPresetSettingsSnapshot before =
        controller->currentOnboardingPresetSettingsSnapshot();
    const auto preview = OnboardingPresetResolver().preview(GetParam(), before);
    const auto result = controller->applyOnboardingPreset(preview);
    // A stale preview writes nothing and would satisfy all the comparisons below without testing
    // anything, so it is ruled out first.
    ASSERT_NE(result.aggregateStatus, OnboardingPresetApplyStatus::stalePreview);
    settle();
    const OnboardingPresetSettingsSnapshot after =
        controller->currentOnboardingPresetSettingsSnapshot();

    // Guidance rows are skipped because they stand for no setting, and so are rows that show a
    // difference, which the preset may write. For the rest the full value is compared and not the
    // shown text, since two different values can read the same.
    for (const OnboardingPresetSettingChange& row : preview.visiblePreviewItems) {
        if (isGuidanceSettingID(row.settingID) ||
            row.currentDescription != row.proposedDescription)
            continue;
        EXPECT_EQ(before.value(row.settingID), after.value(row.settingID))
            << row.label.toStdString() << " shows " << row.currentDescription.toStdString()
            << " on both sides but was written";
    }
    // Settings that the preview lists as untouched are held to the same rule, although no row
    // shows them.
    for (const OnboardingPresetSettingID id : preview.untouchedSettingIDs) {
        if (!isGuidanceSettingID(id)) {
            EXPECT_EQ(before.value(id), after.value(id)) << toRawValue(id).toStdString();
        }
    }

    // What a mode that is off and an agent that is left do not show stays as the user set it.
    const LiveTranslationMode storedMode =
        stores->liveTranslationSettingsStore.loadLiveTranslationSettings().mode;
    // A preset that turns live translation on may choose the languages too, so they are checked
    // only while the mode is off. They must then still be Spanish to English.
    if (!storedMode.isEnabled) {
        EXPECT_EQ(storedMode.sourceLanguage, LiveTranslationLanguage::spanish);
        EXPECT_EQ(storedMode.targetLanguage, LiveTranslationLanguage::english);
    }
    // Read through the store and checked for each preset, whichever agent is selected afterwards.
    const CLIAgentSettings storedAgent = agentSettings.loadCLIAgentSettings();
    EXPECT_EQ(storedAgent.timeoutSeconds, 75);
    EXPECT_EQ(storedAgent.customArguments, QStringLiteral("--quiet"));
    EXPECT_EQ(storedAgent.modelOverride, QStringLiteral("small"));

    const QString shown = presetResultText(result);
    // An empty text contains no identifier either and would pass the two checks below.
    EXPECT_FALSE(shown.isEmpty());
    // No identifier ("partiallyApplied", "liveTranslation.mode") among the words.
    EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("\\b[a-z]+[A-Z][A-Za-z]*\\b"))))
        << shown.toStdString();
    // The pattern above finds a word that starts in lower case and has a capital further on. Raw
    // identifiers without such a capital are caught here by name.
    for (const OnboardingPresetSettingID id : allOnboardingPresetSettingIDs)
        EXPECT_FALSE(shown.contains(toRawValue(id))) << shown.toStdString();
}

// The raw name of each preset becomes the test's suffix, so a failure says which preset wrote too
// much.
INSTANTIATE_TEST_SUITE_P(
    EveryPreset, DictationOnboardingPreviewFidelityTest,
    testing::Values(OnboardingPresetID::shortDictation, OnboardingPresetID::meetings,
                    OnboardingPresetID::translation, OnboardingPresetID::developerAgent,
                    OnboardingPresetID::fullyLocalPrivate, OnboardingPresetID::cloudAccuracy),
    [](const auto& info) { return toRawValue(info.param).toStdString(); });

// The result line in the user's words, from what each command came to.
TEST(OnboardingPresetResultTextTest, SaysWhatWasLeftAloneAndWhy)
{
    using Outcome = OnboardingPresetCommandOutcome;
    // Builds a result by hand, with just the fields the text is made from: the overall status and,
    // for each row, its label and outcome. The wording can then be tested without a controller or
    // stored settings.
    const auto resultOf = [](OnboardingPresetApplyStatus status,
                             std::vector<std::pair<OnboardingPresetSettingID, Outcome>> rows) {
        OnboardingPresetApplyResult result;
        result.aggregateStatus = status;
        for (const auto& [id, outcome] : rows) {
            OnboardingPresetApplicationCommand command;
            command.settingID = id;
            command.change.settingID = id;
            command.change.label = displayLabel(id);
            result.commandResults.push_back({command, outcome});
        }
        return result;
    };
    using ID = OnboardingPresetSettingID;
    using Status = OnboardingPresetApplyStatus;
    // Used for two rows of the third case, where the shared reason must be written once after both
    // labels.
    const Outcome deepgram =
        Outcome::requiresAPIKey(OnboardingPresetGate::requiresProviderAPIKey(CloudSTTProvider::deepgram));
    const Outcome noModel = Outcome::blocked(QStringLiteral("Requires downloaded local model"));
    struct Case {
        const char* name;
        OnboardingPresetApplyResult result;
        const char* expected;
    };
    // In the third case the changed provider and the guidance row are left out, and the two
    // Deepgram rows share one bracket. In the fourth, two different reasons give two groups parted
    // by a semicolon, and the unchanged row is not listed. A stale result ignores the reasons of
    // its rows.
    const std::vector<Case> cases{
        {"applied",
         resultOf(Status::applied, {{ID::recordingMode, Outcome::of(Outcome::Kind::changed)}}),
         "Preset applied."},
        {"stale", resultOf(Status::stalePreview, {{ID::recordingMode, noModel}}),
         "Settings changed; review this preset again before applying."},
        {"partlyWithOneReasonForTwoSettings",
         resultOf(Status::partiallyApplied,
                  {{ID::cloudSTTProvider, Outcome::of(Outcome::Kind::changed)},
                   {ID::processingMode, deepgram},
                   {ID::dictationModelSelection, deepgram},
                   {ID::setupProviderAPIKey, Outcome::of(Outcome::Kind::guidanceOnly)}}),
         "Preset partly applied. Not changed: Processing mode, Dictation model (Requires "
         "Deepgram API key)."},
        {"blockedWithTwoReasons",
         resultOf(Status::blocked,
                  {{ID::meetingModelSelection, noModel},
                   {ID::liveTranslationMode, Outcome::of(Outcome::Kind::unchanged)},
                   {ID::notesTranscriptionBackend, deepgram}}),
         "Preset not applied. Not changed: Meeting model (Requires downloaded local model); "
         "Notes transcription (Requires Deepgram API key)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presetResultText(c.result), QString::fromUtf8(c.expected)) << c.name;
}

// The program's own tracker and client, sending to a capture service on 127.0.0.1.
class DictationOnboardingAnalyticsTest : public DictationOnboardingTest {
protected:
    // The base fixture is set up first. The server must be listening before its address is used,
    // because the tracker is given the finished URL when it is built.
    void SetUp() override
    {
        DictationOnboardingTest::SetUp();
        server.route("POST", QStringLiteral("/batch/"),
                     [](const test::HttpRequest&) { return test::HttpResponse::json("{}"); });
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        tracker = std::make_unique<PostHogAnalyticsTracker>(
            client, QStringLiteral("phc_test_project"), server.url(QStringLiteral("/")).toString());
    }
    // Sends what the client still holds and then lists the event names of all requests since the
    // start of the test, in the order received. One request can carry several events in its
    // "batch" array. A test that wants the new ones has to skip the names it already had.
    QStringList received()
    {
        EXPECT_TRUE(client.flushAndWait(10s));
        QStringList names;
        for (const test::HttpRequest& request : server.requests())
            for (const QJsonValue& event : QJsonDocument::fromJson(request.body)
                                               .object()
                                               .value(QStringLiteral("batch"))
                                               .toArray())
                names << event.toObject().value(QStringLiteral("event")).toString();
        return names;
    }

    // Destruction runs from the bottom up: the tracker goes before the client it uses, and the
    // client before its storage and the server it sends to. The controller is gone by then through
    // the base fixture's TearDown().
    test::LocalHttpServer server;
    platform::InMemoryUserDefaults clientStorage;
    AnalyticsClient client{clientStorage};
    std::unique_ptr<PostHogAnalyticsTracker> tracker;
};

TEST_F(DictationOnboardingAnalyticsTest, FullyLocalLeavesNoEventAfterItsOptOut)
{
    downloadPlaceholderModel("whisper-base-en");
    // Consent is stored before the start, so that the opt-out comes from the preset itself.
    stores->analyticsConsentStore.saveAnalyticsEnabled(true);
    stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
    // Built here and not through makeController(), because the tracker has to be added to the
    // dependencies first.
    auto d = dependencies();
    d.analyticsTracker = tracker.get();
    controller = std::make_unique<DictationMenuController>(d);
    // The tracker gets the stored consent before the mode changes below, so that their events are
    // sent.
    tracker->setup(stores->analyticsConsentStore.loadAnalyticsEnabled());
    settle();
    // Opted in: a mode change reaches the service.
    controller->setProcessingMode(DictationProcessingMode::offline);
    // Goes to push to hold and back to toggle. This produces events while opted in and leaves a
    // mode that the preset still has to change.
    controller->setRecordingMode(DictationRecordingMode::pushToHold);
    controller->setRecordingMode(DictationRecordingMode::toggle);
    const QStringList before = received();
    // Shows that the path from the setter to the server works; without it, silence after the
    // opt-out would prove nothing.
    ASSERT_TRUE(before.contains(QStringLiteral("recording_mode_changed")));

    const auto result = controller->applyOnboardingPreset(
        OnboardingPresetResolver().preview(OnboardingPresetID::fullyLocalPrivate,
                                           controller->currentOnboardingPresetSettingsSnapshot()));
    // The recording mode moved after the opt-out, and its setter sent nothing.
    EXPECT_EQ(result.commandResults[3].outcome.kind, OnboardingPresetCommandOutcome::Kind::changed);
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::pushToHold);
    EXPECT_FALSE(controller->isAnalyticsEnabled());
    // Drops the names received before the preset, so exactly one event may remain: the opt-out
    // itself. An extra "recording_mode_changed" would mean that the setter still sent after
    // consent was withdrawn.
    const QStringList after = received().mid(before.size());
    EXPECT_EQ(after, QStringList{QStringLiteral("analytics_opted_out")});
}

} // namespace
} // namespace rezuror
