// Dictated text reaching a real text field: the controller delivers through the X11
// clipboard and a synthesised Ctrl+V into a Qt window of another process, with the real
// job scheduler and whisper.cpp behind it in one case and a chosen result in the others.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "cloud/CloudSpeechToTextTranscriberResolving.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "delivery/SystemTranscriptionNotificationPresenters.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/input/XTestPasteKeystrokeSynthesizer.h"
#include "platform/notifications/FreedesktopNotificationCenter.h"
#include "platform/pasteboard/QtClipboardPasteboard.h"
#include "platform/workspace/X11Workspace.h"
#include "refinement/CLIAgentDetector.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "refinement/UserDefaultsCLIAppRuleStore.h"
#include "support/EventLoopWait.h"
#include "support/LocalNotificationServer.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "transcription/DeterministicSemanticTranscriptCleaner.h"
#include "transcription/LocalTranscriptionSignalLogging.h"
#include "transcription/NotesRewriteInstruction.h"
#include "transcription/SystemExternalCommandExecutor.h"
#include "transcription/SystemTranscriptionJobScheduler.h"
#include "transcription/TranscriptionContentGuard.h"
#include "transcription/WhisperContextCache.h"
#include "transcription/WhisperCppModelTranscriber.h"
#include "translation/TranscriptTranslating.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"

#include "UnnamedX11Window.h"
#include "delivery/paste_x11/TargetWindowProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;
using test::waitUntil;

// The application identifier expected for the default target window. It is compared both with the
// target noted at the press and with the one found at delivery.
const QString targetApplication = QStringLiteral("rezuror_qt_text_target");

// The on-device engine's part in the notes test: a known transcript, so that what the agent
// makes of it can be checked word for word.
class KnownTranscriptEngine final : public WhisperModelTranscribing {
public:
    explicit KnownTranscriptEngine(QString text) : text_(std::move(text)) {}
    std::expected<QString, LocalTranscriptionFailure>
    transcribe(const QString&, const QString&, const LiveTranslationMode&,
               const std::optional<QString>&) override
    {
        // Ignores the recording and the model path, so the text is the same whatever audio was
        // dictated.
        return text_;
    }

private:
    QString text_;
};

// The scheduler the program uses, with each result it hands on kept for the test.
class ObservedScheduler final : public TranscriptionJobScheduling {
public:
    // Keeps only a reference, so the wrapped scheduler must live as long as calls are forwarded to
    // it.
    explicit ObservedScheduler(TranscriptionJobScheduling& inner) : inner_(inner) {}
    void setTranscriptionResultHandler(ResultHandler handler) override
    {
        // Puts its own callback between the inner scheduler and the controller. The controller's
        // handler is moved into the lambda, which also captures this object, so the observer must
        // stay in place while results can arrive.
        inner_.setTranscriptionResultHandler(
            [this, handler = std::move(handler)](const TranscriptionJobResult& result) {
                // Recorded before it is passed on, so the list already holds the result while the
                // controller reacts to it. A filled list therefore does not yet mean that delivery
                // is finished.
                results.push_back(result);
                handler(result);
            });
    }
    void scheduleTranscriptionJob(const TranscriptionJobRequest& request) override
    {
        inner_.scheduleTranscriptionJob(request);
    }
    std::vector<TranscriptionJobResult> results;

private:
    TranscriptionJobScheduling& inner_;
};

