#pragma once

#include "refinement/CLIAgentDetectedAgent.h"

#include <vector>

namespace rezuror {

// Lists the known command-line agents installed here, in the known-agent order. Never
// fails; empty when none is installed. Synchronous; may start short child processes.
class CLIAgentDetecting {
public:
    virtual ~CLIAgentDetecting() = default;
    virtual std::vector<CLIAgentDetectedAgent> detectAvailableAgents() const = 0;
};

} // namespace rezuror
