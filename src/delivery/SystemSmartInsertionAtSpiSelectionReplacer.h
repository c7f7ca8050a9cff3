#pragma once

#include "delivery/SmartInsertionAtSpiClient.h"
#include "delivery/SmartInsertionAtSpiSelectionReplacing.h"
#include "delivery/SmartInsertionDeadline.h"
#include "delivery/SmartInsertionDeadlineWorker.h"
#include "delivery/SmartInsertionMutationGate.h"

#include <chrono>
#include <memory>

namespace rezuror {

// Carries out a selection replacement on the write queue within its budget (120 ms in the
// program). Replacers over the system client share one process-wide worker.
class SystemSmartInsertionAtSpiSelectionReplacer : public SmartInsertionAtSpiSelectionReplacing {
public:
    static constexpr std::chrono::milliseconds systemWriteBudget{120};

    explicit SystemSmartInsertionAtSpiSelectionReplacer(
        std::shared_ptr<const SmartInsertionAtSpiClient> client,
        std::chrono::nanoseconds writeBudget = systemWriteBudget);

    SmartInsertionAtSpiReplacementResult
    replaceSelection(const QString& text, const SmartInsertionTargetSnapshot& target) override;

private:
    using Gate = SmartInsertionMutationGate<SmartInsertionAtSpiReplacementResult>;

    static SmartInsertionAtSpiReplacementResult
    replaceSelection(const SmartInsertionAtSpiClient& client, const QString& text,
                     const SmartInsertionTargetSnapshot& target,
                     SmartInsertionDeadlinePoint deadline, Gate& gate);

    std::shared_ptr<const SmartInsertionAtSpiClient> client_;
    std::chrono::nanoseconds writeBudget_;
    std::shared_ptr<SmartInsertionDeadlineWorker<SmartInsertionAtSpiReplacementResult>> worker_;
};

} // namespace rezuror