// The usual order in a test is registerModel, makeController, dictate and then a result. That
// result comes from answer() when the harness's scheduler is in place, or from a real scheduler
// given to makeController. Tests that move the focus do so between dictate and answer, because the
// target is noted at the start and compared with the frontmost window at delivery.
class DictationDeliveryX11 : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(notificationServer.isRegistered());
        ASSERT_TRUE(keystrokes.isAvailable()) << "XTest is needed";
        // The target window is opened, its line field focused and the window activated before any
        // dictation, since the controller takes whatever is in front at the press as the paste
        // target.
        target = std::make_unique<test::TargetWindowProcess>();
        ASSERT_TRUE(target->isReady());
        ASSERT_EQ(target->command(QStringLiteral("focus line")), QStringLiteral("ok"));
        ASSERT_TRUE(target->activate());
        // In toggle mode one call starts the recording and it runs on until it is stopped, which
        // is what dictate() needs. It is saved here so that it is in place before a controller is
        // built.
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        stores->retentionStore.saveDebugArtifactRetentionEnabled(true);
    }

    // Without a file, the first catalogue model is recorded with no artifact, which is enough when
    // no engine opens it. With a file, a copy in the temporary home is recorded with its URL and
    // size, so the original stays untouched. QFile::copy does not overwrite, so a test can pass a
    // file only once.
    void registerModel(const std::optional<QString>& modelFile)
    {
        std::optional<DownloadedModelArtifact> artifact;
        if (modelFile) {
            const QString copy = QDir(home.path()).filePath(QStringLiteral("model.bin"));
            ASSERT_TRUE(QFile::copy(*modelFile, copy));
            artifact = DownloadedModelArtifact{QUrl::fromLocalFile(copy), std::nullopt,
                                               QFileInfo(copy).size()};
        }
        ASSERT_TRUE(stores->modelStore
                        .markModelDownloaded(stores->catalog.availableModels().front().id, artifact)
                        .has_value());
    }

    // The program's scheduler with the given engine, the agent settings and rules in this
    // home's settings document and the real agent detector; signals go to the signal log.
    std::unique_ptr<SystemTranscriptionJobScheduler>
    programScheduler(std::shared_ptr<WhisperModelTranscribing> engine)
    {
        // Real parts are used for cleaning, agent detection, settings and running commands, while
        // the cloud and translation services are no-ops. The signal logger belongs to the stores,
        // so its shared_ptr has an empty deleter; the default one would delete a member of another
        // object. The agent settings are read from the same defaults object the tests write to.
        return std::make_unique<SystemTranscriptionJobScheduler>(
            SystemTranscriptionJobScheduler::Services{
                .transcriptCleaner = std::make_shared<DeterministicSemanticTranscriptCleaner>(),
                .modelTranscriber = std::move(engine),
                .providerAPIKeyStore = std::make_shared<NoOpProviderAPIKeyStore>(),
                .cloudSpeechToTextTranscriberResolver =
                    std::make_shared<NoOpCloudSpeechToTextTranscriberResolver>(),
                .transcriptTranslator = std::make_shared<NoOpTranscriptTranslator>(),
                .transcriptTranslationAPIKeyProvider =
                    std::make_shared<NoOpTranscriptTranslationAPIKeyProvider>(),
                .commandExecutor = std::make_shared<SystemExternalCommandExecutor>(),
                .transcriptRewriter = nullptr,
                .notesRewriteInstruction = NotesRewriteInstruction::defaultInstruction(),
                .rewriteTimeout = 30s,
                .cliAgentSettingsStore =
                    std::make_shared<UserDefaultsCLIAgentSettingsStore>(stores->defaults),
                .cliAgentDetector = std::make_shared<CLIAgentDetector>(),
                .cliAppRuleStore = std::make_shared<UserDefaultsCLIAppRuleStore>(stores->defaults),
                .observabilitySignalLogger = std::shared_ptr<ObservabilitySignalLogging>(
                    &stores->startSignalLogger, [](ObservabilitySignalLogging*) {}),
            });
    }

    void makeController(TranscriptionJobScheduling* scheduler = nullptr)
    {
        // Built in order of dependence: the permission controller uses the keystroke synthesizer,
        // and the settings model uses the permission controller. The status is refreshed before
        // the controller exists, so it starts with the current permission.
        permission = std::make_unique<SystemAccessibilityPermissionController>(keystrokes);
        accessibility = std::make_unique<AccessibilityDependentSettingsModel>(
            stores->accessibilitySettingsStore, *permission, stores->accessibilityAlerts, [] {});
        accessibility->refreshPermissionStatus();
        // Starts from the harness's dependencies and replaces only what delivery touches: output,
        // foreground lookup, permission and the ready notification. The recorder and the stores
        // stay those of the harness.
        auto dependencies = stores->dependencies(registrar);
        dependencies.transcriptionOutputHandler = &output;
        dependencies.foregroundAppContextProvider = &foreground;
        dependencies.accessibilityPermissionController = permission.get();
        dependencies.accessibilityDependentSettingsModel = accessibility.get();
        dependencies.transcriptionReadyNotificationPresenter = &ready;
        // With no scheduler given, the harness's own stays in place; it keeps the requests and
        // lets answer() reply to them.
        if (scheduler)
            dependencies.transcriptionJobScheduler = scheduler;
        controller = std::make_unique<DictationMenuController>(dependencies);
        // A plain pointer for the harness; ownership stays with the fixture.
        stores->controller = controller.get();
    }

    // Starts with the target window in front, speaks (as levels) and stops with a recording.
    void dictate(const QString& recording, const QString& expectedTarget = targetApplication)
    {
        controller->toggleDictationFromMenu();
        // Recording does not have to begin within the call above, so the state is awaited before
        // the active utterance is read.
        ASSERT_TRUE(waitUntil([&] {
            return controller->menuState().recordingState == DictationRecordingState::recording;
        }));
        // The target is fixed at the press. Checking it here separates a wrong window in front at
        // the start from a fault in the later delivery.
        ASSERT_EQ(controller->activeDictationUtterance()->autoPasteTargetAppIdentifier,
                  expectedTarget);
        // The callback is empty until a recording has installed it, and calling an empty
        // std::function throws.
        ASSERT_TRUE(stores->startRecorder.onSample);
        // Stands in for the microphone: the levels are handed over directly, as no audio is
        // captured here.
        stores->startRecorder.onSample({0.5, 0.6});
        // Lets the recording gain some length first, so that it is not stopped at zero elapsed
        // time.
        ASSERT_TRUE(waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }, 2s));
        // Has to be stored before the stop, which hands the latest recording on to the
        // transcription job.
        stores->startLatestAudio.storeLatestRecordingURL(recording);
        ASSERT_TRUE(controller->stopDictation(true, false, false));
    }
    // The scheduler's answer to the one job of the test: a local engine's text.
    void answer(const QString& text)
    {
        // Fatal, because front() below needs a request, and a second one would leave it unclear
        // which utterance is being answered.
        ASSERT_EQ(stores->resultScheduler.requests.size(), 1u);
        // Calls the installed handler directly, with the utterance id taken from the request so
        // that the result belongs to the dictation just stopped. The paste decision is made within
        // this call, which is why tests read lastPasteResult() right after it without waiting.
        stores->resultScheduler.handler(TranscriptionJobResult::success(
            text, {stores->resultScheduler.requests.front().utteranceID,
                   TranscriptionResultSource::localWhisper, TranscriptionFallbackTier::none}));
    }
    // Four bytes are not playable audio, so this suits only the tests whose scheduler never opens
    // the file. EXPECT is used because the fatal ASSERT macros cannot appear in a function that
    // returns a value.
    QString placeholderRecording()
    {
        const QString path = QDir(home.path()).filePath(QStringLiteral("rezuror-recording-1.wav"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4);
        return path;
    }
    QStringList notificationBodiesAfterDelivery()
    {
        // Absence cannot be waited for, so a marker is sent after the delivery through the same
        // notification centre. Once the marker is the last one received, earlier notifications
        // have come in too.
        failureMarker.presentTranscriptionFailureNotification(QStringLiteral("marker"));
        waitUntil([&] {
            return !notificationServer.notifications().isEmpty() &&
                   notificationServer.notifications().last().body == QStringLiteral("marker");
        });
        QStringList bodies;
        // Leaves out the marker itself: a received list of "ready text, marker" gives one body,
        // and the marker alone gives an empty list.
        for (const auto& notification : notificationServer.notifications())
            if (notification.body != QStringLiteral("marker"))
                bodies << notification.body;
        return bodies;
    }

    test::TemporaryHome home;
    test::LocalNotificationServer notificationServer;
    std::unique_ptr<test::TargetWindowProcess> target;
    // Initialised from home, which therefore has to stay declared above it.
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    platform::QtClipboardPasteboard pasteboard;
    platform::XTestPasteKeystrokeSynthesizer keystrokes;
    platform::X11Workspace workspace;
    platform::FreedesktopNotificationCenter notifications;
    // Built from the pasteboard, keystrokes and workspace members, so it must be declared after
    // them.
    SystemTranscriptionOutputHandler output{pasteboard, keystrokes, &workspace};
    SystemForegroundAppContextProvider foreground{workspace};
    SystemTranscriptionReadyNotificationPresenter ready{notifications};
    SystemTranscriptionFailureNotificationPresenter failureMarker{notifications};
    std::unique_ptr<SystemAccessibilityPermissionController> permission;
    std::unique_ptr<AccessibilityDependentSettingsModel> accessibility;
    // Declared last and so destroyed first, while the output handler, presenters, registrar and
    // stores whose addresses it was given still exist.
    std::unique_ptr<DictationMenuController> controller;
};

