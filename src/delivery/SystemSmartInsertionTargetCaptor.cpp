#include "delivery/SystemSmartInsertionTargetCaptor.h"

#include "delivery/GraphemeClusters.h"
#include "delivery/SmartInsertionAtSpiDeadline.h"
#include "delivery/SystemSmartInsertionAtSpiClient.h"

namespace rezuror {

namespace {

const QString captureQueueLabel = QStringLiteral("com.rezuror.smart-insertion.ax-capture");

// Selections longer than this many UTF-16 units are not read.
constexpr qint64 longestReadSelection = 512;
// Characters read on each side of the selection to find the neighbouring character.
constexpr qint64 boundaryWindow = 16;

std::shared_ptr<SmartInsertionDeadlineWorker<SmartInsertionTargetSnapshot>>
captureWorker(const SmartInsertionAtSpiClient* client)
{
    if (dynamic_cast<const SystemSmartInsertionAtSpiClient*>(client) != nullptr) {
        static const auto systemWorker =
            std::make_shared<SmartInsertionDeadlineWorker<SmartInsertionTargetSnapshot>>(
                captureQueueLabel);
        return systemWorker;
    }
    return std::make_shared<SmartInsertionDeadlineWorker<SmartInsertionTargetSnapshot>>(
        captureQueueLabel);
}

SmartInsertionTargetSnapshot applicationOnly(const SmartInsertionAtSpiApplication& application)
{
    SmartInsertionTargetSnapshot snapshot;
    if (application.applicationIdentifier) {
        snapshot.identity = SmartInsertionTargetIdentity{application.processIdentifier,
                                                         *application.applicationIdentifier,
                                                         QString(),
                                                         std::nullopt,
                                                         std::nullopt,
                                                         std::nullopt};
    }
    return snapshot;
}

} // namespace

SystemSmartInsertionTargetCaptor::SystemSmartInsertionTargetCaptor(
    std::shared_ptr<const SmartInsertionAtSpiClient> client, std::chrono::nanoseconds captureBudget)
    : client_(std::move(client)), captureBudget_(captureBudget),
      worker_(captureWorker(client_.get()))
{
}

SmartInsertionTargetSnapshot SystemSmartInsertionTargetCaptor::captureTarget()
{
    const SmartInsertionDeadlinePoint deadline = SmartInsertionClock::now() + captureBudget_;
    const auto result = worker_->perform(
        deadline, [client = client_, deadline] { return captureTarget(*client, deadline); });
    return result.value_or(SmartInsertionTargetSnapshot::empty());
}

SmartInsertionTargetSnapshot
SystemSmartInsertionTargetCaptor::captureTarget(const SmartInsertionAtSpiClient& client,
                                                SmartInsertionDeadlinePoint deadline)
{
    const auto application = client.frontmostApplication();
    if (!application) {
        return SmartInsertionTargetSnapshot::empty();
    }
    const SmartInsertionAtSpiElement applicationElement =
        client.applicationElement(application->processIdentifier);
    if (!SmartInsertionAtSpiDeadline::prepare(applicationElement, client, deadline)) {
        return SmartInsertionTargetSnapshot::empty();
    }
    const auto focused = client.focusedElement(applicationElement);
    if (!focused) {
        return SmartInsertionTargetSnapshot::empty();
    }
    return snapshot(client, *focused, *application, deadline);
}

SmartInsertionTargetClassification SystemSmartInsertionTargetCaptor::classification(
    const QString& role, const std::optional<QString>& subrole, bool isProtected)
{
    if (isProtected) {
        return SmartInsertionTargetClassification::protectedContent;
    }
    if (role == QLatin1String("AXSecureTextField") ||
        subrole == QStringLiteral("AXSecureTextField")) {
        return SmartInsertionTargetClassification::secure;
    }
    if (role == QLatin1String("AXTextField") || role == QLatin1String("AXTextArea") ||
        role == QLatin1String("AXComboBox")) {
        return SmartInsertionTargetClassification::text;
    }
    return SmartInsertionTargetClassification::unclassifiable;
}

SmartInsertionTargetSnapshot SystemSmartInsertionTargetCaptor::snapshot(
    const SmartInsertionAtSpiClient& client, const SmartInsertionAtSpiElement& element,
    const SmartInsertionAtSpiApplication& application, SmartInsertionDeadlinePoint deadline)
{
    using Kind = SmartInsertionAtSpiStringResult::Kind;
    const auto prepared = [&](const SmartInsertionAtSpiElement& target) {
        return SmartInsertionAtSpiDeadline::prepare(target, client, deadline);
    };
    const SmartInsertionTargetSnapshot empty = SmartInsertionTargetSnapshot::empty();

    if (!prepared(element)) {
        return applicationOnly(application);
    }
    const SmartInsertionAtSpiStringResult role =
        client.stringAttribute(QStringLiteral("AXRole"), element);
    if (role.kind != Kind::value) {
        return applicationOnly(application);
    }
    if (!prepared(element)) {
        return applicationOnly(application);
    }
    const SmartInsertionAtSpiStringResult subroleRead =
        client.stringAttribute(QStringLiteral("AXSubrole"), element);
    if (subroleRead.kind == Kind::failure) {
        return applicationOnly(application);
    }
    const std::optional<QString> subrole =
        subroleRead.kind == Kind::value ? std::optional<QString>(subroleRead.text) : std::nullopt;
    if (!prepared(element)) {
        return applicationOnly(application);
    }
    const SmartInsertionAtSpiProtectedContentResult protection = client.protectedContent(element);
    if (protection == SmartInsertionAtSpiProtectedContentResult::unavailable) {
        return applicationOnly(application);
    }

    SmartInsertionTargetSnapshot result;
    result.classification = classification(
        role.text, subrole, protection == SmartInsertionAtSpiProtectedContentResult::protectedContent);
    SmartInsertionTargetIdentity identity{application.processIdentifier,
                                          application.applicationIdentifier.value_or(QString()),
                                          role.text,
                                          subrole,
                                          std::nullopt,
                                          std::nullopt};
    if (result.classification != SmartInsertionTargetClassification::text) {
        // A password field or anything else: nothing more is read from it.
        result.identity = identity;
        return result;
    }

    if (!prepared(element)) {
        return empty;
    }
    const SmartInsertionAtSpiStringResult elementIdentifier =
        client.stringAttribute(QStringLiteral("AXIdentifier"), element);
    if (elementIdentifier.kind != Kind::value || !prepared(element)) {
        return empty;
    }
    const auto window = client.window(element);
    if (!window || !prepared(*window)) {
        return empty;
    }
    const auto windowNumber = client.windowNumber(*window);
    if (!windowNumber) {
        return empty;
    }
    identity.elementIdentifier = elementIdentifier.text;
    identity.windowIdentifier = *windowNumber;

    if (!prepared(element)) {
        return empty;
    }
    const auto range = client.selectedRange(element);
    if (!range || range->location < 0 || range->length < 0) {
        return empty;
    }
    qint64 selectionEnd = 0;
    if (__builtin_add_overflow(range->location, range->length, &selectionEnd)) {
        return empty;
    }

    SmartInsertionTargetSnapshot partial;
    partial.identity = identity;
    partial.selectionRange = range;
    if (range->length > longestReadSelection || !prepared(element)) {
        return partial;
    }
    const auto selectedText = client.string(*range, element);
    if (!selectedText) {
        return partial;
    }
    const auto document = documentFingerprint(client, element, deadline);

    const qint64 prefixLength = std::min(range->location, boundaryWindow);
    const SmartInsertionSelectionRange prefixRange{range->location - prefixLength, prefixLength};
    if (!prepared(element)) {
        return partial;
    }
    const auto prefixText = client.string(prefixRange, element);
    if (!prefixText || !prepared(element)) {
        return partial;
    }
    const auto suffixText =
        client.string(SmartInsertionSelectionRange{selectionEnd, boundaryWindow}, element);
    if (!suffixText) {
        return partial;
    }

    result.identity = identity;
    result.selectionRange = range;
    result.selectedTextFingerprint =
        SmartInsertionSelectedTextFingerprint::bounded(*selectedText, 4096);
    result.documentFingerprint = document;
    result.prefix = lastGraphemeCluster(*prefixText);
    result.suffix = firstGraphemeCluster(*suffixText);
    return result;
}

std::optional<SmartInsertionSelectedTextFingerprint>
SystemSmartInsertionTargetCaptor::documentFingerprint(const SmartInsertionAtSpiClient& client,
                                                      const SmartInsertionAtSpiElement& element,
                                                      SmartInsertionDeadlinePoint deadline)
{
    const auto documentOf = [&](const SmartInsertionAtSpiElement& target) -> std::optional<QString> {
        if (!SmartInsertionAtSpiDeadline::prepare(target, client, deadline)) {
            return std::nullopt;
        }
        const SmartInsertionAtSpiStringResult document =
            client.stringAttribute(QStringLiteral("AXDocument"), target);
        if (document.kind != SmartInsertionAtSpiStringResult::Kind::value || document.text.isEmpty()) {
            return std::nullopt;
        }
        return document.text;
    };
    if (const auto document = documentOf(element)) {
        return SmartInsertionSelectedTextFingerprint::bounded(*document, 1024);
    }
    if (!SmartInsertionAtSpiDeadline::prepare(element, client, deadline)) {
        return std::nullopt;
    }
    const auto window = client.window(element);
    if (!window) {
        return std::nullopt;
    }
    if (const auto document = documentOf(*window)) {
        return SmartInsertionSelectedTextFingerprint::bounded(*document, 1024);
    }
    return std::nullopt;
}

} // namespace rezuror
