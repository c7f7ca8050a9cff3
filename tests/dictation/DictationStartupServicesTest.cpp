// Audio retention, the sequential-paste shortcut and the storage footprint as the controller
// starts them, against the real stores in a temporary home.
#include "ControllerHarness.h"

#include "delivery/ClipboardHistoryEntry.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;

// Checks the services that a DictationMenuController sets up from stored settings while it is
// being built, and how they follow later changes. Each test writes its settings first and then
// builds the controller, since construction is what applies them. After that it changes a setting
// through the controller and looks at the stores, the recorder and the registered shortcuts, which
// have to stay in step. No capture is started in these tests.
class DictationStartupServicesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // The caller owns the controller, so it is destroyed at the end of the test body, before the
    // stores and the registrar it points to.
    std::unique_ptr<DictationMenuController> makeController()
    {
        return std::make_unique<DictationMenuController>(stores->dependencies(registrar));
    }

    // The folder in which kept dictation recordings are expected, under the data home and not the
    // config home that the stores use. It merely builds the path and does not create the folder.
    QString dictationAudioFolder() const
    {
        return QDir(home.dataHome()).filePath(QStringLiteral("rezuror/dictation-audio"));
    }

    // Gives each entry an ID of its own, so entries with equal text would still be distinct.
    static ClipboardHistoryEntry entry(const QString& text, const QDateTime& at)
    {
        ClipboardHistoryEntry value;
        value.id = QUuid::createUuid();
        value.text = text;
        value.timestamp = at;
        return value;
    }

    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
};

TEST_F(DictationStartupServicesTest, RecorderKeepsDictationsOnlyWhileRetentionIsOn)
{
    // Dictation audio is kept and meeting audio is not. The two differ so that a mix-up of the
    // flags would show.
    stores->audioRetentionStore.saveAudioArtifactRetentionSettings({true, false});
    auto controller = makeController();
    EXPECT_TRUE(controller->saveDictationAudioEnabled());
    EXPECT_FALSE(controller->saveMeetingAudioEnabled());
    EXPECT_EQ(stores->startRecorder.debugAudioRetentionDirectoryURL(), dictationAudioFolder());

    // Switching off has to do two things at once: take the folder away from the running recorder
    // and write the new setting to the store, so that it still holds at the next start.
    controller->setSaveDictationAudioEnabled(false);
    EXPECT_FALSE(stores->startRecorder.debugAudioRetentionDirectoryURL().has_value());
    EXPECT_FALSE(stores->audioRetentionStore.loadAudioArtifactRetentionSettings().saveDictationAudio);
    // The meeting flag is written with it, unchanged.
    EXPECT_FALSE(stores->audioRetentionStore.loadAudioArtifactRetentionSettings().saveMeetingAudio);

    controller->setSaveDictationAudioEnabled(true);
    // Switching on again gives the recorder the same folder as at the start, without a new
    // controller.
    EXPECT_EQ(stores->startRecorder.debugAudioRetentionDirectoryURL(), dictationAudioFolder());
}

TEST_F(DictationStartupServicesTest, DefaultRetentionKeepsNoDictationRecording)
{
    // The recorder already has a folder before the controller exists. With retention off by
    // default, construction has to clear it and not just leave the recorder as it was.
    stores->startRecorder.setDebugAudioRetentionDirectoryURL(QStringLiteral("/elsewhere"));
    auto controller = makeController();
    EXPECT_FALSE(controller->saveDictationAudioEnabled());
    EXPECT_FALSE(stores->startRecorder.debugAudioRetentionDirectoryURL().has_value());
}

TEST_F(DictationStartupServicesTest, SequentialPasteShortcutFollowsTheClipboardHistorySwitch)
{
    // Control+Option+V is saved together with the history switched on, since the shortcut is
    // registered when both are present.
    const DictationHotkey shortcut{DictationHotkeyKey::v, HotkeyModifiers(HotkeyModifiers::control |
                                                                          HotkeyModifiers::option)};
    stores->sequentialPasteHotkeySettings.saveSequentialPasteHotkey(shortcut);
    stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(true);
    auto controller = makeController();
    EXPECT_TRUE(controller->clipboardHistoryEnabled());
    EXPECT_EQ(stores->sequentialPasteDesktop.registrations().size(), 1u);

    // Switching the history off gives the shortcut back to the system and saves the switch. The
    // shortcut itself stays saved, which is why switching on again below registers it without a
    // new choice.
    controller->setClipboardHistoryEnabled(false);
    EXPECT_TRUE(stores->sequentialPasteDesktop.registrations().empty());
    EXPECT_FALSE(stores->clipboardHistorySettingsStore.loadClipboardHistoryEnabled());

    controller->setClipboardHistoryEnabled(true);
    EXPECT_EQ(stores->sequentialPasteDesktop.registrations().size(), 1u);
}

