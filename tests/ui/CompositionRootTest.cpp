/*
 * Checks what the composition root builds from the build values, the saved settings and the
 * environment. The first tests take `CompositionChoices` alone, which turns the build values into
 * variants without building a service. The others build the whole `DictationServices` graph over a
 * temporary home with in-memory defaults and hot keys, then look at its parts or send work through
 * them. Settings that are read at launch have to be saved before the graph is built; others are
 * changed afterwards to show that they take effect at once.
 */
#include "ui/CompositionRoot.h"

#include "account/SupabaseAuthSessionManager.h"
#include "app/AppLaunchConfiguration.h"
#include "platform/keyring/InMemoryKeyring.h"
#include "support/ForwardingKeyring.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/WhisperModelCatalogProvider.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "storage/AnalyticsConsentSettingsStoring.h"
#include "storage/AnalyticsTracking.h"
#include "storage/PostHogAnalyticsTracker.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "app/UserDefaultsPreferenceStores.h"
#include "audio/SystemRecordingFeedbackMonitor.h"
#include "meetings/SessionRecordingManager.h"
#include "storage/PersistentObservabilitySignalLogger.h"
#include "transcription/WhisperCppModelTranscriber.h"
#include "support/LocalHttpServer.h"
#include "support/TemporaryHome.h"
#include "support/EventLoopWait.h"
#include "refinement/CLIAgentDetecting.h"
#include "refinement/CLIAgentProbeTester.h"
#include "refinement/CLIAgentSettingsStoring.h"
#include "transcription/SystemTranscriptionJobScheduler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rezuror {
namespace {

using Choices = CompositionChoices;

// The build values of one case and the variants they must lead to.
struct ChoiceCase {
    const char* name;
    Choices::BuildValues values;
    Choices::AuthSessionManagerKind auth;
    Choices::ShadowSessionKind shadow;
    const char* endpoint; // "" for none
    Choices::AnalyticsTrackerKind analytics;
};

class CompositionChoicesTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(CompositionChoicesTest, PicksTheDisabledVariantForMissingValues)
{
    const Choices choices = Choices::make(GetParam().values);
    EXPECT_EQ(choices.authSessionManager, GetParam().auth);
    EXPECT_EQ(choices.shadowSession, GetParam().shadow);
    // A missing endpoint is turned into an empty string, so one comparison covers both the cases
    // with an address and those without.
    EXPECT_EQ(choices.shadowSessionEndpoint
                  ? choices.shadowSessionEndpoint->toString().toStdString()
                  : std::string(),
              GetParam().endpoint);
    EXPECT_EQ(choices.analyticsTracker, GetParam().analytics);
}

using Auth = Choices::AuthSessionManagerKind;
using Shadow = Choices::ShadowSessionKind;
using Analytics = Choices::AnalyticsTrackerKind;

// The five values are, in order, the sign-in project and its key, the gateway, and the analytics
// key and host. The gateway's scheme maps http to ws and https to wss, and the dictation path is
// appended to its base path: `/base/` becomes `/base/v2/dictation`, without a doubled slash.
// Another scheme, or an address without a host, gives no session, and a project without its key
// gives no sign-in. There is no name generator, so gtest numbers the cases and the names may
// contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Builds, CompositionChoicesTest,
    testing::Values(ChoiceCase{"empty", {}, Auth::noOp, Shadow::noOp, "", Analytics::noOp},
                    ChoiceCase{"ftp",
                               {{}, {}, QStringLiteral("ftp://x"), {}, {}},
                               Auth::noOp,
                               Shadow::noOp,
                               "",
                               Analytics::noOp},
                    ChoiceCase{"http",
                               {{}, {}, QStringLiteral("http://api.example:8080/base/"), {}, {}},
                               Auth::noOp,
                               Shadow::dictationV2,
                               "ws://api.example:8080/base/v2/dictation",
                               Analytics::noOp},
                    ChoiceCase{"https",
                               {{}, {}, QStringLiteral("https://api.example"), {}, {}},
                               Auth::noOp,
                               Shadow::dictationV2,
                               "wss://api.example/v2/dictation",
                               Analytics::noOp},
                    ChoiceCase{"no host",
                               {{}, {}, QStringLiteral("https:///path"), {}, {}},
                               Auth::noOp,
                               Shadow::noOp,
                               "",
                               Analytics::noOp},
                    ChoiceCase{"project without key",
                               {QStringLiteral("https://project.example"), {}, {}, {}, {}},
                               Auth::noOp,
                               Shadow::noOp,
                               "",
                               Analytics::noOp},
                    ChoiceCase{"hosted sign-in and analytics",
                               {QStringLiteral("https://project.example"),
                                QStringLiteral("pk"),
                                {},
                                QStringLiteral("phc_key"),
                                QStringLiteral("https://127.0.0.1:1")},
                               Auth::hostedBackend,
                               Shadow::noOp,
                               "",
                               Analytics::postHog}));

