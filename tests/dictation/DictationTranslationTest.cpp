// Translation through the controller: the translation key's actions and test (the program's
// own translation client against a stand-in for the service on 127.0.0.1), the
// live-translation setting, translation mode's checks, the runtime switch for one run and its
// restore, the live preview loop and the translation session saved to a real database.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/network/NetworkSession.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "translation/GoogleTranscriptTranslator.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;
using test::HttpRequest;
using test::HttpResponse;
using Language = LiveTranslationLanguage;
using Status = LiveTranslationWindowSegmentStatus;

const QString translationKey = QStringLiteral("AIza-controller-test-key");
const QString deepgramKey = QStringLiteral("dg-controller-test-key");

LiveTranscriptionSegment segment(const QString& id, const QString& text)
{
    return {id, text, {}};
}

// The translation service on 127.0.0.1: it answers "<source>:<q>" after `delay`, notes when
// each request came and how many were in flight at once, and refuses with `status` when set.
class TranslationService {
public:
    // The handler serves requests while the test's thread changes `delay` and `status` and reads
    // the counts, which is why those are atomic and the two time lists are kept under the mutex.
    TranslationService()
    {
        server.route(
            "POST", GoogleTranscriptTranslator::endpointPath, [this](const HttpRequest& request) {
                // The count includes the request itself, so a single request gives 1. It is raised
                // before the delay, so requests that overlap during the delay are seen together.
                const int inFlight = ++running;
                int seen = maximumRunning.load();
                // Raises the maximum without a lock. A failed exchange reloads `seen`, and the
                // loop ends once the stored value is at least this request's count: if a request
                // counted as 2 has stored its number first, the one counted as 1 reads 2 and
                // leaves it alone.
                while (inFlight > seen && !maximumRunning.compare_exchange_weak(seen, inFlight)) {
                }
                {
                    // The lock ends before the sleep below. Held longer, it would make a second
                    // request wait and keep the test from reading the times during a delay.
                    std::lock_guard lock(mutex);
                    arrivals.push_back(clock.elapsed());
                }
                std::this_thread::sleep_for(delay.load());
                const QJsonObject body = QJsonDocument::fromJson(request.body).object();
                HttpResponse response;
                // Zero means a normal answer; another value is the HTTP status of the refusal. It
                // is read after the delay, so a change made during the sleep still applies to this
                // request.
                if (const int refused = status.load(); refused != 0) {
                    response = HttpResponse::json(R"({"error":{"message":"API key not valid."}})",
                                                  refused);
                } else {
                    // The answer carries the source language that was asked for, so a translated
                    // text such as "ko:하나" shows which language pair produced it. A request
                    // without a source is answered with "auto".
                    const QString text = body.value("source").toString(QStringLiteral("auto")) +
                                         QStringLiteral(":") + body.value("q").toString();
                    const QJsonObject translation{{QStringLiteral("translatedText"), text}};
                    response = HttpResponse::json(
                        QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                                   QJsonObject{{QStringLiteral("translations"),
                                                                QJsonArray{translation}}}}})
                            .toJson(QJsonDocument::Compact));
                }
                {
                    // Taken just before the response is handed back, so the time from here to the
                    // next arrival includes the reply's way to the client.
                    std::lock_guard lock(mutex);
                    replies.push_back(clock.elapsed());
                }
                // Lowered before the response is returned. A client that waits for the reply
                // before sending again can therefore not be counted as overlapping with itself.
                --running;
                return response;
            });
        // Started before the server listens, so no request can read a clock that is not running.
        clock.start();
        // Kept as a flag because GoogleTest's fatal assertions cannot be used in a constructor;
        // the fixture's SetUp checks it.
        listening = server.listen();
        translator = std::make_unique<GoogleTranscriptTranslator>(
            session, server.url(GoogleTranscriptTranslator::endpointPath));
    }

    // Requests are counted from 0 in the order the server lists them, so tests make sure that
    // enough have come before they ask for one.
    QJsonObject body(std::size_t index) const
    {
        return QJsonDocument::fromJson(server.requests().at(index).body).object();
    }
    // Gives a copy made under the lock, so the test can go through the times while the handler may
    // still be adding to the original.
    std::vector<qint64> arrivalTimes() const
    {
        std::lock_guard lock(mutex);
        return arrivals;
    }
    std::vector<qint64> replyTimes() const
    {
        std::lock_guard lock(mutex);
        return replies;
    }

    test::LocalHttpServer server;
    bool listening = false;
    std::atomic<std::chrono::milliseconds> delay{0ms};
    std::atomic<int> status{0};
    std::atomic<int> running{0};
    // Nothing lowers this value, so a test that finds 1 at its end knows that no two requests
    // overlapped at any time during the test.
    std::atomic<int> maximumRunning{0};
    std::shared_ptr<platform::NetworkSession> session =
        std::make_shared<platform::NetworkSession>();
    std::unique_ptr<GoogleTranscriptTranslator> translator;

private:
    mutable std::mutex mutex;
    QElapsedTimer clock;
    std::vector<qint64> arrivals;
    std::vector<qint64> replies;
};

