// Learning from a correction end to end on the test desktop: the controller inserts a
// dictated text into the Qt text field of another process through the accessibility bus
// (smart insertion with a synthesised Ctrl+V), the user corrects it in place within the watch's
// delay, the watch reads the correction back over the bus, and the learned word is in the settings
// document.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "delivery/SystemEditFeedbackObserver.h"
#include "delivery/SystemSmartInsertionAtSpiSelectionReplacer.h"
#include "delivery/targets/TextTargetProcess.h"
#include "platform/accessibility/AtSpiAccessibility.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/input/XTestPasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/QtClipboardPasteboard.h"
#include "platform/workspace/X11Workspace.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;
using test::TextTargetProcess;
using test::waitUntil;

// Runs one dictation controller against a live text field and checks what it learns when the
// inserted text is corrected. The fixture wires the stores, the insertion coordinator and the edit
// observer into that controller. A round empties the field, captures it, records, hands a
// transcription result to the scheduler's handler, then replaces the field's text and waits for
// the learning event. Settings, analytics and scheduler requests carry over from round to round,
// so the second round builds on the evidence of the first and the helpers compare against counts
// taken beforehand.
const QString spoken = QStringLiteral("meet me at post gres");
// Differs from the spoken text only in its last word: "post gres" becomes "Postgres", which takes
// the line from 20 characters to 19.
const QString corrected = QStringLiteral("meet me at Postgres");

class DictationEditFeedbackX11 : public testing::Test {
protected:
    // Each step needs the one before it: the target must be in front before its application
    // identifier can be read, that identifier goes into the settings, and the settings are
    // complete before the controller is built.
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(accessibility->isEnabled(2s)) << "the session has accessibility switched off";
        ASSERT_TRUE(keystrokes.isAvailable()) << "XTest is needed";
        target = TextTargetProcess::startQtTarget();
        ASSERT_TRUE(target) << "the Qt target did not start";
        target->command(QStringLiteral("focus line"));
        target->command(QStringLiteral("activate"));
        // Activation is asynchronous under X11, so the front window is polled until it belongs to
        // the target's process. Without this wait the next line could pick up the identifier of
        // another application, and Ctrl+V would go to whichever window has the focus.
        ASSERT_TRUE(waitUntil([&] {
            const auto frontmost = workspace->frontmostApplication();
            return frontmost && frontmost->processIdentifier == target->processIdentifier();
        }));
        // Learned at run time rather than written as a constant, because the same value must
        // appear in the allowed list, in the trigger context and later in the learned entry.
        application = *workspace->frontmostApplication()->applicationIdentifier();

        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        stores->retentionStore.saveDebugArtifactRetentionEnabled(true);
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        // Smart insertion on for the target; learning from corrections on.
        stores->defaults.setBool(
            QStringLiteral("dictation.realtime.smartInsertion.rollout.enabled"), true);
        stores->defaults.set(
            QStringLiteral("dictation.realtime.smartInsertion.allowedApplicationBundleIdentifiers"),
            QVariantList{application});
        stores->defaults.set(
            QStringLiteral("dictation.realtime.smartInsertion.allowedProviderIdentifiers"),
            QVariantList{QStringLiteral("dictation-v2")});
        stores->editFeedbackSettingsStore.saveEditFeedbackSettings({true});

