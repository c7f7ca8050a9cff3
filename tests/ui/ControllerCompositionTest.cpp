// The dictation controller built by the composition root over the real services, in a
// temporary home: every collaborator is set, start-up runs against them, and the tray menu
// follows what the controller publishes.
#include "AggregateFields.h"

#include "app/AppLaunchConfiguration.h"
#include "ui/shell/DesktopApplicationActivation.h"
#include "cloud/KeyringProviderAPIKeyStore.h"
#include "cloud/ProviderAPIKeyStoring.h"
#include "translation/KeyringTranslationAPIKeyStore.h"
#include "app/UserDefaultsTaskbarPresentationPolicyStore.h"
#include "delivery/ClipboardHistory.h"
#include "dictation/AppSettingsWindowOpening.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "platform/audio/InMemoryAudioHardware.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/keyring/InMemoryKeyring.h"
#include "platform/notifications/InMemoryNotificationCenter.h"
#include "storage/JsonLinesObservabilitySignalEventStore.h"
#include "storage/ObservabilitySignalEventStoring.h"
#include "support/EventLoopWait.h"
#include "support/ForwardingKeyring.h"
#include "support/TemporaryHome.h"
#include "support/TestWhisperModel.h"
#include "transcription/LocalTranscriptionSignalLogging.h"
#include "ui/CompositionRoot.h"
#include "ui/MenuBarControllerBinding.h"
#include "ui/MenuBarMenu.h"
#include "ui/ObservabilityLocalTranscriptionSignalLogger.h"
#include "ui/StartRefusalNotifier.h"
#include "ui/settings/SettingsSection.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

namespace rezuror {
namespace {

template <typename T> struct IsStdFunction : std::false_type {
};
template <typename R, typename... A> struct IsStdFunction<std::function<R(A...)>> : std::true_type {
};

class CountingOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override { ++openCount; }
    int openCount = 0;
};

// Settings in memory that note, in order, which keys were read, written or removed, and on
// which thread each write came.
class WatchedDefaults final : public platform::InMemoryUserDefaults {
public:
    std::optional<QVariant> object(const QString& key) const override
    {
        note(QStringLiteral("read ") + key);
        return InMemoryUserDefaults::object(key);
    }
    bool set(const QString& key, const QVariant& value) override
    {
        note(QStringLiteral("write ") + key);
        {
            std::lock_guard guard(mutex_);
            writerThreads_.insert(key, QThread::currentThread());
        }
        return InMemoryUserDefaults::set(key, value);
    }
    void removeObject(const QString& key) override
    {
        note(QStringLiteral("remove ") + key);
        InMemoryUserDefaults::removeObject(key);
    }
    QStringList operations() const
    {
        std::lock_guard guard(mutex_);
        return operations_;
    }
    QThread* writerThread(const QString& key) const
    {
        std::lock_guard guard(mutex_);
        return writerThreads_.value(key);
    }

private:
    void note(const QString& operation) const
    {
        std::lock_guard guard(mutex_);
        operations_.append(operation);
    }
    mutable std::mutex mutex_;
    mutable QStringList operations_;
    QHash<QString, QThread*> writerThreads_;
};

class ControllerCompositionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    std::unique_ptr<DictationServices>
    makeServices(PlatformServices platform = PlatformServices::system())
    {
        return makeServicesOver(defaults, std::move(platform));
    }
    std::unique_ptr<DictationServices>
    makeServicesOver(platform::UserDefaults& settings,
                     PlatformServices platform = PlatformServices::system())
    {
        return std::make_unique<DictationServices>(DictationServices::Inputs{
            settings, hotKeys, std::nullopt, {}, std::move(platform), {}, std::nullopt, true});
    }

