/*
 * Picks the time budgets for accessibility work: the system's own, or, in a development build,
 * those raised to a minimum taken from the environment.
 */
#include "delivery/SmartInsertionBudgets.h"

#include "delivery/SystemEditFeedbackObserver.h"
#include "delivery/SystemSmartInsertionAtSpiSelectionReplacer.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"

#include <algorithm>

namespace rezuror {

SmartInsertionBudgets SmartInsertionBudgets::resolved(bool isDevelopmentBuild,
                                                      const QHash<QString, QString>& environment)
{
    // Positional, so the order must follow the fields of the struct.
    SmartInsertionBudgets budgets{SystemSmartInsertionTargetCaptor::systemCaptureBudget,
                                  SystemSmartInsertionAtSpiSelectionReplacer::systemWriteBudget,
                                  SystemEditFeedbackObserver::systemReadBudget,
                                  systemSelectionReadBudget};
    if (!isDevelopmentBuild) {
        return budgets;
    }
    bool ok = false;
    // An unset variable gives an empty string, which fails to parse and so leaves the system's
    // budgets.
    const qint64 milliseconds =
        environment.value(developmentMinimumVariable).trimmed().toLongLong(&ok);
    // A day at most, so that the nanosecond count cannot overflow.
    if (!ok || milliseconds <= 0 || milliseconds > 86'400'000) {
        return budgets;
    }
    const std::chrono::nanoseconds least = std::chrono::milliseconds(milliseconds);
    // A minimum of 100 raises the 30 ms capture and the 50 ms feedback read to 100 ms, while the
    // 120 ms write and the 1 s selection read stay.
    for (std::chrono::nanoseconds* budget :
         {&budgets.capture, &budgets.write, &budgets.editFeedbackRead, &budgets.selectionRead}) {
        *budget = std::max(*budget, least);
    }
    return budgets;
}

} // namespace rezuror