// The controller is declared last and so destroyed first, while the stores, the translation
// service, the session database and the registrar it was given still exist.
class DictationTranslationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(service.listening);
        prepareStores();
    }

    // Kept apart from SetUp because a test that replaces `stores` has to repeat it: new stores
    // know neither the translator nor the session database.
    void prepareStores()
    {
        // With a local model marked as downloaded, offline dictation has a model to fall back on
        // when a run is over or a key is missing.
        ASSERT_TRUE(
            stores->modelStore
                .markModelDownloaded(stores->catalog.availableModels().front().id, std::nullopt)
                .has_value());
        stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
        // The stores get a plain pointer; `service` keeps ownership and is a member of the
        // fixture, so it outlives any controller a test makes.
        stores->translator = service.translator.get();
        stores->sessionStore = &sessions;
    }

    // A false argument saves nothing, but it does not remove a key saved earlier either. A test
    // that needs a key gone has to delete it itself.
    void saveKeys(bool deepgram, bool translation)
    {
        if (deepgram)
            stores->modesProviderKeyStore.saveProviderAPIKey(deepgramKey,
                                                             CloudSTTProvider::deepgram);
        if (translation)
            stores->translationKeyStore.saveTranslationAPIKey(translationKey);
    }

    void makeController()
    {
        // The old controller is destroyed before the new one is built. Assigning directly would
        // construct the second while the first was still alive, with both using the same stores
        // and registrar.
        controller.reset();
        controller = std::make_unique<DictationMenuController>(stores->dependencies(registrar));
        stores->controller = controller.get();
    }

    // The user's settings as the next start of the program reads them.
    ControllerStores& reopenedStores()
    {
        // The order matters: the settings are flushed to disk, the controller goes before the
        // stores it uses, and only then do new stores read the same folder. The reference returned
        // is to the new stores and is valid until `stores` is replaced again. No controller exists
        // afterwards.
        EXPECT_TRUE(stores->defaults.flush());
        controller.reset();
        stores.reset();
        stores = std::make_unique<ControllerStores>(home.configHome());
        return *stores;
    }

    // Starts a translation the way the tray's entry does and waits until it records.
    void startTranslationCapture()
    {
        // Recording may begin after the call has returned, so the state is waited for. If it is
        // not reached, the failure shows the controller's startup error. A failed assertion leaves
        // this helper only, not the calling test.
        controller->startTranslation();
        ASSERT_TRUE(test::waitUntil([&] {
            return controller->menuState().recordingState == DictationRecordingState::recording;
        })) << controller->lastStartupErrorMessage().value_or(QString()).toStdString();
        ASSERT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::translation);
    }

    // Until the keyring's worker is done and its outcome reached this thread.
    static void settle()
    {
        // The worker has to finish first, because its outcome is then waiting in this thread's
        // event queue. Processing events before waiting could miss an outcome posted a moment
        // later.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    ProviderAPIKeyStatus waitForTestOutcome()
    {
        // Ends as soon as the status is something other than testing, so it is to be called after
        // the test was started. After ten seconds without an outcome the current status is
        // returned all the same, and the caller's comparison shows it.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return controller->translationAPIKeyStatus().kind !=
                       ProviderAPIKeyStatus::Kind::testing;
            },
            10s));
        return controller->translationAPIKeyStatus();
    }

    // The statuses come in the order of the window's rows, with the row for unfinished text last.
    std::vector<Status> rowStatuses() const
    {
        std::vector<Status> statuses;
        for (const auto& row : controller->liveTranslationWindowSegments())
            statuses.push_back(row.status);
        return statuses;
    }

    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    TranslationService service;
    SQLiteSessionRecordingSummaryStore sessions{home.dataHome()};
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(DictationTranslationTest, KeyActionsStoreTheTrimmedKeyAndSayWhatHappened)
{
    stores->translationDevelopmentBuild = true;
    // The variable counts as a key only in combination with the development flag set above, and
    // the test watches it step back while a saved key exists.
    stores->translationEnvironment.insert(QStringLiteral("GOOGLE_TRANSLATION_API"),
                                          QStringLiteral("dev-fallback"));
    makeController();
    // A development build's fallback counts while nothing is saved.
    EXPECT_FALSE(controller->hasSavedTranslationAPIKey());
    EXPECT_TRUE(controller->isUsingDevelopmentTranslationAPIKeyFallback());

    controller->saveTranslationAPIKey(QStringLiteral("  AIza-saved \n"));
    // The keyring answers on a worker; meanwhile the settings say the save is under way.
    EXPECT_EQ(controller->translationAPIKeyStatus(), ProviderAPIKeyStatus::saving());
    // The calls that follow depend on this: until the worker's outcome has been delivered the
    // status remains at saving.
    settle();
    EXPECT_EQ(controller->translationAPIKeyStatus(),
              ProviderAPIKeyStatus::success(
                  QStringLiteral("Google Translation API key saved locally in the keyring.")));
    EXPECT_EQ(stores->translationKeyStore.loadTranslationAPIKey(), QStringLiteral("AIza-saved"));
    EXPECT_TRUE(controller->hasSavedTranslationAPIKey());
    EXPECT_FALSE(controller->isUsingDevelopmentTranslationAPIKeyFallback());

    controller->saveTranslationAPIKey(QStringLiteral(" \n "));
    // No settling is needed here. A text that is blank after trimming is refused at once, and the
    // next check shows that the key saved before is still stored.
    EXPECT_EQ(controller->translationAPIKeyStatus(),
              ProviderAPIKeyStatus::failure(
                  QStringLiteral("Enter a Google Translation API key before saving.")));
    EXPECT_EQ(stores->translationKeyStore.loadTranslationAPIKey(), QStringLiteral("AIza-saved"));

    controller->clearTranslationAPIKeyStatus();
    EXPECT_EQ(controller->translationAPIKeyStatus(), ProviderAPIKeyStatus::idle());

    controller->removeTranslationAPIKey();
    settle();
    EXPECT_EQ(controller->translationAPIKeyStatus(),
              ProviderAPIKeyStatus::success(QStringLiteral("Google Translation API key removed.")));
    // With the saved key gone the store gives nullopt, not the fallback. The controller reports
    // the fallback separately through its own flag.
    EXPECT_EQ(stores->translationKeyStore.loadTranslationAPIKey(), std::nullopt);
    EXPECT_FALSE(controller->hasSavedTranslationAPIKey());
    EXPECT_TRUE(controller->isUsingDevelopmentTranslationAPIKeyFallback());
}