    // The real recorder, device manager and permission over the in-memory audio backend,
    // with one microphone, and the model the start needs.
    std::unique_ptr<DictationServices> makeServicesWithMicrophoneAndModel()
    {
        auto audio = std::make_shared<platform::InMemoryAudioHardware>();
        audio->setDefaultInputDevice(
            audio->addDevice({QStringLiteral("mic-1"), QStringLiteral("Desk Microphone"), {1}}));
        PlatformServices platform = PlatformServices::system();
        platform.audioHardware = audio;
        auto services = makeServices(std::move(platform));
        // A real ggml model: the composition root's model checker looks inside the file.
        const QString downloaded = QDir(home.tempDir()).filePath(QStringLiteral("model.bin"));
        QFile::remove(downloaded);
        EXPECT_TRUE(QFile::copy(test::cachedTestWhisperModelPath(), downloaded));
        EXPECT_TRUE(services->downloadedModelStore
                        ->markModelDownloaded(QStringLiteral("whisper-tiny-en"),
                                              DownloadedModelArtifact{QUrl::fromLocalFile(downloaded),
                                                                      std::nullopt,
                                                                      QFileInfo(downloaded).size()})
                        .has_value());
        return services;
    }

    QString documentPath() const
    {
        return QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json"));
    }

    test::TemporaryHome home;
    platform::JsonFileUserDefaults defaults{documentPath()};
    platform::InMemoryGlobalHotKeys hotKeys;
    CountingOpener opener;
};

TEST_F(ControllerCompositionTest, EveryCollaboratorOfTheControllerIsSet)
{
    auto services = makeServices();
    auto dependencies = services->controllerDependencies(opener);

    // Walks the struct itself, so a collaborator added to it later and not wired here fails.
    int field = 0;
    int pointers = 0;
    test::forEachAggregateField(dependencies, [&](auto& value) {
        using Field = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_pointer_v<Field>) {
            ++pointers;
            if (static_cast<const void*>(&value) ==
                    static_cast<const void*>(&dependencies.fieldInsertion) ||
                static_cast<const void*>(&value) ==
                    static_cast<const void*>(&dependencies.fieldInsertionWorker)) {
                // Text goes in through the accessibility bus only where no paste keys reach
                // the field: a Wayland session, or none with an X display; the insertion and
                // the worker that asks it off the GUI thread come together.
                const bool wayland =
                    qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                    qEnvironmentVariableIsEmpty("DISPLAY");
                EXPECT_EQ(value != nullptr, wayland) << "the field insertion, field " << field;
            } else {
                EXPECT_NE(value, nullptr)
                    << "field " << field << " of the controller's dependencies";
            }
        } else if constexpr (IsStdFunction<Field>::value) {
            EXPECT_TRUE(static_cast<bool>(value)) << "field " << field << " has no function";
        }
        ++field;
    });
    EXPECT_EQ(field,
              static_cast<int>(test::aggregateFieldCount<DictationMenuController::Dependencies>()));
    EXPECT_GT(pointers, 10);
    EXPECT_TRUE(dependencies.isRunningUnitTests);
    EXPECT_EQ(dependencies.userDefaults, &defaults);
    EXPECT_EQ(dependencies.appSettingsOpener, &opener);
}

TEST_F(ControllerCompositionTest, TaskbarSwitchIsAppliedToTheProgramsApplicationObject)
{
    auto services = makeServices();
    {
        // Before the program hands over its application object every change is refused.
        DictationMenuController controller(services->controllerDependencies(opener));
        controller.setTaskbarEntryVisible(false);
        EXPECT_EQ(controller.taskbarPresentationPolicy(), TaskbarPresentationPolicy::visible);
        EXPECT_FALSE(defaults.contains(QStringLiteral("app.launch.dockPresentationPolicy")));
    }
    DesktopApplicationActivation application;
    services->applicationActivation = &application;
    DictationMenuController controller(services->controllerDependencies(opener));
    controller.setTaskbarEntryVisible(false);
    EXPECT_EQ(controller.taskbarPresentationPolicy(), TaskbarPresentationPolicy::hidden);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("app.launch.dockPresentationPolicy")),
              QStringLiteral("hidden"));
    // What the next launch applies.
    EXPECT_EQ(services->taskbarPresentationPolicyStore->loadTaskbarPresentationPolicy(),
              TaskbarPresentationPolicy::hidden);
}

