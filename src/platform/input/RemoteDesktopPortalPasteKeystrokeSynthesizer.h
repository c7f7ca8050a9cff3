#pragma once

#include "platform/input/PasteKeystrokeSynthesizer.h"

#include <QDBusConnection>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace rezuror::platform {

// The paste shortcut through the desktop portal's RemoteDesktop interface, where the
// compositor offers no virtual keyboard (GNOME, KDE). The desktop asks the user once: the
// grant is kept for later runs by the restore token the portal hands back, stored where the
// program keeps its settings (through `Storage`, never shown), and the session stays open
// for the program's life. A refused grant is not asked again in this run.
//
// Every portal call is made asynchronously on a thread of its own, each within a limit:
// `grantLimit` for each answer of the session's requests (the desktop may show its dialog
// meanwhile), `keyLimit` for a call and for each key. A session just started loses its first
// key on some desktops, so the grant counts as given only `newSessionSettle` after the start.
// The grant may be asked for without waiting (requestGrant: the GUI thread turns on while the
// user answers) or by the first paste, which then waits; either way the desktop is asked once
// at a time.
class RemoteDesktopPortalPasteKeystrokeSynthesizer : public PasteKeystrokeSynthesizer {
public:
    struct Storage {
        std::function<QString()> restoreToken;
        std::function<void(const QString&)> setRestoreToken;
    };
    struct Timing {
        std::chrono::milliseconds grantLimit = std::chrono::seconds(30);
        std::chrono::milliseconds keyLimit = std::chrono::seconds(3);
        std::chrono::milliseconds newSessionSettle = std::chrono::milliseconds(250);
    };
    enum class Grant { notAsked, granted, refused, noAnswer };

    RemoteDesktopPortalPasteKeystrokeSynthesizer(QDBusConnection bus, Storage storage,
                                                 Timing timing);
    ~RemoteDesktopPortalPasteKeystrokeSynthesizer() override;
    RemoteDesktopPortalPasteKeystrokeSynthesizer(
        const RemoteDesktopPortalPasteKeystrokeSynthesizer&) = delete;
    RemoteDesktopPortalPasteKeystrokeSynthesizer&
    operator=(const RemoteDesktopPortalPasteKeystrokeSynthesizer&) = delete;

    // Whether the portal offers a keyboard through RemoteDesktop and the user has not
    // refused it in this run.
    bool isAvailable() override;
    // Starts the session first when there is none (asking the desktop, with the restore
    // token when there is one, and waiting for its answer); true once every key was handed
    // to the portal.
    bool postPasteKeystroke(PasteShortcut shortcut) override;

    // The last grant asked for was refused (see grant()).
    bool wasRefused() const override;

    // No session is open and the user has not refused one in this run.
    bool needsGrant() override;
    // Asks for the session as postPasteKeystroke would, without waiting for the answer.
    void requestGrant(QObject* context, std::function<void()> answered) override;

    // Where the restore token is kept, when it is known only after construction.
    void setStorage(Storage storage);

    // What the desktop answered the last time the session was asked for.
    Grant grant() const;

private:
    class Session; // lives on thread_, makes every call
    // Runs `work` on the session's thread and waits for it within `limit`.
    bool onSessionThread(const std::function<void(std::function<void(bool)>)>& work,
                         std::chrono::milliseconds limit);
    // The rest need mutex_ held.
    Session* sessionLocked();
    bool needsGrantLocked() const;
    // Begins asking the desktop unless a request is open already.
    void askLocked();
    // A token the desktop handed back is stored from the thread that uses the storage.
    void storeNextTokenLocked();
    // On the session's thread: what came of the request; no grant when the portal offers
    // no keyboard at all.
    void decide(std::optional<Grant> grant, const QString& nextToken);
    // The longest a whole request takes: each of its calls and answers within its limit.
    std::chrono::milliseconds requestLimit() const;

    QDBusConnection bus_;
    Storage storage_;
    Timing timing_;
    mutable std::mutex mutex_;
    std::condition_variable decided_; // with mutex_: a request ended
    std::mutex keys_;                 // one burst of keys at a time
    std::unique_ptr<QThread> thread_;
    Session* session_ = nullptr; // owned by thread_
    Grant grant_ = Grant::notAsked;
    bool asking_ = false;
    std::atomic<bool> sessionOpen_ = false; // the desktop may close it from its side
    QString nextToken_;
};

} // namespace rezuror::platform
