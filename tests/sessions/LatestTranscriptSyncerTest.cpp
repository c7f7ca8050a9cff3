/*
 * Runs the syncer against a real SQLite store and real workspace folders in a temporary home, then
 * checks the states it reports and the text left in transcript.latest.md. The fixture saves
 * workspaces linked to a recording and hands the syncer a callback that adds each state to a list
 * shared under a mutex. Tests schedule a sync, compare the state returned at once, and keep the
 * event loop turning until the last state is a final one. One test also times the replacement of
 * the file through inotify, to measure the quiet period from outside the syncer.
 */
#include "SessionTestData.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"

#include "sessions/AgentSessionWorkspaceLatestTranscriptSyncer.h"
#include "sessions/FileSystemAgentSessionWorkspaceManager.h"
#include "sessions/SQLiteAgentSessionStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <mutex>

namespace rezuror {
namespace {

using State = MeetingTranscriptSyncState;
using test::segment;

// Notes, with the time since `start`, every replacement of one file in a folder, as the
// kernel reports it.
class FileReplacementWatch {
public:
    // The folder is watched rather than the file, because a rename onto the file's name brings in
    // a new inode that a watch on the old file would not follow.
    FileReplacementWatch(const QString& folder, QString fileName, const QElapsedTimer& start)
        : fileName_(std::move(fileName)), start_(start)
    {
        // Non-blocking, so that drain() can read until nothing is left; a blocking descriptor
        // would hang the test thread on its last read.
        descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // IN_MOVED_TO sees a finished file renamed into place, and IN_CLOSE_WRITE sees one written
        // directly, so either way of writing is counted.
        inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(),
                          IN_MOVED_TO | IN_CLOSE_WRITE);
        notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
        // The events arrive through Qt's event loop, so replacements() only grows while the test
        // is spinning it.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~FileReplacementWatch()
    {
        // The notifier has to go before the descriptor is closed, or it would still be watching a
        // number that no longer belongs to it.
        notifier_.reset();
        ::close(descriptor_);
    }
    bool valid() const { return descriptor_ >= 0; }
    const std::vector<qint64>& replacements() const { return replacements_; }

private:
    void drain()
    {
        // The buffer is aligned for inotify_event because its bytes are read through a pointer to
        // that type below.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
            // With the queue empty the non-blocking read gives -1, which is the normal way out of
            // the loop.
            if (length <= 0) {
                return;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // An event about the folder itself has no name and a len of 0. The name is padded
                // with null bytes, and the conversion stops at the first of them.
                if (event->len > 0 && QString::fromUtf8(event->name) == fileName_) {
                    // The time is taken when the event is drained, not when the kernel queued it,
                    // so a slow event loop makes the noted time later, never earlier.
                    replacements_.push_back(start_.elapsed());
                }
                // Events vary in size: len counts the name with its padding, so the next header
                // starts right after both.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    QString fileName_;
    // Held by reference, so the timer must outlive the watch and must already be running when
    // events come in.
    const QElapsedTimer& start_;
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<qint64> replacements_;
};

// Lets time pass while events are still handled, which a plain sleep would not do. The limit is
// four times the duration (400 ms for 100), so the condition on the timer normally ends the wait,
// not the limit.
void spinFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    test::waitUntil([&] { return timer.elapsed() >= duration.count(); }, duration * 4);
}

class LatestTranscriptSyncerTest : public ::testing::Test {
protected:
    // Store and manager are built on the same data home, so the syncer finds in one the records
    // whose folders the other made. They are declared before the syncer because members are built
    // in that order.
    LatestTranscriptSyncerTest()
        : store(std::make_shared<SQLiteAgentSessionStore>(home.dataHome())),
          manager(std::make_shared<FileSystemAgentSessionWorkspaceManager>(home.dataHome())),
          syncer(store, manager, std::chrono::milliseconds(250))
    {
    }

    // A chat workspace linked to the recording, saved as the program saves it.
    AgentSessionRecord linkedWorkspace(const QUuid& recording,
                                       AgentSessionState state = AgentSessionState::idle)
    {
        // The record starts without a workspace path. The manager returns an updated copy that has
        // one, and that copy is what gets saved and handed to the tests.
        const auto record =
            AgentSessionRecord::make(QUuid::createUuid(), recording, std::nullopt, std::nullopt,
                                     AgentCompanionID::codex, AgentTransportKind::cli, state,
                                     std::nullopt, test::sessionStart(), test::sessionStart());
        const auto made = manager->materializeWorkspace(
            record, SessionRecordingDetail(test::record(recording), {}, {}));
        EXPECT_TRUE(made);
        EXPECT_TRUE(store->saveAgentSession(made->updatedSessionRecord, {}));
        return made->updatedSessionRecord;
    }

