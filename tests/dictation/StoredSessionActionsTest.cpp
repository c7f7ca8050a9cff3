// The controller's actions on stored sessions over a real SQLite database and real workspace
// folders: the detail cache, retitling a session (and its linked agent sessions), naming a
// speaker, the agent workspace and its folder, the preview line, copying and the chat
// availability.
#include "ControllerHarness.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "refinement/UserDefaultsCLIAgentSettingsStore.h"
#include "sessions/AgentWorkspaceFolder.h"
#include "sessions/FileSystemAgentSessionWorkspaceManager.h"
#include "sessions/SQLiteAgentSessionStore.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "storage/LocalStorageLocations.h"
#include "support/StoredSessionFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::ControllerStores;

// Counts the detail loads the controller asks of the real store.
class CountingSessionStore final : public SessionRecordingSummaryStoring {
public:
    // Takes the same folder as the agent store in the fixture, so both work on one database file.
    explicit CountingSessionStore(const QString& appSupport) : store_(appSupport) {}
    SessionRecordingSaveOutcome saveSessionRecording(const SessionRecordingSummaryRecord& record,
                                                     const SessionTranscript& transcript) override
    {
        return store_.saveSessionRecording(record, transcript);
    }
    std::optional<SessionRecordingSummaryRecord> loadSessionRecording(const QUuid& id) override
    {
        return store_.loadSessionRecording(id);
    }
    std::vector<SessionRecordingSummaryRecord> loadSessionRecordings() override { return store_.loadSessionRecordings(); }
    std::optional<SessionRecordingDetail> loadSessionRecordingDetail(const QUuid& id) override
    {
        // Counted before the real load, so a request for an unknown session counts too.
        ++detailLoads;
        return store_.loadSessionRecordingDetail(id);
    }
    void deleteSessionRecording(const QUuid& id) override { store_.deleteSessionRecording(id); }
    void updateSessionRecordingTitle(const QUuid& sessionID, const std::optional<QString>& title) override
    {
        store_.updateSessionRecordingTitle(sessionID, title);
    }
    void updateSessionSpeakerDisplayName(const QUuid& sessionID, const QString& speakerID,
                                         const std::optional<QString>& displayName) override
    {
        store_.updateSessionSpeakerDisplayName(sessionID, speakerID, displayName);
    }

    // Tells a cached answer from a repeated load. Calls to the other load methods leave it alone.
    int detailLoads = 0;

private:
    SQLiteSessionRecordingSummaryStore store_;
};

// Every segment gets the same fixed time, which is also the start of the meeting in storeMeeting,
// so nothing depends on the clock.
TranscriptSegment actionSegment(int index, TranscriptAudioSource source, const QString& speaker,
                                const QString& text)
{
    return test::storedSegment(index, source, speaker, text, QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::UTC));
}

using test::storedSpeaker;

