#pragma once

#include "transcription/RealtimeDictationCoordinator.h"

#include <QPointer>
#include <QUuid>

namespace rezuror {

class DictationMenuController;

// Carries the realtime coordinator's terminal report of an utterance (from any thread,
// outside the coordinator's lock) to the controller on the GUI thread. The coordinator is
// built before the controller, so its callback is wired to the bridge and the controller is
// set once it exists.
class GatewayTerminalBridge final {
public:
    void setController(DictationMenuController* controller) { controller_ = controller; }
    // Returns at once; nothing happens once the controller is gone.
    void report(const QUuid& utteranceID, const RealtimeDictationCoordinator::Terminal& terminal);

private:
    QPointer<DictationMenuController> controller_;
};

} // namespace rezuror