// The keyring may stall for many seconds: the key actions of the settings and the start of a
// translation ask it nothing on the GUI thread, and still do what they did.
TEST_F(DictationTranslationTest, KeyActionsAndATranslationsStartAskTheKeyringNothingOnTheGuiThread)
{
    // `act` is what is measured. `check` looks at the result and may itself read the keyring on
    // this thread, so it runs after the counts have been compared.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void()> check;
    };
    // The lambdas capture the fixture and not the objects, so they reach the controller and stores
    // that exist when they are called. The loop below replaces both for each case.
    const std::vector<Case> cases{
        {"SavingTheTranslationKey",
         [this] {
             controller->saveTranslationAPIKey(QStringLiteral("AIza-typed"));
         },
         [this] {
             EXPECT_EQ(stores->translationKeyStore.loadTranslationAPIKey(),
                       QStringLiteral("AIza-typed"));
             EXPECT_EQ(controller->translationAPIKeyStatus().kind,
                       ProviderAPIKeyStatus::Kind::success);
         }},
        {"RemovingTheTranslationKey",
         [this] { controller->removeTranslationAPIKey(); },
         [this] {
             EXPECT_EQ(stores->translationKeyStore.loadTranslationAPIKey(), std::nullopt);
             EXPECT_FALSE(controller->hasSavedTranslationAPIKey());
         }},
        {"RemovingTheProvidersKey",
         [this] {
             controller->setCloudSTTProvider(CloudSTTProvider::deepgram);
             // Whatever choosing the provider asks of the keyring is finished and wiped from the
             // count here, so the removal alone is measured.
             settle();
             stores->modesKeyring.callsOnGuiThread = 0;
             controller->removeProviderAPIKey();
         },
         [this] {
             EXPECT_EQ(stores->modesProviderKeyStore.loadProviderAPIKey(CloudSTTProvider::deepgram),
                       std::nullopt);
             EXPECT_FALSE(controller->providerAPIKeyPresenceByProvider().at(
                 CloudSTTProvider::deepgram));
         }},
        {"StartingATranslation",
         [this] { startTranslationCapture(); },
         [this] {
             EXPECT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::translation);
             EXPECT_TRUE(controller->stopDictation(true, false, false));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller has to go before the stores it was built from are replaced.
        controller.reset();
        stores = std::make_unique<ControllerStores>(home.configHome());
        prepareStores();
        saveKeys(true, true);
        makeController();
        // Lets the key loading that belongs to the controller's construction finish. The counters
        // are set to zero after it, so start-up and the `saveKeys` call are not charged to the
        // action.
        settle();
        stores->modesKeyring.callsOnGuiThread = 0;
        stores->translationKeyring.callsOnGuiThread = 0;
        c.act();
        // Waiting before the counts are read lets the worker's outcome arrive, so a keyring call
        // made while handling that outcome on this thread would be counted too.
        settle();
        EXPECT_EQ(stores->modesKeyring.callsOnGuiThread.load(), 0);
        EXPECT_EQ(stores->translationKeyring.callsOnGuiThread.load(), 0);
        c.check();
        controller.reset();
    }
}

TEST_F(DictationTranslationTest, KeyTestTranslatesHelloIntoKoreanWithTheEnteredKey)
{
    makeController();
    // Blank field and no saved key: the development fallback is never tested.
    controller->testTranslationAPIKeyConnection(QStringLiteral("  "));
    EXPECT_EQ(controller->translationAPIKeyStatus(),
              ProviderAPIKeyStatus::failure(
                  QStringLiteral("Enter a Google Translation API key before testing.")));
    // The refusal happens before anything is sent: the service has seen no request.
    EXPECT_EQ(service.server.requestCount(), 0);

    // Keeps the answer back long enough for the testing status, and the attempt to clear it, to be
    // looked at while the request is under way.
    service.delay = 300ms;
    controller->testTranslationAPIKeyConnection(QStringLiteral(" AIza-entered "));
    EXPECT_EQ(controller->translationAPIKeyStatus(), ProviderAPIKeyStatus::testing());
    // A clear while the test runs leaves the status alone.
    controller->clearTranslationAPIKeyStatus();
    EXPECT_EQ(controller->translationAPIKeyStatus(), ProviderAPIKeyStatus::testing());
    EXPECT_EQ(waitForTestOutcome(),
              ProviderAPIKeyStatus::success(
                  QStringLiteral("Connection successful. Google Translation API key is valid.")));
    ASSERT_EQ(service.server.requestCount(), 1);
    // The spaces around the entered key are gone by the time it reaches the request header.
    EXPECT_EQ(service.server.requests().front().header("X-goog-api-key"),
              QByteArray("AIza-entered"));
    // The whole object is compared, so an additional or missing field fails as well as a wrong
    // value.
    EXPECT_EQ(
        service.body(0),
        (QJsonObject{{"q", "hello"}, {"target", "ko"}, {"source", "en"}, {"format", "text"}}));
    // The key tested is not saved.
    EXPECT_EQ(stores->translationKeyStore.loadTranslationAPIKey(), std::nullopt);

    service.status = 403;
    controller->testTranslationAPIKeyConnection(QStringLiteral("AIza-wrong"));
    // The message is built from three parts: the controller's sentence about the test, the
    // translator's own failure text, and the error message from the service's JSON answer.
    EXPECT_EQ(waitForTestOutcome(),
              ProviderAPIKeyStatus::failure(
                  QStringLiteral("Google Translation API key test failed. Transcript translation "
                                 "failed. API key not valid.")));
}