// Runs a controller over real stores that live in a temporary folder. Tests usually write a
// meeting straight to the store, call the controller, and then compare three views: the
// controller's own lists, the agent store and the raw database rows.
class StoredSessionActionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
        // controller.
        ASSERT_TRUE(home.isValid());
        // Starts from the harness's dependencies and swaps in the real stores; whatever is not
        // replaced below stays as the harness set it.
        auto d = stores->dependencies(registrar);
        d.sessionRecordingStore = &sessionStore;
        d.agentSessionStore = &agentStore;
        d.agentSessionWorkspaceManager = &workspaceManager;
        // Must be the manager's own root: folders are created under it, and the opening tests
        // expect just folders below it to be shown.
        d.agentWorkspacesRoot = workspaceManager.workspacesRoot();
        d.cliAgentSettingsStore = &agentSettingsStore;
        // Built while the database is still empty, so a meeting stored later is not known to this
        // controller from its start.
        controller = std::make_unique<DictationMenuController>(d);
        stores->controller = controller.get();
    }

    // A stored meeting: the user and one participant, with an optional summary.
    SessionRecordingSummaryRecord storeMeeting(std::optional<QString> summary = std::nullopt,
                                               QString fullTranscript = QStringLiteral("Hello there. Hi, welcome."),
                                               QString source = QStringLiteral("manual"),
                                               std::optional<QString> translated = std::nullopt)
    {
        // A new id on each call lets one test store several meetings side by side.
        const QUuid id = QUuid::createUuid();
        const QDateTime start(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::UTC);
        // One segment comes from the microphone and one from the system audio, each with its own
        // speaker, so tests can rename "speaker_1" and count two segments.
        const SessionTranscript transcript(
            id, start, start.addSecs(30),
            {actionSegment(0, TranscriptAudioSource::microphone, QStringLiteral("you"),
                           QStringLiteral("Hello there.")),
             actionSegment(1, TranscriptAudioSource::system, QStringLiteral("speaker_1"),
                           QStringLiteral("Hi, welcome."))},
            {storedSpeaker(id, QStringLiteral("you"), 0),
             storedSpeaker(id, QStringLiteral("speaker_1"), 8)},
            std::nullopt);
        // The two language codes are set just when a translation is given, so a plain meeting
        // carries neither.
        const auto record = SessionRecordingSummaryRecord::make(
            id, start, start.addSecs(30), 30, 2, 2, std::nullopt, fullTranscript, summary, translated,
            translated ? std::optional(QStringLiteral("en")) : std::nullopt,
            translated ? std::optional(QStringLiteral("de")) : std::nullopt, source, start.addSecs(31));
        // Goes to the store directly and does not tell the controller. EXPECT is used because
        // ASSERT needs a function that returns void.
        EXPECT_TRUE(sessionStore.saveSessionRecording(record, transcript).saved);
        // This is the record as it was passed in, not one read back from the database.
        return record;
    }

    QString databasePath() const
    {
        // Derived from the same folder the stores were given, so the query reads the file they
        // write.
        return QDir(*LocalStorageLocations::rootDirectory(appSupport)).filePath(LocalStorageLocations::databaseFileName);
    }
    // The rows as the sqlite3 tool prints them, columns separated by "|".
    QStringList rows(const QString& sql) const
    {
        // A separate process has its own connection, so it sees what was really committed and not
        // what a store object holds in memory. The sqlite3 tool has to be on the path.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {databasePath(), sql});
        EXPECT_TRUE(sqlite.waitForFinished(30000)) << "sqlite3 did not finish";
        EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
        // Dropping empty parts removes the piece after the last newline. It would also drop a row
        // whose single column prints as nothing, which is how sqlite3 shows NULL by default; a
        // test for NULL therefore selects "title IS NULL" and expects "1".
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // QUuid prints lower case, while the id columns are compared in upper case without braces.
    static QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

    // Declared first and so destroyed last: the folder outlives the stores that keep their files
    // in it.
    QTemporaryDir home;
    std::unique_ptr<ControllerStores> stores = std::make_unique<ControllerStores>(home.path());
    platform::InMemoryGlobalHotKeys hotKeys;
    // Is given hotKeys, so it has to be declared after it.
    X11GlobalHotkeyRegistrar registrar{hotKeys};
    // Members are initialised in the order of declaration, so this path must stay above the three
    // stores that use it.
    QString appSupport = home.filePath(QStringLiteral("support"));
    CountingSessionStore sessionStore{appSupport};
    SQLiteAgentSessionStore agentStore{appSupport};
    FileSystemAgentSessionWorkspaceManager workspaceManager{appSupport};
    platform::JsonFileUserDefaults agentDefaults{home.filePath(QStringLiteral("agent.json"))};
    UserDefaultsCLIAgentSettingsStore agentSettingsStore{agentDefaults};
    // Declared last so that it is destroyed first, while the stores whose addresses it was given
    // still exist.
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(StoredSessionActionsTest, ExpandingASessionTwiceLoadsItsDetailOnce)
{
    const auto record = storeMeeting();
    int published = 0;
    // Connected before the first load; otherwise the one expected signal would be missed.
    QObject::connect(controller.get(), &DictationMenuController::meetingSessionChanged, [&] { ++published; });
    controller->loadSessionRecordingDetailIfNeeded(record.id);
    // The second call must be answered from the cache, with neither a store load nor another
    // signal.
    controller->loadSessionRecordingDetailIfNeeded(record.id);
    EXPECT_EQ(sessionStore.detailLoads, 1);
    EXPECT_EQ(published, 1);
    ASSERT_TRUE(controller->sessionRecordingDetailsByID().contains(record.id));
    EXPECT_EQ(controller->sessionRecordingDetailsByID().at(record.id).segments.size(), 2u);

    // A new random id matches no stored session, so the cache keeps its single entry.
    controller->loadSessionRecordingDetailIfNeeded(QUuid::createUuid());
    EXPECT_EQ(controller->sessionRecordingDetailsByID().size(), 1u) << "an unknown session caches nothing";
}

TEST_F(StoredSessionActionsTest, ABlankTitleIsStoredAsNoneAndTheLinkedAgentSessionTakesTheDefaultTitle)
{
    const auto record = storeMeeting();
    // Creates the linked agent session. Without it the rename would have nothing to carry the
    // title over to.
    ASSERT_TRUE(controller->prepareAgentWorkspace(record.id));
    // The padding must be gone in all three places checked below: the database row, the agent
    // session and the controller's summary list.
    controller->renameSessionTitle(record.id, QStringLiteral("  Budget review \n"));
    EXPECT_EQ(rows(QStringLiteral("SELECT title FROM session_recordings")), QStringList{QStringLiteral("Budget review")});
    ASSERT_EQ(agentStore.loadAgentSessions().size(), 1u);
    EXPECT_EQ(agentStore.loadAgentSessions().front().title, QStringLiteral("Budget review"));
    ASSERT_EQ(controller->sessionRecordingSummaries().size(), 1u);
    EXPECT_EQ(controller->sessionRecordingSummaries().front().title, QStringLiteral("Budget review"));

    // Whitespace trims to an empty title, which is stored as NULL and not as an empty string.
    controller->renameSessionTitle(record.id, QStringLiteral("   "));
    EXPECT_EQ(rows(QStringLiteral("SELECT title IS NULL FROM session_recordings")), QStringList{QStringLiteral("1")});
    // Uses the controller's own formatter for the start time, so the test does not fix a date
    // format.
    const QString defaultTitle =
        QStringLiteral("Session chat \u2022 ") + DictationMenuController::sessionStartDisplayText(record.startedAt);
    EXPECT_EQ(agentStore.loadAgentSessions().front().title, defaultTitle);
    EXPECT_FALSE(controller->sessionRecordingSummaries().front().title);
}

TEST_F(StoredSessionActionsTest, AnAgentSessionThatAlreadyCarriesTheTitleIsLeftAlone)
{
    const auto record = storeMeeting();
    ASSERT_TRUE(controller->prepareAgentWorkspace(record.id));
    controller->renameSessionTitle(record.id, QStringLiteral("Budget review"));
    // Taken after the first rename, which does change the agent session; the second one must not.
    const auto before = agentStore.loadAgentSessions().front();
    // Differs by a trailing space alone, so after trimming it equals the title already stored.
    controller->renameSessionTitle(record.id, QStringLiteral("Budget review "));
    EXPECT_EQ(agentStore.loadAgentSessions().front(), before) << "record and updatedAt unchanged";
}

TEST_F(StoredSessionActionsTest, ASpeakerNameIsTrimmedStoredAndShownInTheCachedDetail)
{
    const auto record = storeMeeting();
    // Fills the cache first, so that the rename has an entry to update and the load count can stay
    // at one.
    controller->loadSessionRecordingDetailIfNeeded(record.id);
    // The speaker id is padded as well: it has to be trimmed before it can match the stored
    // "speaker_1".
    controller->renameSessionSpeaker(record.id, QStringLiteral(" speaker_1 "), QStringLiteral("  Alice  "));
    EXPECT_EQ(rows(QStringLiteral("SELECT speaker_id, display_name FROM session_speakers WHERE display_name IS NOT NULL")),
              QStringList{QStringLiteral("speaker_1|Alice")});
    const auto& cached = controller->sessionRecordingDetailsByID().at(record.id);
    EXPECT_EQ(cached.speakerLabel(QStringLiteral("speaker_1")), QStringLiteral("Alice"));
    EXPECT_EQ(sessionStore.detailLoads, 1) << "the cached detail is updated in place";

    // A blank name clears the stored one, and the label falls back to something other than
    // "Alice".
    controller->renameSessionSpeaker(record.id, QStringLiteral("speaker_1"), QStringLiteral("   "));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM session_speakers WHERE display_name IS NOT NULL")),
              QStringList{QStringLiteral("0")});
    // Looked up again after the rename. The test leaves the exact fallback label open.
    EXPECT_NE(controller->sessionRecordingDetailsByID().at(record.id).speakerLabel(QStringLiteral("speaker_1")),
              QStringLiteral("Alice"));

    // No speaker has a name at this point, so a stray write of "Bob" would raise the count from 0.
    controller->renameSessionSpeaker(record.id, QStringLiteral("  "), QStringLiteral("Bob"));
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM session_speakers WHERE display_name IS NOT NULL")),
              QStringList{QStringLiteral("0")})
        << "a blank speaker identifier writes nothing";
}

