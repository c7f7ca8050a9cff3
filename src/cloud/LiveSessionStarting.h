#pragma once

#include "cloud/LiveSpeechToTextSession.h"
#include "platform/network/WebSocketTask.h"

#include <condition_variable>
#include <expected>
#include <mutex>
#include <optional>

namespace rezuror::LiveSessionStarting {

// What `start` answers without connecting, by the session's state: nothing when it is idle
// (it connects), success when it has started before, the failure that ended it otherwise.
template <typename State>
std::optional<std::expected<void, CloudTranscriptionFailure>>
answerWithoutConnecting(State state, const std::optional<CloudTranscriptionFailure>& failure)
{
    switch (state) {
    case State::idle:
        return std::nullopt;
    case State::connecting:
    case State::streaming:
    case State::finishing:
    case State::finished:
        return std::expected<void, CloudTranscriptionFailure>{};
    case State::cancelled:
        return std::unexpected(LiveSpeechToTextSession::cancellationError());
    case State::failed:
        return std::unexpected(*failure);
    }
    return std::nullopt;
}

// Opens `socket` with the session's lock released, so that a cancel meanwhile can abort the
// upgrade; `isConnecting` is set for that time. A cancel or failure that came meanwhile wins;
// a failed upgrade is recorded through `failLocked` and returned.
template <typename State, typename FailLocked>
std::expected<void, CloudTranscriptionFailure>
openWithoutTheLock(std::unique_lock<std::mutex>& lock, platform::WebSocketTask& socket,
                   bool& isConnecting, std::condition_variable& changed, const State& state,
                   const std::optional<CloudTranscriptionFailure>& failure, FailLocked failLocked)
{
    isConnecting = true;
    lock.unlock();
    const auto opened = socket.open();
    lock.lock();
    isConnecting = false;
    changed.notify_all();
    if (state == State::cancelled) {
        return std::unexpected(LiveSpeechToTextSession::cancellationError());
    }
    if (state == State::failed) {
        return std::unexpected(*failure);
    }
    if (!opened) {
        failLocked(opened.error());
        return std::unexpected(*failure);
    }
    return {};
}

} // namespace rezuror::LiveSessionStarting
