#pragma once

#include "delivery/SmartInsertionAXClient.h"
#include "delivery/SmartInsertionAXSelectionReplacing.h"
#include "delivery/SmartInsertionDeadline.h"
#include "delivery/SmartInsertionDeadlineWorker.h"
#include "delivery/SmartInsertionMutationGate.h"

#include <chrono>
#include <memory>

namespace rezuror {

// Carries out a selection replacement on the write queue within its budget (120 ms in the
// program). Replacers over the system client share one process-wide worker.
class SystemSmartInsertionAXSelectionReplacer : public SmartInsertionAXSelectionReplacing {
public:
    static constexpr std::chrono::milliseconds systemWriteBudget{120};

    explicit SystemSmartInsertionAXSelectionReplacer(
        std::shared_ptr<const SmartInsertionAXClient> client,
        std::chrono::nanoseconds writeBudget = systemWriteBudget);

    SmartInsertionAXReplacementResult
    replaceSelection(const QString& text, const SmartInsertionTargetSnapshot& target) override;

private:
    using Gate = SmartInsertionMutationGate<SmartInsertionAXReplacementResult>;

    static SmartInsertionAXReplacementResult
    replaceSelection(const SmartInsertionAXClient& client, const QString& text,
                     const SmartInsertionTargetSnapshot& target,
                     SmartInsertionDeadlinePoint deadline, Gate& gate);

    std::shared_ptr<const SmartInsertionAXClient> client_;
    std::chrono::nanoseconds writeBudget_;
    std::shared_ptr<SmartInsertionDeadlineWorker<SmartInsertionAXReplacementResult>> worker_;
};

} // namespace rezuror
