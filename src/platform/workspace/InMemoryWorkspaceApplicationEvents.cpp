/*
 * Plays the part of a desktop reporting its applications. Launching and terminating update the
 * running list and then emit a signal, while activating leaves the list alone. Signals go out only
 * while watching is on.
 */
#include "platform/workspace/InMemoryWorkspaceApplicationEvents.h"

#include <algorithm>

namespace rezuror::platform {

InMemoryWorkspaceApplicationEvents::~InMemoryWorkspaceApplicationEvents() = default;

RunningApplication InMemoryWorkspaceApplicationEvents::application(const QString& applicationId,
                                                                  qint64 processIdentifier)
{
    RunningApplication application;
    application.processIdentifier = processIdentifier;
    application.applicationId = applicationId;
    application.localizedName = applicationId;
    return application;
}

void InMemoryWorkspaceApplicationEvents::launch(const RunningApplication& application)
{
    // Launching an equal application again adds no second entry, but is still reported.
    if (std::find(running_.begin(), running_.end(), application) == running_.end())
        running_.push_back(application);
    if (watching_)
        emit applicationLaunched(application);
}

void InMemoryWorkspaceApplicationEvents::activate(const RunningApplication& application)
{
    if (watching_)
        emit applicationActivated(application);
}

void InMemoryWorkspaceApplicationEvents::terminate(const RunningApplication& application)
{
    // Ending an application that is not listed leaves the list as it is, yet the signal is still
    // sent while watching.
    std::erase(running_, application);
    if (watching_)
        emit applicationTerminated(application);
}

} // namespace rezuror::platform