// An xterm running a raw-mode reader that writes every byte it gets into a file: what a
// program in the terminal receives. Configured to paste the clipboard on Ctrl+Shift+V, as
// the common terminal emulators do out of the box.
class TerminalWindowProcess {
public:
    TerminalWindowProcess()
    {
        // Raw mode comes first, so the terminal line passes control bytes such as 0x16 through
        // instead of acting on them. The shell creates the received file when it sets up the
        // redirection for cat, after stty has run, so the existence of that file shows that the
        // reader's terminal is prepared.
        const QString script = QStringLiteral("stty raw -echo; : > '%1'; exec cat > '%2'")
                                   .arg(folder.filePath(QStringLiteral("ready")), receivedPath());
        process.start(QStringLiteral("xterm"),
                      {QStringLiteral("-xrm"),
                       QStringLiteral("XTerm*VT100.translations: #override Ctrl Shift <Key>V: "
                                      "insert-selection(CLIPBOARD)"),
                       QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script});
        // The second wait is skipped when xterm could not be started, so a missing program is
        // reported without a further 20 seconds of polling.
        ready = process.waitForStarted(10000) &&
                waitUntil([&] { return QFileInfo::exists(receivedPath()); }, 20s);
    }
    // Waiting after the kill lets the process end before its QProcess is destroyed and the folder
    // it writes to is removed.
    ~TerminalWindowProcess()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    bool activate()
    {
        platform::X11Workspace workspace;
        // Compares process ids, so another xterm on the desktop is not taken for this one.
        const auto isActive = [&] {
            const auto frontmost = workspace.frontmostApplication();
            return frontmost && frontmost->processIdentifier == process.processId();
        };
        // The whole round of search, activate and check is repeated for up to 20 seconds, because
        // the window may not be mapped yet or the window manager may not act on the first request.
        return waitUntil(
            [&] {
                // The ids first: a command chained after `search` would be taken for its
                // pattern.
                QProcess search;
                search.start(QStringLiteral("xdotool"),
                             {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(process.processId())});
                search.waitForFinished(5000);
                // One window id per line: "123\n456\n" gives two ids, and the empty part after the
                // last newline is dropped.
                for (const QString& window : QString::fromLatin1(search.readAllStandardOutput())
                                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    QProcess xdotool;
                    xdotool.start(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowactivate"), window});
                    xdotool.waitForFinished(5000);
                }
                // Gives the window manager a second to act before the next round sends new
                // requests.
                return waitUntil(isActive, 1s);
            },
            20s);
    }
    // Opens the file anew on each call, so polling sees bytes added since the last one. An
    // unreadable file counts as nothing received.
    QByteArray received() const
    {
        QFile file(receivedPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString receivedPath() const { return folder.filePath(QStringLiteral("received")); }

    // Declared before the process, so the folder is deleted only after the process object is gone.
    QTemporaryDir folder;
    QProcess process;
    bool ready = false;
};

TEST_F(DictationDeliveryX11, ResultIsPastedIntoTheFieldThatHadFocusAtThePress)
{
    registerModel(std::nullopt);
    makeController();
    dictate(placeholderRecording());
    ASSERT_EQ(stores->resultScheduler.requests.size(), 1u);

    answer(QStringLiteral("Hello from dictation"));

    // The keystroke is handled by another process, so the text appears some time after answer()
    // has returned and has to be polled for.
    EXPECT_TRUE(waitUntil([&] {
        return target->fieldText(QStringLiteral("line")) == QStringLiteral("Hello from dictation");
    })) << target->fieldText(QStringLiteral("line")).toStdString();
    ASSERT_TRUE(controller->lastPasteResult());
    // The two names are the application noted at the press and the one in front at delivery. A
    // paste needs them to match, though other tests show that a match alone is not enough.
    EXPECT_EQ(*controller->lastPasteResult(),
              (PasteResult{PasteResultStatus::autoPasted(), targetApplication, targetApplication}));
    // Read by a separate program, so this shows what other X11 clients get, not what this process
    // believes it has set.
    EXPECT_EQ(test::clipboardSeenByXclip(), QStringLiteral("Hello from dictation"));
    EXPECT_TRUE(notificationBodiesAfterDelivery().isEmpty());
}

// An engine's text with control characters in it (a long utterance began with U+0003):
// none of them reaches the field, the clipboard or either history.
TEST_F(DictationDeliveryX11, ControlCharactersOfTheEngineNeverReachTheFieldOrTheHistories)
{
    // Both steps come before the controller is built, so the history is switched on and loaded
    // when the result arrives.
    stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(true);
    stores->clipboardHistory.load();
    registerModel(std::nullopt);
    makeController();
    dictate(placeholderRecording());
    ASSERT_EQ(stores->resultScheduler.requests.size(), 1u);

    // Six control characters are spread over the 20 visible ones, 26 in all. Besides the low range
    // they include U+007F and U+009B, so a filter that stops at U+001F would leave two behind. The
    // spaces must survive.
    answer(QStringLiteral("\u0003Hello\u0007 from\u001b dictation\u007f\u009b\r"));

    const QString clean = QStringLiteral("Hello from dictation");
    // On failure the text is printed percent-encoded, since a leftover control character would be
    // invisible in plain output.
    EXPECT_TRUE(waitUntil([&] { return target->fieldText(QStringLiteral("line")) == clean; }))
        << target->fieldText(QStringLiteral("line")).toUtf8().toPercentEncoding().toStdString();
    EXPECT_EQ(test::clipboardSeenByXclip(), clean);
    const auto entries = stores->clipboardHistoryStore.loadClipboardHistoryEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().text, clean);
    // Asks for up to five rows although one is expected, so that a duplicate would show in the
    // size check.
    const auto rows = stores->localStore.recentTranscriptionHistoryRecords(5);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    // The raw transcript is expected clean as well, so the characters have to be removed before
    // the history row is written and not just from the cleaned text.
    EXPECT_EQ(rows->front().rawTranscript, clean);
    EXPECT_EQ(rows->front().cleanedTranscript, clean);
}

TEST_F(DictationDeliveryX11, AnotherWindowOfTheSameApplicationGetsNoPaste)
{
    registerModel(std::nullopt);
    makeController();
    dictate(placeholderRecording());
    // A second window of the same program: the same application to the desktop.
    test::TargetWindowProcess second;
    ASSERT_TRUE(second.isReady());
    ASSERT_EQ(second.command(QStringLiteral("focus line")), QStringLiteral("ok"));
    // Brought to the front only after the dictation has started, so the first window remains the
    // noted target.
    ASSERT_TRUE(second.activate());

    answer(QStringLiteral("Only for the first window"));

    ASSERT_TRUE(controller->lastPasteResult());
    // Both names are equal and the paste is still skipped: the comparison has to tell windows
    // apart, not just applications.
    EXPECT_EQ(*controller->lastPasteResult(),
              (PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged),
                           targetApplication, targetApplication}));
    EXPECT_EQ(test::clipboardSeenByXclip(), QStringLiteral("Only for the first window"));
    EXPECT_EQ(notificationBodiesAfterDelivery(),
              QStringList{QStringLiteral("Transcription ready on the clipboard — Ctrl+V to paste")});
    // Both fields are read, to rule out a paste into the new window as well as one into the old
    // window behind it.
    EXPECT_EQ(second.fieldText(QStringLiteral("line")), QString());
    EXPECT_EQ(target->fieldText(QStringLiteral("line")), QString());
}

