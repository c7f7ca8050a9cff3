#include "platform/pasteboard/X11SelectionOwner.h"

#include "platform/x11/X11DisplayConnection.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace rezuror::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Texts larger than this go over in pieces of this size. Receivers allocate what a property
// holds at once; a quarter of a megabyte is what common toolkits take without INCR too.
constexpr std::size_t largestPropertyBytes = 256 * 1024;
// A receiver that stops taking the pieces (it quit, or hung) is given up on after this.
constexpr auto stalledTransferLimit = std::chrono::seconds(5);

// The atoms the owner speaks in, interned once when it connects; `atomNames` in this order.
enum Atom : std::size_t {
    clipboardAtom,
    targetsAtom,
    utf8StringAtom,
    textAtom,
    textPlainUtf8Atom,
    textPlainAtom,
    incrAtom,
    clipboardManagerAtom,
    saveTargetsAtom,
    atomCount
};
const std::array<const char*, atomCount> atomNames = {
    "CLIPBOARD",  "TARGETS", "UTF8_STRING",       "TEXT",        "text/plain;charset=utf-8",
    "text/plain", "INCR",    "CLIPBOARD_MANAGER", "SAVE_TARGETS"};
// How long a quitting program waits for the clipboard manager to take its text.
constexpr auto clipboardManagerLimit = std::chrono::seconds(3);

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

} // namespace

class X11SelectionOwner::Server {
public:
    Server();
    ~Server();

    bool isValid() const { return thread_.joinable(); }
    bool offer(Selection selection, const QString& text);
    void clear(Selection selection);
    std::optional<QString> offeredText(Selection selection) const;
    std::uint64_t clipboardTakeovers() const { return clipboardTakeovers_.load(); }

private:
    struct Transfer; // a large text handed over in pieces

    void serve();
    void handle(xcb_generic_event_t* event);
    void answer(const xcb_selection_request_event_t& request);
    bool writeTarget(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property,
                     const QByteArray& utf8);
    void continueTransfer(xcb_window_t requestor, xcb_atom_t property);
    void dropStalledTransfers();
    void wakeServer();
    void handOverToClipboardManager();
    xcb_atom_t atomOf(Selection selection) const;
    std::optional<QByteArray>& textOf(Selection selection);
    const std::optional<QByteArray>& textOf(Selection selection) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    std::uint8_t xfixesEventBase_ = 0;
    std::size_t largestProperty_ = 0;
    std::array<xcb_atom_t, atomCount> atoms_{};
    int wakePipe_[2] = {-1, -1};

    mutable std::mutex mutex_;
    // The text of each selection we own, in UTF-8; none once another program took it over.
    std::optional<QByteArray> clipboardText_;
    std::optional<QByteArray> primaryText_;
    // Counts offers and clearings, so that a takeover noticed before an offer made since
    // does not drop the newer text.
    std::uint64_t offers_ = 0;
    std::atomic<std::uint64_t> clipboardTakeovers_{0};
    std::atomic<bool> stopping_{false};
    // Set by the serving thread when the clipboard manager says it has kept our text.
    bool handedOver_ = false;
    std::condition_variable handedOverChanged_;

    std::vector<std::unique_ptr<Transfer>> transfers_; // the serving thread's own
    std::thread thread_;
};

struct X11SelectionOwner::Server::Transfer {
    xcb_window_t requestor = 0;
    xcb_atom_t property = 0;
    xcb_atom_t type = 0;
    QByteArray data;
    qsizetype sent = 0;
    Clock::time_point lastActivity;
};