TEST_F(DictationTranslationTest, SettingTheLanguagesNormalisesAndStoresTheMode)
{
    saveKeys(true, true);
    makeController();
    controller->setLiveTranslationTargetLanguage(Language::japanese);
    // While live translation is off, Japanese is accepted as the target although it does not
    // survive switching the mode on.
    EXPECT_EQ(controller->liveTranslationMode(),
              (LiveTranslationMode{false, Language::automatic, Language::japanese}));

    controller->setLiveTranslationEnabled(true);
    // Switching on replaces the Japanese target with English and leaves the automatic source as it
    // was.
    EXPECT_EQ(controller->liveTranslationMode(),
              (LiveTranslationMode{true, Language::automatic, Language::english}));
    // French while on changes nothing.
    controller->setLiveTranslationTargetLanguage(Language::french);
    EXPECT_EQ(controller->liveTranslationMode().targetLanguage, Language::english);
    controller->setLiveTranslationSourceLanguage(Language::korean);
    controller->setLiveTranslationEnabled(false);
    // Switching off keeps the languages reached so far. The Japanese target chosen at the
    // beginning does not come back.
    EXPECT_EQ(controller->liveTranslationMode(),
              (LiveTranslationMode{false, Language::korean, Language::english}));

    ControllerStores& next = reopenedStores();
    EXPECT_EQ(next.liveTranslationSettingsStore.loadLiveTranslationSettings().mode,
              (LiveTranslationMode{false, Language::korean, Language::english}));
}

// Switching live translation on moves dictation to the cloud when a Deepgram key is there. Without
// one it stays offline with the local model, so in both rows dictation can still start.
TEST_F(DictationTranslationTest, TurningLiveTranslationOnNeverLeavesDictationBlocked)
{
    struct Case {
        const char* name;
        bool deepgramKey;
        DictationProcessingMode mode;
        bool cloudSelection;
    };
    for (const Case& row :
         {Case{"without a Deepgram key", false, DictationProcessingMode::offline, false},
          Case{"with a Deepgram key", true, DictationProcessingMode::cloud, true}}) {
        SCOPED_TRACE(row.name);
        // The new stores read the same configuration folder as the old ones. What an earlier row
        // or SetUp saved would carry over, which is why the key, the translation setting, the
        // model selection and the processing mode are all set back explicitly.
        stores = std::make_unique<ControllerStores>(home.configHome());
        stores->translator = service.translator.get();
        stores->modesProviderKeyStore.removeProviderAPIKey(CloudSTTProvider::deepgram);
        stores->liveTranslationSettingsStore.saveLiveTranslationSettings({});
        stores->modesSelectionSettings.saveDictationModelSelection(
            TranscriptionModelSelection::offline(stores->catalog.availableModels().front().id));
        stores->processingModeStore.saveProcessingMode(DictationProcessingMode::offline);
        saveKeys(row.deepgramKey, true);
        makeController();
        controller->setLiveTranslationEnabled(true);
        EXPECT_EQ(controller->processingMode(), row.mode);
        EXPECT_EQ(controller->dictationModelSelection().isCloud(), row.cloudSelection);
        EXPECT_FALSE(controller->currentRecordingIsBlockedByMissingLocalModel());
        // Unlike the switch for a single translation run, this change of mode is stored.
        EXPECT_EQ(stores->processingModeStore.loadProcessingMode(), row.mode);
        controller.reset();
    }
}

