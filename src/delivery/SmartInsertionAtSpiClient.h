#pragma once

#include "delivery/SmartInsertionAtSpiApplication.h"
#include "delivery/SmartInsertionAtSpiElement.h"
#include "delivery/SmartInsertionAtSpiProtectedContentResult.h"
#include "delivery/SmartInsertionAtSpiReplacementResult.h"
#include "delivery/SmartInsertionAtSpiStringResult.h"
#include "delivery/SmartInsertionSelectionRange.h"

#include <QString>

#include <optional>

namespace rezuror {

// The one narrow interface through which smart insertion and edit feedback read and write
// other applications. Every operation is one synchronous call bounded by the element's
// messaging time-out, turns every platform error into a result value and keeps no state.
// Callers run it on their worker queues and set the time-out first
// (SmartInsertionAtSpiDeadline::prepare).
//
// String attributes by name: "AXRole", "AXSubrole" (always missing here: the bus has no
// subroles), "AXIdentifier", "AXDocument", "AXValue" (the whole text) and
// "AXSelectedText".
class SmartInsertionAtSpiClient {
public:
    virtual ~SmartInsertionAtSpiClient();

    virtual std::optional<SmartInsertionAtSpiApplication> frontmostApplication() const = 0;
    virtual SmartInsertionAtSpiElement applicationElement(qint32 processIdentifier) const = 0;
    virtual std::optional<SmartInsertionAtSpiElement>
    focusedElement(const SmartInsertionAtSpiElement& application) const = 0;
    virtual SmartInsertionAtSpiStringResult
    stringAttribute(const QString& name, const SmartInsertionAtSpiElement& element) const = 0;
    virtual std::optional<SmartInsertionAtSpiElement>
    window(const SmartInsertionAtSpiElement& element) const = 0;
    virtual std::optional<qint64> windowNumber(const SmartInsertionAtSpiElement& window) const = 0;
    virtual SmartInsertionAtSpiProtectedContentResult
    protectedContent(const SmartInsertionAtSpiElement& element) const = 0;
    // Absent unless both location and length are non-negative.
    virtual std::optional<SmartInsertionSelectionRange>
    selectedRange(const SmartInsertionAtSpiElement& element) const = 0;
    virtual std::optional<QString> string(const SmartInsertionSelectionRange& range,
                                          const SmartInsertionAtSpiElement& element) const = 0;
    // Writes the text over the element's selection.
    virtual SmartInsertionAtSpiReplacementResult
    setSelectedText(const QString& text, const SmartInsertionAtSpiElement& element) const = 0;
    // Bounds every later call on the element; false when the element has no platform handle.
    virtual bool setMessagingTimeout(const SmartInsertionAtSpiElement& element,
                                     float seconds) const = 0;
};

} // namespace rezuror
