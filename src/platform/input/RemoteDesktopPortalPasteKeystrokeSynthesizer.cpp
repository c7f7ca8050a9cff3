/*
 * Types a paste by asking the desktop portal for a keyboard session and sending it key codes over
 * D-Bus. The outer class runs on the callers' threads and keeps the grant, the tokens and the open
 * flag; Session lives on a worker thread, makes the calls and reports back through callbacks. A
 * request goes from askLocked through the availability check, CreateSession, SelectDevices and
 * Start to decide, which wakes waiting pastes and emits grantAnswered. Keys go out only after a
 * granted request, while its session is still open. mutex_ guards the shared state, and keys_
 * keeps two bursts from mixing.
 */
#include "platform/input/RemoteDesktopPortalPasteKeystrokeSynthesizer.h"

#include "platform/hotkeys/DesktopPortalRequest.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <linux/input-event-codes.h>

#include <condition_variable>
#include <vector>

namespace rezuror::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// RemoteDesktop's device types and persist modes.
constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;

// The D-Bus signature follows from the types inside the QVariants, so callers must pass exactly
// the types the portal expects, such as uint rather than int for a key state.
QDBusMessage portalCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktop, method);
    call.setArguments(arguments);
    return call;
}

// Linux key codes, each pressed in order and released in the reverse order.
std::vector<int> keyCodesOf(PasteShortcut shortcut)
{
    switch (shortcut) {
    case PasteShortcut::controlV:
        return {KEY_LEFTCTRL, KEY_V};
    case PasteShortcut::controlShiftV:
        return {KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_V};
    case PasteShortcut::shiftInsert:
        return {KEY_LEFTSHIFT, KEY_INSERT};
    }
    return {};
}

// One wait for an answer that another thread gives, or not.
struct Answer {
    // Guards `value`, which stays empty until an answer comes, so that "not answered yet" differs
    // from an answer of false.
    std::mutex mutex;
    std::condition_variable given;
    std::optional<bool> value;

    void give(bool ok)
    {
        {
            std::lock_guard lock(mutex);
            // The first answer stands; a later one changes nothing.
            if (!value)
                value = ok;
        }
        given.notify_all();
    }
    bool waitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex);
        // The predicate covers an answer given before the wait began as well as spurious wake-ups.
        // When the limit passes first, `value` is still empty and the result is false.
        given.wait_for(lock, limit, [&] { return value.has_value(); });
        return value.value_or(false);
    }
};

} // namespace

// Every call of the portal, made from the thread it lives on so that their answers arrive
// there whatever the thread that waits for them is doing.
class RemoteDesktopPortalPasteKeystrokeSynthesizer::Session : public QObject {
    Q_OBJECT
public:
    // `closedByTheDesktop` runs on the session's thread, so it may touch only what is safe to
    // share with the callers' threads.
    Session(QDBusConnection bus, Timing timing, std::function<void()> closedByTheDesktop)
        : bus_(std::move(bus)), timing_(timing), closedByTheDesktop_(std::move(closedByTheDesktop))
    {
    }