TEST_F(DictationTranslationTest, AStartWithoutAKeyIsRefusedWithTheMissingKeysMessage)
{
    struct Case {
        const char* name;
        bool deepgram;
        bool translation;
        QString message;
    };
    // With both keys missing the message is about Deepgram, so that key is the first to be asked
    // for. The second row has it and gets the message about the translation key.
    const Case cases[] = {
        {"neither key", false, false,
         QStringLiteral("Save a Deepgram API key to use translation mode.")},
        {"no translation key", true, false,
         QStringLiteral("Save a Google Translation API key to use translation mode.")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        stores = std::make_unique<ControllerStores>(home.configHome());
        stores->translator = service.translator.get();
        saveKeys(row.deepgram, row.translation);
        makeController();
        controller->startTranslation();
        // Checked without waiting: the refusal, its message and its recovery action are all there
        // when `startTranslation` returns.
        EXPECT_EQ(controller->lastStartupErrorMessage(), row.message);
        EXPECT_EQ(controller->lastStartupRecoveryActionTitle(), QStringLiteral("Open Settings"));
        EXPECT_EQ(controller->lastStartupRecoveryAction(), ReadyCheckAction::openAppSettings);
        EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
        // A refused start must not leave the cloud runtime behind, since no run would follow to
        // restore the user's own.
        EXPECT_FALSE(controller->isTranslationDictationRuntimeSwitched());
        controller.reset();
    }
}

TEST_F(DictationTranslationTest, APressRoutesOnlyItsOwnRunToLiveDeepgramAndRestoresAfterIt)
{
    const auto localModel =
        TranscriptionModelSelection::offline(stores->catalog.availableModels().front().id);
    // Dictation and meetings both get a local model, so a change to either of them, for the run or
    // in the settings, would stand out against the Deepgram selection.
    stores->modesSelectionSettings.saveDictationModelSelection(localModel);
    stores->modesSelectionSettings.saveMeetingModelSelection(localModel);
    saveKeys(true, true);
    makeController();
    ASSERT_EQ(controller->processingMode(), DictationProcessingMode::offline);

    startTranslationCapture();
    EXPECT_EQ(controller->activeDictationTranslationMode(), LiveTranslationMode::koreanToEnglish());
    EXPECT_EQ(controller->processingMode(), DictationProcessingMode::cloud);
    EXPECT_EQ(controller->dictationModelSelection(),
              TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                                 CloudSTTModel::deepgramNova3));
    EXPECT_TRUE(controller->shouldShowLiveTranslationPreview());
    // Nothing of the switch is stored, and the setting stays off.
    EXPECT_EQ(stores->modesSelectionSettings.loadDictationModelSelection(), localModel);
    // The meeting selection is checked as well because the switch concerns dictation alone.
    EXPECT_EQ(stores->modesSelectionSettings.loadMeetingModelSelection(), localModel);
    EXPECT_EQ(stores->processingModeStore.loadProcessingMode(), DictationProcessingMode::offline);
    EXPECT_FALSE(controller->liveTranslationMode().isEnabled);

    // The recorder's callback is called by hand. The stop waits until the sample has been
    // delivered and the elapsed time has left zero, so that there is a recording to hand on.
    stores->startRecorder.onSample({0.4, 0.6});
    ASSERT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }));
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    ASSERT_EQ(stores->resultScheduler.requests.size(), 1u);
    // Copied from the list, because the request is still needed while the handler called below
    // does its work.
    const TranscriptionJobRequest request = stores->resultScheduler.requests.front();
    // The job carries its own translation mode and processing mode, so it does not depend on the
    // controller's runtime, which is restored once the result has been handled.
    EXPECT_EQ(request.liveTranslationMode, LiveTranslationMode::koreanToEnglish());
    EXPECT_EQ(request.mode, DictationProcessingMode::cloud);

    // The test takes the scheduler's part and delivers the result itself. It passes the request's
    // own utterance id, which ties the result to the recording just stopped.
    stores->resultScheduler.handler(TranscriptionJobResult::success(
        QStringLiteral("Hello there."), {request.utteranceID,
                                         TranscriptionResultSource::cloudReplay,
                                         TranscriptionFallbackTier::none,
                                         {}}));
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("Hello there."));
    // From here on everything the run had switched is back: the flag, the processing mode, the
    // model selection and the active translation mode.
    EXPECT_FALSE(controller->isTranslationDictationRuntimeSwitched());
    EXPECT_EQ(controller->processingMode(), DictationProcessingMode::offline);
    EXPECT_EQ(controller->dictationModelSelection(), localModel);
    EXPECT_EQ(controller->activeDictationTranslationMode(), LiveTranslationMode::disabled());

    // The next start finds dictation as the user left it.
    ControllerStores& next = reopenedStores();
    EXPECT_EQ(next.modesSelectionSettings.loadDictationModelSelection(), localModel);
    EXPECT_EQ(next.modesSelectionSettings.loadMeetingModelSelection(), localModel);
    EXPECT_FALSE(next.liveTranslationSettingsStore.loadLiveTranslationSettings().mode.isEnabled);
}

TEST_F(DictationTranslationTest, ARefusedMicrophoneRestoresTheRuntime)
{
    saveKeys(true, true);
    makeController();
    const auto selection = controller->dictationModelSelection();
    // Both keys are saved, so the start gets past the check for them and fails at the microphone,
    // where the runtime may already have been switched.
    stores->startMicrophonePermission.status = MicrophonePermissionStatus::denied;
    controller->startTranslation();
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->isTranslationDictationRuntimeSwitched());
    EXPECT_EQ(controller->processingMode(), DictationProcessingMode::offline);
    EXPECT_EQ(controller->dictationModelSelection(), selection);
}

TEST_F(DictationTranslationTest, PreviewTranslatesFinishedSegmentsOneAtATimeAfterAPause)
{
    saveKeys(true, true);
    service.delay = 300ms;
    makeController();
    startTranslationCapture();

    // Five pieces of text become four rows: the blank `s4` gets none, and the unfinished "그리고" is
    // shown as interim without being queued for translation.
    controller->showLiveTranslationPreview(LiveTranscriptionUpdate(
        {segment("s1", QStringLiteral("안녕하세요")),
         segment("s2", QStringLiteral("  반갑습니다 \n")),
         segment("s3", QStringLiteral("고맙습니다")), segment("s4", QStringLiteral("  "))},
        segment("i", QStringLiteral("그리고"))));
    EXPECT_EQ(rowStatuses(), (std::vector<Status>{Status::translating, Status::translating,
                                                  Status::translating, Status::interim}));
    ASSERT_TRUE(
        test::waitUntil([&] { return !controller->isLiveTranslationPreviewLoopRunning(); }, 20s));

    // Three requests for three finished segments. Neither the blank segment nor the interim text
    // was sent.
    ASSERT_EQ(service.server.requestCount(), 3);
    EXPECT_EQ(service.maximumRunning.load(), 1);
    const auto arrivals = service.arrivalTimes();
    const auto replies = service.replyTimes();
    // Starts at 1 because the first request has no reply before it. The pause is measured from the
    // previous reply and not from the previous request: after a reply at 900 ms the next request
    // may not come before 1500 ms.
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i] - replies[i - 1], 600) << "request " << i;
    // The spaces and the line break around the second segment were removed before it was sent.
    EXPECT_EQ(service.body(1).value("q").toString(), QStringLiteral("반갑습니다"));
    EXPECT_EQ(service.body(1).value("source").toString(), QStringLiteral("ko"));
    EXPECT_EQ(service.body(1).value("target").toString(), QStringLiteral("en"));
    EXPECT_EQ(rowStatuses(), (std::vector<Status>{Status::translated, Status::translated,
                                                  Status::translated, Status::interim}));
    // The translations are joined with single spaces in the order of the segments; the interim row
    // adds nothing.
    EXPECT_EQ(controller->liveTranslationEnglishDisplayText(),
              QStringLiteral("ko:안녕하세요 ko:반갑습니다 ko:고맙습니다"));

    // A segment sent again with the same text costs nothing; new text is translated again.
    controller->showLiveTranslationPreview(LiveTranscriptionUpdate(
        {segment("s1", QStringLiteral("안녕하세요")), segment("s2", QStringLiteral("반가워요"))},
        std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return service.server.requestCount() == 4; }, 10s));
    // The request is counted while its answer is still being delayed, so the count of 4 is not
    // enough. The row is complete once the loop has stopped.
    ASSERT_TRUE(
        test::waitUntil([&] { return !controller->isLiveTranslationPreviewLoopRunning(); }, 10s));
    EXPECT_EQ(service.body(3).value("q").toString(), QStringLiteral("반가워요"));
    EXPECT_EQ(controller->liveTranslationWindowSegments().at(1).translatedText,
              QStringLiteral("ko:반가워요"));
}

