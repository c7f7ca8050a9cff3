/*
 * Carries a validation stage from whichever thread reports it to the thread of the GUI context, as
 * a queued call that logs it and then runs the follow-up. Without a context the report is dropped
 * silently.
 */
#include "dictation/ShadowValidationLoggerBridge.h"

#include "storage/ObservabilitySignalLogging.h"

#include <QMetaObject>
#include <QObject>

namespace rezuror {

ShadowValidationLoggerBridge::ShadowValidationLoggerBridge(ObservabilitySignalLogging& logger,
                                                           QObject* guiContext,
                                                           std::function<void()> afterLogging)
    : logger_(logger), guiContext_(guiContext), afterLogging_(std::move(afterLogging))
{
}

void ShadowValidationLoggerBridge::report(const QUuid& utteranceID, ShadowValidationStage stage,
                                          std::optional<qint64> count) const
{
    QObject* context = guiContext_.data();
    if (!context)
        return;
    // The context is the logger's owner: once it is gone the queued call is dropped.
    QMetaObject::invokeMethod(
        context,
        [logger = &logger_, afterLogging = afterLogging_, utteranceID, stage, count] {
            // The call holds its own copies of the follow-up and the values and a pointer to the
            // logger, so it does not need the bridge itself when it runs.
            logger->logShadowValidationEvent(utteranceID, stage, count);
            if (afterLogging)
                afterLogging();
        },
        Qt::QueuedConnection);
}

} // namespace rezuror