    void readAvailability(std::function<void(bool)> done)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        call.setArguments({remoteDesktop, QStringLiteral("AvailableDeviceTypes")});
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(call, static_cast<int>(timing_.keyLimit.count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done] {
            // Deleted later because this runs inside the watcher's own signal; the reply below
            // takes its result before then.
            watcher->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *watcher;
            // The property is a bit mask: 3 contains the keyboard's bit and passes, 2 does not. A
            // failed call, as when no portal is running, counts as no keyboard.
            done(!reply.isError() && (reply.value().variant().toUInt() & keyboardDevice) != 0);
        });
    }

    // CreateSession, SelectDevices (the keyboard, kept until revoked, with the restore token
    // of an earlier grant), Start. `done` gets the grant and the token for the next time.
    void start(const QString& restoreToken, std::function<void(Grant, QString)> done)
    {
        // Separates silence from a refusal: only `noAnswer` leaves the desktop open to being asked
        // again, while other failed responses become `refused`, which lasts for the run.
        const auto failed = [done](uint response) {
            done(response == DesktopPortalRequest::noAnswer ? Grant::noAnswer : Grant::refused,
                 {});
        };
        // The portal builds an object path from this token, where a dash is not allowed, hence the
        // UUID form without dashes. The result is the prefix and 16 hexadecimal digits.
        const QString sessionToken =
            QStringLiteral("rezuror_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        DesktopPortalRequest::send(
            bus_,
            portalCall(QStringLiteral("CreateSession"),
                       {QVariantMap{{QStringLiteral("session_handle_token"), sessionToken}}}),
            timing_.keyLimit, timing_.grantLimit, this,
            [this, restoreToken, done, failed](uint response, const QVariantMap& results,
                                               const QString&) {
                const QString handle = results.value(QStringLiteral("session_handle")).toString();
                if (response != 0 || handle.isEmpty())
                    return failed(response);
                // Subscribed as soon as the handle is known, so that a close is heard from the
                // set-up onwards.
                watchClosed(handle);
                QVariantMap devices{{QStringLiteral("types"), keyboardDevice},
                                    {QStringLiteral("persist_mode"), persistUntilRevoked}};
                // The option is left out when there is no earlier grant; with a token the portal
                // can restore that grant without asking the user again.
                if (!restoreToken.isEmpty())
                    devices.insert(QStringLiteral("restore_token"), restoreToken);
                DesktopPortalRequest::send(
                    bus_,
                    portalCall(QStringLiteral("SelectDevices"),
                               {QVariant::fromValue(QDBusObjectPath(handle)), devices}),
                    timing_.keyLimit, timing_.grantLimit, this,
                    [this, handle, done, failed](uint response, const QVariantMap&,
                                                 const QString&) {
                        // From here on a session exists at the portal, so a failure closes it
                        // before it is reported.
                        if (response != 0)
                            return closeAnd(handle, [failed, response] { failed(response); });
                        startSession(handle, done, failed);
                    });
            });
    }

    // Each key handed to the portal in order; `done` once the portal answered them all.
    void sendKeys(PasteShortcut shortcut, std::function<void(bool)> done)
    {
        // No session has started, or the desktop has closed it: there is nothing to send the keys
        // to.
        if (handle_.isEmpty())
            return done(false);
        const std::vector<int> codes = keyCodesOf(shortcut);
        // Pairs of key code and state, 1 for down and 0 for up. Ctrl+Shift+V becomes six events:
        // Ctrl, Shift and V down, then V, Shift and Ctrl up, so the modifiers enclose the V.
        std::vector<std::pair<int, uint>> events;
        for (int code : codes)
            events.emplace_back(code, 1u);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            events.emplace_back(*code, 0u);
        // The list is shared because each step's callback outlives the call that set it up and
        // hands the same events to the next step.
        sendFrom(std::make_shared<const std::vector<std::pair<int, uint>>>(std::move(events)),
                 0, std::move(done));
    }

private:
    // The portal hands each call on to the desktop on its own, so calls made together may
    // reach it in any order (measured with the frontend of Debian 12): each key waits for
    // the one before.
    void sendFrom(std::shared_ptr<const std::vector<std::pair<int, uint>>> events, size_t next,
                  std::function<void(bool)> done)
    {
        if (next == events->size())
            return done(true);
        const auto [code, state] = (*events)[next];
        auto* watcher = new QDBusPendingCallWatcher(
            bus_.asyncCall(portalCall(QStringLiteral("NotifyKeyboardKeycode"),
                                      {QVariant::fromValue(QDBusObjectPath(handle_)),
                                       QVariantMap{}, code, state}),
                           static_cast<int>(timing_.keyLimit.count())),
            this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, events, next, done] {
                    watcher->deleteLater();
                    if (watcher->isError())
                        return done(false);
                    // The next key goes out only from the answer to this one. This is no deep
                    // recursion, since each step starts afresh from the event loop.
                    sendFrom(events, next + 1, done);
                });
    }

    void startSession(const QString& handle, std::function<void(Grant, QString)> done,
                      std::function<void(uint)> failed)
    {
        DesktopPortalRequest::send(
            bus_,
            portalCall(QStringLiteral("Start"),
                       {QVariant::fromValue(QDBusObjectPath(handle)), QString(), QVariantMap{}}),
            timing_.keyLimit, timing_.grantLimit, this,
            [this, handle, done, failed](uint response, const QVariantMap& results,
                                         const QString&) {
                // A successful response does not prove that the keyboard was granted, so the
                // devices actually given are checked too.
                const bool keyboard =
                    (results.value(QStringLiteral("devices")).toUInt() & keyboardDevice) != 0;
                if (response != 0 || !keyboard)
                    return closeAnd(handle, [failed, response] {
                        // Without a keyboard the response may still be 0, which means success, so
                        // a failure code takes its place.
                        failed(response == 0 ? 2u : response);
                    });
                // Set only now, after Start succeeded, so that sendKeys never uses a session that
                // is still being set up.
                handle_ = handle;
                done(Grant::granted, results.value(QStringLiteral("restore_token")).toString());
            });
    }

    void closeAnd(const QString& handle, const std::function<void()>& then)
    {
        // The reply is not awaited: `then` runs at once, whatever becomes of the Close call.
        bus_.asyncCall(QDBusMessage::createMethodCall(portalService, handle, sessionInterface,
                                                      QStringLiteral("Close")));
        then();
    }

    // The desktop may end the session (the user revoked it): the next paste asks anew.
    void watchClosed(const QString& handle)
    {
        // This overload of connect takes the slot by name, so closed() has to stay a declared slot
        // of a Q_OBJECT class.
        bus_.connect(portalService, handle, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(closed()));
    }