X11SelectionOwner::Server::Server()
{
    quint32 root = 0;
    connection_ = connectToX11Display({}, root);
    if (!connection_) {
        return;
    }
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root, -1, -1, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    std::array<xcb_intern_atom_cookie_t, atomCount> cookies{};
    for (std::size_t index = 0; index < atomCount; ++index)
        cookies[index] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(
                                                             std::strlen(atomNames[index])),
                                         atomNames[index]);
    for (std::size_t index = 0; index < atomCount; ++index) {
        const auto reply =
            owned(xcb_intern_atom_reply(connection_, cookies[index], nullptr));
        atoms_[index] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present) {
        owned(xcb_xfixes_query_version_reply(
            connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr));
        xfixesEventBase_ = xfixes->first_event;
        xcb_xfixes_select_selection_input(
            connection_, window_, atoms_[clipboardAtom],
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    // The request header and the property's own fields take a little of the largest request.
    const std::size_t largestRequest =
        static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4;
    largestProperty_ = std::min(largestPropertyBytes, largestRequest - 64);
    xcb_flush(connection_);

    if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

X11SelectionOwner::Server::~Server()
{
    if (thread_.joinable()) {
        handOverToClipboardManager();
        stopping_ = true;
        wakeServer();
        thread_.join();
    }
    if (connection_ != nullptr) {
        xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
    for (const int end : wakePipe_)
        if (end >= 0)
            ::close(end);
}

xcb_atom_t X11SelectionOwner::Server::atomOf(Selection selection) const
{
    return selection == Selection::clipboard ? atoms_[clipboardAtom]
                                             : static_cast<xcb_atom_t>(XCB_ATOM_PRIMARY);
}

std::optional<QByteArray>& X11SelectionOwner::Server::textOf(Selection selection)
{
    return selection == Selection::clipboard ? clipboardText_ : primaryText_;
}

const std::optional<QByteArray>& X11SelectionOwner::Server::textOf(Selection selection) const
{
    return selection == Selection::clipboard ? clipboardText_ : primaryText_;
}

bool X11SelectionOwner::Server::offer(Selection selection, const QString& text)
{
    if (!isValid())
        return false;
    const xcb_atom_t atom = atomOf(selection);
    {
        // Stored before the selection is ours: a request may follow at once. The request
        // that takes it is queued under the lock, so that a takeover being checked on the
        // serving thread sees either this offer's count or this ownership.
        const std::lock_guard lock(mutex_);
        textOf(selection) = text.toUtf8();
        ++offers_;
        xcb_set_selection_owner(connection_, window_, atom, XCB_CURRENT_TIME);
    }
    // The server refuses ownership without an error; asking for the owner tells.
    const auto reply = owned(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom), nullptr));
    const bool ours = reply && reply->owner == window_;
    if (!ours) {
        const std::lock_guard lock(mutex_);
        textOf(selection).reset();
    }
    // Waiting for the reply may have read events meant for the serving thread.
    wakeServer();
    return ours;
}

void X11SelectionOwner::Server::clear(Selection selection)
{
    if (!isValid())
        return;
    {
        const std::lock_guard lock(mutex_);
        textOf(selection).reset();
        ++offers_;
        xcb_set_selection_owner(connection_, XCB_NONE, atomOf(selection), XCB_CURRENT_TIME);
    }
    xcb_flush(connection_);
}

std::optional<QString> X11SelectionOwner::Server::offeredText(Selection selection) const
{
    const std::lock_guard lock(mutex_);
    const std::optional<QByteArray>& text = textOf(selection);
    return text ? std::optional(QString::fromUtf8(*text)) : std::nullopt;
}

// The selection ends with its owner. A clipboard manager, where the desktop runs one, keeps
// the text of a program that quits when asked to (SAVE_TARGETS); it fetches the text from
// the serving thread, which runs until the manager says it is done.
void X11SelectionOwner::Server::handOverToClipboardManager()
{
    {
        const std::lock_guard lock(mutex_);
        if (!clipboardText_)
            return;
    }
    const auto manager = owned(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atoms_[clipboardManagerAtom]),
        nullptr));
    const auto clipboard = owned(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atoms_[clipboardAtom]), nullptr));
    if (!manager || manager->owner == XCB_NONE || !clipboard || clipboard->owner != window_) {
        wakeServer();
        return;
    }
    xcb_convert_selection(connection_, window_, atoms_[clipboardManagerAtom],
                          atoms_[saveTargetsAtom], XCB_ATOM_NONE, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    wakeServer();
    std::unique_lock lock(mutex_);
    handedOverChanged_.wait_for(lock, clipboardManagerLimit, [this] { return handedOver_; });
}

