#pragma once

#include "storage/ObservabilitySignalEnumerations.h"

#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class QObject;

namespace rezuror {

class ObservabilitySignalLogging;

// Records the stages of the gateway shadow validation. Reports come from the drain thread,
// the capture thread and the GUI thread; each is written on the GUI thread, where the
// signal logger lives, and `afterLogging` (republishing the events) runs after it.
class ShadowValidationLoggerBridge final {
public:
    ShadowValidationLoggerBridge(ObservabilitySignalLogging& logger, QObject* guiContext,
                                 std::function<void()> afterLogging = {});

    // Returns at once from any thread.
    void report(const QUuid& utteranceID, ShadowValidationStage stage,
                std::optional<qint64> count) const;

private:
    ObservabilitySignalLogging& logger_;
    QPointer<QObject> guiContext_;
    std::function<void()> afterLogging_;
};

} // namespace rezuror
