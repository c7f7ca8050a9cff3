/*
 * Builds a real DictationMenuController over test stores in a temporary home and checks what its
 * constructor does with the state it finds there. A test first seeds settings, files or model
 * records, then creates the controller, then reads the outcome from the controller, the stores and
 * the in-memory hotkey system. The seeding has to come first because modes, styles, shortcuts and
 * the active model are taken up during construction. Two effects, the model prompt outside
 * unit-test runs and the model warm-up, come only later through the event loop, so those tests
 * wait for them.
 */
#include "ControllerHarness.h"

#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "storage/LocalStorageLocations.h"
#include "support/EventLoopWait.h"

#include <QFile>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;

// GoogleTest builds a new fixture for each test, so settings, model records and registrations do
// not carry over. Controllers live inside the test bodies and are therefore gone before the stores
// and the registrar they use.
class DictationControllerStartupTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // Can be called more than once in a test: each call reads the stores as they are at that
    // moment.
    std::unique_ptr<DictationMenuController> makeController()
    {
        return std::make_unique<DictationMenuController>(stores->dependencies(registrar));
    }

    // Only computes the path, and nothing here creates the directory. A test that puts a file
    // there has to make the directory first.
    QString appSupportRoot() const
    {
        return QDir(home.dataHome()).filePath(QStringLiteral("rezuror"));
    }

    // Passes no artifact, yet the resulting record names a file that exists, which a later test
    // relies on when it deletes that file. A failed assertion leaves only this helper, not the
    // calling test.
    void registerDownloadedModel(const QString& modelID)
    {
        ASSERT_TRUE(stores->modelStore.markModelDownloaded(modelID, std::nullopt).has_value());
    }

    // Declared first because the stores take their path from it, and so removed last, after
    // everything that may still write into it.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    // Must precede the registrar, which is constructed on it. Tests read the registrations here,
    // at the level below the registrar.
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
};

TEST_F(DictationControllerStartupTest, StoredNotesModeStartsOfflineAndIsWrittenBack)
{
    // Seeded before construction, since start-up is where a stored notes mode is replaced by
    // offline.
    stores->defaults.setString(QStringLiteral("dictation.processing.mode"),
                               QStringLiteral("notes"));
    auto controller = makeController();
    EXPECT_EQ(controller->processingMode(), DictationProcessingMode::offline);

    // A fresh reader of the same document sees the written-back value, once written.
    ASSERT_TRUE(stores->defaults.flush());
    // A second reader on the same path takes the value from disk, so the check does not rest on
    // what the first object holds in memory. Without the flush above, the file could still lack
    // the change.
    platform::JsonFileUserDefaults reread(
        QDir(home.configHome()).filePath(QStringLiteral("rezuror/defaults.json")));
    EXPECT_EQ(reread.stringValue(QStringLiteral("dictation.processing.mode")),
              QStringLiteral("offline"));
}

TEST_F(DictationControllerStartupTest, StoredCloudModeWithoutKeyRunsOffline)
{
    stores->defaults.setString(QStringLiteral("dictation.processing.mode"),
                               QStringLiteral("cloud"));
    auto controller = makeController();
    EXPECT_EQ(controller->processingMode(), DictationProcessingMode::offline);
    // The fallback is saved too, not just applied to this run, so the stored cloud choice is
    // replaced.
    EXPECT_EQ(stores->defaults.stringValue(QStringLiteral("dictation.processing.mode")),
              QStringLiteral("offline"));
}

TEST_F(DictationControllerStartupTest, CleanLaunchPublishesNoRecoveryWarning)
{
    auto controller = makeController();
    EXPECT_EQ(controller->localStateRecoveryWarningMessage(), std::nullopt);
}

TEST_F(DictationControllerStartupTest, CorruptedDatabaseIsResetAndReported)
{
    // QFile creates a missing file but not missing parent directories, so the open below would
    // fail without this.
    ASSERT_TRUE(QDir().mkpath(appSupportRoot()));
    const QString databasePath =
        QDir(appSupportRoot()).filePath(LocalStorageLocations::databaseFileName);
    QFile database(databasePath);
    ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    database.write(QByteArray(8192, 'x'));
    // Closing writes out buffered bytes, so the controller finds all 8192 of them on disk.
    database.close();

    auto controller = makeController();
    EXPECT_EQ(
        controller->localStateRecoveryWarningMessage(),
        QStringLiteral("Local data was reset after corruption was detected. Review settings."));
    // The damaged file is moved aside, not deleted: the old path is free and the same name with
    // .corrupt appended exists.
    EXPECT_FALSE(QFile::exists(databasePath));
    EXPECT_TRUE(QFile::exists(databasePath + QStringLiteral(".corrupt")));
}