TEST_F(DictationDeliveryX11, AFrontmostWindowThatCannotBeIdentifiedGetsNoPaste)
{
    registerModel(std::nullopt);
    makeController();
    dictate(placeholderRecording());
    test::UnnamedX11Window unnamed;
    ASSERT_TRUE(unnamed.isOpen());
    ASSERT_TRUE(unnamed.activate());
    // Confirms the set-up: the window is in front and has no application identifier. Otherwise the
    // skip below could have a different cause.
    ASSERT_EQ(workspace.frontmostApplication()->applicationIdentifier(), std::nullopt);

    answer(QStringLiteral("Not into the unknown"));

    ASSERT_TRUE(controller->lastPasteResult());
    // The missing identifier is reported as nullopt, and an unknown window counts as a changed
    // focus instead of being given the benefit of the doubt.
    EXPECT_EQ(*controller->lastPasteResult(),
              (PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged),
                           targetApplication, std::nullopt}));
    EXPECT_EQ(test::clipboardSeenByXclip(), QStringLiteral("Not into the unknown"));
    EXPECT_EQ(notificationBodiesAfterDelivery(),
              QStringList{QStringLiteral("Transcription ready on the clipboard — Ctrl+V to paste")});
    // This window has no text field to read, so the number of key presses it received shows that
    // no shortcut was sent.
    EXPECT_EQ(unnamed.keyPressesReceived(), 0);
}