TEST_F(ControllerCompositionTest, StartUpRunsAgainstTheRealServices)
{
    defaults.setString(QStringLiteral("dictation.processing.mode"), QStringLiteral("notes"));
    auto services = makeServices();
    {
        DictationMenuController controller(services->controllerDependencies(opener));
        EXPECT_EQ(controller.processingMode(), DictationProcessingMode::offline);
        // The dictation shortcut is taken from the desktop at start; Escape is not.
        ASSERT_EQ(hotKeys.registrations().size(), 1u);
        EXPECT_FALSE(controller.hotkeyRegistrationIssueMessage().has_value());
        // A first launch without any model asks for one (at once in a unit-test run).
        EXPECT_FALSE(controller.modelDownloadState().availableModels.empty());
        EXPECT_TRUE(controller.currentRecordingIsBlockedByMissingLocalModel());
        EXPECT_EQ(opener.openCount, 1);
    }
    EXPECT_TRUE(hotKeys.registrations().empty());
    // The written-back mode is in the settings document on disk (written behind).
    ASSERT_TRUE(defaults.flush());
    platform::JsonFileUserDefaults reread(documentPath());
    EXPECT_EQ(reread.stringValue(QStringLiteral("dictation.processing.mode")),
              QStringLiteral("offline"));
}

// A settings document that cannot be read at all is set aside whole and every preference
// starts from its default: the user is told, as for any other reset of local data.
TEST_F(ControllerCompositionTest, AWhollyDamagedSettingsDocumentIsToldAsAReset)
{
    const QString damagedPath =
        QDir(home.configHome()).filePath(QStringLiteral("damaged/defaults.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(damagedPath).path()));
    {
        QFile file(damagedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"version\": 1, \"values\": {\"dictation.processing.mode\": {\"stri");
    }
    platform::JsonFileUserDefaults damaged(damagedPath);
    ASSERT_EQ(damaged.loadOutcome(), platform::JsonFileUserDefaults::LoadOutcome::movedAside);
    auto services = makeServicesOver(damaged);
    DictationMenuController controller(services->controllerDependencies(opener));
    EXPECT_EQ(controller.localStateRecoveryWarningMessage(),
              DictationMenuController::localStateRecoveryWarningText);

    // A readable document is no reset.
    auto healthy = makeServices();
    DictationMenuController fine(healthy->controllerDependencies(opener));
    EXPECT_EQ(fine.localStateRecoveryWarningMessage(), std::nullopt);
}

// Damaged lists are set aside before the stores read them, and a clipboard entry whose pin
// flag is null reads as unpinned, as recovery reads it, instead of emptying the history.
TEST_F(ControllerCompositionTest, ListsAreReadOnlyAfterRecoveryAndANullPinReadsAsUnpinned)
{
    const QString entriesKey = QStringLiteral("dictation.output.clipboard.history.entries");
    const QByteArray nullPin =
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"kept words","mode":"offline",)"
        R"("timestamp":"2026-01-02T03:04:05Z","isPinned":null}])";
    {
        WatchedDefaults settings;
        settings.setBool(QStringLiteral("dictation.output.clipboard.history.enabled"), true);
        settings.setData(entriesKey, nullPin);
        auto services = makeServicesOver(settings);
        DictationMenuController controller(services->controllerDependencies(opener));
        ASSERT_EQ(services->clipboardHistory->entries().size(), 1);
        EXPECT_EQ(services->clipboardHistory->entries().front().text, QStringLiteral("kept words"));
        EXPECT_FALSE(services->clipboardHistory->entries().front().isPinned);
        EXPECT_EQ(controller.localStateRecoveryWarningMessage(), std::nullopt);
        EXPECT_EQ(settings.dataValue(entriesKey), nullPin);
    }
    {
        // Undecodable: recovery keeps a copy and removes it; the history reads after that.
        WatchedDefaults settings;
        settings.setBool(QStringLiteral("dictation.output.clipboard.history.enabled"), true);
        const QByteArray damaged = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"x"}])";
        settings.setData(entriesKey, damaged);
        auto services = makeServicesOver(settings);
        const qsizetype before = settings.operations().size();
        DictationMenuController controller(services->controllerDependencies(opener));
        EXPECT_EQ(controller.localStateRecoveryWarningMessage(),
                  DictationMenuController::localStateRecoveryWarningText);
        EXPECT_EQ(settings.dataValue(entriesKey + QStringLiteral(".corrupt")), damaged);
        // The first look at the list is recovery's, which sets it aside at once.
        QStringList onTheList;
        for (const QString& operation : settings.operations().mid(before)) {
            if (operation.endsWith(QLatin1Char(' ') + entriesKey) ||
                operation.endsWith(QLatin1Char(' ') + entriesKey + QStringLiteral(".corrupt")))
                onTheList.append(operation);
        }
        // Recovery looks for a copy kept by an earlier damage before it keeps this one.
        ASSERT_GE(onTheList.size(), 4) << onTheList.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(onTheList.mid(0, 4),
                  (QStringList{QStringLiteral("read ") + entriesKey,
                               QStringLiteral("read ") + entriesKey + QStringLiteral(".corrupt"),
                               QStringLiteral("write ") + entriesKey + QStringLiteral(".corrupt"),
                               QStringLiteral("remove ") + entriesKey}))
            << "the history was read before recovery set the damaged list aside:\n"
            << onTheList.join(QLatin1Char('\n')).toStdString();
    }
}

