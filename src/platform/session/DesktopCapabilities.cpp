/*
 * Asks the Wayland compositor and the desktop portal at the same time what they offer, then turns
 * the answers into a shortcut route and into status lines for the user. `start` sets both probes
 * going; each one's end leads to `finishIfDone`, which emits `finished` once neither is
 * outstanding. The state filled on the way (globals or an error text, plus the done flag) is what
 * the text methods read. `summary` can be called before the end: it leaves out the Wayland lines
 * or says that the portal is still being asked.
 */
#include "platform/session/DesktopCapabilities.h"

#include "platform/hotkeys/DesktopPortalGlobalShortcuts.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace rezuror::platform {

DesktopCapabilities::DesktopCapabilities(DesktopSession session, QDBusConnection bus,
                                         QString waylandDisplay, QObject* parent)
    : QObject(parent), session_(std::move(session)), waylandDisplay_(std::move(waylandDisplay)),
      portal_(std::make_unique<DesktopPortalProbe>(std::move(bus)))
{
    connect(portal_.get(), &DesktopPortalProbe::finished, this, &DesktopCapabilities::finishIfDone);
    // The watcher delivers this on the object's own thread, not on the one that read the globals,
    // so the members are written without a lock.
    connect(&waylandProbe_, &QFutureWatcherBase::finished, this, [this] {
        const auto globals = waylandProbe_.result();
        if (globals)
            waylandGlobals_ = *globals;
        else
            waylandError_ = globals.error();
        // Set after a failed read too: an unreachable compositor counts as an answer and must not
        // hold back `finished`.
        waylandDone_ = true;
        finishIfDone();
    });
}

DesktopCapabilities::~DesktopCapabilities()
{
    // The probe's thread holds nothing of this object; its time limit ends it soon.
    waylandProbe_.waitForFinished();
}

// Both probes get the full `timeout` and run side by side, so their limits do not add up.
void DesktopCapabilities::start(std::chrono::milliseconds timeout)
{
    if (session_.isWayland() && !waylandDisplay_.isEmpty()) {
        waylandProbe_.setFuture(QtConcurrent::run(
            [display = waylandDisplay_, timeout] { return readWaylandGlobals(display, timeout); }));
    } else {
        // Without a Wayland read no watcher signal will come, so the portal's signal alone has to
        // complete the run. The flag is therefore set before the portal starts; otherwise a portal
        // that finished at once would find it false and `finished` would never be emitted.
        waylandDone_ = true;
    }
    portal_->start(timeout);
}

bool DesktopCapabilities::isFinished() const
{
    return finished_;
}

void DesktopCapabilities::finishIfDone()
{
    // Either probe may end last, so both call this and the first call usually returns here.
    // Testing `finished_` keeps the signal to a single emission.
    if (finished_ || !waylandDone_ || !portal_->isFinished())
        return;
    // Set before the signal, so that a slot calling `isFinished` already gets true.
    finished_ = true;
    emit finished();
}

// Works from its arguments alone. On X11 the version is ignored; on Wayland an absent version
// leads to `desktopBinding`, just as one that is too low does.
ShortcutRoute DesktopCapabilities::shortcutRouteFor(const DesktopSession& session,
                                                   std::optional<quint32> globalShortcutsVersion)
{
    // On X11 the program's own grab works everywhere. On Wayland it reaches no Wayland
    // window: the portal binds the shortcut where it can, else the desktop runs the
    // dictation commands from a key the user binds there.
    if (!session.isWayland())
        return ShortcutRoute::x11Grab;
    const bool portalBinds = globalShortcutsVersion &&
                             *globalShortcutsVersion >=
                                 DesktopPortalGlobalShortcuts::interfaceVersionNeeded;
    return portalBinds ? ShortcutRoute::desktopPortal : ShortcutRoute::desktopBinding;
}

// Worked out anew on each call, so a route taken before the portal has answered can differ from a
// later one.
ShortcutRoute DesktopCapabilities::shortcutRoute() const
{
    return shortcutRouteFor(session_,
                            portal_->version(DesktopPortalProbe::globalShortcutsInterface));
}

