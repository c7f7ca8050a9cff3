#pragma once

#include "platform/input/PasteKeystrokeSynthesizer.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace rezuror::platform {

// The paste shortcut through the desktop portal's RemoteDesktop interface, where the
// compositor offers no virtual keyboard (GNOME, KDE). The desktop asks the user once: the
// grant is kept for later runs by the restore token the portal hands back, stored where the
// program keeps its settings (through `Storage`, never shown), and the session stays open
// for the program's life. A refused grant is not asked again in this run.
//
// Every portal call is made asynchronously on a thread of its own and waited for within a
// limit: `grantLimit` for the session (the desktop may show its dialog), `keyLimit` for the
// keys. A session just started loses its first key on some desktops, so the first keys wait
// `newSessionSettle` after the start.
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
    // token when there is one); true once every key was handed to the portal.
    bool postPasteKeystroke(PasteShortcut shortcut) override;

    // The last grant asked for was refused (see grant()).
    bool wasRefused() const override;

    // Where the restore token is kept, when it is known only after construction.
    void setStorage(Storage storage);

    // What the desktop answered the last time the session was asked for.
    Grant grant() const;

private:
    class Session; // lives on thread_, makes every call
    // Runs `work` on the session's thread and waits for it within `limit`.
    bool onSessionThread(const std::function<void(std::function<void(bool)>)>& work,
                         std::chrono::milliseconds limit);

    QDBusConnection bus_;
    Storage storage_;
    Timing timing_;
    mutable std::mutex mutex_;
    std::unique_ptr<QThread> thread_;
    Session* session_ = nullptr; // owned by thread_
    Grant grant_ = Grant::notAsked;
};

} // namespace rezuror::platform
