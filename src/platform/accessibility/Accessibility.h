#pragma once

#include "platform/accessibility/AccessibilityElement.h"
#include "platform/accessibility/AccessibilityError.h"
#include "platform/accessibility/AccessibilityRole.h"
#include "platform/accessibility/AccessibilityTextRange.h"

#include <QDeadlineTimer>
#include <QString>

#include <chrono>

namespace rezuror::platform {

// Reads and writes the accessible objects of other applications. Every call ends by its
// deadline, however many messages it takes, so that a hung application can hold up its
// caller only as long as the caller allowed. Text ranges are in UTF-16 code units on both
// sides of this interface. Safe to call from any thread.
class Accessibility {
public:
    virtual ~Accessibility();

    // Whether the session has accessibility switched on; it stands in for the permission
    // to read other applications.
    virtual bool isEnabled(std::chrono::milliseconds timeout) = 0;
    // Switches the session's accessibility on, as the desktop's own accessibility setting
    // does; true when the session took it.
    virtual bool switchOn(std::chrono::milliseconds timeout) = 0;

    // The object with keyboard focus in the application's active window; `noValue` when the
    // application has no active window or nothing in it has focus.
    virtual AccessibilityResult<AccessibilityElement>
    focusedElement(const AccessibilityElement& application, QDeadlineTimer deadline) = 0;
    virtual AccessibilityResult<AccessibilityRole> role(const AccessibilityElement& element,
                                                        QDeadlineTimer deadline) = 0;
    virtual AccessibilityResult<AccessibilityStateSet> states(const AccessibilityElement& element,
                                                              QDeadlineTimer deadline) = 0;
    // The top-level window the element belongs to (the element itself when it is one).
    virtual AccessibilityResult<AccessibilityElement> window(const AccessibilityElement& element,
                                                             QDeadlineTimer deadline) = 0;
    // What names the document an element shows: the document's address where the element
    // is a document, the title where it is a top-level window; `noValue` otherwise.
    virtual AccessibilityResult<QString> document(const AccessibilityElement& element,
                                                  QDeadlineTimer deadline) = 0;

    // The whole text of a text element.
    virtual AccessibilityResult<QString> value(const AccessibilityElement& element,
                                               QDeadlineTimer deadline) = 0;
    // The selection, or the caret as an empty range when nothing is selected.
    virtual AccessibilityResult<AccessibilityTextRange>
    selectedRange(const AccessibilityElement& element, QDeadlineTimer deadline) = 0;
    // The part of `range` that lies inside the text; `noValue` when it starts past the end.
    virtual AccessibilityResult<QString> text(const AccessibilityElement& element,
                                              AccessibilityTextRange range,
                                              QDeadlineTimer deadline) = 0;
    AccessibilityResult<QString> selectedText(const AccessibilityElement& element,
                                              QDeadlineTimer deadline);

    virtual AccessibilityResult<void> setSelectedRange(const AccessibilityElement& element,
                                                       AccessibilityTextRange range,
                                                       QDeadlineTimer deadline) = 0;
    // Replaces `range` with `text` and leaves the caret after it. Fails with `refused`,
    // `notSupported`, `defunct` or `timedOut` only when the text is as it was (nothing was
    // sent that could change it, or a change that could not be completed was undone and the
    // range selected again); otherwise every failure is `indeterminate`. A non-empty range
    // is never removed before its replacement is in place.
    virtual AccessibilityResult<void> replaceText(const AccessibilityElement& element,
                                                  AccessibilityTextRange range, const QString& text,
                                                  QDeadlineTimer deadline) = 0;
};

} // namespace rezuror::platform
