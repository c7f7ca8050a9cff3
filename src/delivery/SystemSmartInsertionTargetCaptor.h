#pragma once

#include "delivery/SmartInsertionAtSpiClient.h"
#include "delivery/SmartInsertionDeadline.h"
#include "delivery/SmartInsertionDeadlineWorker.h"
#include "delivery/SmartInsertionTargetCapturing.h"

#include <chrono>
#include <memory>

namespace rezuror {

// Reads the focused element of the frontmost application on the capture queue, within a
// fixed budget (30 ms in the program). Captors over the system client share one
// process-wide worker, so captures never run side by side.
class SystemSmartInsertionTargetCaptor : public SmartInsertionTargetCapturing {
public:
    static constexpr std::chrono::milliseconds systemCaptureBudget{30};

    explicit SystemSmartInsertionTargetCaptor(
        std::shared_ptr<const SmartInsertionAtSpiClient> client,
        std::chrono::nanoseconds captureBudget = systemCaptureBudget);

    SmartInsertionTargetSnapshot captureTarget() override;

    // The reading steps, run on a worker queue against `deadline`; the selection replacer
    // takes its fresh reading just before a write with the same steps.
    static SmartInsertionTargetSnapshot snapshot(const SmartInsertionAtSpiClient& client,
                                                 const SmartInsertionAtSpiElement& element,
                                                 const SmartInsertionAtSpiApplication& application,
                                                 SmartInsertionDeadlinePoint deadline);

    static SmartInsertionTargetClassification
    classification(const QString& role, const std::optional<QString>& subrole, bool isProtected);

    // The fingerprint of the element's document, else of its window's; edit feedback checks
    // with it that the document behind the field is still the one captured at the press.
    static std::optional<SmartInsertionSelectedTextFingerprint>
    documentFingerprint(const SmartInsertionAtSpiClient& client,
                        const SmartInsertionAtSpiElement& element,
                        SmartInsertionDeadlinePoint deadline);

private:
    static SmartInsertionTargetSnapshot captureTarget(const SmartInsertionAtSpiClient& client,
                                                      SmartInsertionDeadlinePoint deadline);

    std::shared_ptr<const SmartInsertionAtSpiClient> client_;
    std::chrono::nanoseconds captureBudget_;
    std::shared_ptr<SmartInsertionDeadlineWorker<SmartInsertionTargetSnapshot>> worker_;
};

} // namespace rezuror