// The keyring, counting the reads of one service's keys asked of it on the GUI thread.
class KeyReadsOnGUIThread final : public test::ForwardingKeyring {
public:
    explicit KeyReadsOnGUIThread(QString service)
        : ForwardingKeyring(inner), service_(std::move(service))
    {
    }

    std::expected<std::optional<QByteArray>, platform::KeyringError>
    readPassword(const QString& service, const QString& account) override
    {
        if (service == service_ && QThread::currentThread() == owner_)
            ++reads;
        return ForwardingKeyring::readPassword(service, account);
    }
    std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>
    readPasswords(const std::vector<platform::KeyringItemName>& items) override
    {
        if (QThread::currentThread() == owner_ &&
            std::any_of(items.begin(), items.end(),
                        [&](const platform::KeyringItemName& item) { return item.service == service_; }))
            ++reads;
        return ForwardingKeyring::readPasswords(items);
    }

    // Constructed after the forwarding base, which only keeps a reference to it.
    platform::InMemoryKeyring inner;
    std::atomic<int> reads = 0;

private:
    const QString service_;
    QThread* const owner_ = QThread::currentThread();
};

// The providers' keys are read while the services are built, off the GUI thread, and the
// first controller starts from that read with every presence right at once; a later
// controller of the same services reads afresh, so a key saved meanwhile is seen.
TEST_F(ControllerCompositionTest, TheFirstControllerStartsFromTheKeysReadWhileTheServicesAreBuilt)
{
    const QString service = AppLaunchConfiguration::resolvedKeyringService(
        KeyringProviderAPIKeyStore::defaultKeyringBaseService, std::nullopt, {});
    auto keyring = std::make_shared<KeyReadsOnGUIThread>(service);
    ASSERT_TRUE(keyring->inner
                    .savePassword(service,
                                  KeyringProviderAPIKeyStore::keychainAccount(
                                      CloudSTTProvider::deepgram),
                                  "dg-key")
                    .has_value());
    PlatformServices platform = PlatformServices::system();
    platform.keychain = keyring;
    auto services = makeServices(std::move(platform));
    // Waiting for the future itself would run a read not yet begun on this thread.
    ASSERT_TRUE(test::waitUntil([&] { return services->keyringReadAtStart.isFinished(); }));
    {
        DictationMenuController controller(services->controllerDependencies(opener));
        EXPECT_EQ(keyring->reads.load(), 0) << "the GUI thread read the keys itself";
        const std::map<CloudSTTProvider, bool> onlyDeepgram{
            {CloudSTTProvider::deepgram, true},
            {CloudSTTProvider::groq, false},
            {CloudSTTProvider::openAI, false},
            {CloudSTTProvider::assemblyAI, false},
        };
        EXPECT_EQ(controller.providerAPIKeyPresenceByProvider(), onlyDeepgram);
    }
    ASSERT_TRUE(services->providerAPIKeyStore
                    ->saveProviderAPIKey(QStringLiteral("gsk_groq"), CloudSTTProvider::groq)
                    .has_value());
    DictationMenuController later(services->controllerDependencies(opener));
    EXPECT_EQ(keyring->reads.load(), 1);
    EXPECT_TRUE(later.providerAPIKeyPresenceByProvider().at(CloudSTTProvider::deepgram));
    EXPECT_TRUE(later.providerAPIKeyPresenceByProvider().at(CloudSTTProvider::groq));
    EXPECT_FALSE(later.providerAPIKeyPresenceByProvider().at(CloudSTTProvider::openAI));
}