TEST_F(DictationStartupServicesTest, SequentialPasteWithoutTheHistoryRegistersNothing)
{
    // A saved shortcut alone is not enough: the history is off by default, so nothing may be
    // registered.
    stores->sequentialPasteHotkeySettings.saveSequentialPasteHotkey(
        {DictationHotkeyKey::v, HotkeyModifiers(HotkeyModifiers::control)});
    auto controller = makeController();
    EXPECT_FALSE(controller->clipboardHistoryEnabled());
    EXPECT_TRUE(stores->sequentialPasteDesktop.registrations().empty());
}

TEST_F(DictationStartupServicesTest, FootprintIsComputedAtStartAndClearingTheClipboardKeepsSettings)
{
    // One reading of the clock serves both entries. They are 0 and 60 seconds old, well inside the
    // 7 days of the retention policy, so neither is dropped for its age when the controller
    // starts.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(true);
    stores->clipboardHistorySettingsStore.saveClipboardHistoryRetentionPolicy(
        ClipboardHistoryRetentionPolicy::days7);
    stores->clipboardHistoryStore.saveClipboardHistoryEntries(
        {entry(QStringLiteral("one"), now), entry(QStringLiteral("two"), now.addSecs(-60))});
    // No file is handed over with the model, yet its size has to count as more than zero in the
    // footprint below.
    ASSERT_TRUE(stores->modelStore.markModelDownloaded(QStringLiteral("whisper-tiny-en"), std::nullopt)
                    .has_value());
    auto controller = makeController();

    // Read right after construction, with no refresh asked for, which shows that the footprint is
    // computed at the start.
    const LocalStorageFootprintContext context = controller->localStorageFootprintContext();
    EXPECT_EQ(context.clipboardEntryCount, 2);
    EXPECT_EQ(context.clipboardRetentionPolicyDescription.toStdString(), "7 days");
    EXPECT_TRUE(context.isClipboardHistoryEnabled);
    EXPECT_EQ(context.downloadedModelCount, 1);
    EXPECT_GT(context.downloadedModelBytes, 0);
    const auto* clipboard = controller->localStorageFootprintSummary().category(
        LocalStorageFootprintCategoryID::clipboardHistory);
    // Fatal, because the category is looked up by ID and gives a null pointer when it is absent.
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->count, 2);

    // Clearing has to reach the stored entries and the computed footprint alike, while the history
    // switch and the retention policy stay as they were saved.
    controller->performLocalStorageFootprintAction(LocalStorageFootprintAction::clearClipboardHistory);
    EXPECT_TRUE(stores->clipboardHistoryStore.loadClipboardHistoryEntries().isEmpty());
    EXPECT_EQ(controller->localStorageFootprintContext().clipboardEntryCount, 0);
    EXPECT_EQ(controller->localStorageFootprintSummary()
                  .category(LocalStorageFootprintCategoryID::clipboardHistory)
                  ->count,
              0);
    // Fatal, because the message is read through the optional on the next step.
    ASSERT_TRUE(controller->localStorageFootprintActionMessage().has_value());
    EXPECT_EQ(controller->localStorageFootprintActionMessage()->toStdString(),
              "Clipboard history entries were cleared. Clipboard settings and sequential paste "
              "shortcut were preserved.");
    EXPECT_TRUE(stores->clipboardHistorySettingsStore.loadClipboardHistoryEnabled());
    EXPECT_EQ(stores->clipboardHistorySettingsStore.loadClipboardHistoryRetentionPolicy(),
              ClipboardHistoryRetentionPolicy::days7);
}

TEST_F(DictationStartupServicesTest, OpeningTheSupportFolderShowsTheFolderOfTheSummary)
{
    auto controller = makeController();
    // Taken from the summary before the action, so the folder that is opened can be compared with
    // the one the user was shown.
    const auto folder = controller->localStorageFootprintSummary().appSupportURL;
    ASSERT_TRUE(folder.has_value());
    controller->performLocalStorageFootprintAction(LocalStorageFootprintAction::openAppSupportFolder);
    // Comparing the whole list also requires that the folder is opened once.
    EXPECT_EQ(stores->openedFolders, std::vector<QString>{*folder});
    EXPECT_EQ(controller->localStorageFootprintActionMessage(),
              QStringLiteral("Opened the rezuror data folder."));
}

} // namespace
} // namespace rezuror
