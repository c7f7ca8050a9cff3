#pragma once

#include "platform/workspace/RunningApplication.h"

#include <QObject>

#include <vector>

namespace rezuror::platform {

// Applications of the desktop session coming and going: a new application's first window
// (or process), a window of an application becoming the active one, and an application's
// process ending. Signals are emitted on the GUI thread, and only while watching.
class WorkspaceApplicationEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WorkspaceApplicationEvents() override;

    // Starts watching; a second call while watching does nothing. What already runs when
    // watching starts is not reported as launched.
    virtual void startWatching() = 0;
    virtual void stopWatching() = 0;
    virtual bool isWatching() const = 0;
    // The applications that run now, as far as the session can tell (one entry per process).
    virtual std::vector<RunningApplication> runningApplications() = 0;

signals:
    void applicationLaunched(const rezuror::platform::RunningApplication& application);
    void applicationActivated(const rezuror::platform::RunningApplication& application);
    void applicationTerminated(const rezuror::platform::RunningApplication& application);
};

} // namespace rezuror::platform
