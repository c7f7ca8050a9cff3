#pragma once

#include "delivery/AppContextSnapshotV1.h"
#include "gateway/DictationV2ShadowSession.h"
#include "refinement/GlossaryDocumentV1.h"
#include "storage/ObservabilitySignalEnumerations.h"

#include <QByteArray>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace rezuror {

// Performs the shadow operations of the dictation controller against the gateway session,
// one at a time as the operation queue's drain hands them over, and reports how each
// utterance went. Audio that arrives while its utterance is being prepared is buffered (at
// most 2,000,000 bytes) and sent once the service confirmed it.
//
// The session's calls block, so the relay's state is guarded by a lock that is let go
// during every session call: a direct `cancel` (from another thread) can come in there,
// and every step after a session call looks at the state afresh. No operation throws.
class DictationV2ShadowRelay final {
public:
    using ValidationReporter = std::function<void(
        const QUuid& utteranceID, ShadowValidationStage stage, std::optional<qint64> count)>;
    using TerminalReporter =
        std::function<void(const QUuid& utteranceID,
                           const DictationV2ShadowSession::Outcome<DictationV2ShadowResult>&)>;

    static constexpr qint64 maximumBufferedPCMBytes = 2000000;

    DictationV2ShadowRelay(std::shared_ptr<DictationV2ShadowSession> session,
                           ValidationReporter reportValidation, TerminalReporter reportTerminal);
    // Waits for the cancels started in the background.
    ~DictationV2ShadowRelay();
    DictationV2ShadowRelay(const DictationV2ShadowRelay&) = delete;
    DictationV2ShadowRelay& operator=(const DictationV2ShadowRelay&) = delete;

    // Blocking; for the drain of the operation queue.
    void prepare(const QUuid& utteranceID, const std::optional<AppContextSnapshotV1>& appContext,
                 const std::optional<GlossaryDocumentV1>& glossary);
    void append(const QByteArray& pcm, const QUuid& utteranceID);
    void flush(const QUuid& utteranceID);
    void cancel(const QUuid& utteranceID);

    // The controller's own cancel of an utterance it gave up on: runs `cancel` on a worker
    // thread and returns at once (the session's cancel may wait for the network).
    void cancelInBackground(const QUuid& utteranceID);

    std::optional<QUuid> utteranceID() const;

private:
    void resetLocked();
    void flushOnSession(const QUuid& utteranceID);
    void failPreparation(const QUuid& utteranceID, const DictationV2ProtocolError& error);

    const std::shared_ptr<DictationV2ShadowSession> session_;
    const ValidationReporter reportValidation_;
    const TerminalReporter reportTerminal_;

    mutable std::mutex lock_;
    std::optional<QUuid> utteranceID_;
    bool isPreparing_ = false;
    std::vector<QByteArray> bufferedPCM_;
    qint64 bufferedPCMByteCount_ = 0;
    bool shouldFlush_ = false;

    QThreadPool cancellations_;
};

} // namespace rezuror
