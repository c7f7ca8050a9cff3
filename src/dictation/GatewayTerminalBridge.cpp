/*
 * Posts each terminal report to the application object's thread as a queued call. The report is
 * copied into the call, and the guarded controller pointer is tested only when it runs there.
 */
#include "dictation/GatewayTerminalBridge.h"

#include "dictation/DictationMenuController.h"

#include <QCoreApplication>

namespace rezuror {

void GatewayTerminalBridge::report(const QUuid& utteranceID,
                                   const RealtimeDictationCoordinator::Terminal& terminal)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [controller = controller_, utteranceID, terminal] {
            if (controller)
                controller->resolveGatewayTerminal(terminal, utteranceID);
        },
        Qt::QueuedConnection);
}

} // namespace rezuror