TEST(CompositionChoicesBypassTest, TheDevelopmentAccountWinsOverTheBackend)
{
    // Complete values for the hosted sign-in, so the first check shows the bypass winning and the
    // second shows what it wins over. The last check needs no build values at all: the flag is
    // enough.
    const Choices::BuildValues hosted{
        QStringLiteral("https://project.example"), QStringLiteral("pk"), {}, {}, {}};
    EXPECT_EQ(Choices::make(hosted, true).authSessionManager, Auth::developmentBypass);
    EXPECT_EQ(Choices::make(hosted, false).authSessionManager, Auth::hostedBackend);
    EXPECT_EQ(Choices::make({}, true).authSessionManager, Auth::developmentBypass);
}

TEST(DictationServicesTest, BuildsTheWholeGraphInTemporaryFolders)
{
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    const QString support = QDir(home.path()).filePath(QStringLiteral("support"));
    // The folder is made beforehand; the stores then create their own `rezuror` folder below it.
    ASSERT_TRUE(QDir().mkpath(support));
    // A real server stands in for the gateway, so that a request sent during the build would be
    // counted.
    test::LocalHttpServer gateway;
    ASSERT_TRUE(gateway.listen());

    DictationServices services({defaults,
                                hotKeys,
                                support,
                                {{}, {}, gateway.url(QStringLiteral("/api")).toString(), {}, {}}});

    EXPECT_EQ(services.choices.shadowSession, Choices::ShadowSessionKind::dictationV2);
    // The server's address is plain http, hence ws here, and its path `/api` comes back as the
    // prefix of the dictation path.
    EXPECT_EQ(services.choices.shadowSessionEndpoint->scheme().toStdString(), "ws");
    EXPECT_EQ(services.choices.shadowSessionEndpoint->path().toStdString(), "/api/v2/dictation");
    EXPECT_EQ(services.choices.authSessionManager, Choices::AuthSessionManagerKind::noOp);
    EXPECT_NE(dynamic_cast<NoOpAnalyticsTracker*>(services.analyticsTracker.get()), nullptr);
    EXPECT_EQ(services.analyticsClient, nullptr);
    // Building opens no connection.
    EXPECT_EQ(gateway.requestCount(), 0);

    // The stores are real and live in the given folder.
    ASSERT_NE(services.localStorageStore, nullptr);
    // Written through the store and read back, which shows a working database behind the
    // interface. The limit of 5 is above the one record, so a size of 1 also rules out leftovers.
    LocalTranscriptionHistoryRecord record;
    record.id = QUuid::createUuid();
    record.timestamp = QDateTime::currentDateTimeUtc();
    record.rawTranscript = QStringLiteral("hello");
    services.localStorageStore->appendTranscriptionHistoryRecord(record);
    const auto recent = services.localStorageStore->recentTranscriptionHistoryRecords(5);
    ASSERT_TRUE(recent.has_value());
    ASSERT_EQ(recent->size(), 1u);
    EXPECT_EQ(recent->front().rawTranscript.toStdString(), "hello");
    EXPECT_TRUE(
        QFileInfo::exists(QDir(support).filePath(QStringLiteral("rezuror/local_storage.sqlite3"))));
    EXPECT_FALSE(services.modelCatalog->availableModels().empty());
    const auto downloaded = services.downloadedModelStore->loadDownloadedModelRecords();
    ASSERT_TRUE(downloaded.has_value());
    EXPECT_TRUE(downloaded->empty());
    // There is no result to compare: the disabled tracker just has to accept an event.
    services.analyticsTracker->capture(QStringLiteral("dictation_started"));
}