TEST_F(DictationTranslationTest, ALanguageChangeInFlightDropsThatReplyAndTranslatesAgain)
{
    saveKeys(true, true);
    // Leaves 300 ms between a request's arrival and its answer, the time in which the language is
    // changed below.
    service.delay = 300ms;
    makeController();
    controller->setLiveTranslationMode({true, Language::korean, Language::english});
    ASSERT_EQ(controller->processingMode(), DictationProcessingMode::cloud);
    // A meeting starts from the shortcut in session mode.
    controller->setRecordingMode(DictationRecordingMode::session);
    controller->handleHotkeyKeyDown();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->menuState().recordingState == DictationRecordingState::recording;
    }));
    ASSERT_EQ(controller->activeCaptureKind(), ActiveCaptureKind::meeting);
    ASSERT_TRUE(controller->shouldShowLiveTranslationPreview());

    controller->showLiveTranslationPreview(
        LiveTranscriptionUpdate({segment("m1", QStringLiteral("회의를 시작합니다")),
                                 segment("m2", QStringLiteral("안건은 두 개입니다"))},
                                std::nullopt));
    // The change has to come after the first request has reached the service and before its
    // delayed answer does. Made earlier, there would be no outdated reply to drop.
    ASSERT_TRUE(test::waitUntil([&] { return service.server.requestCount() == 1; }, 10s));
    controller->setLiveTranslationSourceLanguage(Language::japanese);
    EXPECT_TRUE(controller->isLiveTranslationRetranslating());
    ASSERT_TRUE(
        test::waitUntil([&] { return !controller->isLiveTranslationPreviewLoopRunning(); }, 20s));

    // The reply to the Korean request was dropped: both rows carry the Japanese pair's text.
    ASSERT_EQ(service.server.requestCount(), 3);
    // Request 0 was the Korean one for the first segment. Requests 1 and 2 are the Japanese ones
    // for both segments, so the second was not sent in Korean at all.
    EXPECT_EQ(service.body(1).value("source").toString(), QStringLiteral("ja"));
    EXPECT_EQ(service.body(2).value("source").toString(), QStringLiteral("ja"));
    const auto rows = controller->liveTranslationWindowSegments();
    ASSERT_EQ(rows.size(), 2u);
    // The service puts the source it was asked for in front of the text. A late Korean reply
    // written into the row would read "ko:" here.
    EXPECT_EQ(rows[0].translatedText, QStringLiteral("ja:회의를 시작합니다"));
    EXPECT_EQ(rows[1].translatedText, QStringLiteral("ja:안건은 두 개입니다"));
    EXPECT_FALSE(controller->isLiveTranslationRetranslating());
    EXPECT_EQ(service.maximumRunning.load(), 1);
}

TEST_F(DictationTranslationTest, AFailedRequestMarksOnlyItsSegment)
{
    saveKeys(true, true);
    // Shortens the pause between requests to keep the test quick. It is set before
    // `makeController`, because the controller takes its dependencies when it is built.
    stores->liveTranslationPreviewDebounce = 50ms;
    makeController();
    startTranslationCapture();
    // The service is told to fail after the capture has begun, so the failure falls on the preview
    // request and not on the start.
    service.status = 500;
    controller->showLiveTranslationPreview(
        LiveTranscriptionUpdate({segment("s1", QStringLiteral("하나"))}, std::nullopt));
    ASSERT_TRUE(
        test::waitUntil([&] { return !controller->isLiveTranslationPreviewLoopRunning(); }, 10s));
    EXPECT_EQ(rowStatuses(), std::vector<Status>{Status::failed});
    service.status = 0;
    // The first segment is sent again with the same text although the service works now. It is not
    // tried a second time and keeps its failed row, while the new segment is translated.
    controller->showLiveTranslationPreview(LiveTranscriptionUpdate(
        {segment("s1", QStringLiteral("하나")), segment("s2", QStringLiteral("둘"))},
        std::nullopt));
    ASSERT_TRUE(
        test::waitUntil([&] { return !controller->isLiveTranslationPreviewLoopRunning(); }, 10s));
    EXPECT_EQ(rowStatuses(), (std::vector<Status>{Status::failed, Status::translated}));
}

// The bound is 3500 characters. A cut is moved back to the last space before it only if that space
// is far enough along: 3000 is, while 1000 and exactly 1750, half the bound, are not, and the text
// is then cut at 3500.
TEST_F(DictationTranslationTest, ALongSegmentIsCutAtTheBoundBeforeItIsSent)
{
    struct Case {
        const char* name;
        qsizetype spaceAt;
        qsizetype sent;
    };
    for (const Case& row :
         {Case{"last space at 3000", 3000, 3000}, Case{"only space at 1000", 1000, 3500},
          Case{"last space at 1750", 1750, 3500}}) {
        QString text(4000, QLatin1Char('a'));
        text[row.spaceAt] = QLatin1Char(' ');
        // The size leaves out the space itself: with the space at index 3000 the chunk is the
        // characters 0 to 2999.
        EXPECT_EQ(DictationMenuController::boundedLiveTranslationPreviewChunk(text).size(),
                  row.sent)
            << row.name;
    }

    saveKeys(true, true);
    stores->liveTranslationPreviewDebounce = 50ms;
    makeController();
    startTranslationCapture();
    QString text(4000, QLatin1Char('b'));
    text[3000] = QLatin1Char(' ');
    controller->showLiveTranslationPreview(
        LiveTranscriptionUpdate({segment("long", text)}, std::nullopt));
    ASSERT_TRUE(test::waitUntil([&] { return service.server.requestCount() == 1; }, 10s));
    // The same cut seen from the service: what arrives is the text before the space, and the
    // remaining characters are not part of this request.
    EXPECT_EQ(service.body(0).value("q").toString(), text.left(3000));
}

