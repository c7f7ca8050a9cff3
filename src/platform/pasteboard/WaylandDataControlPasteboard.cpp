/*
 * Puts text on the clipboard and the primary selection through the compositor's data-control
 * protocol and reads the clipboard text of other programs. One server thread owns the Wayland
 * connection; callers post closures to it and wait a limited time for a promise to be answered. A
 * write becomes a source whose text is piped to each reader in pieces, and a sync sent behind the
 * request confirms it. A read asks the current foreign offer to write into a pipe, which the
 * calling thread drains itself. Text we offer ourselves is kept under a mutex and returned without
 * asking the compositor.
 */
#include "platform/pasteboard/WaylandDataControlPasteboard.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rezuror::platform {

namespace {

using Clock = std::chrono::steady_clock;

// What we offer our text as. Terminals and older toolkits still ask for the X11 names.
constexpr std::array<const char*, 5> offeredTypes = {
    "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};
// What we read another program's text as, best first.
constexpr std::array<const char*, 5> readTypes = {
    "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};

// A reader that takes nothing for this long has stopped reading: its request is dropped so
// that its descriptor and our copy of the text do not stay forever.
constexpr std::chrono::seconds stalledReaderLimit{60};
// How long the GUI thread waits for the compositor to confirm a change of the selection.
constexpr std::chrono::seconds confirmationLimit{5};
// How long the GUI thread waits for another program to hand over its text.
constexpr std::chrono::seconds foreignReadLimit{2};

// Rounds down and never goes below zero, so a deadline that passed 3 s ago gives 0 and poll
// returns at once, while 0.9 ms left also gives 0. Longer waits are cut to one minute.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// What another program offers: the types come in before the selection event names the offer.
struct ForeignOffer {
    // Not destroyed together with this struct: whoever drops the struct has to destroy the proxy
    // as well.
    zwlr_data_control_offer_v1* offer = nullptr;
    // Filled by a listener that holds this struct's address, so the struct lives behind a
    // unique_ptr and must not be moved or copied.
    std::vector<QByteArray> types;
};

} // namespace

// Owns the thread and everything that belongs to the connection. The public methods are for the
// caller's side and reach the connection only through post(); the methods ending in OnThread and
// the event handlers assume they run on the server thread and take no lock for its state.
class WaylandDataControlPasteboard::Server {
public:
    // The values are the indexes into offeredText_ and current_.
    enum class Selection { clipboard = 0, primary = 1 };

    // Blocks until the thread has connected or given up, so that isValid() and error() are settled
    // when it returns. The timeout is one budget for both round trips of the start: of 2 s, a
    // first one taking 1.5 s leaves 0.5 s.
    Server(const QString& display, std::chrono::milliseconds timeout)
    {
        // Created before the thread starts, because serve() polls it. Non-blocking, so reading it
        // can't hold up the loop.
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Lives on this stack frame and is captured by reference, so the thread must not touch it
        // once the result is set.
        std::promise<QString> started;
        std::future<QString> startResult = started.get_future();
        thread_ = std::thread([this, display, timeout, &started] {
            // A reader that goes away mid-transfer makes our write fail with EPIPE instead of
            // raising a signal that ends the program.
            sigset_t brokenPipe;
            // The mask belongs to this thread alone; the rest of the program keeps its own
            // handling of the signal. A blocked signal stays pending, which is why
            // takePendingBrokenPipe() collects it.
            sigemptyset(&brokenPipe);
            sigaddset(&brokenPipe, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
            const QString failure = connectToCompositor(display, Clock::now() + timeout);
            if (failure.isEmpty())
                valid_ = true;
            else
                disconnect();
            // Set after valid_, so the constructor can't return before the flag has its value.
            // After a failure the thread ends here and never takes commands.
            started.set_value(failure);
            if (valid_)
                serve();
        });
        // Written by the constructing thread only, and not changed later, even when the connection
        // is lost.
        error_ = startResult.get();
    }

    ~Server()
    {
        // Stopping goes through the queue, so commands posted earlier still run first. If the
        // start failed, nobody runs the command and the join returns because the thread has
        // already ended.
        post([this] { stopping_ = true; });
        thread_.join();
        if (wake_ >= 0)
            ::close(wake_);
    }

    // Turns false for good when the connection is lost, whereas serving() stays true.
    bool isValid() const { return valid_; }
    // Whether the thread runs and takes requests (it does even after the compositor went
    // away, and answers them as failed).
    bool serving() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // The primary selection requests exist from version 2 of the manager on.
    bool hasPrimarySelection() const { return managerVersion_ >= 2; }
    std::uint64_t takeovers() const { return takeovers_.load(); }

    // Takes the selection over with this text; true once the compositor has confirmed it and
    // no other program took it back meanwhile.
    bool offer(Selection selection, const QByteArray& text)
    {
        // Without a running thread nothing would answer the promise and the caller would sit out
        // the whole limit.
        if (!serving())
            return false;
        // Shared with the command, because the wait below may give up while the command is still
        // queued; the later set_value must still find a promise.
        auto confirmed = std::make_shared<std::promise<bool>>();
        std::future<bool> answer = confirmed->get_future();
        post([this, selection, text, confirmed] { offerOnThread(selection, text, confirmed); });
        // False after the limit means unconfirmed, not undone: the command stays queued and may
        // still take the selection over.
        return answer.wait_for(confirmationLimit) == std::future_status::ready && answer.get();
    }

    // Leaves the selection to no one.
    void clear(Selection selection)
    {
        if (!serving())
            return;
        auto confirmed = std::make_shared<std::promise<bool>>();
        std::future<bool> answer = confirmed->get_future();
        post([this, selection, confirmed] { clearOnThread(selection, confirmed); });
        // The answer itself is not used; the wait only gives the compositor time to apply the
        // change before the caller goes on.
        answer.wait_for(confirmationLimit);
    }

    // No value means that the selection is not ours, which is different from our offering an empty
    // text.
    std::optional<QByteArray> offeredText(Selection selection) const
    {
        std::lock_guard lock(offeredMutex_);
        return offeredText_[static_cast<int>(selection)];
    }

    // The text another program holds on the clipboard, read through a pipe within the limit;
    // no value when the clipboard is empty, holds no text, or its owner does not answer.
    std::optional<QByteArray> readForeignText()
    {
        if (!serving())
            return std::nullopt;
        // Close-on-exec keeps both ends out of child processes. A child that inherited the write
        // end would hold the pipe open and the end of the text would never show.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return std::nullopt;
        const int readEnd = ends[0];
        // Handed over to the command: receiveOnThread() closes it whether or not it finds a type
        // to ask for. This function closes only the read end.
        const int writeEnd = ends[1];
        auto asked = std::make_shared<std::promise<bool>>();
        std::future<bool> answer = asked->get_future();
        post([this, writeEnd, asked] { asked->set_value(receiveOnThread(writeEnd)); });
        // Covers both the wait for the server thread and the transfer: if the answer takes 0.5 s,
        // 1.5 s remain for the text.
        const Clock::time_point deadline = Clock::now() + foreignReadLimit;
        if (answer.wait_until(deadline) != std::future_status::ready || !answer.get()) {
            ::close(readEnd);
            return std::nullopt;
        }
        QByteArray text;
        bool complete = false;
        char buffer[65536];
        while (!complete) {
            pollfd ready{readEnd, POLLIN, 0};
            // The remaining time is worked out anew on each pass, so neither interruptions nor a
            // text that trickles in can stretch the limit.
            const int waited = ::poll(&ready, 1, millisecondsUntil(deadline));
            if (waited < 0 && errno == EINTR)
                continue;
            if (waited <= 0)
                break;
            // The descriptor is a blocking one, so it is read only after poll has reported it.
            // Zero bytes mean that the last write end is closed, which is the only mark of a
            // complete text.
            const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
            if (got > 0)
                text.append(buffer, got);
            else if (got == 0)
                complete = true;
            else if (errno != EINTR && errno != EAGAIN)
                break;
        }
        ::close(readEnd);
        // A text cut off by the deadline or an error is dropped, not returned as if it were whole.
        // An owner that closes the pipe without writing gives an empty text, which is a value.
        if (!complete)
            return std::nullopt;
        return text;
    }

private:
    // One piece of text written into one reader's pipe, a piece whenever the pipe takes more.
    struct Transfer {
        // Owned by the transfer and closed when it finishes, stalls or the thread stops.
        int fd = -1;
        // Shared with the source, so that a transfer can finish after the source has been replaced
        // and destroyed.
        std::shared_ptr<const QByteArray> text;
        qsizetype written = 0;
        // Starts at the time of the request and moves only when the pipe takes bytes; the stall
        // limit counts from here.
        Clock::time_point lastProgress;
    };

    // One text we offer as one selection.
    struct OwnSource {
        // The listener gets this struct's address as its data and needs the way back to the
        // server.
        Server* server = nullptr;
        zwlr_data_control_source_v1* source = nullptr;
        Selection selection = Selection::clipboard;
        std::shared_ptr<const QByteArray> text;
    };

    // A wl_display.sync in flight; `done` is told whether the connection still lives.
    struct Sync {
        // Each one in syncs_ is finished once, either by its answer or by disconnect(), so the
        // thread waiting on `done` gets a result in both cases.
        Server* server = nullptr;
        wl_callback* callback = nullptr;
        std::function<void(bool)> done;
    };

    // May be called from any thread. The command is queued before the wake-up is written, so the
    // woken thread finds it.
    void post(std::function<void()> command)
    {
        {
            std::lock_guard lock(commandsMutex_);
            commands_.push_back(std::move(command));
        }
        // An eventfd takes an 8-byte number and adds it to its counter. Several posts can
        // therefore end in a single wake-up, and runCommands() takes the whole queue each time.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    // ---- everything below runs on the server thread ----

    QString connectToCompositor(const QString& display, Clock::time_point deadline)
    {
        const QByteArray name = display.toLocal8Bit();
        // A null name lets libwayland choose the display from the environment.
        display_ = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
        if (display_ == nullptr)
            return QStringLiteral("cannot connect to the Wayland compositor at \"%1\"")
                .arg(display.isEmpty() ? QStringLiteral("the default display") : display);
        registry_ = wl_display_get_registry(display_);
        // Static because libwayland keeps the pointer to a listener instead of copying the table;
        // the other listeners are static for the same reason.
        static const wl_registry_listener registryListener = {
            [](void* data, wl_registry* registry, uint32_t name, const char* interface,
               uint32_t version) {
                auto* self = static_cast<Server*>(data);
                if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 &&
                    self->manager_ == nullptr) {
                    // Binds the highest version that both sides know: an offered 1 stays 1 and
                    // leaves the primary selection out, an offered 5 becomes 2. Binding above the
                    // offered version is a protocol error.
                    self->managerVersion_ = std::min<uint32_t>(version, 2);
                    self->manager_ = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
                        registry, name, &zwlr_data_control_manager_v1_interface,
                        self->managerVersion_));
                } else if (std::strcmp(interface, wl_seat_interface.name) == 0 &&
                           self->seat_ == nullptr) {
                    // Version 1 is enough, as the seat only serves to ask for the data device.
                    // Further seats are ignored.
                    self->seat_ = static_cast<wl_seat*>(
                        wl_registry_bind(registry, name, &wl_seat_interface, 1));
                }
            },
            [](void*, wl_registry*, uint32_t) {},
        };
        // The globals are announced during the round trip that follows. The sync's answer comes
        // after them, so a manager or seat still null by then is not on offer.
        wl_registry_add_listener(registry_, &registryListener, this);
        if (!roundTrip(deadline))
            return QStringLiteral("the Wayland compositor did not answer in time");
        if (manager_ == nullptr)
            return QStringLiteral("the compositor offers no data-control clipboard");
        if (seat_ == nullptr)
            return QStringLiteral("the compositor offers no seat");
        device_ = zwlr_data_control_manager_v1_get_data_device(manager_, seat_);
        static const zwlr_data_control_device_v1_listener deviceListener = {
            [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
                static_cast<Server*>(data)->offerAnnounced(offer);
            },
            [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
                static_cast<Server*>(data)->selectionChanged(offer);
            },
            [](void* data, zwlr_data_control_device_v1*) {
                static_cast<Server*>(data)->deviceFinished();
            },
            [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
                // The primary selection is only written, never read: its offers are let go.
                static_cast<Server*>(data)->releaseOffer(offer);
            },
        };
        zwlr_data_control_device_v1_add_listener(device_, &deviceListener, this);
        // The device announces the selection as it is now: that is no change of hands.
        if (!roundTrip(deadline))
            return QStringLiteral("the Wayland compositor did not answer in time");
        // From here on selectionChanged() counts takeovers. A text that was copied before the
        // start has no count but already sits in foreignOffer_ and can be read.
        initialised_ = true;
        return {};
    }

    // Sends a sync and reads events until it is answered; false at the deadline or when the
    // connection fails. Only used before serve() runs.
    bool roundTrip(Clock::time_point deadline)
    {
        // Set through a pointer to this stack variable, so the callback must be destroyed before
        // the method returns.
        bool answered = false;
        wl_callback* callback = wl_display_sync(display_);
        static const wl_callback_listener listener = {
            [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
        wl_callback_add_listener(callback, &listener, &answered);
        bool alive = true;
        while (!answered && alive) {
            while (wl_display_prepare_read(display_) != 0)
                if (wl_display_dispatch_pending(display_) < 0)
                    break;
            if (answered)
                break;
            // Sends the sync; left in the client's buffer, it would make the poll wait for an
            // answer to a question nobody got.
            wl_display_flush(display_);
            pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
            const int waited = ::poll(&ready, 1, millisecondsUntil(deadline));
            if (waited > 0) {
                alive = wl_display_read_events(display_) == 0 &&
                        wl_display_dispatch_pending(display_) >= 0;
            } else {
                // Read before the next library call, which may change errno. An interruption
                // repeats the loop with the time that is left; a timeout ends it.
                const bool interrupted = waited < 0 && errno == EINTR;
                wl_display_cancel_read(display_);
                alive = interrupted;
            }
        }
        wl_callback_destroy(callback);
        return answered;
    }

    // The thread's loop. Commands run first because they queue requests, which the flush in the
    // same pass then sends. After the connection is lost it goes on with display_ null, so that
    // later commands get their failed answers and running transfers can still finish.
    void serve()
    {
        while (!stopping_) {
            runCommands();
            // The wake-up for the stop command has been read by now, so the poll below could sleep
            // without end.
            if (stopping_)
                break;
            bool displayWantsWrite = false;
            if (display_ != nullptr) {
                // Preparing a read fails as long as undispatched events are queued, so these are
                // handled first. From then on each path has to read or cancel before the display
                // is prepared again or closed.
                while (display_ != nullptr && wl_display_prepare_read(display_) != 0)
                    if (wl_display_dispatch_pending(display_) < 0)
                        connectionLost();
                if (display_ != nullptr && wl_display_flush(display_) < 0) {
                    if (errno == EAGAIN) {
                        // The socket is full; the poll also waits for room, and the next pass
                        // flushes the rest.
                        displayWantsWrite = true;
                    } else {
                        // The prepared read has to be given back before connectionLost() closes
                        // the display.
                        wl_display_cancel_read(display_);
                        connectionLost();
                    }
                }
            }
            // The order matters to the code below: the wake-up at 0, the display at 1 if there is
            // one, then the transfers in list order, beginning at 1 or 2.
            std::vector<pollfd> watched;
            watched.push_back({wake_, POLLIN, 0});
            if (display_ != nullptr)
                watched.push_back({wl_display_get_fd(display_),
                                   static_cast<short>(POLLIN | (displayWantsWrite ? POLLOUT : 0)),
                                   0});
            const std::size_t firstTransfer = watched.size();
            Clock::time_point nextStall = Clock::time_point::max();
            for (const Transfer& transfer : transfers_) {
                watched.push_back({transfer.fd, POLLOUT, 0});
                nextStall = std::min(nextStall, transfer.lastProgress + stalledReaderLimit);
            }
            // The extra millisecond makes up for rounding down: with 0.4 ms left a timeout of 0
            // would spin until the limit is reached. Without transfers nothing can stall, so the
            // wait has no end.
            const int timeout = transfers_.empty() ? -1 : millisecondsUntil(nextStall) + 1;
            const int waited = ::poll(watched.data(), watched.size(), timeout);
            if (display_ != nullptr) {
                // If only writing became possible, nothing is read and the prepared read is
                // cancelled. display_ has not changed since `watched` was built, so index 1 is the
                // display.
                if (waited > 0 && (watched[1].revents & (POLLIN | POLLERR | POLLHUP))) {
                    if (wl_display_read_events(display_) < 0 ||
                        wl_display_dispatch_pending(display_) < 0)
                        connectionLost();
                } else {
                    wl_display_cancel_read(display_);
                }
            }
            if (waited > 0 && (watched[0].revents & POLLIN)) {
                std::uint64_t count = 0;
                // Resets the counter, otherwise poll would return at once forever. It happens
                // before the queue is emptied at the top of the loop, so a command posted in
                // between either is taken there or wakes the next poll.
                [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
            }
            // Transfers added by events just dispatched have no entry in `watched`: they are
            // written to once at their start already.
            const std::size_t polled = std::min(transfers_.size(), watched.size() - firstTransfer);
            // New transfers are appended, so list and `watched` agree from the start: with two
            // watched and a third added while dispatching, the first two are handled here and the
            // third waits for the next pass.
            auto transfer = transfers_.begin();
            for (std::size_t index = 0; index < polled; ++index) {
                const short events = watched[firstTransfer + index].revents;
                bool finished = false;
                // A reader that closed its end shows up as an error event; writeSome() then meets
                // the failing write and reports the transfer as over.
                if (events & (POLLOUT | POLLERR | POLLHUP))
                    finished = writeSome(*transfer);
                else if (Clock::now() >= transfer->lastProgress + stalledReaderLimit)
                    finished = true;
                if (finished) {
                    ::close(transfer->fd);
                    transfer = transfers_.erase(transfer);
                } else {
                    ++transfer;
                }
            }
        }
        // Unfinished texts are cut off at shutdown; closing the pipes lets their readers see an
        // end instead of waiting.
        for (Transfer& transfer : transfers_)
            ::close(transfer.fd);
        transfers_.clear();
        disconnect();
    }

    // Swaps the queue out and runs it without the lock, in the order of posting. Callers can post
    // meanwhile, and so could a command itself, without a deadlock.
    void runCommands()
    {
        std::deque<std::function<void()>> pending;
        {
            std::lock_guard lock(commandsMutex_);
            pending.swap(commands_);
        }
        for (auto& command : pending)
            command();
    }

    // Writes what the pipe takes now; true when the transfer is over (all written, or the
    // reader is gone).
    bool writeSome(Transfer& transfer)
    {
        // Continues at `written`: if the pipe takes 65,536 of 200,000 bytes and then reports
        // EAGAIN, the next call starts at byte 65,536. An empty text skips the loop and is over at
        // once, so the reader sees an immediate end.
        while (transfer.written < transfer.text->size()) {
            const ssize_t wrote =
                ::write(transfer.fd, transfer.text->constData() + transfer.written,
                        static_cast<size_t>(transfer.text->size() - transfer.written));
            if (wrote > 0) {
                transfer.written += wrote;
                transfer.lastProgress = Clock::now();
                continue;
            }
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0 && errno == EAGAIN)
                return false;
            // The failed write has left a SIGPIPE pending on this thread. Any other error ends the
            // transfer as well.
            if (wrote < 0 && errno == EPIPE)
                takePendingBrokenPipe();
            return true;
        }
        return true;
    }

    // Needs SIGPIPE to be blocked on the calling thread. With a zero timeout sigtimedwait takes a
    // pending signal or fails immediately, so the loop ends as soon as none is left.
    static void takePendingBrokenPipe()
    {
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        const timespec zero{0, 0};
        while (::sigtimedwait(&brokenPipe, nullptr, &zero) == SIGPIPE) {
        }
    }

    // Creates the source, makes it current and sets it as the selection, then leaves the answer to
    // a sync. The source it replaces stays in sources_ until the compositor cancels it.
    void offerOnThread(Selection selection, const QByteArray& text,
                       const std::shared_ptr<std::promise<bool>>& confirmed)
    {
        // device_ is null after the seat or the connection has gone, so this check also keeps the
        // requests below from running without a display.
        if (device_ == nullptr || (selection == Selection::primary && managerVersion_ < 2)) {
            confirmed->set_value(false);
            return;
        }
        auto own = std::make_unique<OwnSource>();
        own->server = this;
        own->selection = selection;
        own->text = std::make_shared<const QByteArray>(text);
        own->source = zwlr_data_control_manager_v1_create_data_source(manager_);
        static const zwlr_data_control_source_v1_listener sourceListener = {
            [](void* data, zwlr_data_control_source_v1*, const char*, int32_t fd) {
                auto* own = static_cast<OwnSource*>(data);
                own->server->startTransfer(fd, own->text);
            },
            [](void* data, zwlr_data_control_source_v1*) {
                auto* own = static_cast<OwnSource*>(data);
                own->server->sourceCancelled(own);
            },
        };
        // The struct's heap address serves as the listener's data; it stays the same when the
        // unique_ptr moves into sources_.
        zwlr_data_control_source_v1_add_listener(own->source, &sourceListener, own.get());
        // The protocol wants all types named before the source is set as a selection.
        for (const char* type : offeredTypes)
            zwlr_data_control_source_v1_offer(own->source, type);
        OwnSource* offered = own.get();
        sources_.push_back(std::move(own));
        // Switched before the old source's cancellation can arrive. After offering A and then B,
        // the cancellation of A finds B here and frees A without touching B's text.
        current_[static_cast<int>(selection)] = offered;
        {
            std::lock_guard lock(offeredMutex_);
            offeredText_[static_cast<int>(selection)] = text;
        }
        if (selection == Selection::clipboard) {
            // A count instead of a flag, because a second change can start before the first is
            // answered. Primary changes are left out, as their events never reach
            // selectionChanged().
            ++ownChangesInFlight_;
            zwlr_data_control_device_v1_set_selection(device_, offered->source);
        } else {
            zwlr_data_control_device_v1_set_primary_selection(device_, offered->source);
        }
        sync([this, selection, offered, confirmed](bool alive) {
            if (selection == Selection::clipboard)
                --ownChangesInFlight_;
            // If another program took the selection first, sourceCancelled() has cleared current_
            // and the answer is false. disconnect() answers before it clears current_, so `alive`
            // has to be checked too.
            confirmed->set_value(alive && current_[static_cast<int>(selection)] == offered);
        });
    }

    void clearOnThread(Selection selection, const std::shared_ptr<std::promise<bool>>& confirmed)
    {
        {
            // Done even when there is no device, so that string() stops returning our text in any
            // case.
            std::lock_guard lock(offeredMutex_);
            offeredText_[static_cast<int>(selection)].reset();
        }
        // The later cancellation of our source then finds that it is no longer current. The event
        // for the emptied clipboard is recognised as ours by ownChangesInFlight_ alone.
        current_[static_cast<int>(selection)] = nullptr;
        if (device_ == nullptr || (selection == Selection::primary && managerVersion_ < 2)) {
            confirmed->set_value(false);
            return;
        }
        if (selection == Selection::clipboard) {
            ++ownChangesInFlight_;
            zwlr_data_control_device_v1_set_selection(device_, nullptr);
        } else {
            zwlr_data_control_device_v1_set_primary_selection(device_, nullptr);
        }
        sync([this, selection, confirmed](bool alive) {
            if (selection == Selection::clipboard)
                --ownChangesInFlight_;
            confirmed->set_value(alive);
        });
    }

    // Takes over writeEnd and closes it on every path; a copy left open here would keep the
    // reading side from ever seeing the end. True means only that the owner was asked, not that it
    // has answered.
    bool receiveOnThread(int writeEnd)
    {
        const ForeignOffer* offer = foreignOffer_.get();
        const QByteArray* type = nullptr;
        if (offer != nullptr && display_ != nullptr) {
            // Our own order decides, not the offer's: an owner that lists STRING before
            // UTF8_STRING is still asked for UTF8_STRING.
            for (const char* wanted : readTypes) {
                const auto found = std::find(offer->types.begin(), offer->types.end(),
                                             QByteArray(wanted));
                if (found != offer->types.end()) {
                    type = &*found;
                    break;
                }
            }
        }
        if (type != nullptr) {
            zwlr_data_control_offer_v1_receive(offer->offer, type->constData(), writeEnd);
            // The request carries a copy of the descriptor once it is sent.
            wl_display_flush(display_);
        }
        ::close(writeEnd);
        return type != nullptr;
    }

    // Needs a live display, which the callers ensure by checking device_. The compositor answers
    // in order, so the answer shows that the requests sent before it have been handled.
    void sync(std::function<void(bool)> done)
    {
        auto pending = std::make_unique<Sync>();
        pending->server = this;
        pending->done = std::move(done);
        pending->callback = wl_display_sync(display_);
        static const wl_callback_listener listener = {
            [](void* data, wl_callback*, uint32_t) {
                auto* answered = static_cast<Sync*>(data);
                answered->server->syncAnswered(answered);
            }};
        wl_callback_add_listener(pending->callback, &listener, pending.get());
        syncs_.push_back(std::move(pending));
    }

    void syncAnswered(Sync* answered)
    {
        const auto found = std::find_if(syncs_.begin(), syncs_.end(),
                                        [&](const auto& sync) { return sync.get() == answered; });
        if (found == syncs_.end())
            return;
        // Taken out of the list before `done` runs, so that syncs_ no longer holds a finished
        // entry whatever the closure does.
        std::unique_ptr<Sync> sync = std::move(*found);
        syncs_.erase(found);
        wl_callback_destroy(sync->callback);
        sync->done(true);
    }

    // Takes over fd. It is made non-blocking because a slow reader would otherwise hold up the
    // thread and with it all other requests.
    void startTransfer(int fd, std::shared_ptr<const QByteArray> text)
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        Transfer transfer{fd, std::move(text), 0, Clock::now()};
        // Tried at once: a text that fits into the pipe is finished here and never enters
        // transfers_.
        if (writeSome(transfer))
            ::close(fd);
        else
            transfers_.push_back(std::move(transfer));
    }

    void sourceCancelled(OwnSource* cancelled)
    {
        const int index = static_cast<int>(cancelled->selection);
        // A source that was already replaced or cleared must not wipe the text of its successor.
        if (current_[index] == cancelled) {
            current_[index] = nullptr;
            std::lock_guard lock(offeredMutex_);
            offeredText_[index].reset();
        }
        // Requests already being written keep their own reference to the text.
        zwlr_data_control_source_v1_destroy(cancelled->source);
        // Frees `cancelled`, so nothing may use the pointer after this.
        sources_.erase(std::find_if(sources_.begin(), sources_.end(),
                                    [&](const auto& own) { return own.get() == cancelled; }));
    }

    // Keeps the offer aside while its types come in; a selection event decides later whether it is
    // kept or released.
    void offerAnnounced(zwlr_data_control_offer_v1* offer)
    {
        auto announced = std::make_unique<ForeignOffer>();
        announced->offer = offer;
        static const zwlr_data_control_offer_v1_listener offerListener = {
            [](void* data, zwlr_data_control_offer_v1*, const char* type) {
                static_cast<ForeignOffer*>(data)->types.emplace_back(type);
            }};
        zwlr_data_control_offer_v1_add_listener(offer, &offerListener, announced.get());
        announced_.push_back(std::move(announced));
    }

    // Passes on the struct but leaves the proxy alive; null if the offer was never announced.
    std::unique_ptr<ForeignOffer> takeAnnounced(zwlr_data_control_offer_v1* offer)
    {
        const auto found = std::find_if(announced_.begin(), announced_.end(),
                                        [&](const auto& known) { return known->offer == offer; });
        if (found == announced_.end())
            return nullptr;
        std::unique_ptr<ForeignOffer> taken = std::move(*found);
        announced_.erase(found);
        return taken;
    }

    // Null is allowed, since the compositor sends it for an empty selection.
    void releaseOffer(zwlr_data_control_offer_v1* offer)
    {
        if (offer == nullptr)
            return;
        // The returned struct is dropped right here, which removes the entry from announced_.
        takeAnnounced(offer);
        zwlr_data_control_offer_v1_destroy(offer);
    }

    void selectionChanged(zwlr_data_control_offer_v1* offer)
    {
        // Each selection event ends the offer before it, even if the new selection is empty or
        // ours.
        if (foreignOffer_) {
            zwlr_data_control_offer_v1_destroy(foreignOffer_->offer);
            foreignOffer_.reset();
        }
        // Our own change comes back to us as well, before the sync that follows it; while
        // our source is the selection, the offer is ours too.
        const bool ours = ownChangesInFlight_ > 0 ||
                          current_[static_cast<int>(Selection::clipboard)] != nullptr;
        if (offer != nullptr) {
            if (ours)
                releaseOffer(offer);
            else
                foreignOffer_ = takeAnnounced(offer);
        }
        // Also counts another program emptying the clipboard, as the offer may be null here. Our
        // own changes are counted by the pasteboard instead, so counting them here would count
        // them twice.
        if (initialised_ && !ours)
            takeovers_.fetch_add(1);
    }

    void deviceFinished()
    {
        // The seat went away; no selection can be set or seen on it again.
        zwlr_data_control_device_v1_destroy(device_);
        device_ = nullptr;
    }

    void connectionLost()
    {
        // Cleared before the waiting callers are answered, so one that gets false already sees
        // isValid() as false.
        valid_ = false;
        disconnect();
    }

    // Runs after a failed start, after a lost connection and at the end of serve(), so each object
    // may be missing and a repeated call stops at the null display. Transfers are left alone:
    // their pipes don't depend on the compositor.
    void disconnect()
    {
        // Callers may be blocked on these answers; they are released first.
        for (auto& sync : syncs_) {
            if (display_ != nullptr)
                wl_callback_destroy(sync->callback);
            sync->done(false);
        }
        syncs_.clear();
        current_ = {nullptr, nullptr};
        {
            std::lock_guard lock(offeredMutex_);
            offeredText_ = {};
        }
        if (display_ == nullptr)
            return;
        // All proxies go before the display is closed, because destroying them still needs it.
        for (auto& own : sources_)
            zwlr_data_control_source_v1_destroy(own->source);
        sources_.clear();
        if (foreignOffer_)
            zwlr_data_control_offer_v1_destroy(foreignOffer_->offer);
        foreignOffer_.reset();
        for (auto& announced : announced_)
            zwlr_data_control_offer_v1_destroy(announced->offer);
        announced_.clear();
        if (device_ != nullptr)
            zwlr_data_control_device_v1_destroy(device_);
        device_ = nullptr;
        if (manager_ != nullptr)
            zwlr_data_control_manager_v1_destroy(manager_);
        manager_ = nullptr;
        if (seat_ != nullptr)
            wl_seat_destroy(seat_);
        seat_ = nullptr;
        if (registry_ != nullptr)
            wl_registry_destroy(registry_);
        registry_ = nullptr;
        wl_display_disconnect(display_);
        display_ = nullptr;
    }

    std::thread thread_;
    // Written by any thread that posts, read by the server thread; closed only after the join.
    int wake_ = -1;
    QString error_;
    std::atomic<bool> valid_ = false;
    std::atomic<std::uint64_t> takeovers_ = 0;

    std::mutex commandsMutex_;
    std::deque<std::function<void()>> commands_;

    mutable std::mutex offeredMutex_;
    // Indexed by Selection and guarded by offeredMutex_. It is set when a change is sent, not when
    // it is confirmed.
    std::array<std::optional<QByteArray>, 2> offeredText_;

    // Only touched on the server thread (managerVersion_ also read after the start).
    bool stopping_ = false;
    bool initialised_ = false;
    int ownChangesInFlight_ = 0;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_data_control_manager_v1* manager_ = nullptr;
    // Keeps its value after the connection is lost, so hasPrimarySelection() tells what the
    // compositor offered at the start.
    std::atomic<uint32_t> managerVersion_ = 0;
    zwlr_data_control_device_v1* device_ = nullptr;
    // Holds the current sources and the replaced ones that are still waiting for their
    // cancellation.
    std::vector<std::unique_ptr<OwnSource>> sources_;
    // Points into sources_ without owning; null where the selection is not ours.
    std::array<OwnSource*, 2> current_{nullptr, nullptr};
    std::vector<std::unique_ptr<ForeignOffer>> announced_;
    // The clipboard of another program; null when it is empty or ours.
    std::unique_ptr<ForeignOffer> foreignOffer_;
    std::vector<std::unique_ptr<Sync>> syncs_;
    std::list<Transfer> transfers_;
};

// Can block for the whole timeout. A failed start throws nothing; it shows in isValid() and
// error().
WaylandDataControlPasteboard::WaylandDataControlPasteboard(const QString& display,
                                                           std::chrono::milliseconds timeout,
                                                           QObject* parent)
    : Pasteboard(parent), server_(std::make_unique<Server>(display, timeout))
{
}

// Defined here because destroying the unique_ptr needs the complete Server. It waits for the
// thread to end.
WaylandDataControlPasteboard::~WaylandDataControlPasteboard() = default;

bool WaylandDataControlPasteboard::isValid() const
{
    return server_->isValid();
}

QString WaylandDataControlPasteboard::error() const
{
    return server_->error();
}

qint64 WaylandDataControlPasteboard::changeCount() const
{
    // Two writes of ours and one copy by another program give 3. Both parts only grow, so a
    // changed sum always means a change.
    return ownChanges_ + static_cast<qint64>(server_->takeovers());
}

qint64 WaylandDataControlPasteboard::clearContents()
{
    server_->clear(Server::Selection::clipboard);
    ++ownChanges_;
    return changeCount();
}

bool WaylandDataControlPasteboard::setString(const QString& text)
{
    // Counted before the offer and also when it fails, so a false result does not mean an
    // unchanged count.
    ++ownChanges_;
    return server_->offer(Server::Selection::clipboard, text.toUtf8());
}

bool WaylandDataControlPasteboard::setPrimarySelectionString(const QString& text)
{
    // Leaves the change count as it is; that follows the clipboard only.
    return server_->hasPrimarySelection() &&
           server_->offer(Server::Selection::primary, text.toUtf8());
}

bool WaylandDataControlPasteboard::servesOtherProgramsWithoutFocus() const
{
    return server_->isValid();
}

// Our own text comes first, and has to: offers that come from us are released, so
// readForeignText() would find nothing to ask. Reading another program's text can block the caller
// up to foreignReadLimit.
std::optional<QString> WaylandDataControlPasteboard::string() const
{
    if (std::optional<QByteArray> offered = server_->offeredText(Server::Selection::clipboard))
        return QString::fromUtf8(*offered);
    if (std::optional<QByteArray> foreign = server_->readForeignText())
        return QString::fromUtf8(*foreign);
    return std::nullopt;
}

} // namespace rezuror::platform