TEST_F(DictationDeliveryX11, ATerminalGetsThePasteShortcutOfTerminals)
{
    TerminalWindowProcess terminal;
    ASSERT_TRUE(terminal.ready) << "xterm is needed (scripts/bootstrap installs it)";
    // In front before the dictation starts, which makes the terminal the noted target in place of
    // the fixture's own window.
    ASSERT_TRUE(terminal.activate());
    registerModel(std::nullopt);
    makeController();
    dictate(placeholderRecording(), QStringLiteral("xterm"));

    answer(QStringLiteral("echo dictated"));

    // A Ctrl+V would reach the program as a literal ^V (0x16).
    EXPECT_TRUE(waitUntil([&] { return terminal.received() == "echo dictated"; }, 10s))
        << terminal.received().toPercentEncoding().toStdString();
    ASSERT_TRUE(controller->lastPasteResult());
    EXPECT_EQ(controller->lastPasteResult()->status, PasteResultStatus::autoPasted());
    EXPECT_TRUE(notificationBodiesAfterDelivery().isEmpty());
}

TEST_F(DictationDeliveryX11, FocusMovedAwayLeavesTheTextOnTheClipboardAndSaysSo)
{
    registerModel(std::nullopt);
    makeController();
    dictate(placeholderRecording());
    // Started under a different application name, so here the name itself changes, unlike in the
    // test with two windows of one program.
    test::TargetWindowProcess other(QStringLiteral("other_text_target"));
    ASSERT_TRUE(other.isReady());
    ASSERT_EQ(other.command(QStringLiteral("focus line")), QStringLiteral("ok"));
    ASSERT_TRUE(other.activate());

    answer(QStringLiteral("Stays on the clipboard"));

    ASSERT_TRUE(controller->lastPasteResult());
    EXPECT_EQ(*controller->lastPasteResult(),
              (PasteResult{PasteResultStatus::skipped(PasteSkipReason::focusChanged),
                           targetApplication, QStringLiteral("other_text_target")}));
    EXPECT_EQ(test::clipboardSeenByXclip(), QStringLiteral("Stays on the clipboard"));
    EXPECT_EQ(notificationBodiesAfterDelivery(),
              QStringList{QStringLiteral("Transcription ready on the clipboard — Ctrl+V to paste")});
    EXPECT_EQ(other.fieldText(QStringLiteral("line")), QString());
    EXPECT_EQ(target->fieldText(QStringLiteral("line")), QString());
}