TEST_F(DictationControllerStartupTest, CorruptedSettingsDocumentIsResetAndReported)
{
    // The settings document itself stays readable; only the bytes under this one key are not valid
    // JSON.
    stores->defaults.setData(QStringLiteral("dictation.output.clipboard.history.entries"),
                             QByteArrayLiteral("{not json"));
    auto controller = makeController();
    EXPECT_EQ(controller->localStateRecoveryWarningMessage(),
              DictationMenuController::localStateRecoveryWarningText);
    // The unreadable entry is removed as well as reported, so it is not there to be found again at
    // the next start.
    EXPECT_FALSE(
        stores->defaults.object(QStringLiteral("dictation.output.clipboard.history.entries")));
}

TEST_F(DictationControllerStartupTest, FirstLaunchWithoutModelPromptsOnceAndBlocksDictation)
{
    auto controller = makeController();
    // A unit-test run prompts before the constructor returns.
    EXPECT_EQ(stores->settingsOpener.openCount, 1);
    EXPECT_TRUE(controller->hasShownModelDownloadPrompt());
    EXPECT_TRUE(controller->currentRecordingIsBlockedByMissingLocalModel());
    EXPECT_EQ(
        controller->dictationUXState(),
        (DictationUXState{DictationUXPhase::failed,
                          QStringLiteral("Model unavailable — download in settings."),
                          QStringLiteral("Choose Model"), ReadyCheckAction::openModelDownload}));
    // With false the prompt is shown only if it has not been shown before, so the count stays at
    // 1. With true it opens again regardless, giving 2.
    controller->promptForModelDownloadIfNeeded(false);
    EXPECT_EQ(stores->settingsOpener.openCount, 1);
    controller->promptForModelDownloadIfNeeded(true);
    EXPECT_EQ(stores->settingsOpener.openCount, 2);
}

TEST_F(DictationControllerStartupTest, OutsideUnitTestsThePromptWaitsForTheEventLoop)
{
    auto dependencies = stores->dependencies(registrar);
    dependencies.isRunningUnitTests = false;
    DictationMenuController controller(dependencies);
    // Checked before any event is processed, so a prompt opened directly by the constructor would
    // already make this 1.
    EXPECT_EQ(stores->settingsOpener.openCount, 0);
    ASSERT_TRUE(test::waitUntil([&] { return stores->settingsOpener.openCount == 1; }));
}

TEST_F(DictationControllerStartupTest, RegistryRecordWithoutHealthyFileGivesNoPrompt)
{
    const QString modelID = stores->catalog.availableModels().front().id;
    registerDownloadedModel(modelID);
    // The file goes away: the record stays, but the model is no longer usable.
    const auto records = stores->modelStore.loadDownloadedModelRecords();
    ASSERT_TRUE(records.has_value());
    ASSERT_TRUE(QFile::remove(records->front().filePath));

    auto controller = makeController();
    // A record alone is enough to suppress the prompt, while dictation still needs a usable file
    // and stays blocked.
    EXPECT_EQ(stores->settingsOpener.openCount, 0);
    EXPECT_TRUE(controller->currentRecordingIsBlockedByMissingLocalModel());
    EXPECT_EQ(controller->modelDownloadState().activeModelID, std::nullopt);
}