// The keyring, telling the reads of one service's items as they are asked of it.
class ServiceReads final : public test::ForwardingKeyring {
public:
    explicit ServiceReads(QString service) : ForwardingKeyring(inner), service_(std::move(service)) {}

    std::expected<std::optional<QByteArray>, platform::KeyringError>
    readPassword(const QString& service, const QString& account) override
    {
        // The read is counted before it is forwarded, so a waiter learns that it has begun and not
        // that it has finished. The lock ends with this block, so a slow read underneath does not
        // hold up `reads()`.
        if (service == service_) {
            std::lock_guard lock(mutex_);
            ++reads_;
            read_.notify_all();
        }
        return ForwardingKeyring::readPassword(service, account);
    }

    // Waits without turning the event loop: nothing posted to it runs meanwhile.
    bool waitForARead(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        // The predicate makes this return at once if the read came before the wait, and keeps a
        // spurious wake-up from counting as one. The result is false when the time runs out
        // without a read.
        return read_.wait_for(lock, timeout, [&] { return reads_ > 0; });
    }
    int reads()
    {
        std::lock_guard lock(mutex_);
        return reads_;
    }

    // Constructed after the forwarding base, which only keeps a reference to it.
    platform::InMemoryKeyring inner;

private:
    const QString service_;
    // Guards `reads_`, which the reading thread and the test's thread may touch at the same time.
    // `service_` needs no lock because it never changes.
    std::mutex mutex_;
    std::condition_variable read_;
    int reads_ = 0;
};

// With the hosted sign-in, the saved session's read from the keyring begins while the services
// are built, before the event loop turns once; the manager still learns its outcome from it,
// and the keyring is read for it once.
TEST(DictationServicesTest, TheSavedSignInIsReadWhileTheServicesAreBuilt)
{
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    // The service name comes from the same resolver with no override and an empty environment.
    // Were it another name than the one the services use, the reads would pass uncounted and the
    // wait below would time out.
    auto keyring = std::make_shared<ServiceReads>(
        AppLaunchConfiguration::resolvedSupabaseAuthKeyringService(std::nullopt, {}));
    PlatformServices platform = PlatformServices::system();
    // The test keeps its own share of the keyring, so it can go on asking for the count after the
    // platform services have been moved away.
    platform.keychain = keyring;
    // The project's host ends in `.invalid`, a reserved name that does not resolve, so this test
    // cannot reach a real backend.
    DictationServices services({defaults,
                                hotKeys,
                                home.path(),
                                {QStringLiteral("https://project.invalid"),
                                 QStringLiteral("publishable-key"),
                                 {},
                                 {},
                                 {}},
                                std::move(platform)});
    ASSERT_EQ(services.choices.authSessionManager, Choices::AuthSessionManagerKind::hostedBackend);
    ASSERT_NE(services.supabaseAuthSessionManager, nullptr);
    EXPECT_TRUE(keyring->waitForARead(std::chrono::seconds(30)))
        << "the saved session was not read before the event loop ran";
    // The read may be over by now, but its outcome has not reached the manager, because the event
    // loop has not turned since the services were built. The state is therefore still loading.
    EXPECT_EQ(services.authSessionManager->authState().kind, AuthState::Kind::loading);

    ASSERT_TRUE(test::waitUntil([&] {
        return services.authSessionManager->authState().kind != AuthState::Kind::loading;
    }));
    // The in-memory keyring starts empty, so the read finds no saved session and the manager
    // settles on signed out.
    EXPECT_EQ(services.authSessionManager->authState().kind, AuthState::Kind::signedOut);
    EXPECT_EQ(keyring->reads(), 1);
}

