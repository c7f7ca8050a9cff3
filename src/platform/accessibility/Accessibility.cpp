/*
 * Reads an element's selected text in two calls, the range first and then its text. The deadline
 * is a point in time, so the second call gets only the time the first left over.
 */
#include "platform/accessibility/Accessibility.h"

namespace rezuror::platform {

Accessibility::~Accessibility() = default;

AccessibilityResult<QString> Accessibility::selectedText(const AccessibilityElement& element,
                                                         QDeadlineTimer deadline)
{
    const auto range = selectedRange(element, deadline);
    if (!range) {
        return std::unexpected(range.error());
    }
    // A bare caret ends here with an empty string, a success and not an error, and saves the
    // second call.
    if (range->length == 0) {
        return QString();
    }
    return text(element, *range, deadline);
}

} // namespace rezuror::platform
