#include "ui/recording/FloatingStatusPanel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace rezuror {

namespace {

// Set once the program starts quitting: Qt closes every window first, and a window that
// refused would cancel the quit.
bool applicationIsQuitting = false;

class QuitWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            applicationIsQuitting = true;
        return false;
    }
};

void watchForQuitOnce()
{
    static QuitWatcher* watcher = [] {
        auto* created = new QuitWatcher(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(created);
        return created;
    }();
    Q_UNUSED(watcher);
}

} // namespace

FloatingStatusPanel::FloatingStatusPanel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (QCoreApplication::instance())
        watchForQuitOnce();
    applyWindowFlags();
}

FloatingStatusPanel::~FloatingStatusPanel() = default;

void FloatingStatusPanel::applyWindowFlags()
{
    Qt::WindowFlags flags;
    if (usesSystemWindowChrome_) {
        flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                Qt::WindowMaximizeButtonHint;
    } else {
        // Override-redirect: the window manager neither decorates nor focuses it, and X11
        // shows it on every workspace.
        flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint;
    }
    if (ignoresMouseEvents_)
        flags |= Qt::WindowTransparentForInput;
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    setAttribute(Qt::WA_TranslucentBackground, !usesSystemWindowChrome_);
    if (wasVisible)
        show();
    watchNativeWindow();
}

void FloatingStatusPanel::watchNativeWindow()
{
    // Mouse events reach the native window before any child widget: filtering there sees
    // every press on the whole surface.
    QWindow* window = windowHandle();
    if (window == watchedWindow_)
        return;
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window;
    if (window)
        window->installEventFilter(this);
}

void FloatingStatusPanel::setUsesSystemWindowChrome(bool standardChrome, const QString& title)
{
    setWindowTitle(title);
    if (standardChrome == usesSystemWindowChrome_)
        return;
    usesSystemWindowChrome_ = standardChrome;
    reset();
    applyWindowFlags();
}

void FloatingStatusPanel::setIgnoresMouseEvents(bool ignores)
{
    if (ignores == ignoresMouseEvents_)
        return;
    ignoresMouseEvents_ = ignores;
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, ignores);
    else
        applyWindowFlags();
}

void FloatingStatusPanel::reset()
{
    dragState_ = Idle{};
    pendingMouseDown_.reset();
}

bool FloatingStatusPanel::event(QEvent* event)
{
    // The native window exists only once the panel is first shown, and again after a
    // change of chrome re-creates it.
    if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
        watchNativeWindow();
    if (!usesSystemWindowChrome_ && (!allowsContentInteraction || ignoresMouseEvents_) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        reset();
        return true;
    }
    return QWidget::event(event);
}

void FloatingStatusPanel::closeEvent(QCloseEvent* event)
{
    // Only the title bar's close button of the ordinary window is the user asking to
    // close; the overlay has none, and the program's own closing as it quits goes through.
    if (onCloseRequested && usesSystemWindowChrome_ && !applicationIsQuitting) {
        event->ignore();
        onCloseRequested();
        return;
    }
    QWidget::closeEvent(event);
}

bool FloatingStatusPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != watchedWindow_ || replaying_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        return routeMouse(static_cast<QMouseEvent*>(event));
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!usesSystemWindowChrome_ && (!allowsContentInteraction || ignoresMouseEvents_)) {
            reset();
            return true;
        }
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool FloatingStatusPanel::routeMouse(QMouseEvent* event)
{
    if (usesSystemWindowChrome_)
        return false;
    if (!allowsContentInteraction || ignoresMouseEvents_) {
        reset();
        return true;
    }
    if (!allowsDragging) {
        reset();
        return false;
    }
    const bool isLeft = event->button() == Qt::LeftButton;
    // Where the pointer was when this event happened: reading the pointer now would see
    // where a quick burst of events already left it.
    const QPoint mouse = event->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!isLeft)
            return false;
        pendingMouseDown_.reset(event->clone());
        dragState_ = Pending{mouse, pos()};
        return true;
    case QEvent::MouseMove: {
        if (!(event->buttons() & Qt::LeftButton))
            return false;
        if (const auto* pending = std::get_if<Pending>(&dragState_)) {
            const QPoint delta = mouse - pending->mouseScreen;
            if (std::hypot(delta.x(), delta.y()) < dragThreshold)
                return true;
            const QPoint offset = pending->mouseScreen - pending->windowOrigin;
            dragState_ = Dragging{offset};
            move(mouse - offset);
            return true;
        }
        if (const auto* dragging = std::get_if<Dragging>(&dragState_)) {
            move(mouse - dragging->offset);
            return true;
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!isLeft)
            return false;
        if (std::holds_alternative<Pending>(dragState_)) {
            dragState_ = Idle{};
            std::unique_ptr<QMouseEvent> press = std::move(pendingMouseDown_);
            if (press && allowsContentInteraction) {
                // The click after all: the press and this release, in that order.
                std::unique_ptr<QMouseEvent> release(event->clone());
                replaying_ = true;
                QCoreApplication::sendEvent(watchedWindow_, press.get());
                if (watchedWindow_)
                    QCoreApplication::sendEvent(watchedWindow_, release.get());
                replaying_ = false;
            }
            return true;
        }
        if (std::holds_alternative<Dragging>(dragState_)) {
            const QPoint origin = pos();
            reset();
            if (onDragCompleted)
                onDragCompleted(origin);
            return true;
        }
        pendingMouseDown_.reset();
        return true;
    }
    default:
        return false;
    }
}

} // namespace rezuror