TEST_F(StoredSessionActionsTest, SessionsStoredByAnEarlierRunAreListedAtStartWithTheirDetails)
{
    const auto record = storeMeeting(QStringLiteral("Budget agreed."));
    // Shares just the recording store with the fixture; the agent stores are left as the harness
    // provides them.
    auto d = stores->dependencies(registrar);
    d.sessionRecordingStore = &sessionStore;
    // Nothing asks this controller to load anything, so both the list and the cached detail must
    // come from its constructor.
    const DictationMenuController restarted(d);
    ASSERT_EQ(restarted.sessionRecordingSummaries().size(), 1u);
    EXPECT_EQ(restarted.sessionRecordingSummaries().front().id, record.id);
    ASSERT_TRUE(restarted.sessionRecordingDetailsByID().contains(record.id));
    EXPECT_EQ(restarted.sessionRecordingDetailsByID().at(record.id).segments.size(), 2u);
}

TEST_F(StoredSessionActionsTest, RetitlingRebuildsTheLoadedDetailsWithTheNewTitleAndDropsUnlistedOnes)
{
    const auto record = storeMeeting();
    controller->loadSessionRecordingDetailIfNeeded(record.id);
    controller->renameSessionTitle(record.id, QStringLiteral(" Budget review "));
    ASSERT_TRUE(controller->sessionRecordingDetailsByID().contains(record.id));
    // The cached detail holds its own copy of the record, so a rename that updated the summary
    // list alone would leave the old title here.
    EXPECT_EQ(controller->sessionRecordingDetailsByID().at(record.id).record.title, QStringLiteral("Budget review"))
        << "a title draft seeded from the detail shows the stored title";

    const auto other = storeMeeting();
    controller->loadSessionRecordingDetailIfNeeded(other.id);
    // Deleted behind the controller's back: its detail stays cached until something refreshes the
    // list.
    sessionStore.deleteSessionRecording(other.id);
    // Renaming the first session is what triggers the clean-up of the other one. The empty title
    // also clears "Budget review" again.
    controller->renameSessionTitle(record.id, QString());
    EXPECT_FALSE(controller->sessionRecordingDetailsByID().contains(other.id));
    EXPECT_FALSE(controller->sessionRecordingDetailsByID().at(record.id).record.title);
}

