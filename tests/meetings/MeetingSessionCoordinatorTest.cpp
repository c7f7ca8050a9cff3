/*
 * Drives a MeetingSessionCoordinator through whole sessions and checks what it hands to its
 * syncer, window presenter and draft store. The syncer and presenter are fakes that record calls,
 * while drafts are real files under a temporary directory. Segments pass through the coordinator's
 * buffer to the syncer, whose kept callbacks the tests fire later; notes pass through a quiet
 * period to the store. Draft work can finish after the call that caused it, so tests poll before
 * they check its result, except once the coordinator is destroyed, when the draft must already be
 * on disk.
 */
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "platform/foundation/Uuid.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// Records every hand-off and lets the test report states later, as the real syncer does from
// its quiet-period timer.
class RecordingSyncer final : public AgentSessionWorkspaceLatestTranscriptSyncing {
public:
    // Holds a copy of the segments as they were at this hand-off, so later buffer changes don't
    // alter it.
    struct Call {
        QUuid recordingID;
        std::vector<TranscriptSegment> segments;
        StateCallback report;
    };
    MeetingTranscriptSyncState scheduleSync(const QUuid& id, const std::vector<TranscriptSegment>& segments,
                                            StateCallback report) override
    {
        calls.push_back({id, segments, std::move(report)});
        return MeetingTranscriptSyncState::scheduled();
    }
    std::vector<Call> calls;
};

class CountingPresenter final : public MeetingWindowPresenting {
public:
    void present() override { ++presented; }
    void hide() override { ++hidden; }
    int presented = 0;
    int hidden = 0;
};

// The real file store, with a count of the saves that reach it.
class CountingDraftStore final : public SessionNotesDraftStoring {
public:
    explicit CountingDraftStore(const QString& base) : store(base) {}
    std::optional<QString> loadDraft(const QUuid& id) const override { return store.loadDraft(id); }
    std::expected<void, QString> saveDraft(const QUuid& id, const QString& notes) override
    {
        // Counted before the write, so a wait on this number shows that a save has begun, not that
        // the file is complete. A save that fails counts too.
        ++saves;
        return store.saveDraft(id, notes);
    }
    std::expected<void, QString> clearDraft(const QUuid& id) override { return store.clearDraft(id); }
    std::vector<QUuid> orphanedDraftSessionIDs() const override { return store.orphanedDraftSessionIDs(); }
    FileSystemSessionNotesDraftStore store;
    std::atomic_int saves = 0;
};

TranscriptSegment segment(double offset, const QString& text)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.offsetSeconds = offset;
    s.timestamp = QDateTime::currentDateTimeUtc();
    s.text = text;
    return s;
}

// Member order matters: the directory must exist before the store takes its path, and the
// coordinator comes last so that it is destroyed while the syncer it was given is still alive.
class Coordinator : public testing::Test {
protected:
    QTemporaryDir base;
    std::shared_ptr<CountingDraftStore> drafts = std::make_shared<CountingDraftStore>(base.path());
    std::shared_ptr<CountingPresenter> presenter = std::make_shared<CountingPresenter>();
    RecordingSyncer syncer;
    MeetingSessionCoordinator coordinator{drafts, std::make_shared<NoOpMeetingWindowPresenter>(), syncer, 150ms};

    void SetUp() override { coordinator.setWindowPresenter(presenter); }
    QString draftPath(const QUuid& id) const
    {
        return QDir(base.path()).filePath(QStringLiteral("rezuror/session-drafts/") + platform::upperUuidString(id) +
                                          QStringLiteral(".md"));
    }
};

// Tries segments before the start, through both append and replace, and after the stop. Of four
// segments, just the one sent during the session reaches the syncer, and it goes alone, so the
// early ones were not held back for later.
TEST_F(Coordinator, SegmentsOutsideASessionAreDroppedAndStartNoSync)
{
    coordinator.appendSegments({segment(1, QStringLiteral("early"))});
    coordinator.replaceSegments({}, {segment(2, QStringLiteral("early too"))});
    const QUuid id = QUuid::createUuid();
    coordinator.startSession(id);
    coordinator.appendSegments({segment(3, QStringLiteral("during"))});
    ASSERT_TRUE(coordinator.stopSession());
    coordinator.appendSegments({segment(4, QStringLiteral("late"))});
    EXPECT_TRUE(coordinator.transcriptBuffer().segments().empty());
    ASSERT_EQ(syncer.calls.size(), 1u);
    EXPECT_EQ(syncer.calls[0].recordingID, id);
    EXPECT_EQ(syncer.calls[0].segments.size(), 1u);
}