TEST_F(DictationControllerStartupTest, DownloadedModelBecomesActiveAndIsWarmedUpAfterStart)
{
    // Takes the last catalogue entry, where the neighbouring test takes the first, so the choice
    // has to follow the record and not the catalogue order.
    const QString modelID = stores->catalog.availableModels().back().id;
    registerDownloadedModel(modelID);
    // An active id that matches no downloaded model. Start-up has to replace it with the
    // registered one and save that.
    stores->defaults.setString(QStringLiteral("dictation.models.active.id"),
                               QStringLiteral("gone"));

    auto controller = makeController();
    EXPECT_EQ(controller->modelDownloadState().activeModelID, modelID);
    EXPECT_EQ(stores->defaults.stringValue(QStringLiteral("dictation.models.active.id")), modelID);
    EXPECT_EQ(stores->settingsOpener.openCount, 0);
    EXPECT_EQ(controller->dictationUXState(), DictationUXState{});
    // Deferred: nothing is loaded until start-up has handed back to the event loop.
    EXPECT_TRUE(stores->warmUp.preloads.empty());
    EXPECT_FALSE(controller->isActiveModelPreloaded());
    ASSERT_TRUE(test::waitUntil([&] { return controller->isActiveModelPreloaded(); }));
    // Fatal on purpose: the lines below call front(), which is undefined on an empty list.
    ASSERT_EQ(stores->warmUp.preloads.size(), 1u);
    EXPECT_EQ(stores->warmUp.preloads.front().first, modelID);
    EXPECT_TRUE(QFile::exists(stores->warmUp.preloads.front().second));
}

TEST_F(DictationControllerStartupTest, StartRegistersShortcutsButNotEscapeAndTeardownUnregistersAll)
{
    DictationHotkey translation{DictationHotkeyKey::t, HotkeyModifiers(HotkeyModifiers::control)};
    stores->translationHotkeyStore.saveTranslationHotkey(translation);
    auto controller = makeController();
    // A copy taken before dictation starts: one registration for the dictation shortcut and one
    // for Ctrl+T. It is the baseline for the count during recording, 2 + 16 = 18.
    const auto registered = system.registrations();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());
    EXPECT_EQ(controller->hotkeyWarningMessage(), std::nullopt);

    controller->startDictationIfAllowed(false, ActiveCaptureKind::dictation);
    EXPECT_TRUE(controller->isCancelHotkeyRegistered());
    // Escape alone and with each of the 15 combinations of held modifiers.
    std::size_t escapes = 0;
    for (const auto& registration : system.registrations())
        escapes += registration.id.id == X11GlobalHotkeyRegistrar::cancelHotkeyID;
    EXPECT_EQ(escapes, 16u);
    EXPECT_EQ(system.registrations().size(), registered.size() + 16u);

    // Destroys the controller while the hotkey system is still alive, so that what teardown leaves
    // registered can be seen.
    controller.reset();
    EXPECT_TRUE(system.registrations().empty());
}

TEST_F(DictationControllerStartupTest, TranslationShortcutEqualToDictationShortcutIsRefused)
{
    stores->translationHotkeyStore.saveTranslationHotkey(DictationHotkey::defaultDictationHotkey());
    auto controller = makeController();
    EXPECT_EQ(
        controller->translationHotkeyWarningMessage(),
        QStringLiteral("Translation shortcut must be different from the dictation shortcut."));
    // Only the dictation shortcut is registered; the equal translation shortcut is held back.
    EXPECT_EQ(system.registrations().size(), 1u);

    // Moving the dictation shortcut away frees the translation shortcut.
    controller->setHotkey({DictationHotkeyKey::d, HotkeyModifiers(HotkeyModifiers::control)});
    EXPECT_EQ(controller->translationHotkeyWarningMessage(), std::nullopt);
    EXPECT_EQ(system.registrations().size(), 2u);
}

TEST_F(DictationControllerStartupTest, RecordingWindowStyleIsReadAsRawValue)
{
    stores->defaults.setString(QStringLiteral("dictation.recording.window.style"),
                               QStringLiteral("none"));
    // The temporary controller is destroyed at the end of this statement, so the second one below
    // starts with no other controller on the registrar.
    EXPECT_EQ(makeController()->recordingWindowStyle(), RecordingWindowStyle::none);
    stores->defaults.setString(QStringLiteral("dictation.recording.window.style"),
                               QStringLiteral("None"));
    // Matching is case-sensitive: "None" is not "none", and an unknown value gives the classic
    // style.
    EXPECT_EQ(makeController()->recordingWindowStyle(), RecordingWindowStyle::classic);
}

} // namespace
} // namespace rezuror
