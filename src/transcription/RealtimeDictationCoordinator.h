#pragma once

#include "gateway/DictationV2ShadowResult.h"

#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace rezuror {

// Decides exactly one terminal outcome for each utterance whose text the realtime service
// owns: the service's result, its failure, or a timeout once the deadline has passed after
// `begin`. Results and failures arrive from the gateway's threads, deadlines fire on their
// own threads, and the controller calls `registerUtteranceID`, `begin` and the cancels from
// the GUI thread; whichever settles an utterance first wins and every later arrival is
// dropped. Every operation is safe from any thread and returns at once.
//
// `onTerminal` runs on the thread of the winner, never under the coordinator's lock, so it
// must hop to the thread it needs itself (and may call back into the coordinator).
class RealtimeDictationCoordinator {
public:
    struct Terminal {
        enum class Kind {
            result,  // the service's final result for the utterance
            failure, // the service reported an error for it
            timeout, // the deadline passed first
        };

        Kind kind = Kind::failure;
        std::optional<DictationV2ShadowResult> shadowResult; // only for `result`

        static Terminal result(DictationV2ShadowResult value)
        {
            return {Kind::result, std::move(value)};
        }
        static Terminal failure() { return {Kind::failure, std::nullopt}; }
        static Terminal timeout() { return {Kind::timeout, std::nullopt}; }

        friend bool operator==(const Terminal&, const Terminal&) = default;
    };

    using TerminalHandler = std::function<void(const QUuid& utteranceID, const Terminal& terminal)>;
    using Duration = std::chrono::steady_clock::duration;

    RealtimeDictationCoordinator(Duration deadline, TerminalHandler onTerminal);
    // Armed deadlines keep running to their end but report nothing once the coordinator is
    // gone.
    ~RealtimeDictationCoordinator();
    RealtimeDictationCoordinator(const RealtimeDictationCoordinator&) = delete;
    RealtimeDictationCoordinator& operator=(const RealtimeDictationCoordinator&) = delete;

    // An utterance that will take its text from the realtime service has started recording.
    void registerUtteranceID(const QUuid& utteranceID);
    // Its recording stopped: arms the deadline, or reports at once a failure that arrived
    // while it was still recording. Any other utterance still waiting is dropped silently.
    void begin(const QUuid& utteranceID);
    // A result is settled under the id the result itself carries, not `utteranceID`.
    void resolve(const QUuid& utteranceID, const DictationV2ShadowResult& result);
    // The gateway's answer as it comes: a result, or an error (handled as `resolveFailure`).
    template <typename Error>
    void resolve(const QUuid& utteranceID,
                 const std::expected<DictationV2ShadowResult, Error>& outcome)
    {
        if (outcome) {
            resolve(utteranceID, *outcome);
        } else {
            resolveFailure(utteranceID);
        }
    }
    void resolveFailure(const QUuid& utteranceID);
    // Forgets one utterance (or all) without reporting anything.
    void cancel(const QUuid& utteranceID);
    void cancelAll();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace rezuror