TEST(DictationServicesTest, AnalyticsKeyChoosesTheRealTrackerWithTheStoredConsent)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    // Saved before the services are built, because `analyticsOptedIn` is filled from the stored
    // consent at that point.
    UserDefaultsAnalyticsConsentSettingsStore(defaults).saveAnalyticsEnabled(true);
    platform::InMemoryGlobalHotKeys hotKeys;
    test::LocalHttpServer ingestion;
    ASSERT_TRUE(ingestion.listen());
    // The gateway value is an ftp address, which gives no shadow session; the analytics choice
    // does not depend on it. The analytics host is the local server, so a request would be counted
    // there.
    DictationServices services({defaults,
                                hotKeys,
                                home.path(),
                                {{},
                                 {},
                                 QStringLiteral("ftp://x"),
                                 QStringLiteral("phc_test"),
                                 ingestion.url(QStringLiteral("/")).toString()}});
    EXPECT_EQ(services.choices.shadowSession, Choices::ShadowSessionKind::noOp);
    EXPECT_NE(dynamic_cast<PostHogAnalyticsTracker*>(services.analyticsTracker.get()), nullptr);
    ASSERT_NE(services.analyticsClient, nullptr);
    EXPECT_TRUE(services.analyticsOptedIn);
    // Consent and a real tracker are both in place, yet building the graph sends nothing by
    // itself.
    EXPECT_EQ(ingestion.requestCount(), 0);
}

// The two saved flags and the channel of one launch, with the folder each recorder must then use.
// An empty string stands for none, both in the channel and in the two folders.
struct RetentionCase {
    const char* name;
    bool saveDictationAudio;
    bool debugRetention;
    const char* channel; // the REZUROR_KEYCHAIN_CHANNEL value, "" for none
    const char* folder; // below the data folder; "" for no retention folder
    const char* debugFolder; // the meeting chunks' debug copies; "" for none
};

class RetentionFolderTest : public testing::TestWithParam<RetentionCase> {};

// The session recorder keeps its debug copies of the meeting chunks in the channel's
// "debug-audio" folder while the saved debug-retention flag is on at launch.
TEST_P(RetentionFolderTest, RecordersKeepAudioInTheChannelFoldersOnlyWhileRetentionIsOn)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    // Both settings are written before the services exist, since the recorders get their folders
    // when the graph is built.
    UserDefaultsAudioArtifactRetentionSettingsStore(defaults).saveAudioArtifactRetentionSettings(
        {GetParam().saveDictationAudio, true});
    UserDefaultsDebugArtifactRetentionSettingsStore(defaults).saveDebugArtifactRetentionEnabled(
        GetParam().debugRetention);
    platform::InMemoryGlobalHotKeys hotKeys;
    QHash<QString, QString> environment;
    // Looks at the first character, which is the terminating null for an empty string. The
    // variable is then left out altogether instead of being set to an empty value.
    if (*GetParam().channel)
        environment.insert(QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"),
                           QString::fromLatin1(GetParam().channel));
    const QString data = home.path() + QStringLiteral("/data");
    DictationServices::Inputs inputs{defaults, hotKeys, std::nullopt, {}};
    inputs.environment = environment;
    // Replaces the empty value given in the braces above. The channel's folder name is added below
    // this directory, as the expected paths show.
    inputs.applicationSupportDirectory = data;
    DictationServices services(inputs);

    const auto folder = services.recordingFeedbackMonitor->debugAudioRetentionDirectoryURL();
    if (*GetParam().folder) {
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(folder->toStdString(), (data + QLatin1Char('/') + GetParam().folder).toStdString());
    } else {
        EXPECT_FALSE(folder.has_value()) << folder->toStdString();
    }
    // The services publish the dictation folder as well; it must be the recorder's own, or missing
    // along with it.
    EXPECT_EQ(services.dictationAudioRetentionDirectory, folder);

    const auto debugFolder = services.sessionRecordingManager->debugAudioRetentionDirectory();
    if (*GetParam().debugFolder) {
        ASSERT_TRUE(debugFolder.has_value());
        EXPECT_EQ(debugFolder->toStdString(),
                  (data + QLatin1Char('/') + GetParam().debugFolder).toStdString());
    } else {
        EXPECT_FALSE(debugFolder.has_value()) << debugFolder->toStdString();
    }
}

