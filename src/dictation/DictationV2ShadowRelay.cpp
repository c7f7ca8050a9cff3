/*
 * Takes one utterance through the session's blocking calls and turns the results into validation
 * and terminal reports. `utteranceID_`, guarded by `lock_`, names the utterance still being
 * served, and append() and flush() ignore any other. While `isPreparing_` is set they only leave
 * work behind, in the buffer and `shouldFlush_`, which prepare() carries out once the session has
 * accepted the utterance. Both reporters are called with the lock free, so they may call back into
 * the relay.
 */
#include "dictation/DictationV2ShadowRelay.h"

namespace rezuror {

using Code = DictationV2ProtocolError::Code;

DictationV2ShadowRelay::DictationV2ShadowRelay(std::shared_ptr<DictationV2ShadowSession> session,
                                               ValidationReporter reportValidation,
                                               TerminalReporter reportTerminal)
    : session_(std::move(session)), reportValidation_(std::move(reportValidation)),
      reportTerminal_(std::move(reportTerminal))
{
    // A single worker makes background cancels run one after another.
    cancellations_.setMaxThreadCount(1);
}

DictationV2ShadowRelay::~DictationV2ShadowRelay()
{
    // Queued cancels hold a bare `this` and use `lock_` and `session_`, so they must finish while
    // those members exist.
    cancellations_.waitForDone();
}

// The caller must hold `lock_`, which is not recursive. Clearing `shouldFlush_` too keeps an old
// flush request from ending the next utterance.
void DictationV2ShadowRelay::resetLocked()
{
    utteranceID_.reset();
    isPreparing_ = false;
    bufferedPCM_.clear();
    bufferedPCMByteCount_ = 0;
    shouldFlush_ = false;
}

std::optional<QUuid> DictationV2ShadowRelay::utteranceID() const
{
    const std::lock_guard lock(lock_);
    return utteranceID_;
}

void DictationV2ShadowRelay::prepare(const QUuid& id,
                                     const std::optional<AppContextSnapshotV1>& appContext,
                                     const std::optional<GlossaryDocumentV1>& glossary)
{
    std::optional<QUuid> previous;
    {
        const std::lock_guard lock(lock_);
        // Preparing the same ID again cancels nothing on the session, but still drops its buffer.
        if (utteranceID_ && *utteranceID_ != id)
            previous = utteranceID_;
        resetLocked();
        utteranceID_ = id;
        isPreparing_ = true;
    }
    // The relay works on one utterance at a time; the one it leaves gets no report here.
    if (previous)
        (void)session_->cancel(*previous);

    const DictationV2ShadowSession::Outcome<QUuid> prepared =
        session_->prepare(id, appContext, glossary);
    // A success that names another ID counts as a failure too, reported as `utteranceTerminal`.
    if (!prepared || *prepared != id) {
        failPreparation(id, prepared ? DictationV2ProtocolError(Code::utteranceTerminal)
                                     : prepared.error());
        return;
    }

    std::vector<QByteArray> buffered;
    {
        const std::lock_guard lock(lock_);
        // A cancel came in while the service was preparing: whoever cancelled reports.
        if (utteranceID_ != id)
            return;
        isPreparing_ = false;
    }
    reportValidation_(id, ShadowValidationStage::prepareSuccess, std::nullopt);

    // Sends one chunk per round with the lock free, checking the ID again each time. With chunks A
    // and B and a flush requested, two rounds send and the third finds the buffer empty and goes
    // on to the flush.
    for (;;) {
        QByteArray chunk;
        {
            const std::lock_guard lock(lock_);
            if (utteranceID_ != id)
                return;
            if (bufferedPCM_.empty()) {
                bufferedPCMByteCount_ = 0;
                // Without a flush request the utterance stays open, and later audio goes straight
                // to the session.
                if (!shouldFlush_)
                    return;
                shouldFlush_ = false;
                // Dropped before the session's flush, so a late append() or second flush() no
                // longer matches.
                utteranceID_.reset();
                break;
            }
            chunk = std::move(bufferedPCM_.front());
            bufferedPCM_.erase(bufferedPCM_.begin());
        }
        if (const auto appended = session_->appendPCM16LEMono16k(chunk, id); !appended) {
            failPreparation(id, appended.error());
            return;
        }
    }
    flushOnSession(id);
}

// Also handles a buffered chunk the session rejects, so `prepareFailure` can follow
// `prepareSuccess`.
void DictationV2ShadowRelay::failPreparation(const QUuid& id, const DictationV2ProtocolError& error)
{
    {
        const std::lock_guard lock(lock_);
        resetLocked();
    }
    reportValidation_(id, ShadowValidationStage::prepareFailure, std::nullopt);
    reportTerminal_(id, std::unexpected(error));
    (void)session_->cancel(id);
}

void DictationV2ShadowRelay::append(const QByteArray& pcm, const QUuid& id)
{
    std::optional<qint64> overflowedAt;
    {
        const std::lock_guard lock(lock_);
        if (utteranceID_ != id)
            return;
        if (isPreparing_) {
            // The limit is inclusive: with 1,999,000 bytes held, a chunk of 1,000 still fits and
            // one of 1,001 overflows.
            if (bufferedPCMByteCount_ + pcm.size() <= maximumBufferedPCMBytes) {
                bufferedPCM_.push_back(pcm);
                bufferedPCMByteCount_ += pcm.size();
                return;
            }
            // Read before the reset zeroes it; the report gives the bytes held without the refused
            // chunk.
            overflowedAt = bufferedPCMByteCount_;
            resetLocked();
        }
    }
    if (overflowedAt) {
        (void)session_->cancel(id);
        reportValidation_(id, ShadowValidationStage::appendOverflow, overflowedAt);
        reportTerminal_(id, std::unexpected(DictationV2ProtocolError(Code::utteranceTerminal)));
        return;
    }
    const auto appended = session_->appendPCM16LEMono16k(pcm, id);
    if (appended)
        return;
    {
        const std::lock_guard lock(lock_);
        // Another utterance may have taken over during the session call, and its ID must stay.
        if (utteranceID_ == id)
            utteranceID_.reset();
    }
    (void)session_->cancel(id);
    reportValidation_(id, ShadowValidationStage::appendRejected, std::nullopt);
    reportTerminal_(id, std::unexpected(appended.error()));
}

void DictationV2ShadowRelay::flush(const QUuid& id)
{
    {
        const std::lock_guard lock(lock_);
        if (utteranceID_ != id)
            return;
        if (isPreparing_) {
            shouldFlush_ = true;
            return;
        }
        utteranceID_.reset();
    }
    flushOnSession(id);
}

// Callers clear `utteranceID_` and release the lock first.
void DictationV2ShadowRelay::flushOnSession(const QUuid& id)
{
    const DictationV2ShadowSession::Outcome<DictationV2ShadowResult> outcome = session_->flush(id);
    if (outcome) {
        reportValidation_(id, ShadowValidationStage::flushSuccess, std::nullopt);
    } else {
        reportValidation_(id,
                          outcome.error().code == Code::terminalTimeout
                              ? ShadowValidationStage::flushTimeout
                              : ShadowValidationStage::flushFailure,
                          std::nullopt);
    }
    reportTerminal_(id, outcome);
}

// Reports nothing, and reaches the session even when the relay has let go of the ID, as during a
// flush.
void DictationV2ShadowRelay::cancel(const QUuid& id)
{
    {
        const std::lock_guard lock(lock_);
        if (utteranceID_ == id)
            resetLocked();
    }
    (void)session_->cancel(id);
}

void DictationV2ShadowRelay::cancelInBackground(const QUuid& id)
{
    cancellations_.start([this, id] { cancel(id); });
}

} // namespace rezuror
