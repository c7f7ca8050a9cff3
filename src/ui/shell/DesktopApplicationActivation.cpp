/*
 * Keeps the program's windows out of the taskbar or puts them back on X11, and brings a window to
 * the front on request. setActivationPolicy() stores the policy, applies it to the windows that
 * already have a native window, and installs an event filter on the application that marks windows
 * shown later. Both paths end in setSkipTaskbar(), which either messages the window manager or
 * edits the window's property.
 */
#include "ui/shell/DesktopApplicationActivation.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace rezuror {

namespace {

// Under withoutTaskbar a policy is stored and reported as applied with no window touched; under
// other, for example "wayland", it is refused.
enum class Platform { x11, withoutTaskbar, other };

Platform currentPlatform()
{
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("xcb")) {
        return Platform::x11;
    }
    if (name == QLatin1String("offscreen") || name == QLatin1String("minimal")) {
        return Platform::withoutTaskbar;
    }
    return Platform::other;
}

// Null without an application object or when Qt does not run on X11; setSkipTaskbar() then does
// nothing.
xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 asks the server to create the atom if it does not exist
// yet, and the reply is allocated by xcb, so it must be released with free().
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Child widgets, popups, tooltips and tool windows are left out, so neither the taskbar mark nor
// activation touches them.
bool isApplicationWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

// A mapped window asks the window manager; an unmapped one carries the state in its
// property, which the window manager reads when the window is mapped.
void setSkipTaskbar(QWidget* window, bool skip)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window->windowHandle()) {
        return;
    }
    // winId() would create a native window for a widget that has none, which is why windowHandle()
    // is checked first.
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) {
        return;
    }
    if (window->isVisible() && window->windowHandle()->isExposed()) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        message.data.data32[1] = skipTaskbar;
        message.data.data32[3] = 1; // from a normal application
        const xcb_window_t root =
            xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // Window managers listen on the root window with these masks, so a state change for a
        // mapped window has to be sent there and not to the window itself.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0,
                                                    1024),
                                   nullptr),
            &std::free);
        // The property is replaced as a whole below, so the states already in it are read first
        // and kept. If it does not exist, the type check fails and the list starts empty.
        std::vector<xcb_atom_t> atoms;
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            atoms.assign(values, values + reply->value_len);
        }
        // Removing before adding keeps the mark single. A list of {modal} becomes {modal, skip}
        // when hidden, stays so when hidden again, and returns to {modal} when shown.
        std::erase(atoms, skipTaskbar);
        if (skip) {
            atoms.push_back(skipTaskbar);
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(atoms.size()), atoms.data());
    }
    // xcb buffers its requests; flushing sends the change now, so it is not left waiting in the
    // buffer.
    xcb_flush(connection);
}

} // namespace

DesktopApplicationActivation::DesktopApplicationActivation(QObject* parent) : QObject(parent) {}

// The application object may be gone before this one, so it is checked before the filter is
// removed.
DesktopApplicationActivation::~DesktopApplicationActivation()
{
    if (filtering_ && qApp) {
        qApp->removeEventFilter(this);
    }
}

// Returns false, with the stored policy unchanged, on a platform where it cannot be applied.
bool DesktopApplicationActivation::setActivationPolicy(TaskbarPresentationPolicy policy)
{
    const Platform platform = currentPlatform();
    if (platform == Platform::other) {
        return false;
    }
    policy_ = policy;
    if (platform == Platform::withoutTaskbar) {
        return true;
    }
    // The filter is installed once and stays when the policy goes back to visible; eventFilter()
    // then passes events on without marking.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // Windows without a native window yet have nothing to mark; the filter handles them when
        // they are shown.
        if (isApplicationWindow(window) && window->testAttribute(Qt::WA_WState_Created)) {
            applyToWindow(window);
        }
    }
    return true;
}

void DesktopApplicationActivation::applyToWindow(QWidget* window)
{
    setSkipTaskbar(window, policy_ == TaskbarPresentationPolicy::hidden);
}

bool DesktopApplicationActivation::eventFilter(QObject* watched, QEvent* event)
{
    // A window shown while the program is hidden gets the mark before it is mapped.
    if (event->type() == QEvent::Show && policy_ == TaskbarPresentationPolicy::hidden
        && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (isApplicationWindow(widget)) {
            applyToWindow(widget);
        }
    }
    // Show events are observed and not consumed, so the widget still receives them.
    return QObject::eventFilter(watched, event);
}

// Prefers the window that is already active, else takes the first visible application window.
// Hidden windows are not shown for this, and with no candidate nothing happens.
void DesktopApplicationActivation::activateIgnoringOtherApps()
{
    QWidget* target = QApplication::activeWindow();
    if (!target) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (isApplicationWindow(window) && window->isVisible()) {
                target = window;
                break;
            }
        }
    }
    if (target) {
        target->raise();
        target->activateWindow();
    }
}

void DesktopApplicationActivation::setApplicationIconImage(const QIcon& icon)
{
    QApplication::setWindowIcon(icon);
}

} // namespace rezuror