// Each change gets its own callback, and a newer change makes the older callbacks void. Here the
// append, the replacement and the empty batch give calls 0, 1 and 2; reports through 0 and 1 leave
// the state at scheduled, and the one through 2 moves it to syncing.
TEST_F(Coordinator, OnlyTheNewestSegmentChangePublishesItsSyncState)
{
    coordinator.startSession(QUuid::createUuid());
    coordinator.appendSegments({segment(1, QStringLiteral("one"))});
    EXPECT_EQ(coordinator.latestTranscriptSyncState(), MeetingTranscriptSyncState::scheduled());
    const auto first = coordinator.transcriptBuffer().segments().front();
    coordinator.replaceSegments({first.id}, {segment(1, QStringLiteral("one, better"))});
    coordinator.appendSegments({});
    ASSERT_EQ(syncer.calls.size(), 3u) << "an empty batch still hands the buffer over";
    EXPECT_EQ(coordinator.transcriptBuffer().segments().size(), 1u);
    EXPECT_EQ(syncer.calls[2].segments.front().text, QStringLiteral("one, better"));

    syncer.calls[0].report(MeetingTranscriptSyncState::syncing());
    syncer.calls[1].report(MeetingTranscriptSyncState::failed(QStringLiteral("old")));
    EXPECT_EQ(coordinator.latestTranscriptSyncState(), MeetingTranscriptSyncState::scheduled());
    syncer.calls[2].report(MeetingTranscriptSyncState::syncing());
    EXPECT_EQ(coordinator.latestTranscriptSyncState(), MeetingTranscriptSyncState::syncing());

    ASSERT_TRUE(coordinator.stopSession());
    // The callback that was current a moment ago must have no effect after the stop, or a late
    // failure would show on a coordinator with no session.
    syncer.calls[2].report(MeetingTranscriptSyncState::failed(QStringLiteral("after stop")));
    EXPECT_EQ(coordinator.latestTranscriptSyncState(), MeetingTranscriptSyncState::idle());
}

TEST_F(Coordinator, WindowFollowsShowToggleAndStop)
{
    coordinator.showWindow();
    coordinator.toggleWindow();
    EXPECT_EQ(presenter->presented, 0) << "no session: nothing to show";
    coordinator.startSession(QUuid::createUuid());
    int changes = 0;
    // Connected after the start, so a signal sent by startSession itself is not counted.
    QObject::connect(&coordinator, &MeetingSessionCoordinator::changed, [&] { ++changes; });
    coordinator.showWindow();
    coordinator.showWindow();
    EXPECT_EQ(presenter->presented, 2);
    EXPECT_EQ(changes, 1) << "published only on the change from hidden to shown";
    EXPECT_TRUE(coordinator.isMeetingWindowVisible());
    coordinator.toggleWindow();
    EXPECT_EQ(presenter->hidden, 1);
    EXPECT_FALSE(coordinator.isMeetingWindowVisible());
    coordinator.toggleWindow();
    EXPECT_TRUE(coordinator.isMeetingWindowVisible());
    coordinator.stopSession();
    EXPECT_EQ(presenter->hidden, 2);
    EXPECT_FALSE(coordinator.isMeetingWindowVisible());
}

TEST_F(Coordinator, TypingIsSavedOnceAfterTheQuietPeriodAndStopFlushesTheNotesUntrimmed)
{
    const QUuid id = QUuid::createUuid();
    coordinator.startSession(id);
    // The five edits run back to back with no wait between them, so the quiet period is not meant
    // to run out before the last one.
    for (const char* text : {"N", "No", "Not", "Note", "Notes  \n"})
        coordinator.setActiveSessionNotes(QString::fromUtf8(text));
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(draftPath(id)); }));
    EXPECT_EQ(drafts->saves.load(), 1) << "every keystroke re-armed the quiet period";
    // The draft read back has lost the final newline but kept the two spaces before it; the
    // completion checked below keeps its newline as well.
    EXPECT_EQ(drafts->store.loadDraft(id), QStringLiteral("Notes  "));

    coordinator.setActiveSessionNotes(QStringLiteral("Final notes \n"));
    const auto completion = coordinator.stopSession();
    ASSERT_TRUE(completion);
    EXPECT_EQ(*completion, (MeetingSessionCoordinator::SessionCompletion{id, QStringLiteral("Final notes \n")}));
    EXPECT_TRUE(coordinator.activeSessionNotes().isEmpty());
    // This edit was still in its quiet period at the stop, so the stop itself has to pass it on.
    // The write may end after stopSession returns, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return drafts->store.loadDraft(id) == QStringLiteral("Final notes "); }));
    EXPECT_FALSE(coordinator.stopSession()) << "a second stop has nothing to end";
}

TEST_F(Coordinator, BlankNotesAtStopRemoveTheDraft)
{
    const QUuid id = QUuid::createUuid();
    coordinator.startSession(id);
    coordinator.setActiveSessionNotes(QStringLiteral("draft"));
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(draftPath(id)); }));
    coordinator.setActiveSessionNotes(QStringLiteral("  \n"));
    EXPECT_EQ(coordinator.stopSession()->notesMarkdown, QStringLiteral("  \n"));
    EXPECT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(draftPath(id)); }));
}

