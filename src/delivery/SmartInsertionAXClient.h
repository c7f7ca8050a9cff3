#pragma once

#include "delivery/SmartInsertionAXApplication.h"
#include "delivery/SmartInsertionAXElement.h"
#include "delivery/SmartInsertionAXProtectedContentResult.h"
#include "delivery/SmartInsertionAXReplacementResult.h"
#include "delivery/SmartInsertionAXStringResult.h"
#include "delivery/SmartInsertionSelectionRange.h"

#include <QString>

#include <optional>

namespace rezuror {

// The one narrow interface through which smart insertion and edit feedback read and write
// other applications. Every operation is one synchronous call bounded by the element's
// messaging time-out, turns every platform error into a result value and keeps no state.
// Callers run it on their worker queues and set the time-out first
// (SmartInsertionAXDeadline::prepare).
//
// String attributes by name: "AXRole", "AXSubrole" (always missing here: the bus has no
// subroles), "AXIdentifier", "AXDocument", "AXValue" (the whole text) and
// "AXSelectedText".
class SmartInsertionAXClient {
public:
    virtual ~SmartInsertionAXClient();

    virtual std::optional<SmartInsertionAXApplication> frontmostApplication() const = 0;
    virtual SmartInsertionAXElement applicationElement(qint32 processIdentifier) const = 0;
    virtual std::optional<SmartInsertionAXElement>
    focusedElement(const SmartInsertionAXElement& application) const = 0;
    virtual SmartInsertionAXStringResult
    stringAttribute(const QString& name, const SmartInsertionAXElement& element) const = 0;
    virtual std::optional<SmartInsertionAXElement>
    window(const SmartInsertionAXElement& element) const = 0;
    virtual std::optional<qint64> windowNumber(const SmartInsertionAXElement& window) const = 0;
    virtual SmartInsertionAXProtectedContentResult
    protectedContent(const SmartInsertionAXElement& element) const = 0;
    // Absent unless both location and length are non-negative.
    virtual std::optional<SmartInsertionSelectionRange>
    selectedRange(const SmartInsertionAXElement& element) const = 0;
    virtual std::optional<QString> string(const SmartInsertionSelectionRange& range,
                                          const SmartInsertionAXElement& element) const = 0;
    // Writes the text over the element's selection.
    virtual SmartInsertionAXReplacementResult
    setSelectedText(const QString& text, const SmartInsertionAXElement& element) const = 0;
    // Bounds every later call on the element; false when the element has no platform handle.
    virtual bool setMessagingTimeout(const SmartInsertionAXElement& element,
                                     float seconds) const = 0;
};

} // namespace rezuror