// The channel picks the folder: none gives `rezuror`, "dev" gives `rezuror-dev` and "staging"
// gives `rezuror-beta`. "dev" and "dev off" turn on one flag each, which shows that the two
// folders do not depend on each other.
INSTANTIATE_TEST_SUITE_P(
    Flags, RetentionFolderTest,
    testing::Values(
        RetentionCase{"off", false, false, "", "", ""},
        RetentionCase{"on", true, true, "", "rezuror/dictation-audio", "rezuror/debug-audio"},
        RetentionCase{"dev", true, false, "dev", "rezuror-dev/dictation-audio", ""},
        RetentionCase{"beta", true, true, "staging", "rezuror-beta/dictation-audio",
                      "rezuror-beta/debug-audio"},
        RetentionCase{"dev off", false, true, "dev", "", "rezuror-dev/debug-audio"}),
    [](const testing::TestParamInfo<RetentionCase>& info) {
        // gtest allows only letters, digits and underscores in a test name, so "dev off" becomes
        // "dev_off".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// One thread per logical CPU made a dictation on a busy machine take a minute: the engine
// the program builds uses at most four, fewer on a smaller machine.
TEST(DictationServicesTest, EngineUsesAtMostFourThreads)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, home.path(), {}});
    // `hardware_concurrency` may return 0 when the number is unknown, and that is taken as one
    // processor. With 2 processors the engine must use 2 threads, with 16 it must use 4.
    const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_EQ(services.modelTranscriber->threadCount(), std::min(4, processors));
}

TEST(DictationServicesTest, EngineSignalsReachTheSignalLogOnlyWhileRetentionIsOn)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, home.path(), {}});
    // Neither file exists, so `transcribe` fails quickly and without a real model. A failure is
    // enough here, because it is reported as a signal too.
    const QString missingModel = home.path() + QStringLiteral("/no-model.bin");
    const QString missingRecording = home.path() + QStringLiteral("/no-recording.caf");

    // The flag is changed on the same defaults after the services were built. Unlike the retention
    // folders, signal logging has to follow the saved value as it is at each signal.
    UserDefaultsDebugArtifactRetentionSettingsStore(defaults).saveDebugArtifactRetentionEnabled(false);
    ASSERT_FALSE(services.modelTranscriber
                     ->transcribe(missingRecording, missingModel, LiveTranslationMode(), std::nullopt)
                     .has_value());
    EXPECT_TRUE(services.signalLogger->loadSignalEvents().empty());

    UserDefaultsDebugArtifactRetentionSettingsStore(defaults).saveDebugArtifactRetentionEnabled(true);
    ASSERT_FALSE(services.modelTranscriber
                     ->transcribe(missingRecording, missingModel, LiveTranslationMode(), std::nullopt)
                     .has_value());
    const auto events = services.signalLogger->loadSignalEvents();
    // Exactly one event: the second failure was logged, and the first was not held back and added
    // once the flag came on.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().kind, ObservabilitySignalKind::localTranscription);
    EXPECT_EQ(events.front().localTranscriptionBackend,
              LocalTranscriptionObservabilityBackend::whisperCpp);
    EXPECT_EQ(events.front().localTranscriptionStatus, LocalTranscriptionObservabilityStatus::failure);
    ASSERT_TRUE(events.front().localTranscriptionErrorCase.has_value());
    // The test asks only that the failure names a case, not which one.
    EXPECT_FALSE(events.front().localTranscriptionErrorCase->isEmpty());
}

