#pragma once

#include "delivery/AppContextSnapshotV1.h"
#include "refinement/GlossaryDocumentV1.h"
#include "storage/ObservabilitySignalEnumerations.h"

#include <QByteArray>
#include <QSet>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace rezuror {

class DictationV2ShadowRelay;

enum class ShadowAppendDisposition { enqueued, rejected, overflowed };

// The bounded FIFO of gateway operations between the dictation controller (prepare and the
// terminal flush or cancel, on the GUI thread) and the capture thread (audio) on one side
// and the shadow relay on the other. Enqueuing never waits beyond the queue's short lock
// and never grows without bound: at most 1024 operations, 2,000,000 bytes of queued audio
// and 2 utterances at a time, with room always kept for each utterance's terminal
// operation. One drain thread hands the operations to the relay strictly in order.
class DictationV2ShadowOperationQueue final {
public:
    struct Operation {
        enum class Kind { prepare, append, flush, cancel };
        Kind kind = Kind::prepare;
        QUuid utteranceID;
        std::optional<AppContextSnapshotV1> appContext; // prepare
        std::optional<GlossaryDocumentV1> glossary;     // prepare
        QByteArray pcm;                                 // append

        static Operation flush(const QUuid& id) { return {Kind::flush, id, {}, {}, {}}; }
        static Operation cancel(const QUuid& id) { return {Kind::cancel, id, {}, {}, {}}; }
        bool isTerminal() const { return kind == Kind::flush || kind == Kind::cancel; }
    };

    using ValidationReporter = std::function<void(
        const QUuid& utteranceID, ShadowValidationStage stage, std::optional<qint64> count)>;
    using TerminalFailureReporter = std::function<void(const QUuid& utteranceID)>;

    static constexpr qsizetype maximumOperationCount = 1024;
    static constexpr qsizetype maximumAcceptedUtteranceCount = 2;
    static constexpr qint64 maximumPendingPCMBytes = 2000000;

    // The reporters are called with the queue's lock held: they may take the capture
    // registry's lock and start work elsewhere, never call back into the queue.
    DictationV2ShadowOperationQueue(std::shared_ptr<DictationV2ShadowRelay> relay,
                                    ValidationReporter reportValidation,
                                    TerminalFailureReporter reportTerminalFailure);
    // Drops what is still queued, cancels the utterance the relay is working on so that its
    // wait for the service ends, and waits for the drain thread.
    ~DictationV2ShadowOperationQueue();
    DictationV2ShadowOperationQueue(const DictationV2ShadowOperationQueue&) = delete;
    DictationV2ShadowOperationQueue& operator=(const DictationV2ShadowOperationQueue&) = delete;

    // False when refused (then the prepare failure has been reported).
    bool enqueuePrepare(const QUuid& utteranceID,
                        const std::optional<AppContextSnapshotV1>& appContext,
                        const std::optional<GlossaryDocumentV1>& glossary);
    // From the capture thread.
    ShadowAppendDisposition enqueuePCM(const QByteArray& pcm, const QUuid& utteranceID);
    // The flush or cancel that ends an accepted utterance; ignored for any other.
    void enqueueTerminal(const Operation& operation);
    // The controller giving up on an utterance (a new start superseded it, or its text comes
    // from the recording instead). Its operations still waiting are dropped: when its prepare
    // is among them the service never hears of it; otherwise a cancel takes the place of what
    // is dropped, and an operation of it the relay is performing now is cancelled at once, so
    // that a wait for the service ends.
    void cancelUtterance(const QUuid& utteranceID);
    // What the controller reports itself (a discarded utterance).
    void reportValidation(const QUuid& utteranceID, ShadowValidationStage stage,
                          std::optional<qint64> count = std::nullopt);

    // Waits until every queued operation has been performed (tests and shutdown).
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    using Lock = std::unique_lock<std::mutex>;

    qsizetype reservedSlotsLocked() const;
    void enqueueTerminalLocked(const Operation& operation);
    void appendLocked(Operation operation);
    void drain();
    void perform(const Operation& operation);

    const std::shared_ptr<DictationV2ShadowRelay> relay_;
    const ValidationReporter reportValidation_;
    const TerminalFailureReporter reportTerminalFailure_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Operation> pendingOperations_; // the head stays while the relay performs it
    qint64 pendingPCMByteCount_ = 0;
    std::optional<QUuid> activeUtteranceID_;
    QSet<QUuid> acceptedUtteranceIDs_;
    QSet<QUuid> terminalUtteranceIDs_;
    bool isPerforming_ = false;
    bool isClosing_ = false;
    std::thread drainThread_;
};

} // namespace rezuror