void X11SelectionOwner::Server::wakeServer()
{
    const char byte = 0;
    // A full pipe already wakes the thread.
    [[maybe_unused]] const auto written = ::write(wakePipe_[1], &byte, 1);
}

void X11SelectionOwner::Server::serve()
{
    pthread_setname_np(pthread_self(), "rezuror-clipbd");
    std::array<pollfd, 2> watched{{{xcb_get_file_descriptor(connection_), POLLIN, 0},
                                   {wakePipe_[0], POLLIN, 0}}};
    while (!stopping_) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handle(event);
            std::free(event);
        }
        xcb_flush(connection_);
        if (xcb_connection_has_error(connection_))
            return;
        // Asleep until the display or an offer says something; only a transfer under way
        // has a deadline to keep.
        const int timeout = transfers_.empty() ? -1 : 1000;
        ::poll(watched.data(), watched.size(), timeout);
        if (watched[1].revents & POLLIN) {
            char drained[64];
            while (::read(wakePipe_[0], drained, sizeof drained) > 0) {
            }
        }
        dropStalledTransfers();
    }
}

void X11SelectionOwner::Server::handle(xcb_generic_event_t* event)
{
    const std::uint8_t type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
        answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
    } else if (type == XCB_SELECTION_CLEAR) {
        const auto* cleared = reinterpret_cast<xcb_selection_clear_event_t*>(event);
        const Selection selection = cleared->selection == XCB_ATOM_PRIMARY ? Selection::primary
                                                                            : Selection::clipboard;
        // The notice may be older than an offer made since; the owner now is what counts.
        // The question is queued under the lock that offers take theirs under: either it
        // follows an offer's request, and the answer is ours, or it comes first, and the
        // offer's count has moved by the time the answer is read.
        std::uint64_t offersBefore = 0;
        xcb_get_selection_owner_cookie_t owner{};
        {
            const std::lock_guard lock(mutex_);
            offersBefore = offers_;
            owner = xcb_get_selection_owner(connection_, cleared->selection);
        }
        const auto reply = owned(xcb_get_selection_owner_reply(connection_, owner, nullptr));
        const std::lock_guard lock(mutex_);
        if ((!reply || reply->owner != window_) && offers_ == offersBefore)
            textOf(selection).reset();
    } else if (type == XCB_SELECTION_NOTIFY) {
        const auto* notice = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        if (notice->selection == atoms_[clipboardManagerAtom]) {
            const std::lock_guard lock(mutex_);
            handedOver_ = true;
            handedOverChanged_.notify_all();
        }
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (changed->state == XCB_PROPERTY_DELETE)
            continueTransfer(changed->window, changed->atom);
    } else if (xfixesEventBase_ != 0 && type == xfixesEventBase_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notice = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        // Our own offers are not takeovers, nor is the selection left to no one (which only
        // a clearing does).
        const bool setToNoOne = notice->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
                                notice->owner == XCB_NONE;
        if (notice->owner != window_ && !setToNoOne)
            ++clipboardTakeovers_;
    }
}

void X11SelectionOwner::Server::answer(const xcb_selection_request_event_t& request)
{
    std::optional<QByteArray> text;
    if (request.owner == window_) {
        const std::lock_guard lock(mutex_);
        if (request.selection == XCB_ATOM_PRIMARY)
            text = primaryText_;
        else if (request.selection == atoms_[clipboardAtom])
            text = clipboardText_;
    }
    // Clients of old leave the property to the owner: the target's name serves.
    const xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
    const bool written = text && writeTarget(request.requestor, request.target, property, *text);

    xcb_selection_notify_event_t notice{};
    notice.response_type = XCB_SELECTION_NOTIFY;
    notice.time = request.time;
    notice.requestor = request.requestor;
    notice.selection = request.selection;
    notice.target = request.target;
    notice.property = written ? property : xcb_atom_t{XCB_ATOM_NONE};
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notice));
    xcb_flush(connection_);
}