QString DesktopCapabilities::shortcutLine(ShortcutRoute route, const DesktopSession& session)
{
    switch (route) {
    case ShortcutRoute::x11Grab:
        return QStringLiteral("Shortcut: Rezuror's own (X11)");
    case ShortcutRoute::desktopPortal:
        return session.desktop.isEmpty()
            ? QStringLiteral("Shortcut: desktop portal")
            : QStringLiteral("Shortcut: desktop portal (%1)").arg(session.desktop);
    // Leaves the switch because this route has two wordings, chosen below by whether X11 windows
    // can exist in the session.
    case ShortcutRoute::desktopBinding:
        break;
    }
    if (session.displayServer == DisplayServer::waylandWithXwayland)
        return QStringLiteral("Shortcut: set it in your desktop's keyboard settings (Rezuror's "
                              "own works only over X11 windows)");
    return QStringLiteral("Shortcut: set it in your desktop's keyboard settings");
}

QString DesktopCapabilities::pasteKeysLine() const
{
    // Tested first, so the compositor's keyboard is named even when the portal offers remote
    // desktop as well.
    if (offeredVersion(waylandGlobals_, virtualKeyboardInterface) > 0)
        return QStringLiteral("Paste keys: the compositor's virtual keyboard");
    // Without the compositor's keyboard the paste keys go through the portal, as on GNOME
    // and KDE: saying "not offered" there would tell the user no paste can happen.
    if (portal_->isFinished() && portal_->version(DesktopPortalProbe::remoteDesktopInterface))
        return QStringLiteral("Paste keys: the desktop portal's remote desktop (your desktop asks "
                              "you once)");
    return QStringLiteral("Paste keys: not offered by the compositor");
}

QStringList DesktopCapabilities::summary() const
{
    const QString desktop = session_.desktop.isEmpty() ? QStringLiteral("desktop unknown")
                                                       : session_.desktop;
    QStringList lines{QStringLiteral("Session: %1 (%2)")
                          .arg(displayName(session_.displayServer), desktop),
                      shortcutLine(shortcutRoute(), session_)};
    if (session_.isWayland()) {
        if (!waylandError_.isEmpty()) {
            lines << QStringLiteral("Wayland compositor: not reached (%1)").arg(waylandError_);
        } else if (waylandDone_) {
            // Either of the two data-control interfaces is enough.
            const bool clipboard = offeredVersion(waylandGlobals_, dataControlInterface) > 0 ||
                                   offeredVersion(waylandGlobals_, wlrDataControlInterface) > 0;
            lines << (clipboard ? QStringLiteral("Clipboard: Rezuror can set it without focus")
                                : QStringLiteral("Clipboard: only while a Rezuror window has focus"))
                  << pasteKeysLine();
        }
    }
    if (!portal_->isFinished()) {
        lines << QStringLiteral("Desktop portal: still asking");
    } else if (portal_->interfaces().isEmpty()) {
        // The probe has ended without finding an interface; its error text is added only when
        // there is one.
        lines << QStringLiteral("Desktop portal: none answered") +
                     (portal_->error().isEmpty() ? QString()
                                                 : QStringLiteral(" (%1)").arg(portal_->error()));
    } else {
        QStringList found;
        for (const QString& interface :
             {DesktopPortalProbe::globalShortcutsInterface, DesktopPortalProbe::remoteDesktopInterface,
              DesktopPortalProbe::registryInterface}) {
            // Keeps the part of the name after its last dot: a name ending in ".GlobalShortcuts"
            // at version 1 is listed as "GlobalShortcuts 1".
            if (const auto version = portal_->version(interface))
                found << QStringLiteral("%1 %2").arg(interface.section(QLatin1Char('.'), -1))
                             .arg(*version);
        }
        // `found` can be empty although the portal answered, when it has none of the three
        // interfaces asked for here.
        lines << QStringLiteral("Desktop portal: %1")
                     .arg(found.isEmpty() ? QStringLiteral("no shortcut or keyboard interface")
                                          : found.join(QStringLiteral(", ")));
    }
    return lines;
}

} // namespace rezuror::platform