    AgentSessionWorkspaceLatestTranscriptSyncing::StateCallback recorder()
    {
        return [this](const State& state) {
            std::lock_guard lock(mutex);
            states.push_back(state);
        };
    }

    std::vector<State> recordedStates()
    {
        std::lock_guard lock(mutex);
        return states;
    }

    // A single unavailable state does not count as finished, since that is the answer to a request
    // refused at once. After scheduled and syncing it is the end of a sync that found its
    // workspace gone.
    bool finished()
    {
        const auto seen = recordedStates();
        return !seen.empty() &&
               (seen.back().kind == State::Kind::idle || seen.back().kind == State::Kind::failed ||
                (seen.back().kind == State::Kind::unavailable && seen.size() > 1));
    }

    test::TemporaryHome home;
    std::shared_ptr<SQLiteAgentSessionStore> store;
    std::shared_ptr<FileSystemAgentSessionWorkspaceManager> manager;
    AgentSessionWorkspaceLatestTranscriptSyncer syncer;
    std::mutex mutex;
    std::vector<State> states;
};

TEST_F(LatestTranscriptSyncerTest, ABurstOfRequestsWritesOnceAfterTheQuietPeriod)
{
    const QUuid recording = QUuid::createUuid();
    const AgentSessionRecord linked = linkedWorkspace(recording);
    QElapsedTimer clock;
    clock.start();
    FileReplacementWatch watch(*linked.workspacePath, QStringLiteral("transcript.latest.md"),
                               clock);
    ASSERT_TRUE(watch.valid());

    qint64 thirdRequestAt = 0;
    // The requests go out at about 0, 100 and 200 ms. Each gap is shorter than the 250 ms quiet
    // period, so each request restarts the wait and the write is due at about 450 ms.
    for (int request = 1; request <= 3; ++request) {
        if (request > 1) {
            spinFor(std::chrono::milliseconds(100));
        }
        // Read before the call, so the measured delay includes the call itself and cannot come out
        // shorter than the quiet period the syncer kept.
        thirdRequestAt = clock.elapsed();
        EXPECT_EQ(syncer.scheduleSync(recording,
                                      {segment(0, 1, QStringLiteral("you"),
                                               QStringLiteral("request %1").arg(request))},
                                      recorder()),
                  State::scheduled());
    }
    ASSERT_TRUE(test::waitUntil([this] { return finished(); }));
    spinFor(std::chrono::milliseconds(300)); // room for a write that should not come

    // One scheduled per request but a single syncing: the first two requests were replaced before
    // their wait ran out.
    EXPECT_EQ(recordedStates(),
              (std::vector<State>{State::scheduled(), State::scheduled(), State::scheduled(),
                                  State::syncing(), State::idle()}));
    // Exactly one replacement also shows that the file is not written in several steps under its
    // final name.
    ASSERT_EQ(watch.replacements().size(), 1u);
    const qint64 delay = watch.replacements().front() - thirdRequestAt;
    EXPECT_GE(delay, 250);
    EXPECT_LT(delay, 2000) << "about a quarter of a second, with room for a busy machine";
    QFile file(QDir(*linked.workspacePath).filePath(QStringLiteral("transcript.latest.md")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the text of the last request survives, so a newer request replaces the waiting segments
    // instead of adding to them.
    EXPECT_EQ(file.readAll(), QByteArray("[00:01] You: request 3"));
}

TEST_F(LatestTranscriptSyncerTest, ReportsUnavailableWithoutAUsableLinkedWorkspace)
{
    const QUuid recording = QUuid::createUuid();
    // Neither workspace may be used: the first belongs to this recording but is closed, the second
    // is idle but belongs to another recording.
    linkedWorkspace(recording, AgentSessionState::closed);
    linkedWorkspace(QUuid::createUuid());
    EXPECT_EQ(syncer.scheduleSync(recording, {}, recorder()), State::unavailable());
    // A refusal goes to the callback as well as to the caller, with no scheduled state before it.
    EXPECT_EQ(recordedStates(), std::vector<State>{State::unavailable()});

    states.clear();
    const AgentSessionRecord linked = linkedWorkspace(recording);
    // The store still lists the workspace, so the request is accepted. The missing folder only
    // shows when the sync runs, after the quiet period.
    ASSERT_TRUE(QDir(*linked.workspacePath).removeRecursively());
    EXPECT_EQ(syncer.scheduleSync(recording, {}, recorder()), State::scheduled());
    ASSERT_TRUE(test::waitUntil([this] { return finished(); }));
    EXPECT_EQ(recordedStates(),
              (std::vector<State>{State::scheduled(), State::syncing(), State::unavailable()}));
}

TEST_F(LatestTranscriptSyncerTest, AFailedWriteStopsTheSyncAndRequestsForOtherRecordingsStand)
{
    const QUuid recording = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    linkedWorkspace(recording);
    const AgentSessionRecord otherLinked = linkedWorkspace(other);
    // A folder where the file belongs makes its replacement fail.
    const QString blocked =
        QDir(*otherLinked.workspacePath).filePath(QStringLiteral("transcript.latest.md"));
    // The file already exists from when the workspace was made, and a folder of the same name
    // cannot be created until it is gone.
    QFile::remove(blocked);
    // The inner folder keeps the blocking one from being empty, so a plain removal of an empty
    // directory could not clear the way either.
    ASSERT_TRUE(QDir().mkpath(QDir(blocked).filePath(QStringLiteral("inside"))));

    std::vector<State> otherStates;
    EXPECT_EQ(syncer.scheduleSync(other, {segment(0, 1, std::nullopt, QStringLiteral("x"))},
                                  [&otherStates](const State& s) { otherStates.push_back(s); }),
              State::scheduled());
    // Scheduled while the other request is still waiting. The two recordings must not replace each
    // other's requests, as two requests for one recording would.
    EXPECT_EQ(syncer.scheduleSync(recording, {segment(0, 1, std::nullopt, QStringLiteral("y"))},
                                  recorder()),
              State::scheduled());
    // finished() looks only at this recording's states, so the other sync is awaited by its count:
    // scheduled, syncing and failed make three.
    ASSERT_TRUE(test::waitUntil([&] { return finished() && otherStates.size() == 3; }));
    EXPECT_EQ(recordedStates().back(), State::idle());
    EXPECT_EQ(otherStates[1], State::syncing());
    EXPECT_EQ(otherStates[2].kind, State::Kind::failed);
    EXPECT_FALSE(otherStates[2].message.isEmpty());
}

TEST_F(LatestTranscriptSyncerTest, TheFirstFailingWorkspaceEndsTheSyncInTheStoresOrder)
{
    const QUuid recording = QUuid::createUuid();
    for (int i = 0; i < 3; ++i) {
        linkedWorkspace(recording);
    }
    // The syncer writes in the store's order: find the second of them there.
    std::vector<AgentSessionRecord> linked;
    // The order is read back from the store instead of assumed from the order of creation, because
    // the test needs to block the workspace in the middle.
    for (const auto& record : store->loadAgentSessions()) {
        if (record.linkedSessionRecordingID == recording) {
            linked.push_back(record);
        }
    }
    ASSERT_EQ(linked.size(), 3u);
    const auto latest = [](const AgentSessionRecord& record) {
        return QDir(*record.workspacePath).filePath(QStringLiteral("transcript.latest.md"));
    };
    QFile::remove(latest(linked[1]));
    ASSERT_TRUE(QDir().mkpath(QDir(latest(linked[1])).filePath(QStringLiteral("inside"))));

    EXPECT_EQ(syncer.scheduleSync(recording,
                                  {segment(0, 1, QStringLiteral("you"), QStringLiteral("new"))},
                                  recorder()),
              State::scheduled());
    ASSERT_TRUE(test::waitUntil([this] { return finished(); }));
    const auto seen = recordedStates();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], State::syncing());
    EXPECT_EQ(seen[2].kind, State::Kind::failed);
    // The write made before the failure stays in place; the sync does not undo it.
    EXPECT_EQ(test::fileBytes(latest(linked[0])), QByteArray("[00:01] You: new"));
    // This is the text the file was given when the workspace was made without segments, so finding
    // it unchanged proves the sync never got here.
    EXPECT_EQ(test::fileBytes(latest(linked[2])),
              QByteArray("No recent transcript segments were captured."))
        << "the workspace after the failing one is not written";
}

TEST_F(LatestTranscriptSyncerTest, WithoutACallbackTheSyncStillWrites)
{
    const QUuid recording = QUuid::createUuid();
    const AgentSessionRecord linked = linkedWorkspace(recording);
    // The empty callback is tried on both paths: a request refused at once, here, and one that
    // runs to the end, below.
    EXPECT_EQ(syncer.scheduleSync(QUuid::createUuid(), {}, {}), State::unavailable());
    EXPECT_EQ(syncer.scheduleSync(
                  recording, {segment(0, 2, QStringLiteral("speaker_2"), QStringLiteral("x"))}, {}),
              State::scheduled());
    const QString file =
        QDir(*linked.workspacePath).filePath(QStringLiteral("transcript.latest.md"));
    // With no callback there are no states to wait for, so the file itself is polled until the new
    // text appears.
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::fileBytes(file) == QByteArray("[00:02] Speaker 2: x"); }));
}

} // namespace
} // namespace rezuror