TEST_F(StoredSessionActionsTest, NamingASpeakerOfAnUncachedSessionLoadsAndCachesItWithTheName)
{
    const auto record = storeMeeting();
    // No detail was loaded beforehand, so the rename has to fetch and cache it by itself.
    controller->renameSessionSpeaker(record.id, QStringLiteral("speaker_1"), QStringLiteral("Alice"));
    ASSERT_TRUE(controller->sessionRecordingDetailsByID().contains(record.id));
    EXPECT_EQ(controller->sessionRecordingDetailsByID().at(record.id).speakerLabel(QStringLiteral("speaker_1")),
              QStringLiteral("Alice"));
}

TEST_F(StoredSessionActionsTest, PreparingTheWorkspaceMakesOneIdleAgentSessionAndAFolderUnderTheRoot)
{
    CLIAgentSettings settings;
    // The spaces must not reach the database: the row below expects plain "codex" as companion_id.
    settings.selectedAgentID = QStringLiteral(" codex ");
    settings.preferredTransport = AgentTransportPreference::acp;
    // Saved before the workspace is prepared, because the new agent session takes its companion
    // and transport from these settings.
    agentSettingsStore.saveCLIAgentSettings(settings);
    const auto record = storeMeeting();

    const auto first = controller->prepareAgentWorkspace(record.id);
    ASSERT_TRUE(first);
    // Both sides of the prefix check are canonical, since a link in the path of the temporary
    // folder would otherwise make equal places look different.
    const QString root = QFileInfo(*workspaceManager.workspacesRoot()).canonicalFilePath();
    const QFileInfo folder(first->toLocalFile());
    EXPECT_TRUE(folder.isDir());
    // The added slash rules out the root itself and a neighbour whose name merely begins with the
    // root's name.
    EXPECT_TRUE(folder.canonicalFilePath().startsWith(root + QLatin1Char('/'))) << folder.filePath().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT linked_session_recording_id, companion_id, transport_kind, state FROM "
                                  "agent_sessions")),
              QStringList{idText(record.id) + QStringLiteral("|codex|acp|idle")});
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM agent_messages")), QStringList{QStringLiteral("0")});
    const auto agent = agentStore.loadAgentSessions().front();
    EXPECT_EQ(agent.workspacePath, folder.filePath());

    // Asking again returns the same folder and adds no second row.
    const auto second = controller->prepareAgentWorkspace(record.id);
    EXPECT_EQ(second, first);
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM agent_sessions")), QStringList{QStringLiteral("1")})
        << "the linked agent session is reused";
    EXPECT_FALSE(controller->prepareAgentWorkspace(QUuid::createUuid()))
        << "a session that is not stored has no workspace";
}

