/*
 * Runs dictation utterances over one shared socket and hands callers their results. prepare
 * connects if needed, sends the prepare control and waits for the acknowledgement; audio then goes
 * out through appendPCM16LEMono16k, and flush waits for the final text. A reader thread passes
 * service messages to receive, which completes or fails utterances and wakes the waiting callers
 * through resolved_. Shared state is guarded by mutex_, which is released around blocking calls,
 * so it must be looked up and checked again afterwards. Locks are taken in the order gate, mutex_,
 * task list.
 */
#include "gateway/DictationV2Session.h"

#include "gateway/DictationV2PCMFrame.h"
#include "transcription/TranscriptionContentGuard.h"

#include <atomic>
#include <functional>

namespace rezuror {

using Code = DictationV2ProtocolError::Code;

// One background task: a thread with its own stop request.
struct DictationV2Session::Task {
    std::stop_source stop;
    std::thread thread;
    // Shared with the thread, which may outlive this record when the session's last owner
    // was the task itself.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

// The session's background threads. A finished one is joined when the next starts; all
// are stopped and joined when the session goes.
class DictationV2Session::Tasks {
public:
    // Starts a thread for the body and returns the handle that cancel takes. The list mutex is
    // held until the handle is stored, so stopAndJoinAll cannot run between the thread's creation
    // and its entry in the list.
    TaskHandle start(std::function<void(std::stop_token)> body)
    {
        auto task = std::make_shared<Task>();
        const std::lock_guard lock(mutex_);
        reap();
        // The body and all it holds (a connection's last owner, for one) go before the task
        // counts as finished: `reap` joins finished tasks while the session's lock is held,
        // and must then wait for nothing but the thread's own end.
        task->thread = std::thread([stop = task->stop.get_token(), finished = task->finished,
                                    body = std::move(body)]() mutable {
            {
                const std::function<void(std::stop_token)> run = std::move(body);
                run(stop);
            }
            *finished = true;
        });
        all_.push_back(task);
        return task;
    }

    // Only asks the task to stop and does not wait for it. That makes it usable with the session's
    // lock held, even when the task needs that lock to finish. A null handle is accepted.
    static void cancel(const TaskHandle& task)
    {
        if (task) {
            task->stop.request_stop();
        }
    }

