#pragma once

#include "platform/workspace/WorkspaceApplicationEvents.h"

#include <QHash>

#include <chrono>

class QTimer;

namespace rezuror::platform {

// Applications of a session that says nothing about its windows (a Wayland compositor):
// the well-known programs /proc lists, looked at every `interval`. A new process is a
// launch and a vanished one an end; there are no activations.
class ProcessWorkspaceApplicationEvents : public WorkspaceApplicationEvents {
    Q_OBJECT
public:
    explicit ProcessWorkspaceApplicationEvents(std::chrono::milliseconds interval = std::chrono::seconds(2),
                                               QObject* parent = nullptr);
    ~ProcessWorkspaceApplicationEvents() override;

    void startWatching() override;
    void stopWatching() override;
    bool isWatching() const override;
    std::vector<RunningApplication> runningApplications() override;

private:
    void scan(bool report);

    QTimer* timer_ = nullptr;
    QHash<qint64, RunningApplication> running_;
};

} // namespace rezuror::platform