TEST_F(StoredSessionActionsTest, OpeningTheWorkspaceShowsOnlyAFolderInsideTheWorkspacesRoot)
{
    const auto record = storeMeeting();
    // Called without preparing first, so opening has to create the workspace on its own.
    ASSERT_TRUE(controller->openAgentWorkspace(record.id));
    ASSERT_EQ(stores->openedFolders.size(), 1u);
    const QString opened = stores->openedFolders.front();
    // Preparing again reuses the session, so it names the folder that was just opened. The opened
    // path is the canonical one.
    EXPECT_EQ(opened, QFileInfo(controller->prepareAgentWorkspace(record.id)->toLocalFile()).canonicalFilePath());

    // A damaged row whose workspace points outside: the manager writes a new folder under the
    // root, and only that one is ever shown.
    auto agent = agentStore.loadAgentSessions().front();
    QTemporaryDir outside;
    // This folder does exist, so turning it down has to depend on where it lies.
    agent.workspacePath = outside.path();
    agent.workspaceID = QStringLiteral("../../elsewhere");
    ASSERT_TRUE(agentStore.saveAgentSession(agent, {}));
    // The list grows with each opening, so it is emptied to leave just the next result.
    stores->openedFolders.clear();
    ASSERT_TRUE(controller->openAgentWorkspace(record.id));
    ASSERT_EQ(stores->openedFolders.size(), 1u);
    EXPECT_FALSE(stores->openedFolders.front().startsWith(outside.path()));
    EXPECT_TRUE(stores->openedFolders.front().startsWith(QFileInfo(*workspaceManager.workspacesRoot()).canonicalFilePath()));

    stores->openedFolders.clear();
    EXPECT_FALSE(controller->openAgentWorkspace(QUuid::createUuid()));
    EXPECT_TRUE(stores->openedFolders.empty());
}

