// The controller's clipboard-history, retention and local-storage actions over the real
// stores and files of a temporary home: what each changes on disk and in the settings
// document, and what it leaves alone.
#include "ControllerHarness.h"

#include "delivery/ClipboardHistoryEntry.h"
#include "meetings/SessionTranscript.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "sessions/SQLiteAgentSessionStore.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "storage/ByteCountFormatting.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace rezuror {
namespace {

using test::ControllerStores;

// The retention test removes this key by hand and then looks whether it is back, which shows
// whether a later call wrote the entries again.
const QString entriesKey = QStringLiteral("dictation.output.clipboard.history.entries");

// Members are built in the order they are declared and destroyed in reverse, and the fixture
// depends on it: `stores` asks `home` for its configuration folder, and `registrar` is constructed
// from `system`. A new member that uses one of these has to be declared after it.
class DictationStorageActionsTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes its files
    // without a valid temporary home.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // Built from the fixture's own stores, so a test can set the stores up first and afterwards
    // compare what the controller reports with what they hold. The result is local to the test
    // body and is therefore destroyed before the fixture's members.
    std::unique_ptr<DictationMenuController> makeController()
    {
        return std::make_unique<DictationMenuController>(stores->dependencies(registrar));
    }

    // With no argument this gives the support folder itself. It only builds the path and creates
    // nothing, so a test that plants a link directly in the folder has to make the folder first.
    QString supportFolder(const QString& relative = {}) const
    {
        return QDir(QDir(home.dataHome()).filePath(QStringLiteral("rezuror"))).filePath(relative);
    }

    // Returns nothing because the ASSERT macros need a void function. A failed assertion leaves
    // this helper alone: the calling test is marked as failed but runs on.
    static void writeFile(const QString& path, qint64 bytes)
    {
        // Missing parents are created here, which is also what gives the links planted later a
        // folder to stand in.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes are really written instead of the file being resized, since a sparse file
        // could take no blocks and make the allocated size meaningless.
        ASSERT_EQ(file.write(QByteArray(bytes, 'a')), bytes);
    }

    // What the disk gives the file, as `du` counts it.
    static qint64 allocatedBytes(const QString& path)
    {
        // `lstat` describes the path itself, so for a link it would measure the link and not the
        // target.
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        // On Linux `st_blocks` counts units of 512 bytes whatever the file system's own block
        // size. With blocks of 4096 bytes a file of 12,000 bytes takes three of them, which is
        // reported as 24 units, or 12,288 bytes.
        return static_cast<qint64>(info.st_blocks) * 512;
    }

    // Each call draws a fresh id, so entries with equal text are still told apart by the calls
    // that take an id.
    static ClipboardHistoryEntry entry(const QString& text, const QDateTime& at, bool pinned)
    {
        ClipboardHistoryEntry value;
        value.id = QUuid::createUuid();
        value.text = text;
        value.timestamp = at;
        value.isPinned = pinned;
        return value;
    }

    // Reads the store and not the controller's list, so it shows what was saved. The store's order
    // is kept, and comparisons with it check the order as well.
    QStringList storedTexts() const
    {
        QStringList texts;
        for (const auto& stored : stores->clipboardHistoryStore.loadClipboardHistoryEntries())
            texts << stored.text;
        return texts;
    }

    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
};

