#pragma once

#include "sessions/AgentSessionRecord.h"

#include <QUuid>

#include <optional>

namespace rezuror {

class DictationMenuController;
struct SessionRecordingDetail;
struct SessionRecordingSummaryRecord;

// The controller's helpers of the stored sessions: the detail cache read through, the agent
// session linked to a session recording and the titles kept in step with it. The published
// details stay with the controller, which owns this part and alone calls it, on the GUI thread.
class DictationStoredSessionsRuntime {
public:
    explicit DictationStoredSessionsRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    AgentSessionRecord makeLinkedAgentSessionRecord(const QUuid& sessionRecordingID);
    void syncLinkedAgentSessionTitles(const SessionRecordingSummaryRecord& record);
    // The cached detail, else the stored one (cached once found).
    std::optional<SessionRecordingDetail>
    cachedOrLoadedSessionRecordingDetail(const QUuid& sessionID);

private:
    DictationMenuController& controller_;
};

} // namespace rezuror
