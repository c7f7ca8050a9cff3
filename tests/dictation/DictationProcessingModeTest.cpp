// The processing-mode, cloud-selection and provider-key rules of the controller, over the real
// settings document and the keyring-backed key store on an in-memory keyring.
#include "ControllerHarness.h"

#include "cloud/ProviderConnectionTesters.h"
#include "platform/network/NetworkSession.h"
#include "support/LocalHttpServer.h"

#include "delivery/AppContextAtSpiReading.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>

namespace rezuror {
namespace {

using Selection = TranscriptionModelSelection;
using Status = ProviderAPIKeyStatus;

const QString addKeyText = QStringLiteral("Add and save a provider API key to enable Cloud mode.");

// A plain class and not a gtest fixture, so the rows of the table can receive it as an argument
// and one test can build several. Stored settings and keys go in first, then start builds the
// controller; until then controller is null. The TemporaryHome belongs to the caller and is
// declared before the fixture so that it outlives it.
class ProcessingModeFixture {
public:
    explicit ProcessingModeFixture(const test::TemporaryHome& home)
        : stores(std::make_unique<test::ControllerStores>(home.configHome()))
    {
    }

    // Returns only after the first reload of the keys, so a test sees the controller with its key
    // state known.
    void start()
    {
        controller = std::make_unique<DictationMenuController>(stores->dependencies(registrar));
        settle();
    }
    // Lets the background key reads finish and their results arrive on this thread.
    void settle()
    {
        // The pool must be empty before the events are processed: results are queued to this
        // thread by the jobs, and the other order could return with some still undelivered. It is
        // a single round, so work that a delivered result starts is not waited for.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    void storeString(const char* key, const QString& value)
    {
        stores->defaults.setString(QLatin1String(key), value);
    }
    void storeSelection(const Selection& dictation, const Selection& meeting)
    {
        stores->modesSelectionSettings.saveDictationModelSelection(dictation);
        stores->modesSelectionSettings.saveMeetingModelSelection(meeting);
    }
    void saveKey(CloudSTTProvider provider, const QString& key)
    {
        stores->modesProviderKeyStore.saveProviderAPIKey(key, provider);
    }
    void downloadPlaceholderModel(const QString& id)
    {
        ASSERT_TRUE(stores->modelStore.markModelDownloaded(id, std::nullopt).has_value());
    }
    std::optional<QString> storedKey(CloudSTTProvider provider)
    {
        // Service and account must match the ones the harness store writes under, including the
        // .test suffix, or a saved key would look absent.
        auto read = stores->modesKeyring.readPassword(
            KeyringProviderAPIKeyStore::defaultKeyringBaseService + ".test",
            KeyringProviderAPIKeyStore::keychainAccount(provider));
        // The outer value is the outcome of the read and the inner one the password. A failed read
        // and an absent key both give nullopt, so a caller cannot tell them apart.
        if (!read || !*read)
            return std::nullopt;
        return QString::fromUtf8(**read);
    }
    std::optional<QString> storedString(const char* key) const
    {
        return stores->defaults.stringValue(QLatin1String(key));
    }

    std::unique_ptr<test::ControllerStores> stores;
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
    // Declared last and so destroyed first, while the stores, the hot keys and the registrar it
    // was built from still exist.
    std::unique_ptr<DictationMenuController> controller;
};

// One row of the table. The run is before, start, act, settle, and then every field from mode on
// is compared with the controller or the stores.
struct ModeCase {
    const char* name;
    std::function<void(ProcessingModeFixture&)> before; // stored state before the start
    std::function<void(ProcessingModeFixture&)> act;    // what the user does afterwards
    DictationProcessingMode mode;
    // The id of a selection starts with its kind and a dot: offline.whisper-tiny-en for a local
    // model, and just "offline." when no model is chosen.
    QString dictationSelectionID;
    QString meetingSelectionID;
    Status status;
    bool hasProviderAPIKey;
    // What the settings document and the keyring hold at the end.
    QString storedMode;
    QString storedNotesBackend;
    std::optional<QString> currentProvidersStoredKey;
    int missingKeyEvents = 0;
};

// Fills a step with no work. An empty std::function would throw when called.
void nothing(ProcessingModeFixture&) {}

const Selection deepgramNova3 = Selection::cloud(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);
const Selection openAIQuality =
    Selection::cloud(CloudSTTProvider::openAI, CloudSTTModel::openAIGPT4oTranscribe);

// A function static, built on the first call, from constants that stand above it in this file and
// are thus initialised earlier. In the first row the refused request is logged once; the second
// shows that Deepgram is the provider when the settings name none, since its key alone is enough
// to enter cloud mode.
const std::vector<ModeCase>& modeCases()
{
    static const std::vector<ModeCase> cases = {
        {"CloudRequestedWithoutAKeyStaysOfflineAndLogsTheFailure", nothing,
         [](ProcessingModeFixture& f) { f.controller->setProcessingMode(DictationProcessingMode::cloud); },
         DictationProcessingMode::offline, "offline.", "offline.", Status::failure(addKeyText), false,
         "offline", "offline", std::nullopt, 1},
        {"CloudRequestedWithAKeySelectsTheProvidersModel",
         [](ProcessingModeFixture& f) { f.saveKey(CloudSTTProvider::deepgram, "dg-key"); },
         [](ProcessingModeFixture& f) { f.controller->setProcessingMode(DictationProcessingMode::cloud); },
         DictationProcessingMode::cloud, deepgramNova3.id(), "offline.", Status::idle(), true, "cloud",
         "offline", "dg-key"},
        {"NotesRequestedFromCloudFallsBackToTheActiveLocalModel",
         [](ProcessingModeFixture& f) {
             // The key lets the first of the two requests succeed; the placeholder is the one
             // local model there is to fall back to.
             f.saveKey(CloudSTTProvider::deepgram, "dg-key");
             f.downloadPlaceholderModel("whisper-tiny-en");
         },
         [](ProcessingModeFixture& f) {
             f.controller->setProcessingMode(DictationProcessingMode::cloud);
             f.controller->setProcessingMode(DictationProcessingMode::notes);
         },
         DictationProcessingMode::notes, "offline.whisper-tiny-en", "offline.whisper-tiny-en",
         Status::idle(), true, "notes", "offline", "dg-key"},
        {"CloudModelOfAProviderWithoutAKeyIsUndoneByTheReload", nothing,
         [](ProcessingModeFixture& f) {
             f.controller->setDictationModelSelection(openAIQuality);
             // Chosen at once; the reload the provider change starts undoes it.
             EXPECT_EQ(f.controller->processingMode(), DictationProcessingMode::cloud);
             // The reload finds no OpenAI key and sets the mode to offline, but leaves the chosen
             // model selected. The failure is shown and not logged as an event, unlike a direct
             // request for cloud mode.
             f.settle();
         },
         DictationProcessingMode::offline, openAIQuality.id(), "offline.", Status::failure(addKeyText),
         false, "offline", "offline", std::nullopt},
        {"StoredCloudSelectionsWaitForTheirKeyAndComeBackWhenItIsSaved",
         [](ProcessingModeFixture& f) {
             f.storeString("dictation.cloud.stt.provider", "openAI");
             f.storeSelection(openAIQuality, openAIQuality);
         },
         [](ProcessingModeFixture& f) {
             // At the start both cloud selections were replaced by empty offline ones, because
             // OpenAI has no key yet. The choices are put aside and not lost, since saving the key
             // brings them back.
             EXPECT_EQ(f.controller->dictationModelSelection(), Selection::offline({}));
             EXPECT_EQ(f.stores->modesSelectionSettings.loadMeetingModelSelection(),
                       Selection::offline({}));
             // The blanks and the line break are cut, so the keyring ends up with sk-proj-1.
             // Saving the key restores both selections, and with them cloud mode and the cloud
             // notes backend.
             f.controller->saveProviderAPIKey(QStringLiteral("  sk-proj-1 \n"));
             f.settle();
         },
         DictationProcessingMode::cloud, openAIQuality.id(), openAIQuality.id(),
         Status::success("API key saved locally in the keyring."), true, "cloud", "cloud", "sk-proj-1"},
        {"AnotherProvidersKeyDoesNotBringTheDeferredSelectionsBack",
         [](ProcessingModeFixture& f) {
             f.storeString("dictation.cloud.stt.provider", "openAI");
             f.storeSelection(openAIQuality, openAIQuality);
         },
         [](ProcessingModeFixture& f) {
             // Changing the provider leaves the put-aside OpenAI choices out of play. The Groq key
             // is saved with success, yet the mode stays offline: a new key alone does not switch
             // cloud on.
             f.controller->setCloudSTTProvider(CloudSTTProvider::groq);
             f.settle();
             f.controller->saveProviderAPIKey(QStringLiteral("gsk_1"));
             f.settle();
         },
         DictationProcessingMode::offline, "offline.", "offline.",
         Status::success("API key saved locally in the keyring."), true, "offline", "offline", "gsk_1"},
        {"AKeyOfBlanksIsRefused", nothing,
         [](ProcessingModeFixture& f) { f.controller->saveProviderAPIKey(QStringLiteral(" \n\t")); },
         DictationProcessingMode::offline, "offline.", "offline.",
         Status::failure("Enter an API key before saving."), false, "offline", "offline", std::nullopt},
        {"AKeyTheKeyringDoesNotTakeIsReported", nothing,
         [](ProcessingModeFixture& f) {
             f.stores->modesKeyring.failWith(
                 platform::KeyringError{platform::KeyringError::Kind::locked, {}});
             f.controller->saveProviderAPIKey(QStringLiteral("dg-key"));
             // The save has to finish against the failing keyring before the failure is lifted;
             // otherwise a pending write could still succeed.
             f.settle();
             // Lifted so that the final lookup reads a keyring that answers and an empty result
             // means that nothing was written.
             f.stores->modesKeyring.failWith(std::nullopt);
         },
         DictationProcessingMode::offline, "offline.", "offline.",
         Status::failure("API key could not be saved to the keyring."), false, "offline", "offline",
         std::nullopt},
        {"AKeyringThatDoesNotAnswerIsNamedAsTheReason", nothing,
         [](ProcessingModeFixture& f) {
             // A locked keyring gives only the general message. This kind adds the reason and the
             // advice to check the desktop's keyring.
             f.stores->modesKeyring.failWith(
                 platform::KeyringError{platform::KeyringError::Kind::notResponding, {}});
             f.controller->saveProviderAPIKey(QStringLiteral("dg-key"));
             f.settle();
             f.stores->modesKeyring.failWith(std::nullopt);
         },
         DictationProcessingMode::offline, "offline.", "offline.",
         Status::failure("API key could not be saved to the keyring. The keyring is not answering. "
                         "Check that your desktop's keyring is running and try again."),
         false, "offline", "offline", std::nullopt},
        {"RemovingTheKeyInUseTurnsCloudOffEverywhere",
         [](ProcessingModeFixture& f) {
             f.saveKey(CloudSTTProvider::deepgram, "dg-key");
             f.storeString("dictation.processing.mode", "cloud");
             f.storeSelection(deepgramNova3, deepgramNova3);
         },
         [](ProcessingModeFixture& f) {
             EXPECT_EQ(f.controller->processingMode(), DictationProcessingMode::cloud);
             EXPECT_EQ(f.controller->notesTranscriptionBackend(), NotesTranscriptionBackend::cloud);
             // One call takes back the mode, both selections and the notes backend, in the
             // controller and in what is stored.
             f.controller->removeProviderAPIKey();
         },
         DictationProcessingMode::offline, "offline.", "offline.",
         Status::success("API key removed. Cloud mode disabled."), false, "offline", "offline",
         std::nullopt},
        {"RemovingAnUnusedKeyOnlyClearsItsPresence",
         [](ProcessingModeFixture& f) {
             f.saveKey(CloudSTTProvider::groq, "gsk_1");
             f.storeString("dictation.cloud.stt.provider", "groq");
         },
         [](ProcessingModeFixture& f) {
             EXPECT_TRUE(f.controller->providerAPIKeyPresenceByProvider().at(CloudSTTProvider::groq));
             f.controller->removeProviderAPIKey();
             // Checked with no settle in between: the presence is gone as soon as the call
             // returns.
             EXPECT_FALSE(f.controller->providerAPIKeyPresenceByProvider().at(CloudSTTProvider::groq));
         },
         DictationProcessingMode::offline, "offline.", "offline.",
         Status::success("API key removed. Cloud mode disabled."), false, "offline", "offline",
         std::nullopt},
        {"ChangingTheProviderReplacesNotesByTheSelectionsMode",
         [](ProcessingModeFixture& f) { f.downloadPlaceholderModel("whisper-base-en"); },
         [](ProcessingModeFixture& f) {
             f.controller->setProcessingMode(DictationProcessingMode::notes);
             EXPECT_EQ(f.controller->processingMode(), DictationProcessingMode::notes);
             // Notes is not kept over a change of provider. The mode is worked out anew from the
             // selection, here the local whisper-base-en, and so becomes offline.
             f.controller->setCloudSTTProvider(CloudSTTProvider::assemblyAI);
             f.settle();
         },
         DictationProcessingMode::offline, "offline.whisper-base-en", "offline.whisper-base-en",
         Status::idle(), false, "offline", "offline", std::nullopt},
        {"StoredCloudModeWithAKeyComesBackAfterTheFirstReload",
         [](ProcessingModeFixture& f) {
             f.saveKey(CloudSTTProvider::deepgram, "dg-key");
             f.storeString("dictation.processing.mode", "cloud");
             // Offline selections are saved on purpose: the stored mode alone brings cloud back
             // once the key is found, and the selection is left empty, whereas a request for cloud
             // mode picks the provider's model.
             f.storeSelection(Selection::offline({}), Selection::offline({}));
         },
         nothing, DictationProcessingMode::cloud, "offline.", "offline.", Status::idle(), true, "cloud",
         "offline", "dg-key"},
        {"StoredCloudModeWithoutAKeyStaysOffline",
         [](ProcessingModeFixture& f) { f.storeString("dictation.processing.mode", "cloud"); },
         nothing, DictationProcessingMode::offline, "offline.", "offline.", Status::idle(), false,
         "offline", "offline", std::nullopt},
    };
    return cases;
}

class DictationProcessingModeTest : public testing::TestWithParam<ModeCase> {
protected:
    test::TemporaryHome home;
};

TEST_P(DictationProcessingModeTest, FollowsTheKeyRules)
{
    ASSERT_TRUE(home.isValid());
    const ModeCase& c = GetParam();
    ProcessingModeFixture f(home);
    c.before(f);
    f.start();
    c.act(f);
    f.settle();

    DictationMenuController& controller = *f.controller;
    EXPECT_EQ(controller.processingMode(), c.mode);
    EXPECT_EQ(controller.dictationModelSelection().id(), c.dictationSelectionID);
    EXPECT_EQ(controller.meetingModelSelection().id(), c.meetingSelectionID);
    EXPECT_EQ(controller.providerAPIKeyStatus().kind, c.status.kind);
    EXPECT_EQ(controller.providerAPIKeyStatus().message, c.status.message);
    EXPECT_EQ(controller.hasProviderAPIKey(), c.hasProviderAPIKey);
    // A missing entry counts as offline, so a row need not say whether the mode was ever written.
    EXPECT_EQ(f.storedString("dictation.processing.mode").value_or("offline"), c.storedMode);
    EXPECT_EQ(f.storedString("dictation.notes.transcription.backend").value_or("offline"),
              c.storedNotesBackend);
    EXPECT_EQ(f.storedKey(controller.cloudSTTProvider()), c.currentProvidersStoredKey);

    // What is stored is what a restart shows (apart from the deferred cloud choices).
    const auto stored = f.stores->modesSelectionSettings.loadDictationModelSelection();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, controller.dictationModelSelection());