// Links stand in all three retention folders, at the top and one level down. The action has to
// delete the links as directory entries without following them, and must not count their targets
// as freed.
TEST_F(DictationStorageActionsTest, ClearingRetainedAudioRemovesLinksButNeverTheirTargets)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString outsideFile = QDir(outside.path()).filePath(QStringLiteral("keep.wav"));
    // This is far more than the 156,000 bytes of the three recordings together, so a total that
    // counted a link's target would show in the message.
    writeFile(outsideFile, 3'000'000);
    const QString outsideFolder = QDir(outside.path()).filePath(QStringLiteral("folder"));
    writeFile(QDir(outsideFolder).filePath(QStringLiteral("inner.wav")), 40'000);

    writeFile(supportFolder(QStringLiteral("dictation-audio/one.wav")), 48'000);
    writeFile(supportFolder(QStringLiteral("meeting-audio/2026/two.m4a")), 96'000);
    writeFile(supportFolder(QStringLiteral("debug-audio/three.wav")), 12'000);
    // Planted links: to a file outside, to a folder outside, and one deeper down.
    ASSERT_TRUE(
        QFile::link(outsideFile, supportFolder(QStringLiteral("dictation-audio/link.wav"))));
    // A recursive delete that followed this link would reach `inner.wav` in the outside folder.
    ASSERT_TRUE(QFile::link(outsideFolder, supportFolder(QStringLiteral("debug-audio/folder"))));
    ASSERT_TRUE(
        QFile::link(outsideFile, supportFolder(QStringLiteral("meeting-audio/2026/deep.wav"))));
    // Not a retention folder: stays whatever happens.
    writeFile(supportFolder(QStringLiteral("models/model.bin")), 20'000);
    // Measured before the action, because the files are gone afterwards. The sum is of allocated
    // blocks, not lengths: with blocks of 4096 bytes, 48,000, 96,000 and 12,000 bytes become
    // 49,152, 98,304 and 12,288, together 159,744.
    const qint64 freed =
        allocatedBytes(supportFolder(QStringLiteral("dictation-audio/one.wav"))) +
        allocatedBytes(supportFolder(QStringLiteral("meeting-audio/2026/two.m4a"))) +
        allocatedBytes(supportFolder(QStringLiteral("debug-audio/three.wav")));
    // Both switches are turned on beforehand, so the checks at the end would notice if clearing
    // turned one off.
    stores->audioRetentionStore.saveAudioArtifactRetentionSettings({true, true});

    auto controller = makeController();
    controller->performLocalStorageFootprintAction(LocalStorageFootprintAction::clearRetainedAudio);

    EXPECT_EQ(controller->localStorageFootprintActionMessage(),
              QStringLiteral("Cleared ") + formattedFileByteCount(freed) +
                  QStringLiteral(" of retained audio. Retention settings were preserved."));
    // `meeting-audio/2026` stands for everything below it: the subfolder goes as a whole, with the
    // recording and the link inside.
    for (const char* gone : {"dictation-audio/one.wav", "dictation-audio/link.wav",
                             "meeting-audio/2026", "debug-audio/three.wav", "debug-audio/folder"}) {
        const QFileInfo info(supportFolder(QLatin1String(gone)));
        // `exists()` follows a link and is false for one whose target is missing, so `isSymLink()`
        // is needed to notice a link left behind.
        EXPECT_FALSE(info.exists() || info.isSymLink()) << gone;
    }
    // The three retention folders themselves remain; their contents are what is removed.
    for (const char* folder : {"dictation-audio", "meeting-audio", "debug-audio"})
        EXPECT_TRUE(QFileInfo(supportFolder(QLatin1String(folder))).isDir()) << folder;
    // The size is compared, not just the existence, so that a target emptied through its link
    // would fail too.
    EXPECT_EQ(QFileInfo(outsideFile).size(), 3'000'000);
    EXPECT_TRUE(QFileInfo::exists(QDir(outsideFolder).filePath(QStringLiteral("inner.wav"))));
    EXPECT_TRUE(QFileInfo::exists(supportFolder(QStringLiteral("models/model.bin"))));
    // No refresh is requested between the action and this read, so the summary has to reflect the
    // clearing already.
    EXPECT_EQ(controller->localStorageFootprintSummary()
                  .category(LocalStorageFootprintCategoryID::retainedAudio)
                  ->byteCount,
              0);
    // The retention switches are untouched.
    EXPECT_TRUE(controller->saveDictationAudioEnabled());
    EXPECT_TRUE(stores->audioRetentionStore.loadAudioArtifactRetentionSettings().saveMeetingAudio);
}

// The Storage summary counts the saved sessions and agent sessions of the database, and
// every clear action is judged on it: each empties what it names and leaves the sessions and
// agent sessions, counted again afterwards, as they were.
struct ClearCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits that GoogleTest accepts there.
    const char* name;
    LocalStorageFootprintAction action;
    LocalStorageFootprintCategoryID cleared;
};

// Each case runs as a test of its own with a new fixture, so what one action cleared does not
// carry over to the next.
class DictationStorageFootprintCountTest : public DictationStorageActionsTest,
                                           public testing::WithParamInterface<ClearCase> {};

TEST_P(DictationStorageFootprintCountTest, SessionsAndAgentSessionsAreCountedAndKept)
{
    // Both stores are declared before the controller, which receives their addresses, so at the
    // end of the test the controller is destroyed first.
    SQLiteSessionRecordingSummaryStore sessions;
    SQLiteAgentSessionStore agents;
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = 0; i < 2; ++i) {
        const QUuid id = QUuid::createUuid();
        const auto record = SessionRecordingSummaryRecord::make(
            id, start.addSecs(i * 60), start.addSecs(i * 60 + 30), 30, 0, 0,
            QStringLiteral("Standup %1").arg(i), QStringLiteral("hello"), std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, QStringLiteral("manual"), start);
        ASSERT_TRUE(
            sessions.saveSessionRecording(record, SessionTranscript(id, start, start, {}, {}, std::nullopt)).saved);
    }
    // Three agent sessions against two recordings: if the summary mixed up the two counts, the
    // checks below would fail.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(agents.saveAgentSession(
            AgentSessionRecord::make(QUuid::createUuid(), std::nullopt, std::nullopt, std::nullopt,
                                     AgentCompanionID::none, AgentTransportKind::cli,
                                     AgentSessionState::idle, QStringLiteral("Notes %1").arg(i),
                                     start, start),
            {}));
    // Every run fills the history, the clipboard list and the audio folder, whichever of them its
    // action clears, so each case starts from the same state.
    LocalTranscriptionHistoryRecord history;
    history.id = QUuid::createUuid();
    history.timestamp = start;
    history.rawTranscript = QStringLiteral("a dictation");
    ASSERT_TRUE(stores->localStore.appendTranscriptionHistoryRecord(history));
    stores->clipboardHistoryStore.saveClipboardHistoryEntries(
        {entry(QStringLiteral("copied"), start, false)});
    writeFile(supportFolder(QStringLiteral("dictation-audio/one.wav")), 48'000);

    // Set before `dependencies()` is called, while the agent store is put into the dependencies
    // that call returns.
    stores->sessionStore = &sessions;
    auto d = stores->dependencies(registrar);
    d.agentSessionStore = &agents;
    auto controller = std::make_unique<DictationMenuController>(d);
    controller->refreshLocalStorageFootprintSummary();
    // Looks the category up anew on each call, so no pointer from before the action is used after
    // it. A category that is absent gives nullopt, which fails the comparison with a number
    // instead of crashing.
    const auto count = [&](LocalStorageFootprintCategoryID id) {
        const auto* category = controller->localStorageFootprintSummary().category(id);
        return category ? category->count : std::nullopt;
    };
    using ID = LocalStorageFootprintCategoryID;
    EXPECT_EQ(count(ID::sessionRecordings), 2);
    EXPECT_EQ(count(ID::agentWorkspaces), 3);
    const auto* before = controller->localStorageFootprintSummary().category(GetParam().cleared);
    ASSERT_NE(before, nullptr);
    // Without this check the `canClear` of false after the action would prove nothing, since it
    // could have been false all along.
    EXPECT_TRUE(before->canClear) << "nothing to clear in " << GetParam().name;

    controller->performLocalStorageFootprintAction(GetParam().action);

    const auto* after = controller->localStorageFootprintSummary().category(GetParam().cleared);
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(after->canClear) << GetParam().name << " left something behind";
    EXPECT_EQ(count(ID::sessionRecordings), 2);
    EXPECT_EQ(count(ID::agentWorkspaces), 3);
    // The stores are asked directly as well, so a summary that merely kept its old numbers could
    // not hide a loss.
    EXPECT_EQ(sessions.loadSessionRecordings().size(), 2u);
    EXPECT_EQ(agents.loadAgentSessions().size(), 3u);
}

// The lambda takes the case's name, so a failing case is listed with an ending such as
// `/clipboardHistory` instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Actions, DictationStorageFootprintCountTest,
    testing::Values(ClearCase{"transcriptionHistory",
                              LocalStorageFootprintAction::clearTranscriptionHistory,
                              LocalStorageFootprintCategoryID::transcriptionHistory},
                    ClearCase{"clipboardHistory", LocalStorageFootprintAction::clearClipboardHistory,
                              LocalStorageFootprintCategoryID::clipboardHistory},
                    ClearCase{"retainedAudio", LocalStorageFootprintAction::clearRetainedAudio,
                              LocalStorageFootprintCategoryID::retainedAudio}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the link is the retention folder itself. The file behind it stays, and the action reports
// zero bytes in its usual wording, not an error.
TEST_F(DictationStorageActionsTest, ARetentionFolderThatIsALinkLeadingOutIsNotEmptied)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString outsideFile = QDir(outside.path()).filePath(QStringLiteral("voice.wav"));
    writeFile(outsideFile, 10'000);
    // `QFile::link` creates no parent folders and fails if the name is taken, so the support
    // folder is made here and `meeting-audio` is not.
    ASSERT_TRUE(QDir().mkpath(supportFolder()));
    ASSERT_TRUE(QFile::link(outside.path(), supportFolder(QStringLiteral("meeting-audio"))));

    auto controller = makeController();
    controller->performLocalStorageFootprintAction(LocalStorageFootprintAction::clearRetainedAudio);
    EXPECT_TRUE(QFileInfo::exists(outsideFile));
    EXPECT_EQ(controller->localStorageFootprintActionMessage(),
              QStringLiteral("Cleared ") + formattedFileByteCount(0) +
                  QStringLiteral(" of retained audio. Retention settings were preserved."));
}

TEST_F(DictationStorageActionsTest, RetentionPolicyKeepsPinnedAndRecentEntriesOnly)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The ages are one hour, eight days and a pinned 365 days. Thirty days keeps all three; seven
    // days drops the eight-day entry, while the pin protects the oldest one.
    stores->clipboardHistoryStore.saveClipboardHistoryEntries(
        {entry(QStringLiteral("recent"), now.addSecs(-3600), false),
         entry(QStringLiteral("eight days"), now.addDays(-8), false),
         entry(QStringLiteral("pinned year"), now.addDays(-365), true)});
    auto controller = makeController();
    ASSERT_EQ(controller->clipboardHistoryEntries().size(), 3);

    controller->setClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::days30);
    EXPECT_EQ(stores->defaults.stringValue(
                  QStringLiteral("dictation.output.clipboard.history.retention.policy")),
              QStringLiteral("30-days"));
    EXPECT_EQ(controller->clipboardHistoryEntries().size(), 3);

    controller->setClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::days7);
    EXPECT_EQ(storedTexts(),
              (QStringList{QStringLiteral("recent"), QStringLiteral("pinned year")}));
    EXPECT_EQ(controller->clipboardHistoryRetentionPolicy(),
              ClipboardHistoryRetentionPolicy::days7);

    // The same policy again touches nothing; going back to "keep" brings nothing back.
    stores->defaults.removeObject(entriesKey);
    controller->setClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::days7);
    // The key was removed just before, so its absence shows that setting the current policy again
    // wrote no entries.
    EXPECT_FALSE(stores->defaults.contains(entriesKey));
    controller->setClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::disabled);
    // The stored entries were removed above, so these two come from the list the controller holds
    // in memory.
    EXPECT_EQ(controller->clipboardHistoryEntries().size(), 2);

    // Unpinning the old entry under a 7-day policy removes it at once.
    controller->setClipboardHistoryRetentionPolicy(ClipboardHistoryRetentionPolicy::days7);
    // The last entry is "pinned year", and toggling takes its pin away. At 365 days it is then
    // past the seven-day limit.
    controller->togglePinnedClipboardHistoryEntry(controller->clipboardHistoryEntries().last().id);
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("recent")});
    // An unknown id changes nothing.
    controller->togglePinnedClipboardHistoryEntry(QUuid::createUuid());
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("recent")});
}