TEST_F(DictationTranslationTest, TheAcceptedTranslationIsSavedAsASessionWithItsOriginal)
{
    saveKeys(true, true);
    makeController();
    // Without any live text no session is saved.
    startTranslationCapture();
    stores->startRecorder.onSample({0.4, 0.6});
    ASSERT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }));
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    stores->resultScheduler.handler(TranscriptionJobResult::success(
        QStringLiteral("Nothing heard live."), {stores->resultScheduler.requests.back().utteranceID,
                                                TranscriptionResultSource::cloudReplay,
                                                TranscriptionFallbackTier::none,
                                                {}}));
    // The result was accepted, but the capture never received a live update, so there is no
    // original text for a session to keep.
    EXPECT_TRUE(sessions.loadSessionRecordings().empty());

    startTranslationCapture();
    // Taken while the capture is active, to be compared with the start time stored in the saved
    // session.
    const QDateTime startedAt = *controller->activeRecordingStartedAt();
    // One finished and one unfinished piece are shown, because the saved original has to contain
    // both.
    controller->showLiveTranslationPreview(
        LiveTranscriptionUpdate({segment("s1", QStringLiteral("안녕하세요."))},
                                segment("i", QStringLiteral("반갑습니다."))));
    stores->startRecorder.onSample({0.4, 0.6});
    ASSERT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }));
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    stores->resultScheduler.handler(
        TranscriptionJobResult::success(QStringLiteral("Hello. Nice to meet you."),
                                        {stores->resultScheduler.requests.back().utteranceID,
                                         TranscriptionResultSource::cloudReplay,
                                         TranscriptionFallbackTier::none,
                                         {}}));
    EXPECT_EQ(controller->dictationUXState().message,
              DictationMenuController::translationCompletedText);

    const auto saved = sessions.loadSessionRecordings();
    ASSERT_EQ(saved.size(), 1u);
    const SessionRecordingSummaryRecord& record = saved.front();
    EXPECT_EQ(record.source, QStringLiteral("dictation_translation"));
    // The original is the finished text followed by the unfinished one, joined with a space. The
    // translation comes from the final result and not from the live preview.
    EXPECT_EQ(record.fullTranscript, QStringLiteral("안녕하세요. 반갑습니다."));
    EXPECT_EQ(record.translatedTranscript, QStringLiteral("Hello. Nice to meet you."));
    EXPECT_EQ(record.translationSourceLanguageCode, QStringLiteral("ko"));
    EXPECT_EQ(record.translationTargetLanguageCode, QStringLiteral("en"));
    // The two live pieces are stored as one segment with one speaker, whose text is the full
    // transcript.
    EXPECT_EQ(record.segmentCount, 1);
    EXPECT_EQ(record.speakerCount, 1);
    // Compared in whole seconds, so a difference in the fraction of a second between the two
    // values does not matter.
    EXPECT_EQ(record.startedAt.toSecsSinceEpoch(), startedAt.toSecsSinceEpoch());
    EXPECT_EQ(record.title, DictationMenuController::defaultTranslationSessionTitle(
                                record.startedAt, LiveTranslationMode::koreanToEnglish()));
    const auto detail = sessions.loadSessionRecordingDetail(record.id);
    ASSERT_TRUE(detail.has_value());
    ASSERT_EQ(detail->segments.size(), 1u);
    EXPECT_EQ(detail->segments.front().speakerID, QStringLiteral("translation_original"));
    EXPECT_EQ(detail->segments.front().text, record.fullTranscript);
    ASSERT_EQ(detail->speakers.size(), 1u);
    EXPECT_EQ(detail->speakers.front().displayName, QStringLiteral("Original"));
    // The preview is gone with the capture.
    EXPECT_TRUE(controller->liveTranslationWindowSegments().empty());
}

