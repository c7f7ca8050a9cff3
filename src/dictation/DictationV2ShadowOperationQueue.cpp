/*
 * Feeds relay operations from any calling thread through one locked deque to a drain thread. An
 * utterance enters with its prepare, takes audio while it is the active one, and leaves once its
 * flush or cancel has been performed. Two ID sets carry that state: accepted utterances hold a
 * place, and those also in the terminal set take nothing more. The lock guards the deque, the
 * sets, the byte count and the flags, but is released while the relay works. The head therefore
 * stays queued during that work, and cancellation and shutdown rely on it to see what is in
 * progress.
 */
#include "dictation/DictationV2ShadowOperationQueue.h"

#include "dictation/DictationV2ShadowRelay.h"

namespace rezuror {

// The drain thread starts running at once; its member is declared last, so the lock, the deque and
// the flags it uses are already initialised.
DictationV2ShadowOperationQueue::DictationV2ShadowOperationQueue(
    std::shared_ptr<DictationV2ShadowRelay> relay, ValidationReporter reportValidation,
    TerminalFailureReporter reportTerminalFailure)
    : relay_(std::move(relay)), reportValidation_(std::move(reportValidation)),
      reportTerminalFailure_(std::move(reportTerminalFailure)), drainThread_([this] { drain(); })
{
}

DictationV2ShadowOperationQueue::~DictationV2ShadowOperationQueue()
{
    std::optional<QUuid> working;
    {
        const std::lock_guard lock(lock_);
        isClosing_ = true;
        if (isPerforming_ && !pendingOperations_.empty())
            working = pendingOperations_.front().utteranceID;
    }
    changed_.notify_all();
    // Cancelled after the lock is released but before the join, which would otherwise last as long
    // as the relay's current operation.
    if (working)
        relay_->cancel(*working);
    drainThread_.join();
}

qsizetype DictationV2ShadowOperationQueue::reservedSlotsLocked() const
{
    // Every accepted utterance without its terminal operation keeps a slot for it, and each
    // free utterance place keeps two (prepare and terminal): a terminal operation always
    // finds room and the queue never holds more than its limit.
    const qsizetype accepted = acceptedUtteranceIDs_.size();
    // With one utterance accepted and its prepare and 10 chunks queued, this is 11 + 1 + 2 = 14.
    // Queuing a prepare or a terminal only turns a reserved slot into a used one, so the sum stays
    // the same; an append raises it by one.
    return qsizetype(pendingOperations_.size()) + (accepted - terminalUtteranceIDs_.size()) +
           2 * (maximumAcceptedUtteranceCount - accepted);
}

void DictationV2ShadowOperationQueue::appendLocked(Operation operation)
{
    pendingOperations_.push_back(std::move(operation));
    // Both the drain thread and waitUntilIdle wait on this condition, so waking just one could
    // wake the wrong one.
    changed_.notify_all();
}

bool DictationV2ShadowOperationQueue::enqueuePrepare(
    const QUuid& id, const std::optional<AppContextSnapshotV1>& appContext,
    const std::optional<GlossaryDocumentV1>& glossary)
{
    const std::lock_guard lock(lock_);
    if (acceptedUtteranceIDs_.size() < maximumAcceptedUtteranceCount &&
        !acceptedUtteranceIDs_.contains(id) && reservedSlotsLocked() <= maximumOperationCount &&
        !isClosing_) {
        acceptedUtteranceIDs_.insert(id);
        // From here on audio is accepted for this utterance only; an earlier one still accepted
        // can just be ended.
        activeUtteranceID_ = id;
        appendLocked({Operation::Kind::prepare, id, appContext, glossary, {}});
        return true;
    }
    reportValidation_(id, ShadowValidationStage::prepareFailure, std::nullopt);
    reportTerminalFailure_(id);
    return false;
}

ShadowAppendDisposition DictationV2ShadowOperationQueue::enqueuePCM(const QByteArray& pcm,
                                                                    const QUuid& id)
{
    if (pcm.isEmpty())
        return ShadowAppendDisposition::rejected;
    const std::lock_guard lock(lock_);
    // No slot is reserved for audio, hence the + 1, unlike the check for a prepare.
    const bool allowed = activeUtteranceID_ == id && acceptedUtteranceIDs_.contains(id) &&
                         !terminalUtteranceIDs_.contains(id) &&
                         reservedSlotsLocked() + 1 <= maximumOperationCount;
    if (!allowed) {
        reportValidation_(id, ShadowValidationStage::appendRejected, std::nullopt);
        reportTerminalFailure_(id);
        return ShadowAppendDisposition::rejected;
    }
    // The count covers both utterances and the chunk being performed. With 1,999,000 bytes
    // pending, a chunk of 1,000 still fits and one of 1,001 overflows.
    if (pendingPCMByteCount_ + pcm.size() > maximumPendingPCMBytes) {
        const qint64 queued = pendingPCMByteCount_;
        // The cancel goes behind the audio already queued, which is still sent; later chunks of
        // this utterance are rejected.
        enqueueTerminalLocked(Operation::cancel(id));
        reportValidation_(id, ShadowValidationStage::appendOverflow, queued);
        reportValidation_(id, ShadowValidationStage::cancelled, std::nullopt);
        reportTerminalFailure_(id);
        return ShadowAppendDisposition::overflowed;
    }
    pendingPCMByteCount_ += pcm.size();
    appendLocked({Operation::Kind::append, id, std::nullopt, std::nullopt, pcm});
    return ShadowAppendDisposition::enqueued;
}

void DictationV2ShadowOperationQueue::enqueueTerminal(const Operation& operation)
{
    const std::lock_guard lock(lock_);
    enqueueTerminalLocked(operation);
}

// The first terminal wins and later ones are ignored. No limit is checked, because the slot was
// reserved when the utterance was accepted.
void DictationV2ShadowOperationQueue::enqueueTerminalLocked(const Operation& operation)
{
    const QUuid& id = operation.utteranceID;
    if (!operation.isTerminal() || !acceptedUtteranceIDs_.contains(id) ||
        terminalUtteranceIDs_.contains(id))
        return;
    terminalUtteranceIDs_.insert(id);
    if (activeUtteranceID_ == id)
        activeUtteranceID_.reset();
    appendLocked(operation);
}

void DictationV2ShadowOperationQueue::cancelUtterance(const QUuid& id)
{
    const std::lock_guard lock(lock_);
    if (!acceptedUtteranceIDs_.contains(id)) {
        // The queue is done with it; the relay may still be waiting for the service.
        relay_->cancelInBackground(id);
        return;
    }
    // The head stays while the relay performs it: it is the only operation of the
    // utterance that may already have reached the service without its prepare being
    // queued behind it.
    const bool isPerformingIt = isPerforming_ && pendingOperations_.front().utteranceID == id;
    bool preparesLater = false;
    bool hadTerminal = false;
    for (auto operation = pendingOperations_.begin() + (isPerformingIt ? 1 : 0);
         operation != pendingOperations_.end();) {
        if (operation->utteranceID != id) {
            ++operation;
            continue;
        }
        if (operation->kind == Operation::Kind::prepare)
            preparesLater = true;
        else if (operation->kind == Operation::Kind::append)
            pendingPCMByteCount_ -= operation->pcm.size();
        else
            hadTerminal = true;
        operation = pendingOperations_.erase(operation);
    }
    if (activeUtteranceID_ == id)
        activeUtteranceID_.reset();
    if (preparesLater) {
        // Nothing of it reached the relay: the service never hears of it.
        acceptedUtteranceIDs_.remove(id);
        terminalUtteranceIDs_.remove(id);
        // The erasing may have emptied the queue, which waitUntilIdle has to notice.
        changed_.notify_all();
        return;
    }
    const bool isPerformingItsTerminal =
        isPerformingIt && pendingOperations_.front().isTerminal();
    // A dropped flush or cancel leaves its ID in the terminal set, where it would make the new
    // cancel be ignored and the utterance keep its place for good. With an append in progress and
    // two appends and a flush behind it, those three go and one cancel follows the head.
    if (!isPerformingItsTerminal) {
        // The session knows the utterance, or will once the prepare being performed
        // returns: the cancel queued behind it withdraws it there.
        if (hadTerminal)
            terminalUtteranceIDs_.remove(id);
        enqueueTerminalLocked(Operation::cancel(id));
    }
    // The queued cancel is not reached until the operation in progress returns, so the relay is
    // also told directly.
    if (isPerformingIt)
        relay_->cancelInBackground(id);
    changed_.notify_all();
}

void DictationV2ShadowOperationQueue::reportValidation(const QUuid& id, ShadowValidationStage stage,
                                                       std::optional<qint64> count)
{
    // Not for use by methods that already hold the lock, which is not recursive; they call the
    // reporter itself.
    const std::lock_guard lock(lock_);
    reportValidation_(id, stage, count);
}

bool DictationV2ShadowOperationQueue::waitUntilIdle(std::chrono::milliseconds timeout)
{
    Lock lock(lock_);
    // An operation leaves the deque only after it is performed, so empty also means none is in
    // progress. False means the timeout passed first.
    return changed_.wait_for(lock, timeout, [this] { return pendingOperations_.empty(); });
}

void DictationV2ShadowOperationQueue::drain()
{
    Lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return isClosing_ || !pendingOperations_.empty(); });
        if (isClosing_)
            return;
        // A copy, since cancelUtterance may erase from the deque while the lock is released, which
        // invalidates references into it.
        const Operation operation = pendingOperations_.front();
        isPerforming_ = true;
        lock.unlock();
        perform(operation);
        lock.lock();
        isPerforming_ = false;
        if (operation.kind == Operation::Kind::append) {
            pendingPCMByteCount_ -= operation.pcm.size();
        } else if (operation.isTerminal()) {
            // The place becomes free only now, so a third utterance is refused while the relay is
            // still ending one of two.
            acceptedUtteranceIDs_.remove(operation.utteranceID);
            terminalUtteranceIDs_.remove(operation.utteranceID);
        }
        // Still the operation just performed: others append behind it, and cancelUtterance skips
        // it.
        pendingOperations_.pop_front();
        changed_.notify_all();
    }
}

// Runs on the drain thread without the lock, so a slow relay call delays later operations but not
// the threads that enqueue.
void DictationV2ShadowOperationQueue::perform(const Operation& operation)
{
    switch (operation.kind) {
    case Operation::Kind::prepare:
        relay_->prepare(operation.utteranceID, operation.appContext, operation.glossary);
        return;
    case Operation::Kind::append:
        relay_->append(operation.pcm, operation.utteranceID);
        return;
    case Operation::Kind::flush:
        relay_->flush(operation.utteranceID);
        return;
    case Operation::Kind::cancel:
        relay_->cancel(operation.utteranceID);
        return;
    }
}

} // namespace rezuror