    // The list is swapped out first so that no join happens with the list mutex held. All stop
    // requests go out before the first join, so the threads wind down side by side instead of one
    // after another.
    void stopAndJoinAll()
    {
        std::list<TaskHandle> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(all_);
        }
        for (const TaskHandle& task : tasks) {
            task->stop.request_stop();
        }
        for (const TaskHandle& task : tasks) {
            // A thread cannot join itself; std::thread would throw. Detaching also matters because
            // destroying a std::thread that is still joinable ends the program.
            if (task->thread.get_id() == std::this_thread::get_id()) {
                task->thread.detach(); // the session's last owner was this task
            } else if (task->thread.joinable()) {
                task->thread.join();
            }
        }
    }

private:
    // The caller holds mutex_. Unfinished tasks stay in the list for a later start or for
    // stopAndJoinAll, so the list holds the running tasks plus those that ended since the last
    // start.
    void reap()
    {
        for (auto it = all_.begin(); it != all_.end();) {
            if (*(*it)->finished && (*it)->thread.joinable() &&
                (*it)->thread.get_id() != std::this_thread::get_id()) {
                (*it)->thread.join();
                it = all_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    std::list<TaskHandle> all_;
};

namespace {

// transcript and finalTranscript can differ. For a serverASRLocalFormat final with raw text "hello
// world" and formatted text "Hello world.", transcript is the raw text as decoded, while
// finalTranscript is the formatted one.
DictationV2ShadowResult resultFromFinal(const QUuid& id, const std::optional<QString>& partial,
                                        const DictationV2TerminalFinal& final)
{
    DictationV2ShadowResult result;
    result.utteranceID = id;
    result.partialTranscript = partial;
    result.rawTranscript = final.rawTranscript;
    result.formattedTranscript = final.formattedTranscript;
    result.transcript = final.transcript;
    result.resultSource = final.resultSource;
    result.insertionRecommendation = final.insertionRecommendation;
    // A blank formatted text (which a serverASRLocalFormat final may carry) is no text to use.
    const bool formattedIsUsable =
        final.formattedTranscript &&
        !TranscriptionContentGuard::isEffectivelyEmpty(*final.formattedTranscript);
    result.finalTranscript = formattedIsUsable ? *final.formattedTranscript : final.rawTranscript;
    return result;
}

// A revision has one text and no declared source, so that text fills all three transcript fields,
// the source is realtime, and the formatted text and the recommendation stay unset.
DictationV2ShadowResult resultFromRevision(const QUuid& id, const std::optional<QString>& partial,
                                           const QString& trimmed)
{
    DictationV2ShadowResult result;
    result.utteranceID = id;
    result.partialTranscript = partial;
    result.rawTranscript = trimmed;
    result.transcript = trimmed;
    result.resultSource = TranscriptionResultSource::realtime;
    result.finalTranscript = trimmed;
    return result;
}

} // namespace

std::shared_ptr<DictationV2Session>
DictationV2Session::create(Configuration configuration,
                           std::shared_ptr<DictationV2SocketConnecting> connector,
                           std::shared_ptr<DictationV2Clock> clock)
{
    return std::shared_ptr<DictationV2Session>(
        new DictationV2Session(std::move(configuration), std::move(connector), std::move(clock)));
}

DictationV2Session::DictationV2Session(Configuration configuration,
                                       std::shared_ptr<DictationV2SocketConnecting> connector,
                                       std::shared_ptr<DictationV2Clock> clock)
    : configuration_(std::move(configuration)), connector_(std::move(connector)),
      clock_(std::move(clock)), tasks_(std::make_unique<Tasks>())
{
    // Background tasks hold the gate and never the session itself, so a running thread does not
    // keep the session alive and can find out that it is gone.
    gate_->session = this;
}

DictationV2Session::~DictationV2Session()
{
    {
        const std::lock_guard lock(mutex_);
        Tasks::cancel(receiveTask_);
        Tasks::cancel(keepaliveTask_);
        for (Utterance& utterance : utterances_) {
            cancelTimers(utterance);
        }
        if (socket_) {
            socket_->close();
            socket_.reset();
        }
    }
    // No task may enter the session from here on; one inside is waited for.
    {
        // mutex_ must be free by now. A task inside the gate may still need it to finish, and
        // waiting here for that task while holding mutex_ would deadlock.
        const std::unique_lock lock(gate_->mutex);
        gate_->session = nullptr;
    }
    // Runs with no lock held, so a task still on its way to the gate gets through, finds no
    // session and returns; otherwise its join could not finish.
    tasks_->stopAndJoinAll();
}

// Gives the wait before the next attempt, doubling once per earlier retry: with an initial delay
// of 200, attempt indexes 0, 1, 2 and 3 give 200, 400, 800 and 1600, as far as the cap allows. A
// negative index counts as 0.
quint64 DictationV2Session::retryDelayMilliseconds(quint64 initialDelay, int attemptIndex)
{
    // Doubling stops as soon as the cap is passed, so no product can overflow.
    const int exponent = std::min(std::max(attemptIndex, 0), 63);
    quint64 delay = initialDelay;
    for (int step = 0; step < exponent && delay <= longestRetryDelayMilliseconds; ++step) {
        delay *= 2;
    }
    return std::min(delay, longestRetryDelayMilliseconds);
}

// ---- prepare ------------------------------------------------------------------------------

DictationV2ShadowSession::Outcome<QUuid>
DictationV2Session::prepare(const QUuid& utteranceID,
                            const std::optional<AppContextSnapshotV1>& appContext,
                            const std::optional<GlossaryDocumentV1>& glossary)
{
    Lock lock(mutex_);
    // Only one preparation runs at a time, and an id whose outcome is still remembered cannot be
    // used again. Both cases are refused before anything is changed.
    if (utterances_.contains(utteranceID) || cachedTerminalOutcomes_.contains(utteranceID) ||
        preparingUtteranceID_) {
        return std::unexpected(Code::utteranceTerminal);
    }
    // Encoding comes before the utterance is registered, so a context that is too large leaves no
    // entry, timer or remembered outcome behind.
    const auto encoded = DictationV2ControlCodec::encodedPrepare(utteranceID, appContext, glossary);
    if (!encoded) {
        return std::unexpected(encoded.error());
    }

    // Marks the entry as belonging to this call. The checks made after each unlocked stretch
    // compare it, so an entry made by another call under the same id is not taken for this one.
    const QUuid attemptID = QUuid::createUuid();
    Utterance utterance;
    utterance.initialContext = {appContext, glossary};
    utterance.preparationAttemptID = attemptID;
    // One timer covers the whole preparation: fetching the token, connecting, the pauses between
    // attempts and the acknowledgement. A retry does not restart it.
    utterance.preparationTimeoutTask = preparationTimeoutTask(utteranceID);
    utterances_.insert(utteranceID, std::move(utterance));
    preparingUtteranceID_ = utteranceID;

    // Every return after registration goes through here; a preparingUtteranceID_ left set would
    // make each later prepare fail.
    const auto finish = [&](Outcome<QUuid> outcome) {
        if (preparingUtteranceID_ == utteranceID) {
            preparingUtteranceID_.reset();
        }
        prepareCancellationNeeded_.remove(utteranceID);
        return outcome;
    };

    const int attempts = configuration_.maximumConnectionAttempts;
    // Holds the connection that last took the prepare control. It outlives the single attempt
    // because a withdrawal must go to the same connection.
    std::optional<ConnectionLease> sentOn;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto prepared = attemptPreparation(lock, utteranceID, attemptID, *encoded, sentOn);
        if (prepared) {
            return finish(*prepared);
        }
        const std::optional<DictationV2ProtocolError> error = prepared.error().error;
        // Only a missing error or connectionFailed can lead to another attempt. Anything else,
        // such as a cancel or a timeout, is final.
        if (error && error->code != Code::connectionFailed) {
            // The withdrawal goes out first, because the connection may be closed just below.
            sendPrepareCancellationIfNeeded(lock, utteranceID, sentOn);
            // A reused connection that let the acknowledgement time out is most likely dead
            // without having said so; the next utterance should not wait on it too.
            if (error->code == Code::terminalTimeout && sentOn && sentOn->reused &&
                sentOn->generation == connectionGeneration_) {
                failConnection(std::nullopt);
            }
            return finish(std::unexpected(*error));
        }
        // The lock was released during the attempt, so the entry is looked up again. With 3
        // attempts, indexes 0 and 1 may be followed by another and index 2 may not.
        const auto live = utterances_.constFind(utteranceID);
        const bool retry = live != utterances_.constEnd() &&
                           live->preparationAttemptID == attemptID &&
                           !live->preparedAtMilliseconds && attempt + 1 < attempts;
        if (!retry) {
            break;
        }
        // Drops the socket so that the next attempt has to connect afresh. This utterance is
        // spared, but every other live one fails with the connection.
        failConnection(utteranceID);
        lock.unlock();
        // Sleeping without the lock lets cancel and the preparation timer act in the meantime,
        // which is why the entry is checked again afterwards.
        const bool waited = configuration_.timing->sleep(
            retryDelayMilliseconds(configuration_.initialConnectionRetryDelayMilliseconds, attempt),
            std::stop_token());
        lock.lock();
        if (!waited) {
            failConnection(std::nullopt);
            failUtterance(utteranceID, Code::connectionFailed);
            return finish(std::unexpected(Code::connectionFailed));
        }
        if (auto check = requireLivePreparation(utteranceID, attemptID); !check) {
            return finish(std::unexpected(check.error()));
        }
    }

    // If a cancel, a timeout or a lost connection has already ended the utterance, that recorded
    // error is the answer. A recorded success also means that the id is used up, so it is reported
    // as utteranceTerminal.
    if (const auto cached = cachedTerminalOutcomes_.constFind(utteranceID);
        cached != cachedTerminalOutcomes_.constEnd()) {
        return finish(std::unexpected(cached->has_value()
                                          ? DictationV2ProtocolError(Code::utteranceTerminal)
                                          : cached->error()));
    }
    // Reached when the attempts are used up, or when none were configured, with the utterance
    // still without an outcome.
    failConnection(std::nullopt);
    failUtterance(utteranceID, Code::connectionFailed);
    return finish(std::unexpected(Code::connectionFailed));
}

// Makes one try at connecting, sending the prepare control and waiting for the acknowledgement. It
// is entered and left with the lock held, but gives it up on the way. A failure without an error
// code means that the transport failed.
std::expected<QUuid, DictationV2Session::AttemptFailure>
DictationV2Session::attemptPreparation(Lock& lock, const QUuid& id, const QUuid& attemptID,
                                       const QByteArray& encodedPrepare,
                                       std::optional<ConnectionLease>& sentOn)
{
    const auto protocolFailure = [](DictationV2ProtocolError error) {
        return std::unexpected(AttemptFailure{error});
    };
    auto lease = connectedSocket(lock, id, attemptID);
    if (!lease) {
        return std::unexpected(lease.error());
    }
    if (auto check = requireLivePreparation(id, attemptID); !check) {
        return protocolFailure(check.error());
    }
    // A send may block, and the reader needs the lock to deliver the acknowledgement or a failure.
    lock.unlock();
    const auto sent = lease->socket->send(encodedPrepare, false);
    lock.lock();
    if (!sent) {
        return std::unexpected(AttemptFailure{});
    }
    // Set only after a successful send, so a preparation that the service never received is not
    // withdrawn.
    sentOn = *lease;
    // The looser check is needed here: the acknowledgement may have arrived during the send, and
    // requireLivePreparation would refuse an utterance that is already prepared.
    if (auto check = requireActivePreparation(id, attemptID); !check) {
        return protocolFailure(check.error());
    }
    // The connection was given up while the control was being sent, so no acknowledgement can come
    // over it; connectionFailed lets prepare try again.
    if (lease->generation != connectionGeneration_) {
        return protocolFailure(Code::connectionFailed);
    }
    if (auto confirmed = waitForPreparation(lock, id); !confirmed) {
        return protocolFailure(confirmed.error());
    }
    // The utterance can end between the moment the waiter is resumed and the moment this thread
    // gets the lock back.
    if (auto check = requirePreparedUtterance(id, attemptID); !check) {
        return protocolFailure(check.error());
    }
    return id;
}

// ---- connections --------------------------------------------------------------------------

std::expected<DictationV2Session::ConnectionLease, DictationV2Session::AttemptFailure>
DictationV2Session::connectedSocket(Lock& lock, const QUuid& id, const QUuid& attemptID)
{
    // An open socket is reused without asking for a token. The lease notes this, since prepare
    // treats a timeout on a reused connection differently.
    if (socket_) {
        return ConnectionLease{socket_, connectionGeneration_, true};
    }
    // The provider may block for long, as may the connect below, so both run without the lock and
    // are followed by a new check.
    lock.unlock();
    const std::optional<QString> token =
        configuration_.accessTokenProvider
            ? configuration_.accessTokenProvider->currentAccessToken()
            : std::nullopt;
    lock.lock();
    if (!token || token->isEmpty()) {
        return std::unexpected(AttemptFailure{Code::connectionFailed});
    }
    if (auto check = requireLivePreparation(id, attemptID); !check) {
        return std::unexpected(AttemptFailure{check.error()});
    }
    lock.unlock();
    auto socket = connector_->connect(configuration_.endpoint, *token);
    lock.lock();
    if (!socket) {
        return std::unexpected(AttemptFailure{});
    }
    // The new socket is not installed yet, so nobody else would close it if the utterance ended
    // during the connect.
    if (auto check = requireLivePreparation(id, attemptID); !check) {
        (*socket)->close();
        return std::unexpected(AttemptFailure{check.error()});
    }
    const quint64 generation = installConnection(*socket);
    return ConnectionLease{*socket, generation, false};
}

// The caller holds mutex_. The raised generation marks this connection as the current one, and
// reports that carry an older number are ignored from here on.
quint64 DictationV2Session::installConnection(const std::shared_ptr<DictationV2Socket>& socket)
{
    socket_ = socket;
    const quint64 generation = ++connectionGeneration_;
    Tasks::cancel(receiveTask_);
    receiveTask_ = tasks_->start([gate = gate_, socket, generation](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // The wait for a message happens outside the gate, so an idle reader does not hold up
            // the destructor there.
            auto message = socket->receive(stop);
            // A stop request means that the connection was given up on purpose, so the outcome of
            // this receive is not reported.
            if (stop.stop_requested()) {
                return;
            }
            // While this shared lock is held the destructor cannot get past the gate, so the
            // session stays valid for the whole handling of the message.
            const std::shared_lock entered(gate->mutex);
            DictationV2Session* self = gate->session;
            if (!self) {
                return;
            }
            if (!message) {
                self->receiveFailed(generation);
                return;
            }
            self->receive(*message, generation);
        }
    });
    startKeepalive(socket, generation);
    return generation;
}

void DictationV2Session::startKeepalive(const std::shared_ptr<DictationV2Socket>& socket,
                                        quint64 generation)
{
    Tasks::cancel(keepaliveTask_);
    keepaliveTask_.reset();
    // Without an interval there are no pings, and a dead connection is noticed only through a
    // failed receive or send, or a timeout.
    if (!configuration_.keepaliveIntervalMilliseconds) {
        return;
    }
    const quint64 interval = *configuration_.keepaliveIntervalMilliseconds;
    keepaliveTask_ = tasks_->start([gate = gate_, socket, generation, interval,
                                    timing = configuration_.timing](std::stop_token stop) {
        while (timing->sleep(interval, stop) && !stop.stop_requested()) {
            const std::shared_lock entered(gate->mutex);
            if (!gate->session) {
                return;
            }
            gate->session->keepaliveTick(socket, generation);
        }
    });
}

void DictationV2Session::keepaliveTick(const std::shared_ptr<DictationV2Socket>& socket,
                                       quint64 generation)
{
    {
        // A connection that has already been given up is not pinged. The lock is released before
        // the ping, so audio and service messages go on while the pong is awaited.
        const std::lock_guard lock(mutex_);
        if (generation != connectionGeneration_ || !socket_) {
            return;
        }
    }
    const auto pong =
        socket->ping(std::chrono::milliseconds(configuration_.pongTimeoutMilliseconds));
    if (!pong) {
        const std::lock_guard lock(mutex_);
        // Another connection may have been installed during the ping; a missing pong of the old
        // one must not bring it down.
        if (generation == connectionGeneration_) {
            // The utterance being prepared is spared so that its prepare call can try again on a
            // new connection.
            failConnection(preparingUtteranceID_);
        }
    }
}

// Sends on the connection the utterance was prepared on, or fails without sending if that is no
// longer the current one. The lock is released meanwhile, so iterators into utterances_ must not
// be used after this call.
DictationV2ShadowSession::Outcome<void>
DictationV2Session::send(Lock& lock, const QByteArray& data, bool isBinary,
                         std::optional<quint64> expectedConnectionGeneration)
{
    if (!expectedConnectionGeneration || *expectedConnectionGeneration != connectionGeneration_ ||
        !socket_) {
        return std::unexpected(Code::connectionFailed);
    }
    // The local copy keeps the socket alive if failConnection lets go of it during the send.
    const std::shared_ptr<DictationV2Socket> socket = socket_;
    lock.unlock();
    const auto sent = socket->send(data, isBinary);
    lock.lock();
    if (!sent) {
        return std::unexpected(Code::connectionFailed);
    }
    return {};
}

// Brings the connection down only if the failed send belonged to the current one. A late failure
// on an old connection leaves its successor alone.
void DictationV2Session::failConnectionAfterSendFailure(std::optional<quint64> generation)
{
    if (generation && *generation == connectionGeneration_) {
        failConnection(preparingUtteranceID_);
    }
}

// Closes the current connection and fails the utterances that live on it, except the one to
// preserve, if given. The caller holds mutex_.
void DictationV2Session::failConnection(std::optional<QUuid> preserving)
{
    Tasks::cancel(receiveTask_);
    receiveTask_.reset();
    Tasks::cancel(keepaliveTask_);
    keepaliveTask_.reset();
    if (socket_) {
        socket_->close();
        socket_.reset();
    }
    // Raised even when no new connection follows, so that whatever is still under way on the old
    // one no longer matches.
    ++connectionGeneration_;
    // The spared utterance keeps its entry and gets no recorded outcome; only its waiting prepare
    // call is woken, with the error that permits a retry.
    if (preserving) {
        const auto kept = utterances_.find(*preserving);
        if (kept != utterances_.end() && !kept->preparedAtMilliseconds) {
            resumePreparationWaiters(*kept, DictationV2ProtocolError(Code::connectionFailed));
        }
    }
    // The ids are copied first because failUtterance removes entries from the map being walked.
    const QList<QUuid> live = utterances_.keys();
    for (const QUuid& id : live) {
        if (id != preserving) {
            failUtterance(id, Code::connectionFailed);
        }
    }
}

void DictationV2Session::sendPrepareCancellationIfNeeded(
    Lock& lock, const QUuid& id, const std::optional<ConnectionLease>& lease)
{
    // Taking the mark out makes sure that a preparation is withdrawn at most once. cancel and
    // preparationTimedOut set it.
    if (!prepareCancellationNeeded_.remove(id)) {
        return;
    }
    // Without a lease the service never got the prepare control, and with an older generation its
    // connection is gone; either way there is nothing to withdraw.
    if (!lease || lease->generation != connectionGeneration_) {
        return;
    }
    // The prepare control had sequence 0 and no audio can have followed it, so the cancel takes 1.
    const QByteArray cancel = DictationV2CancelControl{id, 1}.encoded();
    const std::shared_ptr<DictationV2Socket> socket = lease->socket;
    lock.unlock();
    (void)socket->send(cancel, false); // the withdrawal is a courtesy; its failure changes nothing
    lock.lock();
}

// ---- checks and waits ---------------------------------------------------------------------

DictationV2ProtocolError DictationV2Session::endedOrTerminal(const QUuid& id) const
{
    // Explains why an utterance is no longer there: the recorded error if there is one, otherwise
    // utteranceTerminal, which also covers a success or an outcome already forgotten.
    const auto cached = cachedTerminalOutcomes_.constFind(id);
    if (cached != cachedTerminalOutcomes_.constEnd() && !cached->has_value()) {
        return cached->error();
    }
    return Code::utteranceTerminal;
}

// Passes while this attempt's utterance exists and is not acknowledged yet, the state needed
// before connecting and sending.
DictationV2ShadowSession::Outcome<void>
DictationV2Session::requireLivePreparation(const QUuid& id, const QUuid& attemptID) const
{
    const auto live = utterances_.constFind(id);
    if (live == utterances_.constEnd() || live->preparationAttemptID != attemptID ||
        live->preparedAtMilliseconds) {
        return std::unexpected(endedOrTerminal(id));
    }
    return {};
}

// Passes whether or not the acknowledgement has arrived, as long as the entry is still this
// attempt's.
DictationV2ShadowSession::Outcome<void>
DictationV2Session::requireActivePreparation(const QUuid& id, const QUuid& attemptID) const
{
    const auto live = utterances_.constFind(id);
    if (live == utterances_.constEnd() || live->preparationAttemptID != attemptID) {
        return std::unexpected(endedOrTerminal(id));
    }
    return {};
}

// Passes only once the acknowledgement has arrived and tied the utterance to a connection, the
// state that audio and flush rely on.
DictationV2ShadowSession::Outcome<void>
DictationV2Session::requirePreparedUtterance(const QUuid& id, const QUuid& attemptID) const
{
    const auto live = utterances_.constFind(id);
    if (live == utterances_.constEnd() || live->preparationAttemptID != attemptID ||
        !live->preparedAtMilliseconds || !live->connectionGeneration) {
        return std::unexpected(endedOrTerminal(id));
    }
    return {};
}

DictationV2ShadowSession::Outcome<void> DictationV2Session::waitForPreparation(Lock& lock,
                                                                               const QUuid& id)
{
    // The outcome or the acknowledgement may have come while the prepare control was being sent.
    // Waiting without these checks would miss it, as no one would resume a waiter added
    // afterwards.
    if (const auto cached = cachedTerminalOutcomes_.constFind(id);
        cached != cachedTerminalOutcomes_.constEnd()) {
        if (!cached->has_value()) {
            return std::unexpected(cached->error());
        }
        return {};
    }
    const auto live = utterances_.find(id);
    if (live == utterances_.end()) {
        return std::unexpected(Code::utteranceNotPrepared);
    }
    if (live->preparedAtMilliseconds) {
        return {};
    }
    // The waiter is shared because the utterance may be erased before this thread wakes; the
    // answer is then read from the waiter and not from the map.
    auto waiter = std::make_shared<PreparationWaiter>();
    live->preparationWaiters.push_back(waiter);
    // The condition is common to all waits, so a wake-up may be meant for another one and the
    // waiter's own flag decides. There is no time limit here; the preparation timer ends the wait.
    resolved_.wait(lock, [&] { return waiter->resolved; });
    if (waiter->error) {
        return std::unexpected(*waiter->error);
    }
    return {};
}

// Waits for the utterance's single outcome, which several callers may share. The limit comes from
// the terminal timer that flush starts, not from the wait itself.
DictationV2Session::TerminalOutcome DictationV2Session::waitForTerminalResult(Lock& lock,
                                                                              const QUuid& id)
{
    if (const auto cached = cachedTerminalOutcomes_.constFind(id);
        cached != cachedTerminalOutcomes_.constEnd()) {
        return *cached;
    }
    const auto live = utterances_.find(id);
    if (live == utterances_.end()) {
        return std::unexpected(Code::utteranceNotPrepared);
    }
    auto waiter = std::make_shared<TerminalWaiter>();
    live->terminalWaiters.push_back(waiter);
    resolved_.wait(lock, [&] { return waiter->outcome.has_value(); });
    return *waiter->outcome;
}

// ---- audio, flush, cancel -----------------------------------------------------------------

DictationV2ShadowSession::Outcome<void>
DictationV2Session::appendPCM16LEMono16k(const QByteArray& chunk, const QUuid& utteranceID)
{
    Lock lock(mutex_);
    const auto live = utterances_.find(utteranceID);
    // An ended utterance and an unknown one give different errors, but only while the ended one is
    // still remembered.
    if (live == utterances_.end()) {
        return std::unexpected(cachedTerminalOutcomes_.contains(utteranceID)
                                   ? Code::utteranceTerminal
                                   : Code::utteranceNotPrepared);
    }
    // No audio is taken once a flush has begun, because the flush control must carry the
    // utterance's last sequence number.
    if (live->phase == Phase::flushing || !live->preparedAtMilliseconds ||
        !live->connectionGeneration) {
        return std::unexpected(Code::utteranceTerminal);
    }
    if (chunk.size() > maximumPCMChunkBytes) {
        return std::unexpected(Code::pcmFrameTooLarge);
    }
    // The count covers chunks whose send has not returned yet, this one included. A total exactly
    // at the limit still passes.
    if (live->queuedPCMBytes + chunk.size() > maximumQueuedPCMBytes) {
        return std::unexpected(Code::queueLimitExceeded);
    }
    if (live->nextSequence >= firstUnsendableSequence) {
        return std::unexpected(Code::sequenceTooLarge);
    }
    // The number and the bytes are claimed before send gives up the lock, so a parallel call gets
    // another number and sees these bytes counted. An empty chunk also takes a number and goes out
    // as a bare header.
    const quint64 sequence = live->nextSequence++;
    live->queuedPCMBytes += chunk.size();
    const std::optional<quint64> generation = live->connectionGeneration;

    const QByteArray frame = DictationV2PCMFrame{utteranceID, sequence, chunk}.encodedData();
    const auto sent = send(lock, frame, true, generation);
    if (!sent) {
        failConnectionAfterSendFailure(generation);
        return std::unexpected(Code::connectionFailed);
    }
    // The utterance may have ended during the send, so it is looked up again instead of using the
    // old iterator.
    if (const auto still = utterances_.find(utteranceID); still != utterances_.end()) {
        still->queuedPCMBytes -= chunk.size();
    }
    return {};
}

DictationV2ShadowSession::Outcome<void>
DictationV2Session::reviseContext(const QUuid&, const std::optional<AppContextSnapshotV1>&,
                                  const std::optional<GlossaryDocumentV1>&)
{
    return {}; // no revision is ever sent
}

// Asks for the final text and blocks until the utterance has an outcome. Calling it again gives
// the remembered outcome, or joins the wait under way without sending a second control.
DictationV2ShadowSession::Outcome<DictationV2ShadowResult>
DictationV2Session::flush(const QUuid& utteranceID)
{
    Lock lock(mutex_);
    if (const auto cached = cachedTerminalOutcomes_.constFind(utteranceID);
        cached != cachedTerminalOutcomes_.constEnd()) {
        return *cached;
    }
    const auto live = utterances_.find(utteranceID);
    if (live == utterances_.end()) {
        return std::unexpected(Code::utteranceNotPrepared);
    }
    if (live->phase == Phase::flushing) {
        return waitForTerminalResult(lock, utteranceID);
    }
    if (!live->preparedAtMilliseconds || !live->connectionGeneration) {
        return std::unexpected(Code::utteranceTerminal);
    }
    if (live->nextSequence >= firstUnsendableSequence) {
        return std::unexpected(Code::sequenceTooLarge);
    }
    const quint64 sequence = live->nextSequence++;
    // The phase is set before the lock is released, because receive ignores a final for an
    // utterance that is not flushing and a quick answer would be lost.
    live->phase = Phase::flushing;
    // The timer starts before the send, so the time spent sending counts towards the limit.
    live->terminalTimeoutTask = terminalTimeoutTask(utteranceID);
    const std::optional<quint64> generation = live->connectionGeneration;

    const QByteArray control = DictationV2FlushControl{utteranceID, sequence}.encoded();
    if (const auto sent = send(lock, control, false, generation); !sent) {
        failConnectionAfterSendFailure(generation);
        return std::unexpected(Code::connectionFailed);
    }
    // The answer may already be in by now; the wait looks at the remembered outcomes first.
    return waitForTerminalResult(lock, utteranceID);
}

// Ends the utterance on this side first and tells the service afterwards. Cancelling one that has
// already ended succeeds and sends nothing.
DictationV2ShadowSession::Outcome<void> DictationV2Session::cancel(const QUuid& utteranceID)
{
    Lock lock(mutex_);
    const auto live = utterances_.find(utteranceID);
    if (live == utterances_.end()) {
        if (cachedTerminalOutcomes_.contains(utteranceID)) {
            return {};
        }
        return std::unexpected(Code::utteranceNotPrepared);
    }
    if (live->nextSequence >= firstUnsendableSequence) {
        return std::unexpected(Code::sequenceTooLarge);
    }
    // Built now because the entry, and with it the sequence number, is gone by the time of the
    // send.
    const QByteArray control = DictationV2CancelControl{utteranceID, live->nextSequence}.encoded();
    // A flush that is waiting for this utterance returns with utteranceTerminal.
    resumeTerminalWaiters(*live,
                          std::unexpected(DictationV2ProtocolError(Code::utteranceTerminal)));

    if (!live->preparedAtMilliseconds) {
        // The running prepare sees its checks fail and withdraws the preparation itself.
        resumePreparationWaiters(*live, DictationV2ProtocolError(Code::utteranceTerminal));
        // Nothing is sent from here, as the prepare control may still be on its way out. The mark
        // tells the prepare call to send the withdrawal in its place.
        prepareCancellationNeeded_.insert(utteranceID);
        cancelTimers(*live);
        cacheTerminalOutcome(std::unexpected(DictationV2ProtocolError(Code::utteranceTerminal)),
                             utteranceID);
        utterances_.erase(live);
        return {};
    }
    const std::optional<quint64> generation = live->connectionGeneration;
    cancelTimers(*live);
    cacheTerminalOutcome(std::unexpected(DictationV2ProtocolError(Code::utteranceTerminal)),
                         utteranceID);
    // Removed before the send releases the lock, so a final that arrives meanwhile finds no
    // utterance. The utterance stays cancelled even if the send fails.
    utterances_.erase(live);
    if (const auto sent = send(lock, control, false, generation); !sent) {
        failConnectionAfterSendFailure(generation);
        return std::unexpected(Code::connectionFailed);
    }
    return {};
}

// ---- server events ------------------------------------------------------------------------

void DictationV2Session::receiveFailed(quint64 generation)
{
    const std::lock_guard lock(mutex_);
    // A failure of an older connection is ignored. For the current one, the utterance being
    // prepared is spared for a retry.
    if (generation == connectionGeneration_) {
        failConnection(preparingUtteranceID_);
    }
}

// Applies one service message to the utterance it names, on the reader's thread. A message that
// breaks the protocol costs the whole connection, while one about an unknown utterance is ignored.
void DictationV2Session::receive(const DictationV2SocketMessage& message, quint64 generation)
{
    const std::lock_guard lock(mutex_);
    if (generation != connectionGeneration_) {
        return;
    }
    // The service is expected to send text only, so binary data counts as a broken protocol. Here
    // the utterance being prepared is not spared, and its prepare call does not retry.
    if (message.kind == DictationV2SocketMessage::Kind::binary) {
        failConnection(std::nullopt);
        return;
    }
    const std::optional<DictationV2ServerEvent> event =
        DictationV2ServerEvent::decode(message.data);
    if (!event) {
        failConnection(std::nullopt);
        return;
    }
    using Kind = DictationV2ServerEvent::Kind;
    // An event without an id is treated like one naming an unknown utterance.
    const auto live =
        event->utteranceID ? utterances_.find(*event->utteranceID) : utterances_.end();
    const bool isLive = live != utterances_.end();
    const bool isFlushing = isLive && live->phase == Phase::flushing;
    switch (event->kind) {
    case Kind::partial:
        // A partial replaces the one before it and wakes nobody; the last one is handed out with
        // the final result.
        if (isLive) {
            live->partialTranscript = event->text;
        }
        return;
    case Kind::final:
        // A final counts only after a flush, so an early one does not end an utterance that is
        // still taking audio.
        if (isFlushing) {
            complete(*event->utteranceID,
                     resultFromFinal(*event->utteranceID, live->partialTranscript,
                                     event->terminalFinal));
        }
        return;
    case Kind::unusableFinal:
        if (isFlushing) {
            failUtterance(*event->utteranceID, Code::utteranceTerminal);
        }
        return;
    case Kind::revision: {
        const QString trimmed = event->text.trimmed();
        // During a flush a revision with text is accepted as the final answer. A blank one is
        // passed over, and the wait goes on for a later message or the timeout.
        if (isFlushing && !TranscriptionContentGuard::isEffectivelyEmpty(trimmed)) {
            complete(*event->utteranceID,
                     resultFromRevision(*event->utteranceID, live->partialTranscript, trimmed));
        }
        return;
    }
    case Kind::error:
        // With an id the error ends that utterance alone and the others go on; without one it ends
        // the connection and everything on it.
        if (event->utteranceID) {
            failUtterance(*event->utteranceID, Code::remoteProtocolError);
        } else {
            failConnection(std::nullopt);
        }
        return;
    case Kind::prepared:
        // A repeated acknowledgement changes nothing, so the time and the connection of the first
        // one stay.
        if (isLive && !live->preparedAtMilliseconds) {
            live->preparedAtMilliseconds = clock_->nowMilliseconds();
            Tasks::cancel(live->preparationTimeoutTask);
            live->preparationTimeoutTask.reset();
            // Ties the utterance to this connection. Its audio and controls are refused once
            // another generation is current.
            live->connectionGeneration = generation;
            resumePreparationWaiters(*live, std::nullopt);
        }
        return;
    case Kind::acknowledged:
        return;
    case Kind::invalid:
        failConnection(std::nullopt);
        return;
    }
}

// ---- timers and outcomes ------------------------------------------------------------------

DictationV2Session::TaskHandle
DictationV2Session::startTimer(quint64 milliseconds, void (DictationV2Session::*fire)(const QUuid&),
                               const QUuid& id)
{
    // The timer thread sleeps outside all locks and then enters through the gate, so it can
    // outlast the session without touching it.
    return tasks_->start(
        [gate = gate_, milliseconds, fire, id, timing = configuration_.timing](std::stop_token stop) {
            if (!timing->sleep(milliseconds, stop) || stop.stop_requested()) {
                return;
            }
            const std::shared_lock entered(gate->mutex);
            if (DictationV2Session* self = gate->session) {
                const std::lock_guard lock(self->mutex_);
                // Timers are cancelled under mutex_, so this second look, made with the lock held,
                // keeps a timer cancelled just before from firing.
                if (!stop.stop_requested()) {
                    (self->*fire)(id);
                }
            }
        });
}

DictationV2Session::TaskHandle DictationV2Session::preparationTimeoutTask(const QUuid& id)
{
    return startTimer(configuration_.prepareAcknowledgementTimeoutMilliseconds,
                      &DictationV2Session::preparationTimedOut, id);
}

DictationV2Session::TaskHandle DictationV2Session::terminalTimeoutTask(const QUuid& id)
{
    return startTimer(configuration_.terminalTimeoutMilliseconds,
                      &DictationV2Session::terminalTimedOut, id);
}

void DictationV2Session::preparationTimedOut(const QUuid& id)
{
    const auto live = utterances_.constFind(id);
    // The acknowledgement may have won the race for the lock, in which case the timeout no longer
    // matters.
    if (live != utterances_.constEnd() && !live->preparedAtMilliseconds) {
        // The service may still be working on the preparation, so the mark has the woken prepare
        // call withdraw it.
        prepareCancellationNeeded_.insert(id);
        failUtterance(id, Code::terminalTimeout);
    }
}

void DictationV2Session::terminalTimedOut(const QUuid& id)
{
    failUtterance(id, Code::terminalTimeout);
}

// Only flushing utterances come here, and those are already prepared, so no preparation waiter can
// be left to resume.
void DictationV2Session::complete(const QUuid& id, const DictationV2ShadowResult& result)
{
    const auto live = utterances_.find(id);
    if (live == utterances_.end()) {
        return;
    }
    resumeTerminalWaiters(*live, result);
    cancelTimers(*live);
    cacheTerminalOutcome(result, id);
    utterances_.erase(live);
}

// Ends an utterance with an error and wakes both kinds of waiters, since it may be in any phase.
// An unknown or already ended id is ignored, so callers need not check first.
void DictationV2Session::failUtterance(const QUuid& id, DictationV2ProtocolError error)
{
    const auto live = utterances_.find(id);
    if (live == utterances_.end()) {
        return;
    }
    resumeTerminalWaiters(*live, std::unexpected(error));
    resumePreparationWaiters(*live, error);
    cancelTimers(*live);
    cacheTerminalOutcome(std::unexpected(error), id);
    // Comes last because the steps above still use the entry. The recorded outcome takes its place
    // for later calls.
    utterances_.erase(live);
}

// A timer may call this on itself through failUtterance; that works because cancelling only sets a
// request and does not join.
void DictationV2Session::cancelTimers(Utterance& utterance)
{
    Tasks::cancel(utterance.preparationTimeoutTask);
    utterance.preparationTimeoutTask.reset();
    Tasks::cancel(utterance.terminalTimeoutTask);
    utterance.terminalTimeoutTask.reset();
}

void DictationV2Session::cacheTerminalOutcome(const TerminalOutcome& outcome, const QUuid& id)
{
    if (cachedTerminalOutcomes_.contains(id)) {
        return; // the first outcome wins
    }
    cachedTerminalOutcomes_.insert(id, outcome);
    cachedTerminalOutcomeOrder_.push_back(id);
    // The oldest outcome is forgotten first, which keeps memory bounded in a long session. For a
    // forgotten id, flush and cancel answer utteranceNotPrepared. The map and the order list must
    // change together.
    if (qsizetype(cachedTerminalOutcomeOrder_.size()) > rememberedOutcomeLimit) {
        cachedTerminalOutcomes_.remove(cachedTerminalOutcomeOrder_.front());
        cachedTerminalOutcomeOrder_.pop_front();
    }
}

// The caller holds mutex_. Taking the list out of the utterance first means that each waiter gets
// one outcome and that a second call finds none.
void DictationV2Session::resumeTerminalWaiters(Utterance& utterance, const TerminalOutcome& outcome)
{
    std::vector<std::shared_ptr<TerminalWaiter>> waiters;
    waiters.swap(utterance.terminalWaiters);
    for (const auto& waiter : waiters) {
        waiter->outcome = outcome;
    }
    resolved_.notify_all();
}

// No error means that the preparation succeeded. The fields are set under mutex_ before the
// notification, so a waiter that wakes sees its complete answer.
void DictationV2Session::resumePreparationWaiters(Utterance& utterance,
                                                  std::optional<DictationV2ProtocolError> error)
{
    std::vector<std::shared_ptr<PreparationWaiter>> waiters;
    waiters.swap(utterance.preparationWaiters);
    for (const auto& waiter : waiters) {
        waiter->resolved = true;
        waiter->error = error;
    }
    resolved_.notify_all();
}

} // namespace rezuror
