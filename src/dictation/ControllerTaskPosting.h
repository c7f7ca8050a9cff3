#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace rezuror {

// Runs `task` with the controller on the GUI thread, unless the controller is gone by then.
// For the audio thread and the controller's workers, which never touch the controller
// themselves.
template <typename Controller, typename Task>
void postToController(const QPointer<Controller>& controller, Task task)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [controller, task = std::move(task)]() mutable {
            if (controller)
                task(*controller);
        },
        Qt::QueuedConnection);
}

} // namespace rezuror