// The keyring, noting the services of every read asked of it off the GUI thread.
class ReadsOffTheGUIThread final : public test::ForwardingKeyring {
public:
    ReadsOffTheGUIThread() : ForwardingKeyring(inner) {}

    std::expected<std::optional<QByteArray>, platform::KeyringError>
    readPassword(const QString& service, const QString& account) override
    {
        note({service});
        return ForwardingKeyring::readPassword(service, account);
    }
    std::expected<std::map<platform::KeyringItemName, QByteArray>, platform::KeyringError>
    readPasswords(const std::vector<platform::KeyringItemName>& items) override
    {
        std::set<QString> services;
        for (const auto& item : items)
            services.insert(item.service);
        note(services);
        return inner.readPasswords(items);
    }
    std::vector<std::set<QString>> reads() const
    {
        std::lock_guard lock(mutex_);
        return reads_;
    }

    // Constructed after the forwarding base, which only keeps a reference to it.
    platform::InMemoryKeyring inner;

private:
    void note(std::set<QString> services)
    {
        if (QThread::currentThread() == owner_)
            return;
        std::lock_guard lock(mutex_);
        reads_.push_back(std::move(services));
    }
    mutable std::mutex mutex_;
    std::vector<std::set<QString>> reads_;
    QThread* const owner_ = QThread::currentThread();
};

// What the start needs of the keyring, every provider's key and the translation key, comes
// in one read: the keyring serves one caller at a time, and two reads side by side end no
// sooner than one after the other.
TEST_F(ControllerCompositionTest, TheStartReadsTheProvidersKeysAndTheTranslationKeyInOnePass)
{
    auto keyring = std::make_shared<ReadsOffTheGUIThread>();
    PlatformServices platform = PlatformServices::system();
    platform.keychain = keyring;
    auto services = makeServices(std::move(platform));
    ASSERT_TRUE(test::waitUntil([&] { return services->keyringReadAtStart.isFinished(); }));
    const std::set<QString> both{
        AppLaunchConfiguration::resolvedKeyringService(
            KeyringProviderAPIKeyStore::defaultKeyringBaseService, std::nullopt, {}),
        AppLaunchConfiguration::resolvedKeyringService(
            KeyringTranslationAPIKeyStore::defaultKeyringBaseService, std::nullopt, {})};
    const auto reads = keyring->reads();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_TRUE(std::includes(reads.front().begin(), reads.front().end(), both.begin(), both.end()));
}

