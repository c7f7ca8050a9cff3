#pragma once

#include "platform/accessibility/AccessibilityElement.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

namespace rezuror {

// A handle to one accessibility element. Elements made by the system client carry a
// platform handle and a fresh UUID string; `SmartInsertionAtSpiElement(testIdentifier)` makes
// one without a platform handle, known by the string alone. Copies share one messaging
// time-out, as references to one platform element would.
class SmartInsertionAtSpiElement {
public:
    explicit SmartInsertionAtSpiElement(QString testIdentifier);
    explicit SmartInsertionAtSpiElement(platform::AccessibilityElement rawElement);

    const std::optional<platform::AccessibilityElement>& rawElement() const { return rawElement_; }
    const QString& testIdentifier() const { return testIdentifier_; }

    // The longest any single accessibility call on this element may wait.
    void setMessagingTimeout(std::chrono::microseconds timeout) const;
    std::optional<std::chrono::microseconds> messagingTimeout() const;

    // With a platform handle on either side, both need one and they must name the same
    // platform element; without, the identifiers decide.
    bool operator==(const SmartInsertionAtSpiElement& other) const;

private:
    std::optional<platform::AccessibilityElement> rawElement_;
    QString testIdentifier_;
    std::shared_ptr<std::atomic<qint64>> timeoutMicroseconds_;
};

std::size_t qHash(const SmartInsertionAtSpiElement& element, std::size_t seed = 0);

} // namespace rezuror
