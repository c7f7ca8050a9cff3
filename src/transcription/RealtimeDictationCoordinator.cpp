#include "transcription/RealtimeDictationCoordinator.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace rezuror {
namespace {

// One armed deadline: a sleep that `cancel` cuts short.
class DeadlineTask {
public:
    void cancel()
    {
        {
            const std::lock_guard guard(mutex_);
            cancelled_ = true;
        }
        condition_.notify_all();
    }

    // True when the whole duration passed, false when cancelled first. Measured on the
    // monotonic clock, so changes of the wall clock neither shorten nor stretch it.
    bool sleepFor(RealtimeDictationCoordinator::Duration duration)
    {
        std::unique_lock lock(mutex_);
        return !condition_.wait_for(lock, duration, [this] { return cancelled_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool cancelled_ = false;
};

struct Pending {
    std::shared_ptr<DeadlineTask> deadlineTask;
};

void cancelAllTasks(const std::vector<Pending>& entries)
{
    for (const Pending& entry : entries) {
        entry.deadlineTask->cancel();
    }
}

} // namespace

struct RealtimeDictationCoordinator::State {
    State(Duration deadlineValue, TerminalHandler handler)
        : deadline(deadlineValue), onTerminal(std::move(handler))
    {
    }

    // Guards the three collections only. Never held while a callback runs or a task is
    // cancelled, so callbacks may re-enter the coordinator.
    std::mutex lock;
    const Duration deadline;
    const TerminalHandler onTerminal;
    std::map<QUuid, Pending> pending;
    std::set<QUuid> registeredUtteranceIDs;
    std::set<QUuid> preReleaseFailures;

    // The one atomic step that decides who reports an utterance: only the caller that gets
    // an entry back may report it.
    std::optional<Pending> claim(const QUuid& utteranceID)
    {
        std::optional<Pending> removed;
        {
            const std::lock_guard guard(lock);
            if (const auto found = pending.find(utteranceID); found != pending.end()) {
                removed = std::move(found->second);
                pending.erase(found);
            }
            registeredUtteranceIDs.erase(utteranceID);
            preReleaseFailures.erase(utteranceID);
        }
        if (removed) {
            removed->deadlineTask->cancel();
        }
        return removed;
    }

    std::vector<Pending> takeAllPending()
    {
        std::vector<Pending> taken;
        taken.reserve(pending.size());
        for (auto& [id, entry] : pending) {
            taken.push_back(std::move(entry));
        }
        pending.clear();
        return taken;
    }
};

RealtimeDictationCoordinator::RealtimeDictationCoordinator(Duration deadline,
                                                           TerminalHandler onTerminal)
    : state_(std::make_shared<State>(deadline, std::move(onTerminal)))
{
}

RealtimeDictationCoordinator::~RealtimeDictationCoordinator() = default;

void RealtimeDictationCoordinator::registerUtteranceID(const QUuid& utteranceID)
{
    const std::lock_guard guard(state_->lock);
    state_->registeredUtteranceIDs.insert(utteranceID);
}

void RealtimeDictationCoordinator::begin(const QUuid& utteranceID)
{
    std::vector<Pending> superseded;
    std::shared_ptr<DeadlineTask> armed;
    bool failedBeforeRelease = false;
    {
        const std::lock_guard guard(state_->lock);
        // Only the utterance being released may wait; one still waiting was superseded by a
        // newer recording and keeps only its registration.
        superseded = state_->takeAllPending();
        state_->registeredUtteranceIDs.insert(utteranceID);
        failedBeforeRelease = state_->preReleaseFailures.erase(utteranceID) > 0;
        if (failedBeforeRelease) {
            state_->registeredUtteranceIDs.erase(utteranceID);
        } else {
            armed = std::make_shared<DeadlineTask>();
            state_->pending[utteranceID] = Pending{armed};
        }
    }
    cancelAllTasks(superseded);

    if (failedBeforeRelease) {
        state_->onTerminal(utteranceID, Terminal::failure());
        return;
    }

    // The deadline thread holds the coordinator only weakly and keeps its own copies of what
    // it reports with, so a coordinator released meanwhile simply gets no report. Starting it
    // after the entry is stored is safe: a claim that comes first cancels the task before it
    // sleeps, and the sleep then ends at once.
    const std::weak_ptr<State> weakState = state_;
    const Duration deadline = state_->deadline;
    const TerminalHandler onTerminal = state_->onTerminal;
    try {
        std::thread([weakState, utteranceID, deadline, onTerminal, armed] {
            if (!armed->sleepFor(deadline)) {
                return;
            }
            const std::shared_ptr<State> state = weakState.lock();
            if (state && state->claim(utteranceID)) {
                onTerminal(utteranceID, Terminal::timeout());
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread for the deadline: waiting would never end, so the deadline counts as
        // passed now and the controller falls back at once.
        if (state_->claim(utteranceID)) {
            onTerminal(utteranceID, Terminal::timeout());
        }
    }
}

void RealtimeDictationCoordinator::resolve(const QUuid& /*utteranceID*/,
                                           const DictationV2ShadowResult& result)
{
    // The service names the utterance its answer belongs to; that id, not the one the
    // gateway path passed along, decides which utterance is settled.
    if (state_->claim(result.utteranceID)) {
        state_->onTerminal(result.utteranceID, Terminal::result(result));
    }
}

void RealtimeDictationCoordinator::resolveFailure(const QUuid& utteranceID)
{
    std::optional<Pending> removed;
    {
        const std::lock_guard guard(state_->lock);
        if (const auto found = state_->pending.find(utteranceID); found != state_->pending.end()) {
            removed = std::move(found->second);
            state_->pending.erase(found);
            state_->registeredUtteranceIDs.erase(utteranceID);
        } else if (state_->registeredUtteranceIDs.contains(utteranceID)) {
            // Still recording: the failure waits for `begin`, which reports it.
            state_->preReleaseFailures.insert(utteranceID);
        }
    }
    if (removed) {
        removed->deadlineTask->cancel();
        state_->onTerminal(utteranceID, Terminal::failure());
    }
}

void RealtimeDictationCoordinator::cancel(const QUuid& utteranceID)
{
    state_->claim(utteranceID);
}

void RealtimeDictationCoordinator::cancelAll()
{
    std::vector<Pending> removed;
    {
        const std::lock_guard guard(state_->lock);
        removed = state_->takeAllPending();
        state_->registeredUtteranceIDs.clear();
        state_->preReleaseFailures.clear();
    }
    cancelAllTasks(removed);
}

} // namespace rezuror