// The database is held by another writer past its busy time-out: the translation's session
// cannot be saved. That is said (not "saved to Sessions"), and the session waits in a recovery
// file, which the next save that works stores too.
TEST_F(DictationTranslationTest, ATranslationWhoseSessionCannotBeSavedSaysSoAndKeepsItForTheNextSave)
{
    saveKeys(true, true);
    makeController();
    ASSERT_TRUE(sessions.loadSessionRecordings().empty()); // the tables exist
    QProcess holder;
    // The lock is taken by a separate process with its own connection to the same database file,
    // so the program's save meets a real foreign writer.
    holder.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), *sessions.databasePath()});
    // `BEGIN IMMEDIATE` asks for the write lock at once instead of at the first write. The SELECT
    // runs after it, so its output tells the test that the shell has got that far.
    holder.write("BEGIN IMMEDIATE;\nSELECT 'holding';\n");
    QByteArray said;
    ASSERT_TRUE(test::waitUntil([&] {
        holder.waitForReadyRead(20);
        // The output is collected because it may arrive in pieces, and one read might hold just a
        // part of the word.
        said += holder.readAllStandardOutput();
        return said.contains("holding");
    })) << "sqlite3 did not take the write lock";

    startTranslationCapture();
    controller->showLiveTranslationPreview(
        LiveTranscriptionUpdate({segment("s1", QStringLiteral("안녕하세요."))}, std::nullopt));
    stores->startRecorder.onSample({0.4, 0.6});
    ASSERT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }));
    ASSERT_TRUE(controller->stopDictation(true, false, false));
    stores->resultScheduler.handler(TranscriptionJobResult::success(
        QStringLiteral("Hello."), {stores->resultScheduler.requests.back().utteranceID,
                                   TranscriptionResultSource::cloudReplay, TranscriptionFallbackTier::none, {}}));
    // The translation itself succeeded and its text was delivered, so this is a completion with a
    // warning and not a failure.
    EXPECT_EQ(controller->dictationUXState().message, DictationMenuController::transcriptionCompletedWithWarningText);
    ASSERT_EQ(sessions.pendingRecoveryFiles().size(), 1) << "no recovery copy was kept";
    bool told = false;
    // Only the beginning is compared, since the name of the recovery file follows it.
    for (const QString& message : stores->startFailureNotifications.messages)
        told = told || message.startsWith(QStringLiteral("The session could not be saved. Its transcript was kept in "));
    EXPECT_TRUE(told) << stores->startFailureNotifications.messages.join(QLatin1Char('|')).toStdString();
    // The controller lists the session although the database does not have it yet, so the user can
    // still see it.
    ASSERT_FALSE(controller->sessionRecordingSummaries().empty()) << "the finished translation is still listed";

    holder.write("ROLLBACK;\n.quit\n");
    // Closing the input and waiting for the process to end makes sure that the lock is released
    // before the next save is tried.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // An unrelated session without any translation: saving it is what brings the kept one into the
    // database.
    const auto later = SessionRecordingSummaryRecord::make(QUuid::createUuid(), start, start, 0, 0, 0, std::nullopt,
                                                           QStringLiteral("later"), std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt, QStringLiteral("manual"), start);
    ASSERT_TRUE(sessions.saveSessionRecording(later, SessionTranscript(later.id, start, start, {}, {}, std::nullopt)).saved);
    const auto stored = sessions.loadSessionRecordings();
    // Two sessions are stored by one save: "later" itself and the translation from the recovery
    // file. The file is gone afterwards, so the translation is not stored once more by the save
    // after that.
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto& record) {
        return record.translatedTranscript == QStringLiteral("Hello.");
    })) << "the kept translation was stored with the next save";
    EXPECT_TRUE(sessions.pendingRecoveryFiles().isEmpty());
}

TEST(TranslationSessionRecordTest, TitlesLabelsAndTranslatedTextsOfStoredSessions)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    // The lambda takes the target code before the source code, while `make` takes them the other
    // way round. The record has a summary but no translated text, which matters for the fallback
    // checked below.
    const auto record = [&](QString source, std::optional<QString> target,
                            std::optional<QString> sourceCode) {
        return SessionRecordingSummaryRecord::make(
            QUuid::createUuid(), start, start, 0, 1, 1, std::nullopt, QStringLiteral("x"),
            QStringLiteral("summary"), std::nullopt, sourceCode, target, source, start);
    };
    using C = DictationMenuController;
    // The source is compared without regard to case or surrounding spaces.
    EXPECT_TRUE(
        C::isTranslationSessionRecord(record(QStringLiteral("  DICTATION_TRANSLATION "), {}, {})));
    EXPECT_FALSE(C::isTranslationSessionRecord(record(QString(), {}, {})));
    // A session with a target but no source code is shown as multilingual. In the next check the
    // unknown code "xx" gives no language name, so the general title is used.
    EXPECT_EQ(C::sessionDisplayTitle(
                  record(QStringLiteral("dictation_translation"), QStringLiteral("en"), {})),
              QStringLiteral("Translation • Multilingual → English"));
    EXPECT_EQ(C::sessionDisplayTitle(
                  record(QStringLiteral("dictation_translation"), QStringLiteral("xx"), {})),
              QStringLiteral("Translation session"));
    EXPECT_EQ(C::sessionTranslationModeLabel(record(QStringLiteral("dictation_translation"),
                                                    QStringLiteral("en"), QStringLiteral("ko"))),
              QStringLiteral("Korean → English"));
    // Without a translated text a translation session falls back to its summary. The manual
    // session in the next check has the same summary and gives nothing, so the fallback depends on
    // the source.
    EXPECT_EQ(
        C::sessionTranslatedTranscript(record(QStringLiteral("dictation_translation"), {}, {})),
        QStringLiteral("summary"));
    EXPECT_EQ(C::sessionTranslatedTranscript(record(QStringLiteral("manual"), {}, {})),
              std::nullopt);
    EXPECT_EQ(C::sessionAgentTitle(record(QStringLiteral("manual"), {}, {})),
              QStringLiteral("Session chat • ") + C::sessionStartDisplayText(start));
    EXPECT_EQ(C::normalizedGlossaryTerm(QStringLiteral("  term\n")), QStringLiteral("term"));
    // A term that is blank after trimming gives nullopt and not an empty string, so callers have
    // one case to test for.
    EXPECT_EQ(C::normalizedGlossaryTerm(QStringLiteral(" \n")), std::nullopt);
}

TEST_F(DictationTranslationTest, FnAloneIsRefusedAsTheTranslationShortcut)
{
    makeController();
    // The empty braces mean that there are no modifiers, which is the combination refused here.
    // The refusal shows as a warning message, and the shortcut is not registered with the system.
    controller->setTranslationHotkey(DictationHotkey{DictationHotkeyKey::function, {}});
    EXPECT_EQ(controller->translationHotkeyWarningMessage(),
              QStringLiteral("Fn alone isn't supported for translation. Choose a shortcut with "
                             "modifiers."));
    // Only the dictation shortcut is registered.
    EXPECT_EQ(system.registrations().size(), 1u);
}

} // namespace
} // namespace rezuror