signals:
    // A request for the session ended (see decide()); every connection to it is queued.
    void grantAnswered();

private slots:
    void closed()
    {
        handle_.clear();
        closedByTheDesktop_();
    }

private:
    QDBusConnection bus_;
    Timing timing_;
    std::function<void()> closedByTheDesktop_;
    // Set from a successful Start until the desktop closes the session, and empty otherwise. It is
    // used only on the session's thread and so needs no lock.
    QString handle_;
};

RemoteDesktopPortalPasteKeystrokeSynthesizer::RemoteDesktopPortalPasteKeystrokeSynthesizer(
    QDBusConnection bus, Storage storage, Timing timing)
    : bus_(std::move(bus)), storage_(std::move(storage)), timing_(timing),
      thread_(std::make_unique<QThread>())
{
    // Only the thread starts here; the desktop is not asked for anything until a caller needs it.
    thread_->setObjectName(QStringLiteral("Remote desktop portal"));
    thread_->start();
}

RemoteDesktopPortalPasteKeystrokeSynthesizer::~RemoteDesktopPortalPasteKeystrokeSynthesizer()
{
    // The order matters: once wait() returns, no callback can reach this object any more, and the
    // session can be deleted from here because its thread has ended. `session_` is null if it was
    // never needed.
    thread_->quit();
    thread_->wait();
    delete session_;
}

bool RemoteDesktopPortalPasteKeystrokeSynthesizer::onSessionThread(
    const std::function<void(std::function<void(bool)>)>& work, std::chrono::milliseconds limit)
{
    // Shared with the session's thread, which may answer after the wait gave up.
    auto answer = std::make_shared<Answer>();
    // Queued to the session's thread, with `work` copied into the call. Never call this on that
    // thread: the wait would block the event loop that has to deliver the answer. `session_` must
    // exist already.
    QMetaObject::invokeMethod(session_, [work, answer] {
        work([answer](bool ok) { answer->give(ok); });
    });
    return answer->waitFor(limit);
}

RemoteDesktopPortalPasteKeystrokeSynthesizer::Session*
RemoteDesktopPortalPasteKeystrokeSynthesizer::sessionLocked()
{
    if (session_ == nullptr) {
        // Created without a parent, since an object with a parent cannot be moved to another
        // thread. The callback sets only the atomic flag and so takes no lock. Once made, the
        // session is kept until the destructor.
        session_ = new Session(bus_, timing_, [this] { sessionOpen_ = false; });
        session_->moveToThread(thread_.get());
    }
    return session_;
}

bool RemoteDesktopPortalPasteKeystrokeSynthesizer::needsGrantLocked() const
{
    // True for `notAsked`, for `noAnswer`, and for a grant whose session the desktop has since
    // closed. A refusal gives false, which means that asking again is pointless, not that keys can
    // be sent.
    return grant_ != Grant::refused && !(grant_ == Grant::granted && sessionOpen_);
}

std::chrono::milliseconds RemoteDesktopPortalPasteKeystrokeSynthesizer::requestLimit() const
{
    // The availability, then three requests, each a call and its answer.
    return timing_.keyLimit + 3 * (timing_.keyLimit + timing_.grantLimit) +
           timing_.newSessionSettle;
}

void RemoteDesktopPortalPasteKeystrokeSynthesizer::askLocked()
{
    if (asking_)
        return;
    // Stays set until decide() runs, even if a waiting paste gives up earlier, so later callers
    // join this request instead of opening a second one.
    asking_ = true;
    Session* session = sessionLocked();
    // Read here, on the caller's thread, and passed by value, so that the session's thread never
    // calls into the storage.
    const QString token = storage_.restoreToken ? storage_.restoreToken() : QString();
    const auto settle = timing_.newSessionSettle;
    // `this` outlives every call on the session's thread: the destructor ends that thread
    // first.
    QMetaObject::invokeMethod(session, [this, session, token, settle] {
        session->readAvailability([this, session, token, settle](bool offered) {
            if (!offered)
                return decide(std::nullopt, {});
            session->start(token, [this, session, settle](Grant grant, QString next) {
                if (grant != Grant::granted)
                    return decide(grant, {});
                // `asking_` remains set during this pause, so waiting pastes do not send keys
                // before the session has settled. With the session as context, the timer fires on
                // its thread.
                QTimer::singleShot(settle, session,
                                   [this, next] { decide(Grant::granted, next); });
            });
        });
    });
}

