#pragma once

#include "platform/workspace/FrontmostApplicationWatch.h"

#include <QAbstractNativeEventFilter>

#include <memory>

struct xcb_connection_t;

namespace rezuror::platform {

class Workspace;

// The frontmost application of an X11 session with an EWMH window manager, followed through
// the window manager's changes of the root's _NET_ACTIVE_WINDOW and identified by the
// workspace once after each change. It reads the PropertyNotify events the toolkit's own
// display connection receives, so it adds no connection and no wake-up of its own.
class X11FrontmostApplicationWatch final : public FrontmostApplicationWatch,
                                           private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // None unless the application runs on the X11 platform.
    static std::unique_ptr<X11FrontmostApplicationWatch>
    create(std::shared_ptr<Workspace> workspace, QObject* parent = nullptr);
    ~X11FrontmostApplicationWatch() override;

    std::optional<RunningApplication> frontmostApplication() override;

private:
    X11FrontmostApplicationWatch(std::shared_ptr<Workspace> workspace, quint32 root,
                                 quint32 activeWindowAtom, QObject* parent);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    std::shared_ptr<Workspace> workspace_;
    const quint32 root_;
    const quint32 activeWindowAtom_;
    // The kept answer, until the next change.
    std::optional<RunningApplication> frontmost_;
    bool stale_ = true;
};

} // namespace rezuror::platform
