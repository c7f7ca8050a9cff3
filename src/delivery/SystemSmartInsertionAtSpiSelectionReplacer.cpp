#include "delivery/SystemSmartInsertionAtSpiSelectionReplacer.h"

#include "delivery/SmartInsertionAtSpiDeadline.h"
#include "delivery/SystemSmartInsertionAtSpiClient.h"
#include "delivery/SystemSmartInsertionTargetCaptor.h"

namespace rezuror {

namespace {

const QString writeQueueLabel = QStringLiteral("com.rezuror.smart-insertion.ax-write");

std::shared_ptr<SmartInsertionDeadlineWorker<SmartInsertionAtSpiReplacementResult>>
writeWorker(const SmartInsertionAtSpiClient* client)
{
    if (dynamic_cast<const SystemSmartInsertionAtSpiClient*>(client) != nullptr) {
        static const auto systemWorker =
            std::make_shared<SmartInsertionDeadlineWorker<SmartInsertionAtSpiReplacementResult>>(
                writeQueueLabel);
        return systemWorker;
    }
    return std::make_shared<SmartInsertionDeadlineWorker<SmartInsertionAtSpiReplacementResult>>(
        writeQueueLabel);
}

} // namespace

SystemSmartInsertionAtSpiSelectionReplacer::SystemSmartInsertionAtSpiSelectionReplacer(
    std::shared_ptr<const SmartInsertionAtSpiClient> client, std::chrono::nanoseconds writeBudget)
    : client_(std::move(client)), writeBudget_(writeBudget), worker_(writeWorker(client_.get()))
{
}

SmartInsertionAtSpiReplacementResult SystemSmartInsertionAtSpiSelectionReplacer::replaceSelection(
    const QString& text, const SmartInsertionTargetSnapshot& target)
{
    const SmartInsertionDeadlinePoint deadline = SmartInsertionClock::now() + writeBudget_;
    auto gate = std::make_shared<Gate>();
    const auto result =
        worker_->performMutation(deadline, gate, [client = client_, text, target, deadline, gate] {
            return replaceSelection(*client, text, target, deadline, *gate);
        });
    return result.value_or(SmartInsertionAtSpiReplacementResult::timeout);
}

SmartInsertionAtSpiReplacementResult SystemSmartInsertionAtSpiSelectionReplacer::replaceSelection(
    const SmartInsertionAtSpiClient& client, const QString& text,
    const SmartInsertionTargetSnapshot& target, SmartInsertionDeadlinePoint deadline, Gate& gate)
{
    using Result = SmartInsertionAtSpiReplacementResult;
    if (!target.isEligibleTextTarget() || target.selectionRange->length <= 0) {
        return Result::targetMismatch;
    }
    const SmartInsertionTargetIdentity& identity = *target.identity;
    const auto application = client.frontmostApplication();
    if (!application || application->processIdentifier != identity.processIdentifier ||
        !application->applicationIdentifier ||
        *application->applicationIdentifier != identity.applicationIdentifier) {
        return Result::targetMismatch;
    }
    const SmartInsertionAtSpiElement applicationElement =
        client.applicationElement(application->processIdentifier);
    if (!SmartInsertionAtSpiDeadline::prepare(applicationElement, client, deadline)) {
        return Result::targetMismatch;
    }
    const auto focused = client.focusedElement(applicationElement);
    if (!focused) {
        return Result::targetMismatch;
    }
    const SmartInsertionTargetSnapshot fresh =
        SystemSmartInsertionTargetCaptor::snapshot(client, *focused, *application, deadline);
    if (SmartInsertionClock::now() >= deadline) {
        return Result::timeout;
    }
    if (!target.revalidationMatches(fresh)) {
        return Result::targetMismatch;
    }
    // Focus must not have moved while the snapshot was read.
    if (!SmartInsertionAtSpiDeadline::prepare(applicationElement, client, deadline)) {
        return Result::targetMismatch;
    }
    const auto stillFocused = client.focusedElement(applicationElement);
    if (!stillFocused || !(*stillFocused == *focused)) {
        return Result::targetMismatch;
    }
    if (!SmartInsertionAtSpiDeadline::prepare(*focused, client, deadline)) {
        return Result::timeout;
    }
    if (!gate.claim(deadline)) {
        return Result::timeout;
    }
    return client.setSelectedText(text, *focused);
}

} // namespace rezuror