TEST_F(DictationStorageActionsTest, CopyingAnEntryPutsItsTextAloneOnTheClipboard)
{
    // The text has a line break in it, which has to reach the clipboard unchanged.
    const auto kept =
        entry(QStringLiteral("line one\nline two"), QDateTime::currentDateTimeUtc(), false);
    stores->clipboardHistoryStore.saveClipboardHistoryEntries({kept});
    // History is switched on so that the final count means something: with it on, the copy could
    // have been recorded as a second entry.
    stores->clipboardHistorySettingsStore.saveClipboardHistoryEnabled(true);
    auto controller = makeController();
    stores->resultPasteboard.setString(QStringLiteral("before"));

    controller->copyClipboardHistoryEntryToClipboard(QUuid::createUuid());
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("before"));
    controller->copyClipboardHistoryEntryToClipboard(kept.id);
    EXPECT_EQ(stores->resultPasteboard.string(), kept.text);
    // A copy from the history is no new entry.
    EXPECT_EQ(controller->clipboardHistoryEntries().size(), 1);
}

TEST_F(DictationStorageActionsTest, SequenceTimeoutAndDebugRetentionAreStored)
{
    auto controller = makeController();
    controller->setClipboardHistorySequenceTimeout(ClipboardHistorySequenceTimeout::minutes3);
    EXPECT_EQ(controller->clipboardHistorySequenceTimeout(),
              ClipboardHistorySequenceTimeout::minutes3);
    EXPECT_EQ(stores->defaults.stringValue(
                  QStringLiteral("dictation.output.clipboard.history.sequence.timeout")),
              QStringLiteral("3-minutes"));

    // Debug retention is on until the user turns it off.
    const QString debugKey = QStringLiteral("dictation.debug.retention.enabled");
    EXPECT_TRUE(controller->debugArtifactRetentionEnabled());
    controller->setDebugArtifactRetentionEnabled(true);
    // Turning on what is already on by default stores nothing, so the key stays absent until the
    // user really changes the setting.
    EXPECT_FALSE(stores->defaults.contains(debugKey));
    controller->setDebugArtifactRetentionEnabled(false);
    EXPECT_FALSE(controller->debugArtifactRetentionEnabled());
    EXPECT_EQ(stores->defaults.boolValue(debugKey), false);
    EXPECT_FALSE(controller->localStorageFootprintContext().debugAudioRetentionEnabled);
    // Now the key holds false, so turning retention on has to store an explicit true.
    controller->setDebugArtifactRetentionEnabled(true);
    EXPECT_EQ(stores->defaults.boolValue(debugKey), true);
    EXPECT_TRUE(controller->localStorageFootprintContext().debugAudioRetentionEnabled);
}

TEST_F(DictationStorageActionsTest, CopyingTheSupportPathCopiesTheAbbreviatedPath)
{
    auto controller = makeController();
    // The temporary home is shown as `~`, so neither the summary nor the clipboard contains its
    // real path.
    ASSERT_EQ(controller->localStorageFootprintSummary().appSupportDisplayPath,
              QStringLiteral("~/.local/share/rezuror"));
    controller->copyLocalStorageAppSupportPathToClipboard();
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("~/.local/share/rezuror"));
    EXPECT_EQ(controller->localStorageFootprintActionMessage(),
              QStringLiteral("Copied the abbreviated data folder path."));
}

} // namespace
} // namespace rezuror
