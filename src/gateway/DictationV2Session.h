#pragma once

#include "gateway/DictationV2Controls.h"
#include "gateway/DictationV2ServerEvent.h"
#include "gateway/DictationV2ShadowSession.h"
#include "gateway/DictationV2Timing.h"
#include "gateway/DictationV2Transport.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace rezuror {

// The client of the realtime dictation service: one connection, opened by the first
// prepare and kept for every later utterance, with a ping on an interval; replaced only
// after it failed. Every utterance ends in exactly one outcome (a result or an error), and
// the last 64 outcomes are remembered so late calls get a consistent answer.
//
// The state is guarded by one mutex; a call lets go of it wherever it waits (for the token,
// the connection, a send, the service), so other calls run in between, and every step after
// such a wait looks at the state afresh. A connection generation, raised whenever a
// connection is installed or torn down, keeps late work of a dead connection away from the
// next one.
//
// Made with `create`; its background tasks (receive loop, keepalive, timers) never own it.
class DictationV2Session final : public DictationV2ShadowSession,
                                 public std::enable_shared_from_this<DictationV2Session> {
public:
    struct Configuration {
        QUrl endpoint;
        std::shared_ptr<DictationV2AccessTokenProviding> accessTokenProvider;
        // Bounds the whole of a prepare, over every connection attempt.
        quint64 prepareAcknowledgementTimeoutMilliseconds = 30000;
        int maximumConnectionAttempts = 3;
        // Doubles for each further attempt, at most a minute.
        quint64 initialConnectionRetryDelayMilliseconds = 100;
        // No pings when absent.
        std::optional<quint64> keepaliveIntervalMilliseconds = 30000;
        // A pong that does not come in this time counts as a dead connection: without it a
        // half-open link would keep the session waiting for minutes.
        quint64 pongTimeoutMilliseconds = 10000;
        // How long a flush waits for the final text.
        quint64 terminalTimeoutMilliseconds = 30000;
        std::shared_ptr<DictationV2Timing> timing = std::make_shared<SystemDictationV2Timing>();
    };

    static constexpr qsizetype maximumPCMChunkBytes = 65536;
    static constexpr qint64 maximumQueuedPCMBytes = 2000000;
    static constexpr quint64 firstUnsendableSequence = quint64(1) << 53;
    static constexpr qsizetype rememberedOutcomeLimit = 64;
    static constexpr quint64 longestRetryDelayMilliseconds = 60000;

    static std::shared_ptr<DictationV2Session>
    create(Configuration configuration, std::shared_ptr<DictationV2SocketConnecting> connector,
           std::shared_ptr<DictationV2Clock> clock);
    // Stops the background tasks and closes an open connection.
    ~DictationV2Session() override;

    Outcome<QUuid> prepare(const QUuid& utteranceID,
                           const std::optional<AppContextSnapshotV1>& appContext,
                           const std::optional<GlossaryDocumentV1>& glossary) override;
    Outcome<void> appendPCM16LEMono16k(const QByteArray& chunk, const QUuid& utteranceID) override;
    Outcome<void> reviseContext(const QUuid& utteranceID,
                                const std::optional<AppContextSnapshotV1>& appContext,
                                const std::optional<GlossaryDocumentV1>& glossary) override;
    Outcome<DictationV2ShadowResult> flush(const QUuid& utteranceID) override;
    Outcome<void> cancel(const QUuid& utteranceID) override;

    // The retry delay after the failed attempt with this index (the first is 0).
    static quint64 retryDelayMilliseconds(quint64 initialDelay, int attemptIndex);

private:
    class Tasks;
    struct Task;
    using TaskHandle = std::shared_ptr<Task>;

    enum class Phase { open, flushing };

    struct PreparationWaiter {
        bool resolved = false;
        std::optional<DictationV2ProtocolError> error;
    };
    struct TerminalWaiter {
        std::optional<Outcome<DictationV2ShadowResult>> outcome;
    };

    struct Utterance {
        std::optional<quint64> preparedAtMilliseconds;
        DictationV2ContextPayload initialContext;
        quint64 nextSequence = 1;
        qint64 queuedPCMBytes = 0;
        bool contextRevisionSent = false;
        Phase phase = Phase::open;
        std::optional<QString> partialTranscript;
        std::optional<quint64> connectionGeneration;
        QUuid preparationAttemptID;
        std::vector<std::shared_ptr<PreparationWaiter>> preparationWaiters;
        TaskHandle preparationTimeoutTask;
        std::vector<std::shared_ptr<TerminalWaiter>> terminalWaiters;
        TaskHandle terminalTimeoutTask;
    };

    using TerminalOutcome = Outcome<DictationV2ShadowResult>;

    struct ConnectionLease {
        std::shared_ptr<DictationV2Socket> socket;
        quint64 generation = 0;
        bool reused = false; // the connection was open before this prepare asked
    };

    // Why one connection attempt of a prepare failed: a gateway error, or none for a failure
    // of the transport itself (which is retried like `connectionFailed`).
    struct AttemptFailure {
        std::optional<DictationV2ProtocolError> error;
    };

    using Lock = std::unique_lock<std::mutex>;

    DictationV2Session(Configuration configuration,
                       std::shared_ptr<DictationV2SocketConnecting> connector,
                       std::shared_ptr<DictationV2Clock> clock);

    std::expected<QUuid, AttemptFailure> attemptPreparation(Lock& lock, const QUuid& id,
                                                            const QUuid& attemptID,
                                                            const QByteArray& encodedPrepare,
                                                            std::optional<ConnectionLease>& sentOn);
    std::expected<ConnectionLease, AttemptFailure> connectedSocket(Lock& lock, const QUuid& id,
                                                                   const QUuid& attemptID);
    quint64 installConnection(const std::shared_ptr<DictationV2Socket>& socket);
    void startKeepalive(const std::shared_ptr<DictationV2Socket>& socket, quint64 generation);
    Outcome<void> send(Lock& lock, const QByteArray& data, bool isBinary,
                       std::optional<quint64> expectedConnectionGeneration);
    void sendPrepareCancellationIfNeeded(Lock& lock, const QUuid& id,
                                         const std::optional<ConnectionLease>& lease);
    void failConnection(std::optional<QUuid> preserving);
    void failConnectionAfterSendFailure(std::optional<quint64> generation);

    Outcome<void> requireLivePreparation(const QUuid& id, const QUuid& attemptID) const;
    Outcome<void> requireActivePreparation(const QUuid& id, const QUuid& attemptID) const;
    Outcome<void> requirePreparedUtterance(const QUuid& id, const QUuid& attemptID) const;
    DictationV2ProtocolError endedOrTerminal(const QUuid& id) const;

    Outcome<void> waitForPreparation(Lock& lock, const QUuid& id);
    TerminalOutcome waitForTerminalResult(Lock& lock, const QUuid& id);

    void receive(const DictationV2SocketMessage& message, quint64 generation);
    void receiveFailed(quint64 generation);
    void keepaliveTick(const std::shared_ptr<DictationV2Socket>& socket, quint64 generation);
    void preparationTimedOut(const QUuid& id);
    void terminalTimedOut(const QUuid& id);

    TaskHandle preparationTimeoutTask(const QUuid& id);
    TaskHandle terminalTimeoutTask(const QUuid& id);
    TaskHandle startTimer(quint64 milliseconds, void (DictationV2Session::*fire)(const QUuid&),
                          const QUuid& id);

    void complete(const QUuid& id, const DictationV2ShadowResult& result);
    void failUtterance(const QUuid& id, DictationV2ProtocolError error);
    void cancelTimers(Utterance& utterance);
    void cacheTerminalOutcome(const TerminalOutcome& outcome, const QUuid& id);
    void resumeTerminalWaiters(Utterance& utterance, const TerminalOutcome& outcome);
    void resumePreparationWaiters(Utterance& utterance,
                                  std::optional<DictationV2ProtocolError> error);

    const Configuration configuration_;
    const std::shared_ptr<DictationV2SocketConnecting> connector_;
    const std::shared_ptr<DictationV2Clock> clock_;

    mutable std::mutex mutex_;
    std::condition_variable resolved_; // a waiter of some utterance was resumed
    std::shared_ptr<DictationV2Socket> socket_;
    TaskHandle receiveTask_;
    TaskHandle keepaliveTask_;
    quint64 connectionGeneration_ = 0;
    std::optional<QUuid> preparingUtteranceID_;
    QSet<QUuid> prepareCancellationNeeded_;
    QHash<QUuid, Utterance> utterances_;
    QHash<QUuid, TerminalOutcome> cachedTerminalOutcomes_;
    std::deque<QUuid> cachedTerminalOutcomeOrder_;

    std::unique_ptr<Tasks> tasks_;

    // How the background tasks reach the session: never through an owning reference, so the
    // session always ends on its owner's thread, which stops and joins them, and nothing a
    // task holds (a socket on the network session) outlives what the owner tears down next.
    struct Gate {
        std::shared_mutex mutex; // held shared while a task works in the session
        DictationV2Session* session = nullptr;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

} // namespace rezuror