bool X11SelectionOwner::Server::writeTarget(xcb_window_t requestor, xcb_atom_t target,
                                            xcb_atom_t property, const QByteArray& utf8)
{
    if (target == atoms_[targetsAtom]) {
        const std::array<xcb_atom_t, 6> offered = {
            atoms_[targetsAtom], atoms_[utf8StringAtom], XCB_ATOM_STRING, atoms_[textAtom],
            atoms_[textPlainUtf8Atom], atoms_[textPlainAtom]};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                            XCB_ATOM_ATOM, 32, offered.size(), offered.data());
        return true;
    }
    QByteArray data;
    xcb_atom_t type = XCB_ATOM_NONE;
    if (target == atoms_[utf8StringAtom] || target == atoms_[textAtom]) {
        data = utf8;
        type = atoms_[utf8StringAtom];
    } else if (target == atoms_[textPlainUtf8Atom]) {
        data = utf8;
        type = target;
    } else if (target == XCB_ATOM_STRING || target == atoms_[textPlainAtom]) {
        data = QString::fromUtf8(utf8).toLatin1();
        type = target;
    } else {
        return false; // MULTIPLE, TIMESTAMP and images are not offered
    }

    if (static_cast<std::size_t>(data.size()) <= largestProperty_) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                            static_cast<std::uint32_t>(data.size()), data.constData());
        return true;
    }
    // In pieces: the receiver deletes the property each time it has read it, and that
    // deletion asks for the next piece.
    std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& transfer) {
        return transfer->requestor == requestor && transfer->property == property;
    });
    const std::uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &watch);
    const auto size = static_cast<std::uint32_t>(data.size());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property,
                        atoms_[incrAtom], 32, 1, &size);
    auto transfer = std::make_unique<Transfer>();
    transfer->requestor = requestor;
    transfer->property = property;
    transfer->type = type;
    transfer->data = std::move(data);
    transfer->lastActivity = Clock::now();
    transfers_.push_back(std::move(transfer));
    return true;
}

void X11SelectionOwner::Server::continueTransfer(xcb_window_t requestor, xcb_atom_t property)
{
    const auto found =
        std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& transfer) {
            return transfer->requestor == requestor && transfer->property == property;
        });
    if (found == transfers_.end())
        return;
    Transfer& transfer = **found;
    const qsizetype remaining = transfer.data.size() - transfer.sent;
    const auto piece = static_cast<qsizetype>(
        std::min<std::size_t>(largestProperty_, static_cast<std::size_t>(remaining)));
    // The last piece is an empty one: it tells the receiver that the text is complete.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, requestor, property, transfer.type,
                        8, static_cast<std::uint32_t>(piece),
                        transfer.data.constData() + transfer.sent);
    transfer.sent += piece;
    transfer.lastActivity = Clock::now();
    if (piece == 0) {
        const std::uint32_t nothing = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection_, requestor, XCB_CW_EVENT_MASK, &nothing);
        transfers_.erase(found);
    }
}

void X11SelectionOwner::Server::dropStalledTransfers()
{
    const Clock::time_point now = Clock::now();
    std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& transfer) {
        if (now - transfer->lastActivity < stalledTransferLimit)
            return false;
        const std::uint32_t nothing = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(connection_, transfer->requestor, XCB_CW_EVENT_MASK, &nothing);
        return true;
    });
}

X11SelectionOwner::X11SelectionOwner() : server_(std::make_unique<Server>()) {}

X11SelectionOwner::~X11SelectionOwner() = default;

bool X11SelectionOwner::isValid() const
{
    return server_->isValid();
}

bool X11SelectionOwner::offer(Selection selection, const QString& text)
{
    return server_->offer(selection, text);
}

void X11SelectionOwner::clear(Selection selection)
{
    server_->clear(selection);
}

std::optional<QString> X11SelectionOwner::offeredText(Selection selection) const
{
    return server_->offeredText(selection);
}

std::uint64_t X11SelectionOwner::clipboardTakeovers() const
{
    return server_->clipboardTakeovers();
}

} // namespace rezuror::platform