// The composition root wires the saved agent settings, the detector, the rules and the
// rewriter into the scheduler's notes mode, and the settings' probe runs the same engine.
TEST(DictationServicesTest, NotesAreRewrittenByTheSavedEngineAndTheProbeReachesIt)
{
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    DictationServices services({defaults, hotKeys, home.path(), {}});

    const QString agent = QDir(home.path()).filePath(QStringLiteral("agent"));
    QFile script(agent);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\ncat > '" + agent + ".stdin'\nprintf 'Rewritten notes'\n").toUtf8());
    // Closing writes out the buffered script, and Linux refuses to execute a file that is still
    // open for writing.
    script.close();
    QFile::setPermissions(agent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CLIAgentSettings settings;
    settings.selectedAgentID = QStringLiteral("custom");
    settings.customCommandPath = agent;
    // Saved after the services were built, so the scheduler has to read the settings when a job
    // runs and not keep those from launch.
    services.cliAgentSettingsStore->saveCLIAgentSettings(settings);

    std::vector<TranscriptionJobResult> results;
    // Set before the job is scheduled, so that its result cannot arrive while no handler is there.
    services.transcriptionJobScheduler->setTranscriptionResultHandler(
        [&](const TranscriptionJobResult& result) { results.push_back(result); });
    const QString recording = QDir(home.path()).filePath(QStringLiteral("rezuror-recording-n.wav"));
    QFile file(recording);
    // Four bytes are no usable audio. They only make the file exist, as the text to rewrite comes
    // with the request in `precomputedTranscript`.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4);
    file.close();
    TranscriptionJobRequest request;
    request.mode = DictationProcessingMode::notes;
    request.utteranceID = QUuid::createUuid();
    request.recordingURL = QUrl::fromLocalFile(recording);
    request.precomputedTranscript = QStringLiteral("we ship on friday");
    services.transcriptionJobScheduler->scheduleTranscriptionJob(request);
    // Rewriting starts a separate process, so the result arrives later. The test stops here when
    // none comes, which keeps `front()` below from reading an empty vector.
    ASSERT_TRUE(test::waitUntil([&] { return !results.empty(); }, std::chrono::seconds(30)));
    const auto* success = std::get_if<TranscriptionJobResult::Success>(&results.front().value);
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(success->text, QStringLiteral("Rewritten notes"));
    QFile input(agent + ".stdin");
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    // Only the end of the prompt is compared: the transcript must come last under its heading,
    // while the instructions ahead of it may change without breaking this test.
    EXPECT_TRUE(input.readAll().endsWith("\n\nTranscript:\nwe ship on friday"));
    // Counts the rewrite signals only, since the job may log signals of other kinds as well.
    int rewrites = 0;
    for (const auto& event : services.signalLogger->loadSignalEvents())
        rewrites += event.kind == ObservabilitySignalKind::rewrite ? 1 : 0;
    EXPECT_EQ(rewrites, 1);

    // The prompt is blank, so the probe falls back to its default text, which the last check reads
    // from the agent's input. Settings and agents are loaded afresh, as saved above.
    const auto probe = services.cliAgentProbeTester->probeSelectedAgent(
        services.cliAgentSettingsStore->loadCLIAgentSettings(),
        services.cliAgentDetector->detectAvailableAgents(), QStringLiteral("  "));
    ASSERT_TRUE(probe.has_value()) << probe.error().description().toStdString();
    // The message quotes the script's output, so the probe ran the same agent as the notes did.
    EXPECT_EQ(CLIAgentProbeTester::resultMessage(probe),
              QStringLiteral("Agent test succeeded: Rewritten notes"));
    // The script's `>` emptied the file and wrote it again, while `input` stood at its old end.
    // Opening it again reads the new content from the start.
    input.close();
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    // Compared as a whole, unlike the notes prompt: the probe sends this text with no instructions
    // and no transcript around it.
    EXPECT_EQ(input.readAll(), "Respond with OK");
}

} // namespace
} // namespace rezuror
