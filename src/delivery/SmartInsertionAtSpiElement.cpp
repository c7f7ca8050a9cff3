/*
 * Gives accessibility elements their identity, hash and shared time-out. The platform handle
 * decides identity where there is one, and the string decides otherwise.
 */
#include "delivery/SmartInsertionAtSpiElement.h"

#include "platform/foundation/Uuid.h"

#include <QHashFunctions>

namespace rezuror {

namespace {
// Negative, so that messagingTimeout can tell "never set" from a stored zero.
constexpr qint64 noTimeout = -1;
} // namespace

SmartInsertionAtSpiElement::SmartInsertionAtSpiElement(QString testIdentifier)
    : testIdentifier_(std::move(testIdentifier)),
      timeoutMicroseconds_(std::make_shared<std::atomic<qint64>>(noTimeout))
{
}

SmartInsertionAtSpiElement::SmartInsertionAtSpiElement(platform::AccessibilityElement rawElement)
    : rawElement_(std::move(rawElement)), testIdentifier_(platform::newUpperUuidString()),
      timeoutMicroseconds_(std::make_shared<std::atomic<qint64>>(noTimeout))
{
}

void SmartInsertionAtSpiElement::setMessagingTimeout(std::chrono::microseconds timeout) const
{
    // Writes through the shared pointer, so copies made earlier see the new time-out too; that is
    // also why a const method can set it.
    timeoutMicroseconds_->store(timeout.count());
}

std::optional<std::chrono::microseconds> SmartInsertionAtSpiElement::messagingTimeout() const
{
    const qint64 value = timeoutMicroseconds_->load();
    if (value < 0) {
        return std::nullopt;
    }
    return std::chrono::microseconds(value);
}

bool SmartInsertionAtSpiElement::operator==(const SmartInsertionAtSpiElement& other) const
{
    if (rawElement_ || other.rawElement_) {
        return rawElement_ && other.rawElement_ && *rawElement_ == *other.rawElement_;
    }
    return testIdentifier_ == other.testIdentifier_;
}

std::size_t qHash(const SmartInsertionAtSpiElement& element, std::size_t seed)
{
    // Makes the same choice as operator==, since equal elements must hash alike: two handles to
    // one platform element carry different UUID strings.
    if (element.rawElement()) {
        return platform::qHash(*element.rawElement(), seed);
    }
    return ::qHash(element.testIdentifier(), seed);
}

} // namespace rezuror