// Whether translation has a key is read with the providers' keys, off the GUI thread, and the
// first controller starts from that read; a later controller reads afresh and sees a key
// saved meanwhile.
TEST_F(ControllerCompositionTest, TheFirstControllerStartsFromTheTranslationKeyReadWhileTheServicesAreBuilt)
{
    const QString service = AppLaunchConfiguration::resolvedKeyringService(
        KeyringTranslationAPIKeyStore::defaultKeyringBaseService, std::nullopt, {});
    auto keyring = std::make_shared<KeyReadsOnGUIThread>(service);
    ASSERT_TRUE(keyring->inner
                    .savePassword(service, KeyringTranslationAPIKeyStore::keychainAccount,
                                  "translation-key")
                    .has_value());
    PlatformServices platform = PlatformServices::system();
    platform.keychain = keyring;
    auto services = makeServices(std::move(platform));
    // Waiting for the future itself would run a read not yet begun on this thread.
    ASSERT_TRUE(test::waitUntil([&] { return services->keyringReadAtStart.isFinished(); }));
    {
        DictationMenuController controller(services->controllerDependencies(opener));
        EXPECT_EQ(keyring->reads.load(), 0) << "the GUI thread read the translation key itself";
        EXPECT_TRUE(controller.hasSavedTranslationAPIKey());
    }
    ASSERT_TRUE(keyring->inner
                    .deletePassword(service, KeyringTranslationAPIKeyStore::keychainAccount)
                    .has_value());
    DictationMenuController later(services->controllerDependencies(opener));
    EXPECT_GE(keyring->reads.load(), 1);
    EXPECT_FALSE(later.hasSavedTranslationAPIKey());
}

// The engine reports its signals from its worker thread; the signal log belongs to the GUI
// thread and gets them there.
TEST_F(ControllerCompositionTest, EngineSignalsFromItsWorkerThreadAreLoggedOnTheGUIThread)
{
    WatchedDefaults settings;
    auto services = makeServicesOver(settings);
    LocalTranscriptionSignal signal;
    signal.succeeded = true;
    signal.latencyMilliseconds = 321;
    std::thread engine(
        [&] { services->localTranscriptionSignalLogger->logLocalTranscriptionEvent(signal); });
    engine.join();
    // Posted, not logged on the engine's thread: the log has it once the GUI thread turns.
    EXPECT_TRUE(services->signalLogger->signalEvents().empty());
    ASSERT_TRUE(test::waitUntil([&] { return !services->signalLogger->signalEvents().empty(); }));
    const auto& logged = services->signalLogger->signalEvents();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.front().localTranscriptionLatencyMilliseconds, 321);
    // The program's log in the channel's folder holds it; the settings hold no signals.
    const QString log = QDir(*services->applicationSupportRoot)
                            .filePath(JsonLinesObservabilitySignalEventStore::fileName);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !JsonLinesObservabilitySignalEventStore::readLog(log).empty(); }));
    const auto events = JsonLinesObservabilitySignalEventStore::readLog(log);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().localTranscriptionLatencyMilliseconds, 321);
    EXPECT_FALSE(settings.contains(UserDefaultsObservabilitySignalEventStore::storageKey));
}

