/*
 * Works out which application is in front from the active window announced on the accessibility
 * bus. The window's process id gives the application id and name through X11Workspace's static
 * helpers, while the window number comes from the accessible window itself. followFocus is called
 * before the announced window is read.
 */
#include "platform/workspace/AtSpiWorkspace.h"

#include "platform/accessibility/AtSpiAccessibility.h"
#include "platform/workspace/X11Workspace.h"

#include <QDeadlineTimer>

namespace rezuror::platform {

AtSpiWorkspace::AtSpiWorkspace(std::shared_ptr<AtSpiAccessibility> accessibility,
                               std::chrono::milliseconds budget)
    : accessibility_(std::move(accessibility)), budget_(budget)
{
}

std::optional<RunningApplication> AtSpiWorkspace::frontmostApplication()
{
    // Both calls below share this one deadline, so the budget covers them together, not each
    // separately.
    const QDeadlineTimer deadline(budget_);
    accessibility_->followFocus(deadline);
    // Asked often, on the GUI thread: the events' word for it, without asking the window,
    // whose application may not answer.
    const auto window = accessibility_->announcedActiveWindow(deadline);
    if (!window || window->processIdentifier <= 0) {
        return std::nullopt;
    }
    RunningApplication application;
    application.processIdentifier = window->processIdentifier;
    // Without a launching desktop entry, the process name serves as both id and name.
    application.applicationId =
        X11Workspace::launchedDesktopFileId(window->processIdentifier)
            .value_or(X11Workspace::processName(window->processIdentifier));
    application.localizedName = X11Workspace::processName(window->processIdentifier);
    application.windowId = static_cast<quint64>(window->derivedWindowNumber());
    return application;
}

} // namespace rezuror::platform