// The whole road with the program's scheduler and whisper.cpp on the generated model. Its
// weights are random, so the text is not known in advance: whatever the scheduler answered
// must be what reached the field, or the failure the user is shown.
TEST_F(DictationDeliveryX11, RealSchedulerResultReachesTheFieldThroughTheInstalledHandler)
{
    // An empty path means there is no model to run, so the test ends here instead of failing later
    // in the engine.
    const QString model = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(model.isEmpty());
    registerModel(model);
    QTemporaryDir speechFolder;
    const QString recording = speechFolder.filePath(QStringLiteral("rezuror-recording-2.wav"));
    ASSERT_TRUE(test::synthesizeSpeechWav(QStringLiteral("hello from the dictation test"), 16000, 1,
                                          recording))
        << "espeak-ng and sox are needed";

    NoOpLocalTranscriptionSignalLogger engineSignals;
    WhisperContextCache cache;
    const auto scheduler =
        programScheduler(std::make_shared<WhisperCppModelTranscriber>(engineSignals, 2, cache));
    // The controller is given the observer, not the scheduler itself, so the test sees the same
    // result the controller gets.
    ObservedScheduler observed(*scheduler);
    makeController(&observed);

    dictate(recording);
    // A long limit, because a real model is loaded and run here.
    ASSERT_TRUE(waitUntil([&] { return !observed.results.empty(); }, 60s));
    // The observer records a result before the controller has handled it, so the end of the
    // controller's work is awaited separately before its state and log are checked.
    ASSERT_TRUE(waitUntil([&] { return !controller->isTranscriptionInProgress(); }, 5s));
    EXPECT_EQ(observed.results.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(recording)) << "the job removes its recording";

    const TranscriptionJobResult& result = observed.results.front();
    // The outcome varies, so it is written to the test report, where a failure can be matched with
    // the text or message behind it.
    if (const auto* success = std::get_if<TranscriptionJobResult::Success>(&result.value))
        RecordProperty("transcript", success->text.toStdString());
    else if (const auto* failure = std::get_if<TranscriptionJobResult::Failure>(&result.value))
        RecordProperty("failure", failure->message.toStdString());
    // The engine ran on the model: a missing model or audio is a fault of this test's set-up.
    EXPECT_NE(result.metadata().failureKind(), TranscriptionFailureKind::missingModel);
    EXPECT_NE(result.metadata().failureKind(), TranscriptionFailureKind::missingAudio);
    EXPECT_EQ(result.metadata().source(), TranscriptionResultSource::localWhisper);
    const auto log = stores->eventLogStore.loadEventLogEntries();
    ASSERT_EQ(log.size(), 1u);
    // A success whose text is effectively empty belongs to the other branch: there is nothing to
    // paste, and the controller is expected to log and show a failure.
    if (const auto* success = std::get_if<TranscriptionJobResult::Success>(&result.value);
        success && !TranscriptionContentGuard::isEffectivelyEmpty(success->text)) {
        EXPECT_TRUE(waitUntil([&] {
            return target->fieldText(QStringLiteral("line")) == success->text;
        })) << target->fieldText(QStringLiteral("line")).toStdString()
            << " / " << success->text.toStdString();
        EXPECT_EQ(log.front().status, DictationEventStatus::success);
        EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::done);
    } else {
        EXPECT_EQ(log.front().status, DictationEventStatus::failure);
        EXPECT_EQ(controller->dictationUXState().phase, DictationUXPhase::failed);
        // On failure the field must stay empty, so neither the message nor a blank result is
        // pasted.
        EXPECT_EQ(target->fieldText(QStringLiteral("line")), QString());
    }
}