    const auto& events = controller.dictationEventLogEntries();
    // Counts by reason and by the mode asked for, so other log entries do not disturb the number.
    // In the first row the entry carries cloud although the controller stayed offline.
    const auto missingKey = std::ranges::count_if(events, [](const DictationEventLogEntry& entry) {
        return entry.failureReason == DictationEventFailureReason::missingCloudAPIKey &&
               entry.mode == DictationProcessingMode::cloud;
    });
    EXPECT_EQ(missingKey, c.missingKeyEvents);
}

INSTANTIATE_TEST_SUITE_P(Rules, DictationProcessingModeTest, testing::ValuesIn(modeCases()),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST(DictationProcessingModeEvents, ModeAndRecordingModeChangesAreReportedAndSessionIsNeverStored)
{
    test::TemporaryHome home;
    ProcessingModeFixture f(home);
    f.start();
    // No key is stored, so this request is refused and the mode stays offline; the event is
    // reported all the same.
    f.controller->setProcessingMode(DictationProcessingMode::cloud);
    EXPECT_TRUE(f.stores->analytics.events.contains("processing_mode_changed"));

    f.controller->setRecordingMode(DictationRecordingMode::toggle);
    EXPECT_TRUE(f.stores->analytics.events.contains("recording_mode_changed"));
    EXPECT_EQ(f.storedString("dictation.recording.mode"), "toggle");
    // Session applies to the running controller only. The document keeps toggle, the last mode
    // that was stored.
    f.controller->setRecordingMode(DictationRecordingMode::session);
    EXPECT_EQ(f.controller->recordingMode(), DictationRecordingMode::session);
    EXPECT_EQ(f.storedString("dictation.recording.mode"), "toggle");
}

TEST(DictationProviderKeyTest, ConnectionTestShowsTheProvidersVerdictAndTheClearLeavesATestRunning)
{
    test::TemporaryHome home;
    ProcessingModeFixture f(home);
    f.saveKey(CloudSTTProvider::deepgram, "dg-saved");
    f.start();
    // The fake records each call with its completion and answers only when the test runs that
    // completion, so the test controls how long the status stays at testing.
    auto& tester = f.stores->modesConnectionTester;

    // A blank field tests the saved key.
    f.controller->testProviderAPIKeyConnection(QStringLiteral("  "));
    ASSERT_EQ(tester.calls.size(), 1u);
    EXPECT_EQ(tester.calls[0].apiKey, "dg-saved");
    EXPECT_EQ(tester.calls[0].provider, CloudSTTProvider::deepgram);
    EXPECT_EQ(f.controller->providerAPIKeyStatus(), Status::testing());
    f.controller->clearProviderAPIKeyStatus();
    EXPECT_EQ(f.controller->providerAPIKeyStatus(), Status::testing());

    // For invalid credentials the provider's own message is dropped for a fixed text. The rate
    // limit below passes its message through unchanged.
    tester.calls[0].completion({false, "Deepgram rejected the key.",
                                ProviderConnectionFailureReason{
                                    ProviderConnectionFailureReason::Kind::invalidCredentials, 401}});
    EXPECT_EQ(f.controller->providerAPIKeyStatus(),
              Status::failure("Provider API key invalid — check settings."));

    f.controller->testProviderAPIKeyConnection(QStringLiteral(" typed "));
    ASSERT_EQ(tester.calls.size(), 2u);
    EXPECT_EQ(tester.calls[1].apiKey, "typed");
    tester.calls[1].completion({false, "Too many requests; wait a minute.",
                                ProviderConnectionFailureReason{
                                    ProviderConnectionFailureReason::Kind::rateLimited, 429}});
    EXPECT_EQ(f.controller->providerAPIKeyStatus(), Status::failure("Too many requests; wait a minute."));

    f.controller->testProviderAPIKeyConnection(QStringLiteral("typed"));
    tester.calls[2].completion({true, "Connected to Deepgram.", std::nullopt});
    EXPECT_EQ(f.controller->providerAPIKeyStatus(), Status::success("Connected to Deepgram."));
    // A test saves nothing.
    EXPECT_EQ(f.storedKey(CloudSTTProvider::deepgram), "dg-saved");

    // With neither a saved nor a typed key there is nothing to test: the tester is not called, its
    // count stays at 3, and the status says what to enter.
    f.controller->removeProviderAPIKey();
    f.controller->testProviderAPIKeyConnection(QString());
    EXPECT_EQ(tester.calls.size(), 3u);
    EXPECT_EQ(f.controller->providerAPIKeyStatus(), Status::failure("Enter an API key before testing."));
}

TEST(DictationProviderKeyTest, ConnectionTestReachesTheProviderThroughTheProgramsTester)
{
    test::LocalHttpServer provider;
    ASSERT_TRUE(provider.listen()) << provider.errorString().toStdString();
    // Written by the loop below and read by the route's handler, atomic so that the handler may
    // run on another thread.
    std::atomic<int> status{200};
    provider.route("GET", "/v1/models", [&status](const test::HttpRequest&) {
        return test::HttpResponse::json(R"({"data":[]})", status.load());
    });
    // Runs the program's own testers over real HTTP, with the provider endpoints pointed at the
    // local server. Declared before the fixture, so it outlives the controller that uses it.
    DefaultProviderConnectionTesterResolver testers(std::make_shared<platform::NetworkSession>(),
                                                    CloudProviderEndpoints::allAt(provider.url()));
    test::TemporaryHome home;
    ProcessingModeFixture f(home);
    // Has to happen before start, which is where the dependencies are collected from the stores.
    f.stores->connectionTesterResolver = &testers;
    f.saveKey(CloudSTTProvider::openAI, "sk-saved");
    f.start();
    f.controller->setCloudSTTProvider(CloudSTTProvider::openAI);
    f.settle();

    struct Case {
        int status;
        Status shown;
    };
    // 401 alone gets the text about an invalid key; 403 and 429 are reported with their number.
    for (const Case& c :
         std::vector<Case>{{200, Status::success("Connection successful. API key is valid.")},
                           {401, Status::failure("Provider API key invalid — check settings.")},
                           {429, Status::failure("Connection failed (429).")},
                           {403, Status::failure("Connection failed (403).")}}) {
        status = c.status;
        f.controller->testProviderAPIKeyConnection(QString());
        // Checked before any events are processed, so the status set at the start of the test is
        // still there.
        EXPECT_EQ(f.controller->providerAPIKeyStatus(), Status::testing());
        ASSERT_TRUE(test::waitUntil(
            [&] { return f.controller->providerAPIKeyStatus().kind != Status::Kind::testing; },
            std::chrono::seconds(30)));
        EXPECT_EQ(f.controller->providerAPIKeyStatus(), c.shown) << c.status;
    }
    const auto requests = provider.requests();
    // One request per status, so a refusal or a rate limit is not retried.
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests)
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer sk-saved"));
}

TEST(DictationModelPickerTest, ListsLocalModelsInStringOrderThenTheModelsOfProvidersWithKeys)
{
    test::TemporaryHome home;
    ProcessingModeFixture f(home);
    // Downloaded in an order other than the expected one, which shows that the list is sorted and
    // not kept by download.
    for (const char* id : {"whisper-tiny-en", "whisper-large-v3-turbo", "whisper-base-en"})
        f.downloadPlaceholderModel(id);
    // Deepgram is the provider in use but has no key, so none of its models are listed.
    f.saveKey(CloudSTTProvider::openAI, "sk-1");
    f.start();
    std::vector<QString> ids;
    for (const Selection& selection : f.controller->availableModelSelections())
        ids.push_back(selection.id());
    EXPECT_EQ(ids, (std::vector<QString>{"offline.whisper-base-en", "offline.whisper-large-v3-turbo",
                                         "offline.whisper-tiny-en",
                                         "cloud.openAI.openAIGPT4oTranscribe",
                                         "cloud.openAI.openAIMiniTranscribe"}));
    EXPECT_EQ(f.controller->displayNameFor(Selection::offline({})), "None");
    EXPECT_EQ(f.controller->displayNameFor(Selection::offline("whisper-tiny-en")),
              "Whisper Tiny (English) - local");
    EXPECT_EQ(f.controller->displayNameFor(openAIQuality), "GPT-4o Transcribe - OpenAI");
    // An offline id made of blanks counts as no id and is described by the name of the active
    // model. The empty id above shows as None through displayNameFor instead.
    EXPECT_EQ(f.controller->modelSelectionDisplayDescription(Selection::offline("   ")),
              f.controller->modelDownloadState().modelDisplayName(
                  *f.controller->modelDownloadState().activeModelID));
    EXPECT_EQ(f.controller->modelDescription(Selection::offline("whisper-tiny-en")),
              "On-device model. Good. Fastest.");
    // An unknown local id has no description, while a cloud model has one even without a key for
    // its provider.
    EXPECT_EQ(f.controller->modelDescription(Selection::offline("whisper-unknown")), std::nullopt);
    EXPECT_EQ(f.controller->modelDescription(deepgramNova3), "Deepgram's latest general-purpose model.");
}

// Hands back whatever the test put in read, so no desktop accessibility bus is needed.
class FocusedElementReader final : public AppContextAtSpiReading {
public:
    AppContextAtSpiRead readFocusedElement() override { return read; }
    AppContextAtSpiRead read;
};

TEST(DictationSelectedTextSnippetTest, TrimsCutsByCharactersAndIgnoresFieldsThatAreNotText)
{
    using Kind = AppContextFocusedElementClassification;
    struct Case {
        const char* name;
        std::optional<AppContextFocusedElement> element;
        int limit;
        std::optional<QString> expected;
    };
    const QString accented = QStringLiteral("e\u0301"); // one character, two code units
    // With the limit 2 the last row keeps two accented letters, that is four code units; a cut by
    // code units would keep just one letter. Secure fields give nothing although they hold text,
    // and a limit of 0 gives nothing either.
    const std::vector<Case> cases = {
        {"long", AppContextFocusedElement{Kind::text, QString(600, QLatin1Char('a'))}, 500,
         QString(500, QLatin1Char('a'))},
        {"trimmed", AppContextFocusedElement{Kind::text, QStringLiteral("  hello\n")}, 500,
         QStringLiteral("hello")},
        {"blanks", AppContextFocusedElement{Kind::text, QStringLiteral("   ")}, 500, std::nullopt},
        {"secure", AppContextFocusedElement{Kind::secure, QStringLiteral("hunter2")}, 500,
         std::nullopt},
        {"noSelection", AppContextFocusedElement{Kind::text, std::nullopt}, 500, std::nullopt},
        {"noFocus", std::nullopt, 500, std::nullopt},
        {"limitBelowOne", AppContextFocusedElement{Kind::text, QStringLiteral("x")}, 0, std::nullopt},
        {"characters", AppContextFocusedElement{Kind::text, accented + accented + accented}, 2,
         accented + accented},
    };
    for (const Case& c : cases) {
        test::TemporaryHome home;
        ProcessingModeFixture f(home);
        FocusedElementReader reader;
        reader.read.focusedElement = c.element;
        // start is not used here, because the reader and the limit have to be in the dependencies
        // before the controller is built. The controller is declared after the reader it points to
        // and so is destroyed first.
        auto dependencies = f.stores->dependencies(f.registrar);
        dependencies.appContextAtSpiReader = &reader;
        dependencies.selectedTextSnippetCharacterLimit = c.limit;
        DictationMenuController controller(dependencies);
        EXPECT_EQ(controller.currentSelectedTextSnippet(), c.expected) << c.name;
    }
}

} // namespace
} // namespace rezuror
