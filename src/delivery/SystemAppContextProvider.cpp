#include "delivery/SystemAppContextProvider.h"

#include "delivery/AppContextAtSpiReadWorking.h"
#include "delivery/AppContextClock.h"
#include "delivery/ForegroundAppContextProviding.h"

#include <cmath>
#include <limits>

namespace rezuror {

AppContextProviding::~AppContextProviding() = default;
AppContextClock::~AppContextClock() = default;

namespace {

// The budget in whole nanoseconds; a duration that is not a finite, non-negative number
// that fits counts as no budget at all rather than an endless one.
quint64 budgetNanoseconds(double seconds)
{
    const double nanoseconds = seconds * 1'000'000'000.0;
    if (!std::isfinite(nanoseconds) || nanoseconds <= 0) {
        return 0;
    }
    if (nanoseconds >= static_cast<double>(std::numeric_limits<quint64>::max())) {
        return std::numeric_limits<quint64>::max();
    }
    return static_cast<quint64>(nanoseconds);
}

} // namespace

SystemAppContextProvider::SystemAppContextProvider(std::shared_ptr<AppContextAtSpiReading> atSpiReader,
                                                   AppContextAtSpiReadWorking& atSpiReadWorker,
                                                   const AppContextClock& clock,
                                                   ForegroundAppContextProviding& foreground,
                                                   AppContextSnapshotLimits limits)
    : atSpiReader_(std::move(atSpiReader)), atSpiReadWorker_(atSpiReadWorker), clock_(clock),
      foreground_(foreground), limits_(limits)
{
}

std::optional<AppContextSnapshotV1> SystemAppContextProvider::captureSnapshot()
{
    const quint64 start = clock_.uptimeNanoseconds();
    const quint64 budget = budgetNanoseconds(limits_.maximumCaptureDuration);
    const quint64 deadline = budget > std::numeric_limits<quint64>::max() - start
                                 ? std::numeric_limits<quint64>::max()
                                 : start + budget;
    const std::optional<QString> fallbackIdentifier = foreground_.currentForegroundAppIdentifier();

    const AppContextAtSpiOutcome outcome = atSpiReadWorker_.readFocusedElement(atSpiReader_, deadline);
    const AppContextAtSpiRead* read = outcome.completedRead();
    if (read == nullptr) {
        return AppContextSnapshotV1::bounded(
            fallbackIdentifier, std::nullopt,
            AppContextSelectedTextDenialReason::captureBudgetExceeded, limits_);
    }
    if (!read->focusedElement) {
        return AppContextSnapshotV1::bounded(
            read->appIdentifier, std::nullopt,
            AppContextSelectedTextDenialReason::unavailableFocusedElement, limits_);
    }
    switch (read->focusedElement->classification) {
    case AppContextFocusedElementClassification::text:
        return AppContextSnapshotV1::bounded(
            read->appIdentifier, read->focusedElement->selectedText, std::nullopt, limits_);
    case AppContextFocusedElementClassification::secure:
        return AppContextSnapshotV1::bounded(read->appIdentifier, std::nullopt,
                                             AppContextSelectedTextDenialReason::secureField,
                                             limits_);
    case AppContextFocusedElementClassification::protected_:
        return AppContextSnapshotV1::bounded(read->appIdentifier, std::nullopt,
                                             AppContextSelectedTextDenialReason::protectedContent,
                                             limits_);
    case AppContextFocusedElementClassification::unclassifiable:
        break;
    }
    return AppContextSnapshotV1::bounded(
        read->appIdentifier, std::nullopt,
        AppContextSelectedTextDenialReason::unclassifiableFocusedElement, limits_);
}

} // namespace rezuror