struct FolderCase {
    const char* name;
    QString folder; // relative to the test's temporary folder; "<root>" is the workspaces root
    // True when a folder must come back, false when the answer must be empty.
    bool opens;
};

// Calls openableAgentWorkspaceFolder directly on a small folder tree, with no controller or
// database involved.
class AgentWorkspaceFolderContainment : public testing::TestWithParam<FolderCase> {};

TEST_P(AgentWorkspaceFolderContainment, OpensOnlyExistingFoldersBelowTheRoot)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    QDir dir(base.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("root/meeting-chat-1")));
    // Shares its first letters with "root", so a plain text comparison of the paths would wrongly
    // accept it.
    ASSERT_TRUE(dir.mkpath(QStringLiteral("rootless")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("outside")));
    QFile file(dir.filePath(QStringLiteral("root/notes.desktop")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The link lies inside the root but its target does not, which shows up just when the path is
    // resolved.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside")), dir.filePath(QStringLiteral("root/link"))));
    const QString root = dir.filePath(QStringLiteral("root"));
    const QString folder = dir.filePath(GetParam().folder);
    const auto openable = openableAgentWorkspaceFolder(folder, root);
    EXPECT_EQ(openable.has_value(), GetParam().opens) << folder.toStdString();
    if (openable) {
        // What comes back is the resolved path and not the text that was passed in.
        EXPECT_EQ(*openable, QFileInfo(folder).canonicalFilePath());
    }
}

// The "root/../outside" case begins with the root's path as text yet resolves to a folder beside
// it, and "meeting-chat-2" is not created at all. GoogleTest accepts letters, digits and
// underscores in these names, hence the run-together words.
INSTANTIATE_TEST_SUITE_P(
    Folders, AgentWorkspaceFolderContainment,
    testing::Values(FolderCase{"AWorkspaceBelowTheRoot", QStringLiteral("root/meeting-chat-1"), true},
                    FolderCase{"TheRootItself", QStringLiteral("root"), false},
                    FolderCase{"AFolderBesideTheRoot", QStringLiteral("rootless"), false},
                    FolderCase{"DotDotOutOfTheRoot", QStringLiteral("root/../outside"), false},
                    FolderCase{"ALinkOutOfTheRoot", QStringLiteral("root/link"), false},
                    FolderCase{"AFileBelowTheRoot", QStringLiteral("root/notes.desktop"), false},
                    FolderCase{"AMissingFolder", QStringLiteral("root/meeting-chat-2"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoredSessionActionsTest, ThePreviewLineTakesTheFirstRuleThatGivesText)
{
    // The preview is the first line with text, trimmed; the blank lines before it and the line
    // after it are left out.
    const auto summarised = storeMeeting(QStringLiteral("\n\n   The team agreed on the budget.  \nNext line"));
    EXPECT_EQ(controller->sessionSummaryPreview(summarised), QStringLiteral("The team agreed on the budget."));

    // Records built by the store trim a blank translation away; one that still carries it
    // is previewed past its summary.
    auto blankTranslation = storeMeeting(QStringLiteral("Summary words"), QStringLiteral("\n  Guten Tag.\n"),
                                         QStringLiteral("dictation_translation"), QStringLiteral("Hallo"));
    // Changed in the returned record after saving, so the blank value exists just in this copy.
    blankTranslation.translatedTranscript = QStringLiteral("   ");
    EXPECT_EQ(controller->sessionSummaryPreview(blankTranslation), QStringLiteral("Guten Tag."))
        << "not the summary: the translation is present but blank";
    // Once the detail is cached its first segment wins over the record's full transcript: the same
    // record gave "Guten Tag." a moment ago.
    controller->loadSessionRecordingDetailIfNeeded(blankTranslation.id);
    EXPECT_EQ(controller->sessionSummaryPreview(blankTranslation), QStringLiteral("Hello there."))
        << "the cached detail's first segment";

    // With a translation that has text, the translation wins over the summary, even though the
    // source is written with padding and capitals.
    const auto translated = storeMeeting(QStringLiteral("Summary words"), QStringLiteral("Hallo."),
                                         QStringLiteral(" Dictation_Translation "), QStringLiteral("\nHello.\n"));
    EXPECT_EQ(controller->sessionSummaryPreview(translated), QStringLiteral("Hello."));

    const auto plain = storeMeeting(std::nullopt, QStringLiteral(" \n First words. \n"));
    EXPECT_EQ(controller->sessionSummaryPreview(plain), QStringLiteral("First words."));
    // The stored segments do have text, but no detail is cached for this meeting, and the preview
    // does not load one to find it.
    const auto empty = storeMeeting(std::nullopt, QStringLiteral("  \n "));
    EXPECT_EQ(controller->sessionSummaryPreview(empty), QStringLiteral("No transcript available."));
}

// A copied meeting transcript used to enter the clipboard history, where Home listed it as a
// dictation.
TEST_F(StoredSessionActionsTest, CopyingPutsTheTrimmedTextOnTheClipboardButNotInTheDictationHistory)
{
    // The history has to be on, or the empty list checked below would prove nothing.
    controller->setClipboardHistoryEnabled(true);
    controller->copySessionTextToClipboard(QStringLiteral("  The summary.\n"));
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("The summary."));
    EXPECT_TRUE(controller->clipboardHistoryEntries().isEmpty());

    // Text that trims to nothing is not copied, so the earlier clipboard content remains.
    controller->copySessionTextToClipboard(QStringLiteral(" \n\t "));
    EXPECT_EQ(stores->resultPasteboard.string(), QStringLiteral("The summary."));
    EXPECT_TRUE(controller->clipboardHistoryEntries().isEmpty());
}

struct ChatCase {
    const char* name;
    QString selectedAgent;
    // Empty when the chat is unavailable but no explanation is given.
    std::optional<QString> reason;
};

// The base fixture is already a testing::Test, so the parameter comes in through
// WithParamInterface and not TestWithParam.
class EmbeddedMeetingChat : public StoredSessionActionsTest, public testing::WithParamInterface<ChatCase> {};

TEST_P(EmbeddedMeetingChat, IsNeverAvailableAndSaysWhyForTheKnownCompanions)
{
    CLIAgentSettings settings;
    settings.selectedAgentID = GetParam().selectedAgent;
    // The controller already exists by now, so it has to pick up a selection saved after its
    // construction.
    agentSettingsStore.saveCLIAgentSettings(settings);
    EXPECT_EQ(controller->embeddedMeetingChatAvailability(),
              (EmbeddedMeetingChatAvailability{false, GetParam().reason}));
}

// The id is matched after trimming but with its case kept: " codex " gets the Codex explanation,
// while "Codex" counts as unknown and gets none.
INSTANTIATE_TEST_SUITE_P(
    Companions, EmbeddedMeetingChat,
    testing::Values(
        ChatCase{"Claude", QStringLiteral("claude"),
                 QStringLiteral("Claude Code currently exposes MCP-based embedding rather than ACP in rezuror.")},
        ChatCase{"Codex", QStringLiteral(" codex "),
                 QStringLiteral("Codex currently exposes App Server and MCP surfaces rather than ACP in rezuror.")},
        ChatCase{"Gemini", QStringLiteral("gemini"),
                 QStringLiteral("Gemini is not included in the current meeting chat product scope.")},
        ChatCase{"Custom", QStringLiteral("custom"),
                 QStringLiteral("Custom companions are not supported for ACP-only meeting chat.")},
        ChatCase{"Empty", QString(), std::nullopt}, ChatCase{"Unknown", QStringLiteral("Codex"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
