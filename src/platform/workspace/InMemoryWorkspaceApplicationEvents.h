#pragma once

#include "platform/workspace/WorkspaceApplicationEvents.h"

namespace rezuror::platform {

// Applications a test launches, activates and ends by hand.
class InMemoryWorkspaceApplicationEvents : public WorkspaceApplicationEvents {
    Q_OBJECT
public:
    using WorkspaceApplicationEvents::WorkspaceApplicationEvents;
    ~InMemoryWorkspaceApplicationEvents() override;

    void startWatching() override { watching_ = true; }
    void stopWatching() override { watching_ = false; }
    bool isWatching() const override { return watching_; }
    std::vector<RunningApplication> runningApplications() override { return running_; }

    // An application as the desktop names it (`applicationId` is also its name).
    static RunningApplication application(const QString& applicationId, qint64 processIdentifier);

    // Each reports (while watching) and keeps the running list up to date either way.
    void launch(const RunningApplication& application);
    void activate(const RunningApplication& application);
    void terminate(const RunningApplication& application);

private:
    bool watching_ = false;
    std::vector<RunningApplication> running_;
};

} // namespace rezuror::platform
