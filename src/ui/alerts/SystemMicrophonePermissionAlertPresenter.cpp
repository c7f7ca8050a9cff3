/*
 * Queues microphone permission alerts and shows them one after another on the application object's
 * thread. present() only posts an event; the posted call appends the alert and starts showNext(),
 * which runs the queue until it is empty. Queue is shared with the posted calls, so they still
 * work after the presenter is destroyed.
 */
#include "ui/alerts/SystemMicrophonePermissionAlertPresenter.h"

#include "ui/alerts/WarningAlert.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace rezuror {

SystemMicrophonePermissionAlertPresenter::SystemMicrophonePermissionAlertPresenter()
    : SystemMicrophonePermissionAlertPresenter([](const MicrophonePermissionAlertConfiguration& configuration) {
          // An alert with nothing to open has its one button only.
          QStringList buttons{configuration.openSettingsButtonTitle};
          if (!configuration.cancelButtonTitle.isEmpty())
              buttons << configuration.cancelButtonTitle;
          return runWarningAlert(configuration.title, configuration.message, buttons);
      })
{
}

SystemMicrophonePermissionAlertPresenter::SystemMicrophonePermissionAlertPresenter(AlertRunner runner)
    : queue_(std::make_shared<Queue>())
{
    queue_->runner = std::move(runner);
}

void SystemMicrophonePermissionAlertPresenter::present(const MicrophonePermissionAlertConfiguration& configuration,
                                                       std::function<void()> openSettings)
{
    const std::shared_ptr<Queue> queue = queue_;
    // Deferred, so the alert's modal loop never runs inside the caller's call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [queue, configuration, openSettings = std::move(openSettings)] {
            queue->pending.push_back({configuration, openSettings});
            showNext(queue);
        },
        Qt::QueuedConnection);
}

void SystemMicrophonePermissionAlertPresenter::showNext(const std::shared_ptr<Queue>& queue)
{
    // The running alert's event loop can deliver further posted calls; they return here, and the
    // loop below, still active further up the stack, picks up their entries.
    if (queue->showing) {
        return;
    }
    while (!queue->pending.empty()) {
        const Pending next = std::move(queue->pending.front());
        queue->pending.pop_front();
        queue->showing = true;
        const int pressed = queue->runner(next.configuration);
        // Cleared before the callback, so alerts posted while openSettings runs its own event loop
        // can be shown.
        queue->showing = false;
        // Index 0 is the settings button; -1 and the cancel button open nothing.
        if (pressed == 0 && next.openSettings) {
            next.openSettings();
        }
    }
}

} // namespace rezuror