void RemoteDesktopPortalPasteKeystrokeSynthesizer::decide(std::optional<Grant> grant,
                                                          const QString& nextToken)
{
    std::lock_guard lock(mutex_);
    // With no keyboard offered there is no answer to record: an earlier grant value stays, while
    // the comparison below still yields false for the open flag.
    if (grant)
        grant_ = *grant;
    sessionOpen_ = grant == Grant::granted;
    // An empty token must not overwrite one that still waits to be stored.
    if (!nextToken.isEmpty())
        nextToken_ = nextToken;
    asking_ = false;
    // Emitted with the lock held, so that a request joined before this is answered by it and
    // one made after finds the request over.
    emit session_->grantAnswered();
    decided_.notify_all();
}

void RemoteDesktopPortalPasteKeystrokeSynthesizer::storeNextTokenLocked()
{
    // A token is good for one start: the next run starts with the new one.
    if (nextToken_.isEmpty() || !storage_.setRestoreToken)
        return;
    // The exchange empties `nextToken_`, so each token is stored once. Until a setter exists the
    // token is kept, and setStorage() can still supply one.
    storage_.setRestoreToken(std::exchange(nextToken_, QString()));
}

bool RemoteDesktopPortalPasteKeystrokeSynthesizer::isAvailable()
{
    std::lock_guard lock(mutex_);
    storeNextTokenLocked();
    if (grant_ == Grant::refused)
        return false;
    // An earlier grant is enough, even if its session has closed meanwhile: the next paste opens a
    // new one.
    if (grant_ == Grant::granted)
        return true;
    Session* session = sessionLocked();
    return onSessionThread([session](auto done) { session->readAvailability(done); },
                           timing_.keyLimit);
}

bool RemoteDesktopPortalPasteKeystrokeSynthesizer::needsGrant()
{
    std::lock_guard lock(mutex_);
    storeNextTokenLocked();
    return needsGrantLocked();
}

void RemoteDesktopPortalPasteKeystrokeSynthesizer::requestGrant(QObject* context,
                                                                std::function<void()> answered)
{
    std::lock_guard lock(mutex_);
    if (!needsGrantLocked()) {
        // Answered on a later turn of the event loop, never from inside this call, where the
        // callback would run with the lock held.
        QTimer::singleShot(0, context, std::move(answered));
        return;
    }
    // Queued to the caller's thread, and dropped with `context`.
    QObject::connect(sessionLocked(), &Session::grantAnswered, context, std::move(answered),
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    askLocked();
}

bool RemoteDesktopPortalPasteKeystrokeSynthesizer::postPasteKeystroke(PasteShortcut shortcut)
{
    Session* session = nullptr;
    {
        std::unique_lock lock(mutex_);
        storeNextTokenLocked();
        if (needsGrantLocked()) {
            askLocked();
            // The wait releases `mutex_`, which decide() needs to record the outcome. The
            // predicate ends the wait whatever the outcome, so the grant is checked again below.
            decided_.wait_for(lock, requestLimit(), [this] { return !asking_; });
            storeNextTokenLocked();
        }
        if (grant_ != Grant::granted || !sessionOpen_)
            return false;
        // Copied under the lock, which is released before the keys go out so that state queries
        // need not wait for the burst.
        session = session_;
    }
    // Taken before the fence, and so released after it: one burst's `after` has run before the
    // next burst's `before`.
    std::lock_guard keys(keys_);
    FenceScope scope(fence());
    return onSessionThread([session, shortcut](auto done) { session->sendKeys(shortcut, done); },
                           timing_.keyLimit);
}

void RemoteDesktopPortalPasteKeystrokeSynthesizer::setStorage(Storage storage)
{
    std::lock_guard lock(mutex_);
    // A token still waiting goes to the new storage at the next call that stores tokens.
    storage_ = std::move(storage);
}

RemoteDesktopPortalPasteKeystrokeSynthesizer::Grant
RemoteDesktopPortalPasteKeystrokeSynthesizer::grant() const
{
    // The mutex is not recursive, so neither this nor wasRefused(), which calls it, may be used
    // with the lock held.
    std::lock_guard lock(mutex_);
    return grant_;
}

bool RemoteDesktopPortalPasteKeystrokeSynthesizer::wasRefused() const
{
    return grant() == Grant::refused;
}

} // namespace rezuror::platform

#include "RemoteDesktopPortalPasteKeystrokeSynthesizer.moc"