        // The permission controller comes first because the settings model keeps working with it,
        // and the refresh gives the model a current status before the controller sees either.
        permission = std::make_unique<SystemAccessibilityPermissionController>(keystrokes);
        accessibilitySettings = std::make_unique<AccessibilityDependentSettingsModel>(
            stores->accessibilitySettingsStore, *permission, stores->accessibilityAlerts, [] {});
        accessibilitySettings->refreshPermissionStatus();
        // Set before dependencies() is called, since the observer is not among the fields replaced
        // by hand below.
        stores->editFeedbackObserver = &observer;
        auto dependencies = stores->dependencies(registrar);
        // From here the collaborators that touch the desktop take the place of what the stores
        // supplied. They are passed as plain pointers, so the fixture keeps ownership and they
        // must outlive the controller.
        dependencies.transcriptionOutputHandler = &output;
        dependencies.foregroundAppContextProvider = &foreground;
        dependencies.accessibilityPermissionController = permission.get();
        dependencies.accessibilityDependentSettingsModel = accessibilitySettings.get();
        dependencies.smartInsertionCoordinator = &coordinator;
        controller = std::make_unique<DictationMenuController>(dependencies);
        // The stores and their gateway bridge can get the controller only now, as it is built from
        // dependencies that the stores themselves supply.
        stores->controller = controller.get();
        stores->gatewayTerminalBridge.setController(controller.get());
    }

    // One dictation whose realtime answer recommends inserting at the caret: the press
    // captures the field, the stop waits for the gateway and then hands the job over, the
    // result is pasted (Ctrl+V) after the target was checked again.
    void dictateInsertingSpokenText()
    {
        // In the second round the field still holds the corrected text of the first. Without
        // clearing it, the pasted text would join the old one and the later comparison with the
        // spoken text would fail.
        ASSERT_EQ(target->command(QStringLiteral("clear line")), QStringLiteral("ok"));
        ASSERT_EQ(target->command(QStringLiteral("select line 0 0")), QStringLiteral("ok"));
        SmartInsertionTargetSnapshot captured;
        // The cleared field and its caret reach the accessibility bus with some delay, so the
        // capture is repeated until it shows an eligible field with an empty selection at 0. The
        // variable then holds the very snapshot that met the condition.
        ASSERT_TRUE(waitUntil([&] {
            captured = coordinator.captureTriggerTarget();
            return captured.isEligibleTextTarget() &&
                   captured.selectionRange == SmartInsertionSelectionRange{0, 0};
        })) << "the Qt field never became a complete target";
        ASSERT_TRUE(captured.documentFingerprint);

        // Read after the capture, while the target is still in front, so that the window named in
        // the context and the captured field belong together.
        const ForegroundAppWindow frontmost = foreground.currentForegroundAppWindow();
        DictationTriggerContext context;
        context.utteranceID = QUuid::createUuid();
        context.autoPasteTargetAppIdentifier = frontmost.appIdentifier;
        context.autoPasteTargetWindowIdentifier = frontmost.windowIdentifier;
        context.smartTargetSnapshot = captured;
        context.smartInsertionOptedIn = true;
        context.smartAllowedApplicationIdentifiers = {application};
        context.smartAllowedProviderIdentifiers = {QStringLiteral("dictation-v2")};
        // The job is registered under the same utterance identifier and with the same snapshot as
        // the context. The disposition and the result further down use that identifier too, which
        // is what ties the steps to one dictation.
        coordinator.registerJob(context.utteranceID, captured);
        DictationV2StartSnapshot gateway;
        gateway.isEnabled = true;
        gateway.isAuthoritativeGateway = true;

        // Requests pile up over the rounds: this is 0 in the first and 1 in the second, so the
        // code waits for one more than that and names the files with -1 and -2.
        const std::size_t before = stores->resultScheduler.requests.size();
        controller->startDictationIfAllowed(false, ActiveCaptureKind::dictation, gateway, context);
        ASSERT_TRUE(waitUntil([&] {
            return controller->menuState().recordingState == DictationRecordingState::recording;
        }));
        // Calling an empty std::function throws, so the callback is checked before a sample is
        // pushed through it.
        ASSERT_TRUE(stores->startRecorder.onSample);
        stores->startRecorder.onSample({0.5, 0.6});
        ASSERT_TRUE(waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }, 5s));
        const QString recording =
            QDir(home.path()).filePath(QStringLiteral("rezuror-recording-%1.wav").arg(before + 1));
        // Four bytes are enough because nothing here decodes the recording: the text is supplied
        // by hand below. The file is closed before the stop so that its content is on disk by
        // then.
        QFile file(recording);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4);
        file.close();
        // Must come before the stop, which takes the latest stored recording as the one to hand
        // over.
        stores->startLatestAudio.storeLatestRecordingURL(recording);
        ASSERT_TRUE(controller->stopDictation(true, false, false));
        // No gateway answers here: the wait for its text ends in the recording's job.
        ASSERT_TRUE(
            waitUntil([&] { return stores->resultScheduler.requests.size() == before + 1; }, 10s));

        // Recorded before the result is handed in, because the handler delivers the text during
        // the call: the receipt is checked right after it without any wait. A recommendation
        // recorded later would come too late for the delivery.
        controller->recordSmartInsertionTerminalDisposition(context.utteranceID,
                                                            SmartInsertionRecommendation::insert);
        stores->resultScheduler.handler(TranscriptionJobResult::success(
            spoken, {context.utteranceID, TranscriptionResultSource::localWhisper,
                     TranscriptionFallbackTier::none}));
        ASSERT_TRUE(controller->latestTranscriptionDeliveryReceipt());
        const QString reason = toRawValue(controller->latestTranscriptionDeliveryReceipt()->reason);
        EXPECT_EQ(controller->latestTranscriptionDeliveryReceipt()->strategy,
                  TranscriptionDeliveryStrategy::commandV)
            << reason.toStdString();
        ASSERT_EQ(controller->latestTranscriptionDeliveryReceipt()->status,
                  TranscriptionDeliveryStatus::completed)
            << reason.toStdString();
        // A completed receipt says that the keystroke was sent, while the other process handles
        // the paste in its own time, so the field is polled for the text.
        EXPECT_TRUE(waitUntil([&] { return target->value(QStringLiteral("line")) == spoken; }));
        // The watch has to be running before the text is corrected, otherwise there would be
        // nothing to notice the change.
        ASSERT_TRUE(controller->isEditFeedbackObservationRunning());
    }

    // The user fixes the split word in place, leaving the caret after it.
    void userCorrects()
    {
        // The command is a line of words separated by spaces, so the text is percent-encoded to
        // travel as a single argument. The caret then goes to 19, the length of the corrected
        // text, with nothing selected.
        target->command(QStringLiteral("set line ") + test::percentEncoded(corrected));
        target->command(QStringLiteral("select line %1 0").arg(corrected.size()));
    }

    // Flushes the defaults and reads them back through a second object on the same path, so the
    // answer shows what is on disk rather than what is held in memory. Having no entry or more
    // than one gives nullopt, which also catches a second round that adds an entry instead of
    // updating the first.
    std::optional<LearnedGlossaryEntryV2> learnedFromSettingsFile()
    {
        stores->defaults.flush();
        platform::JsonFileUserDefaults reread(stores->defaults.path());
        const auto entries =
            UserDefaultsGlossaryTermsStore(reread).loadGlossaryLearningDocument().entries;
        if (entries.size() != 1)
            return std::nullopt;
        return entries.front();
    }

    // The round number doubles as the expected evidence count: round 1 must report recordedPending
    // with 1, round 2 activated with 2. The event count is taken before the dictation, so an event
    // left from the earlier round cannot end the wait.
    void dictateAndCorrect(int round)
    {
        const auto before = stores->analytics.events.count("edit_feedback_learning");
        dictateInsertingSpokenText();
        userCorrects();
        ASSERT_TRUE(waitUntil(
            [&] { return stores->analytics.events.count("edit_feedback_learning") > before; },
            20s));
        const QVariantMap expected{
            {"classification", "minor_correction"},
            {"candidate_outcome", round == 1 ? "recordedPending" : "activated"},
            {"evidence_count", round},
            {"status", "observed"}};
        // Compares the whole map of the last event, so an extra property, or another event after
        // the learning one, fails the test as well.
        EXPECT_EQ(stores->analytics.eventProperties.back(), expected);
    }

    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    std::shared_ptr<platform::AtSpiAccessibility> accessibility =
        std::make_shared<platform::AtSpiAccessibility>();
    std::shared_ptr<platform::X11Workspace> workspace = std::make_shared<platform::X11Workspace>();
    // One client serves the captor, the replacer and the observer, so capture, insertion and the
    // later read all go through the same view of the bus.
    std::shared_ptr<SystemSmartInsertionAtSpiClient> client =
        std::make_shared<SystemSmartInsertionAtSpiClient>(accessibility, workspace);
    // The program's delay; budgets with room for a busy bus.
    SmartInsertionCoordinator coordinator{
        std::make_shared<SystemSmartInsertionTargetCaptor>(client, 500ms),
        std::make_shared<SystemSmartInsertionAtSpiSelectionReplacer>(client, 1s)};
    // The watch's one read of the field is some twenty round trips over the bus, which took
    // longer than half a second at load 20 (the read then ends as "busy" and learns nothing);
    // it may take what is left of the watch's life instead.
    SystemEditFeedbackObserver observer{client, SystemEditFeedbackObserver::systemObservationDelay,
                                        1500ms};
    std::unique_ptr<TextTargetProcess> target;
    QString application;
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    platform::QtClipboardPasteboard pasteboard;
    platform::XTestPasteKeystrokeSynthesizer keystrokes;
    SystemTranscriptionOutputHandler output{pasteboard, keystrokes, workspace.get()};
    SystemForegroundAppContextProvider foreground{*workspace};
    std::unique_ptr<SystemAccessibilityPermissionController> permission;
    std::unique_ptr<AccessibilityDependentSettingsModel> accessibilitySettings;
    // Declared last so that it is destroyed first, while the objects it points to are still alive.
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(DictationEditFeedbackX11, AWordCorrectedInPlaceIsLearnedPendingThenActive)
{
    dictateAndCorrect(1);
    std::optional<LearnedGlossaryEntryV2> entry = learnedFromSettingsFile();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value, "Postgres");
    EXPECT_EQ(entry->appIdentifier, application);
    EXPECT_EQ(entry->status, LearnedGlossaryEntryStatus::pending);
    EXPECT_DOUBLE_EQ(entry->confidence, 0.5);
    EXPECT_EQ(entry->evidenceCount, 1);

    // The same correction again must raise the existing entry: evidence goes from 1 to 2,
    // confidence from 0.5 to 0.9 and the status from pending to active.
    dictateAndCorrect(2);
    entry = learnedFromSettingsFile();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->value, "Postgres");
    EXPECT_EQ(entry->status, LearnedGlossaryEntryStatus::active);
    EXPECT_DOUBLE_EQ(entry->confidence, 0.9);
    EXPECT_EQ(entry->evidenceCount, 2);
    // The field was never written by the watch: it holds the user's text.
    EXPECT_EQ(target->value(QStringLiteral("line")), corrected);
}

} // namespace
} // namespace rezuror
