#pragma once

#include "delivery/EditFeedbackObservation.h"
#include "delivery/SmartInsertionAtSpiClient.h"
#include "delivery/SmartInsertionDeadlineWorker.h"

#include <chrono>
#include <memory>

namespace rezuror {

// Reads the text between the start of an insertion and the caret, once, a moment after the
// delivery. Any doubt about the target (another application, element or document in front,
// the caret elsewhere, a slow or refused call, expiry, a stop) ends the watch with a stop
// reason; nothing is ever written into the target. The read runs on its own accessibility
// worker, bounded by the read budget; observers over the system client share one worker.
class SystemEditFeedbackObserver final : public EditFeedbackObserving {
public:
    static constexpr std::chrono::nanoseconds systemObservationDelay{1'500'000'000};
    static constexpr std::chrono::milliseconds systemReadBudget{50};
    static inline const QString workerLabel = QStringLiteral("com.rezuror.edit-feedback.ax-read");

    explicit SystemEditFeedbackObserver(
        std::shared_ptr<const SmartInsertionAtSpiClient> client,
        std::chrono::nanoseconds observationDelay = systemObservationDelay,
        std::chrono::nanoseconds readBudget = systemReadBudget);

    EditFeedbackObservationResult observe(const EditFeedbackObservationRequest& request,
                                          std::stop_token stopToken) override;

    // The single read, on the worker's queue against `deadline`.
    static EditFeedbackObservationResult read(const SmartInsertionAtSpiClient& client,
                                              const EditFeedbackObservationRequest& request,
                                              SmartInsertionDeadlinePoint deadline);

    // The identity of a text element, absent for anything that is not a plain text control.
    static std::optional<SmartInsertionTargetIdentity>
    identity(const SmartInsertionAtSpiClient& client, const SmartInsertionAtSpiElement& element,
             const SmartInsertionAtSpiApplication& application, SmartInsertionDeadlinePoint deadline);

private:
    std::shared_ptr<const SmartInsertionAtSpiClient> client_;
    std::chrono::nanoseconds observationDelay_;
    std::chrono::nanoseconds readBudget_;
    std::shared_ptr<SmartInsertionDeadlineWorker<EditFeedbackObservationResult>> worker_;
};

} // namespace rezuror