// Save counts mark the steps: 1 is the first meeting's quiet period ending, 2 its stop, and 3 the
// stop of the recovered session. The two seeded drafts go straight to the inner store and aren't
// counted.
TEST_F(Coordinator, RecoversOnlyTheSessionsOwnDraft)
{
    const QUuid own = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    ASSERT_TRUE(drafts->store.saveDraft(own, QStringLiteral("typed before the crash")));
    ASSERT_TRUE(drafts->store.saveDraft(other, QStringLiteral("another meeting's notes")));

    coordinator.startSession(QUuid::createUuid());
    coordinator.setActiveSessionNotes(QStringLiteral("new meeting"));
    ASSERT_TRUE(test::waitUntil([&] { return drafts->saves.load() == 1; }));
    EXPECT_EQ(coordinator.activeSessionNotes(), QStringLiteral("new meeting"));
    EXPECT_EQ(coordinator.recoveredDraftSessionID(), std::nullopt);
    ASSERT_TRUE(coordinator.stopSession());
    ASSERT_TRUE(test::waitUntil([&] { return drafts->saves.load() == 2; }));
    EXPECT_EQ(drafts->store.loadDraft(other), QStringLiteral("another meeting's notes"))
        << "an unrelated session's draft is neither taken over nor removed";
    EXPECT_EQ(drafts->store.loadDraft(own), QStringLiteral("typed before the crash"));

    coordinator.startSession(own);
    // Recovery answers after startSession has returned, so the notes start empty and fill in
    // later.
    ASSERT_TRUE(test::waitUntil([&] { return !coordinator.activeSessionNotes().isEmpty(); }));
    EXPECT_EQ(coordinator.activeSessionNotes(), QStringLiteral("typed before the crash"));
    EXPECT_EQ(coordinator.recoveredDraftSessionID(), own);
    coordinator.stopSession();
    // Nothing was typed in this session, yet the stop saves the recovered text again rather than
    // dropping it.
    ASSERT_TRUE(test::waitUntil([&] { return drafts->saves.load() == 3; }));
    EXPECT_EQ(drafts->store.loadDraft(own), QStringLiteral("typed before the crash"));
}

TEST_F(Coordinator, ARecoveredDraftNeverReplacesWhatTheUserTyped)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(drafts->store.saveDraft(id, QStringLiteral("old draft")));
    coordinator.startSession(id);
    // Nothing waits between the start and this edit, so the text is meant to be in place before
    // the old draft arrives. The recovery must then give way and report no recovered session.
    coordinator.setActiveSessionNotes(QStringLiteral("typed at once"));
    ASSERT_TRUE(test::waitUntil([&] { return drafts->saves.load() == 1; }));
    EXPECT_EQ(coordinator.activeSessionNotes(), QStringLiteral("typed at once"));
    EXPECT_EQ(coordinator.recoveredDraftSessionID(), std::nullopt);
}

// Blank notes at a stop normally remove the draft, as BlankNotesAtStopRemoveTheDraft shows. Here
// they are blank merely because the recovery had not answered yet, so the coordinator has to tell
// the two cases apart or the old notes would be lost.
TEST_F(Coordinator, AStopBeforeRecoveryAnsweredKeepsTheDraft)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(drafts->store.saveDraft(id, QStringLiteral("keep me")));
    coordinator.startSession(id);
    const auto completion = coordinator.stopSession();
    ASSERT_TRUE(completion);
    EXPECT_TRUE(completion->notesMarkdown.isEmpty());
    // Any later draft call lines up behind the recovery's load; after it the file is still there.
    coordinator.startSession(QUuid::createUuid());
    coordinator.setActiveSessionNotes(QStringLiteral("x"));
    ASSERT_TRUE(test::waitUntil([&] { return drafts->saves.load() == 1; }));
    EXPECT_EQ(drafts->store.loadDraft(id), QStringLiteral("keep me"));
}

TEST(CoordinatorAtQuit, NotesStillInTheirQuietPeriodAreSavedWhenTheCoordinatorGoes)
{
    QTemporaryDir base;
    auto drafts = std::make_shared<FileSystemSessionNotesDraftStore>(base.path());
    RecordingSyncer syncer;
    const QUuid id = QUuid::createUuid();
    {
        // With a quiet period of one minute the timer can't be what saves the notes; leaving this
        // scope must do it. A null presenter is accepted here, as no window is shown.
        MeetingSessionCoordinator coordinator(drafts, nullptr, syncer, std::chrono::minutes(1));
        coordinator.startSession(id);
        coordinator.setActiveSessionNotes(QStringLiteral("typed just before quitting"));
    }
    // Read without waiting, so the save has to be finished by the time the destructor returns.
    EXPECT_EQ(drafts->loadDraft(id), QStringLiteral("typed just before quitting"));
}

} // namespace
} // namespace rezuror
