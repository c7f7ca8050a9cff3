/*
 * Keeps the workspace's last answer and asks again only after the root's active-window property
 * has changed. create() finds the root and the atom to compare events with and makes sure that
 * property changes of the root are selected. The event filter does no query itself: it marks the
 * answer stale and queues one signal. The next frontmostApplication() call fetches the answer and
 * clears the mark, and until then further changes are not signalled. The mark starts out set, so a
 * listener has to ask once before it hears of the first change.
 */
#include "platform/workspace/X11FrontmostApplicationWatch.h"

#include "platform/workspace/Workspace.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace rezuror::platform {

std::unique_ptr<X11FrontmostApplicationWatch>
X11FrontmostApplicationWatch::create(std::shared_ptr<Workspace> workspace, QObject* parent)
{
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                : nullptr;
    xcb_connection_t* connection = application ? application->connection() : nullptr;
    // Without a QGuiApplication, or with one on another platform such as Wayland, there is no X
    // connection to listen on.
    if (connection == nullptr) {
        return nullptr;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr) {
        return nullptr;
    }
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    // The 0 has the server create the atom if nobody has yet, so a window manager that starts
    // later uses the same number. Atom names are sent by length, hence the size without the
    // closing NUL.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (atom == nullptr) {
        return nullptr;
    }
    const quint32 activeWindowAtom = atom->atom;
    std::free(atom);
    // The toolkit already hears the root's property changes; should it not, they are added to
    // what it selects there, never put in place of it.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, screen->root), nullptr);
    if (attributes == nullptr) {
        return nullptr;
    }
    if ((attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        // xcb only buffers the request; unflushed, it could wait until something else is sent.
        xcb_flush(connection);
    }
    std::free(attributes);
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<X11FrontmostApplicationWatch>(new X11FrontmostApplicationWatch(
        std::move(workspace), screen->root, activeWindowAtom, parent));
}

X11FrontmostApplicationWatch::X11FrontmostApplicationWatch(std::shared_ptr<Workspace> workspace,
                                                           quint32 root, quint32 activeWindowAtom,
                                                           QObject* parent)
    : FrontmostApplicationWatch(parent), workspace_(std::move(workspace)), root_(root),
      activeWindowAtom_(activeWindowAtom)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11FrontmostApplicationWatch::~X11FrontmostApplicationWatch()
{
    // The application object may already be gone when the watch is destroyed.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

std::optional<RunningApplication> X11FrontmostApplicationWatch::frontmostApplication()
{
    if (stale_) {
        frontmost_ = workspace_->frontmostApplication();
        stale_ = false;
    }
    return frontmost_;
}

bool X11FrontmostApplicationWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                                     qintptr*)
{
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client, so it is masked off before the type
    // is compared.
    if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == root_ && notify->atom == activeWindowAtom_ && !stale_) {
            // Set before the signal is queued, so a burst of changes gives one signal and one
            // query.
            stale_ = true;
            // Told after the toolkit is done with its events: a listener may ask the display
            // at once.
            QMetaObject::invokeMethod(
                this, [this] { emit frontmostApplicationChanged(); }, Qt::QueuedConnection);
        }
    }
    return false; // the toolkit handles the event as well
}

} // namespace rezuror::platform
