#pragma once

#include "platform/session/DesktopPortalProbe.h"
#include "platform/session/DesktopSession.h"
#include "platform/session/WaylandGlobals.h"

#include <QDBusConnection>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

namespace rezuror::platform {

// How the dictation shortcut reaches the program on this desktop.
enum class ShortcutRoute {
    x11Grab,        // the program's own key grab on the X server
    desktopBinding, // a key the user binds in the desktop, which runs the dictation commands
    desktopPortal,  // the portal's GlobalShortcuts, which the desktop binds for the program
};

// What the desktop the program runs on offers it, found once at start: the session kind
// and desktop, the Wayland compositor's globals (plain libwayland, on a worker thread) and the
// portal's interfaces (asynchronous calls). Every probe is bounded in time; until they are
// done, and for whatever they could not find, the desktop counts as offering nothing.
class DesktopCapabilities : public QObject {
    Q_OBJECT
public:
    DesktopCapabilities(DesktopSession session, QDBusConnection bus,
                        QString waylandDisplay, QObject* parent = nullptr);
    ~DesktopCapabilities() override;

    static inline const QString dataControlInterface =
        QStringLiteral("ext_data_control_manager_v1");
    static inline const QString wlrDataControlInterface =
        QStringLiteral("zwlr_data_control_manager_v1");
    static inline const QString virtualKeyboardInterface =
        QStringLiteral("zwp_virtual_keyboard_manager_v1");

    void start(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool isFinished() const;

    const DesktopSession& session() const { return session_; }
    const QList<WaylandGlobal>& waylandGlobals() const { return waylandGlobals_; }
    const QString& waylandError() const { return waylandError_; }
    const DesktopPortalProbe& portal() const { return *portal_; }

    // One backend for the shortcut, chosen from what was found.
    ShortcutRoute shortcutRoute() const;
    // `globalShortcutsVersion` is the portal's GlobalShortcuts version, none when it has none:
    // one older than the portal client needs binds nothing.
    static ShortcutRoute shortcutRouteFor(const DesktopSession& session,
                                          std::optional<quint32> globalShortcutsVersion);

    // What was found, in words a user understands, one line each ("Session: Wayland (KDE)",
    // "Shortcut: set it in your desktop's keyboard settings", "Desktop portal: GlobalShortcuts
    // 1, RemoteDesktop 2").
    QStringList summary() const;
    static QString shortcutLine(ShortcutRoute route, const DesktopSession& session);

signals:
    void finished();

private:
    void finishIfDone();
    // How the paste keys reach another window: the compositor's keyboard, else the portal's.
    QString pasteKeysLine() const;

    DesktopSession session_;
    QString waylandDisplay_;
    std::unique_ptr<DesktopPortalProbe> portal_;
    QFutureWatcher<std::expected<QList<WaylandGlobal>, QString>> waylandProbe_;
    QList<WaylandGlobal> waylandGlobals_;
    QString waylandError_;
    bool waylandDone_ = false;
    bool finished_ = false;
};

} // namespace rezuror::platform