TEST_F(ControllerCompositionTest, TrayMenuFollowsThePublishedState)
{
    auto services = makeServicesWithMicrophoneAndModel();
    DictationMenuController controller(services->controllerDependencies(opener));

    QMenu qmenu;
    std::vector<MenuBarCommand> unhandled;
    std::unique_ptr<MenuBarControllerBinding> binding;
    MenuBarMenu menu(qmenu, [&](MenuBarCommand command) {
        if (!binding->perform(command))
            unhandled.push_back(command);
    });
    binding = std::make_unique<MenuBarControllerBinding>(controller, menu);
    auto action = [&](const QString& title) -> QAction* {
        for (QAction* candidate : qmenu.actions())
            if (candidate->text() == title)
                return candidate;
        return nullptr;
    };

    EXPECT_FALSE(menu.state().currentRecordingIsBlockedByMissingLocalModel);
    EXPECT_EQ(
        menu.state().modelDownloadState.downloadedModelIDs.count(QStringLiteral("whisper-tiny-en")),
        1u);
    ASSERT_NE(action(QStringLiteral("Start Dictation")), nullptr);
    EXPECT_TRUE(action(QStringLiteral("Start Dictation"))->isEnabled());
    EXPECT_EQ(action(QStringLiteral("Stop Dictation")), nullptr);

    action(QStringLiteral("Start Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller.menuState().recordingState == DictationRecordingState::recording;
    })) << controller.dictationUXState().message.toStdString();
    EXPECT_EQ(menu.state().recordingState, MenuBarRecordingState::recording);
    EXPECT_EQ(menu.state().activeCaptureKind, MenuBarCaptureKind::dictation);
    ASSERT_NE(action(QStringLiteral("Stop Dictation")), nullptr);
    EXPECT_FALSE(action(QStringLiteral("Start Dictation"))->isEnabled());

    action(QStringLiteral("Stop Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller.menuState().recordingState == DictationRecordingState::idle; }));
    EXPECT_EQ(menu.state().recordingState, MenuBarRecordingState::idle);
    EXPECT_EQ(action(QStringLiteral("Stop Dictation")), nullptr);
    EXPECT_TRUE(action(QStringLiteral("Start Dictation"))->isEnabled());

    // Window, update and quit entries are the program's.
    action(QStringLiteral("Quit"))->trigger();
    EXPECT_EQ(unhandled, std::vector<MenuBarCommand>{MenuBarCommand::quit});
}

// The tray's start used to skip the checks a shortcut press runs: with the model file gone
// since start-up it recorded anyway, and meetings and translation ran stand-ins.
TEST_F(ControllerCompositionTest, TrayStartsRunTheShortcutsChecksAndEverySubsystemsOwnChecks)
{
    auto services = makeServicesWithMicrophoneAndModel();
    const auto records = services->downloadedModelStore->loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    const DownloadedModelRecord record = records->front();
    DictationMenuController controller(services->controllerDependencies(opener));
    QMenu qmenu;
    std::unique_ptr<MenuBarControllerBinding> binding;
    MenuBarMenu menu(qmenu, [&](MenuBarCommand command) { binding->perform(command); });
    binding = std::make_unique<MenuBarControllerBinding>(controller, menu);
    auto action = [&](const QString& prefix) -> QAction* {
        for (QAction* candidate : qmenu.actions())
            if (candidate->text().startsWith(prefix))
                return candidate;
        return nullptr;
    };

    // Meetings record in this build: their entry is offered like the dictation's.
    ASSERT_NE(action(QStringLiteral("Start Meeting Recording")), nullptr);
    EXPECT_TRUE(action(QStringLiteral("Start Meeting Recording"))->isEnabled());
    // Translation without a Deepgram key is offered disabled, with the reason under it, rather
    // than ending in a key request; its own checks still refuse a start from elsewhere.
    ASSERT_NE(action(QStringLiteral("Start Translation")), nullptr);
    EXPECT_FALSE(action(QStringLiteral("Start Translation"))->isEnabled());
    EXPECT_NE(action(QStringLiteral("Save a Deepgram API key to use translation mode.")), nullptr);
    controller.startTranslation();
    EXPECT_EQ(controller.lastStartupErrorMessage(),
              QStringLiteral("Save a Deepgram API key to use translation mode."));
    EXPECT_EQ(controller.menuState().recordingState, DictationRecordingState::idle);

    // The model file goes away behind the program's back; the entry still offers a start.
    ASSERT_TRUE(QFile::remove(services->downloadedModelStore->modelFilePath(record).value()));
    ASSERT_NE(action(QStringLiteral("Start Dictation")), nullptr);
    ASSERT_TRUE(action(QStringLiteral("Start Dictation"))->isEnabled());
    action(QStringLiteral("Start Dictation"))->trigger();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller.dictationUXState().message ==
               DictationMenuController::modelUnavailableText;
    })) << controller.dictationUXState().message.toStdString();
    EXPECT_EQ(controller.menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller.activeCaptureKind());
}