// Notes mode: the scheduler finds the custom command in the saved agent settings, the agent
// (a script in this home) gets the transcript and the built-in instruction on its standard
// input, and what it printed is what lands in the focused field, with one rewrite signal.
TEST_F(DictationDeliveryX11, NotesAreRewrittenByTheConfiguredAgentAndDeliveredIntoTheField)
{
    registerModel(std::nullopt);
    const QString agent = QDir(home.path()).filePath(QStringLiteral("bin/notes-agent"));
    QDir().mkpath(QFileInfo(agent).absolutePath());
    {
        // The block closes the script before anything runs it. Until then part of it could still
        // be buffered, and Linux refuses to execute a file that is open for writing.
        QFile script(agent);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script saves its arguments, each ended by a NUL byte, then its environment and its
        // standard input, in files named after itself. It then prints one line with extra spaces
        // at both ends, which lets the test check the trimming.
        script.write(("#!/bin/sh\n"
                      "printf '%s\\0' \"$@\" > '" +
                      agent +
                      ".argv'\n"
                      "env > '" +
                      agent +
                      ".env'\n"
                      "cat > '" +
                      agent +
                      ".stdin'\n"
                      "printf '  Notes: ship on Friday  \\n'\n")
                         .toUtf8());
    }
    // A newly created file is not executable, and the scheduler has to be able to run it as a
    // command.
    QFile::setPermissions(agent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Writes through the same defaults object the scheduler's own settings store is built on,
    // which is how the custom command reaches it.
    UserDefaultsCLIAgentSettingsStore agentSettings(stores->defaults);
    CLIAgentSettings settings;
    settings.selectedAgentID = QStringLiteral("custom");
    settings.customCommandPath = agent;
    settings.customArguments = QStringLiteral("--quiet");
    settings.timeoutSeconds = 20;
    agentSettings.saveCLIAgentSettings(settings);

    // The engine's text begins with "um", which the synthesised speech below does not contain. The
    // prompt check can thus tell that the agent got the engine's transcript.
    const auto scheduler = programScheduler(
        std::make_shared<KnownTranscriptEngine>(QStringLiteral("um so we ship on friday")));
    ObservedScheduler observed(*scheduler);
    makeController(&observed);
    // Set on the running controller, because a notes mode found in the stored settings is turned
    // into offline at start-up.
    controller->setProcessingMode(DictationProcessingMode::notes);
    ASSERT_EQ(controller->processingMode(), DictationProcessingMode::notes);

    QTemporaryDir speechFolder;
    const QString recording = speechFolder.filePath(QStringLiteral("rezuror-recording-3.wav"));
    ASSERT_TRUE(
        test::synthesizeSpeechWav(QStringLiteral("so we ship on friday"), 16000, 1, recording))
        << "espeak-ng and sox are needed";
    dictate(recording);
    ASSERT_TRUE(waitUntil([&] { return !observed.results.empty(); }, 30s));
    // The agent printed two spaces on either side and a newline; the field holds only the text
    // between them.
    EXPECT_TRUE(waitUntil([&] {
        return target->fieldText(QStringLiteral("line")) == QStringLiteral("Notes: ship on Friday");
    })) << target->fieldText(QStringLiteral("line")).toStdString();

    // Read only after the agent's text has been awaited in the field, by which time the script has
    // written its files.
    QFile input(agent + ".stdin");
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    const QString prompt = QString::fromUtf8(input.readAll());
    EXPECT_TRUE(prompt.startsWith(NotesRewriteInstruction::defaultInstruction()))
        << prompt.toStdString();
    // Together with the check above this fixes the layout: the instruction first, then a blank
    // line, the label and the unchanged transcript at the very end.
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("\n\nTranscript:\num so we ship on friday")))
        << prompt.toStdString();
    QFile arguments(agent + ".argv");
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // Seven letters plus the NUL the script writes after each argument make 8 bytes. The explicit
    // length keeps that NUL in the comparison, and the exact match shows that the prompt is not
    // passed on the command line.
    EXPECT_EQ(arguments.readAll(), QByteArray("--quiet", 8));
    QFile environment(agent + ".env");
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    // Variables with the program's own prefix must not be passed on to the agent.
    EXPECT_FALSE(environment.readAll().contains("REZUROR_"));

    // Other kinds of signal may be in the store too, so only rewrites are counted. Exactly one is
    // expected: none would mean the signal was lost, two that the agent was reported twice.
    int rewrites = 0;
    for (const ObservabilitySignalEvent& event : stores->startSignalEventStore.loadSignalEvents()) {
        if (event.kind == ObservabilitySignalKind::rewrite) {
            ++rewrites;
            EXPECT_EQ(event.rewriteStatus, RewriteObservabilityStatus::success);
        }
    }
    EXPECT_EQ(rewrites, 1);
}

} // namespace
} // namespace rezuror