// With the window closed, the shortcut and the tray's starts used to be refused without a word.
TEST_F(ControllerCompositionTest, ARefusedStartIsNotifiedWithItsFixWhileNoWindowIsActive)
{
    auto services = makeServices();
    DictationMenuController controller(services->controllerDependencies(opener));
    platform::InMemoryNotificationCenter center;
    bool windowActive = false;
    std::optional<SettingsSection> openedSection;
    StartRefusalNotifier notifier(
        controller, center, [&] { return windowActive; },
        [&](SettingsSection section) { openedSection = section; });
    const auto refusals = [&] { return center.deliveredNotifications().size(); };

    // No model: the notification says so and offers the refusal's own fix.
    controller.startDictation();
    ASSERT_TRUE(test::waitUntil([&] { return refusals() == 1; }));
    const platform::NotificationRequest posted = center.deliveredNotifications().front();
    EXPECT_EQ(posted.content.body, DictationMenuController::modelUnavailableText);
    const auto category = std::find_if(
        center.categories().begin(), center.categories().end(),
        [&](const auto& each) { return each.identifier == posted.content.categoryIdentifier; });
    ASSERT_NE(category, center.categories().end());
    ASSERT_EQ(category->actions.size(), 1);
    EXPECT_EQ(category->actions.front().title, QStringLiteral("Choose Model"));
    // Its fix opens Models, where the model is downloaded, rather than only the window.
    EXPECT_TRUE(center.simulateAction(posted.identifier, StartRefusalNotifier::fixActionIdentifier));
    EXPECT_TRUE(test::waitUntil([&] { return openedSection.has_value(); }))
        << "the fix did not open the model choice";
    EXPECT_EQ(openedSection, SettingsSection::model);
    openedSection.reset();

    // Translation without its keys says which key is missing.
    controller.startTranslation();
    ASSERT_TRUE(test::waitUntil([&] { return refusals() == 2; }));
    EXPECT_EQ(center.deliveredNotifications().back().content.body,
              DictationMenuController::deepgramKeyRequiredForTranslationText);
    EXPECT_FALSE(openedSection.has_value()) << "a notification opened a section by itself";
    // Its fix opens Models, where the Deepgram key is saved, rather than only the window.
    EXPECT_TRUE(center.simulateAction(center.deliveredNotifications().back().identifier,
                                      StartRefusalNotifier::fixActionIdentifier));
    EXPECT_TRUE(test::waitUntil([&] { return openedSection.has_value(); }));
    EXPECT_EQ(openedSection, SettingsSection::model);

    // The user is in the program's window, whose status line says it: no notification.
    windowActive = true;
    controller.startDictation();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller.lastStartupErrorMessage() == DictationMenuController::modelUnavailableText;
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(refusals(), 2);
}

TEST_F(ControllerCompositionTest, WithoutAModelTheMenuOffersOneAndOpensTheWindow)
{
    auto services = makeServices();
    DictationMenuController controller(services->controllerDependencies(opener));
    QMenu qmenu;
    std::unique_ptr<MenuBarControllerBinding> binding;
    MenuBarMenu menu(qmenu, [&](MenuBarCommand command) { binding->perform(command); });
    binding = std::make_unique<MenuBarControllerBinding>(controller, menu);

    EXPECT_TRUE(menu.state().currentRecordingIsBlockedByMissingLocalModel);
    const auto entries = menuBarMenuEntries(menu.state());
    EXPECT_NE(std::find_if(entries.begin(), entries.end(),
                           [](const MenuBarMenuEntry& entry) {
                               return entry.title ==
                                      QStringLiteral("Download a model to enable dictation.");
                           }),
              entries.end());
    const int opensAtStart = opener.openCount;
    QAction* start = nullptr;
    QAction* chooseModel = nullptr;
    for (QAction* candidate : qmenu.actions()) {
        if (candidate->text() == QStringLiteral("Start Dictation"))
            start = candidate;
        if (candidate->text() == QStringLiteral("Choose Model"))
            chooseModel = candidate;
    }
    ASSERT_NE(start, nullptr);
    ASSERT_NE(chooseModel, nullptr);
    EXPECT_FALSE(start->isEnabled());
    chooseModel->trigger();
    EXPECT_EQ(opener.openCount, opensAtStart + 1);
}

} // namespace
} // namespace rezuror
