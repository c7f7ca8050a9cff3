#pragma once

#include "platform/accessibility/AccessibilityElement.h"
#include "platform/accessibility/AtSpiFocusEvents.h"

#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace rezuror::platform {
class AtSpiAccessibility;
} // namespace rezuror::platform

namespace rezuror {

// The text field that had focus when the shortcut was pressed, as the accessibility bus
// names it: on a Wayland session the bus is the one place that says which object has focus.
struct AtSpiFieldTarget {
    platform::AccessibilityElement field;  // its bus name and object path
    platform::AccessibilityElement window; // the active top-level window it is in
    qint64 processIdentifier = 0;
    quint32 role = 0; // the bus's role number
    bool editable = false;
    // Windows of other applications activated before the capture (see
    // AtSpiAccessibility::windowActivationCount): one activated after it means the user went
    // elsewhere in between.
    quint64 windowActivationsAtCapture = 0;
};

// Puts text into the captured field through the bus's EditableText interface. The insertion
// goes to that object whatever has focus when it is made, so a focus moved to another window
// cannot redirect it; it counts as done only once the field itself holds the text where it
// was put. Every call ends within its budget.
class AtSpiFieldInsertion {
public:
    enum class Outcome {
        inserted,
        targetGone,    // the field or its application is no longer there
        notEditable,   // the field takes no text
        passwordField, // never written into
        focusMoved,    // the user went to another window since the press
        refused,       // the field did not take the text; nothing was written
        unverified,    // sent, but the field does not hold it as asked
        noAnswer,      // its application did not answer in time; nothing was written
    };

    explicit AtSpiFieldInsertion(
        std::shared_ptr<platform::AtSpiAccessibility> accessibility,
        std::chrono::milliseconds captureBudget = std::chrono::milliseconds(3000),
        std::chrono::milliseconds insertionBudget = std::chrono::milliseconds(5000));

    // The focused object of another application, as the bus's focus events name it and
    // checked on it now; no value when nothing has focus or the bus did not answer in time.
    std::optional<AtSpiFieldTarget> captureFocusedField() const;

    // The same in two halves, so that no application is asked on the thread of the press:
    // what the focus events said at the press (the bus daemon alone is asked), then, on any
    // thread, the checks on the object they named, within `deadline`.
    struct FocusAtPress {
        std::optional<platform::AtSpiFocusEvents::Moment> moment; // none: events not followed
    };
    FocusAtPress focusAtPress(QDeadlineTimer deadline) const;
    struct Captured {
        std::optional<AtSpiFieldTarget> target;
        bool timedOut = false; // the application did not answer within the deadline
    };
    Captured captureFocusedField(const FocusAtPress& press, QDeadlineTimer deadline) const;

    Outcome insert(const QString& text, const AtSpiFieldTarget& target) const;
    Outcome insert(const QString& text, const AtSpiFieldTarget& target,
                   QDeadlineTimer deadline) const;

    std::chrono::milliseconds captureBudget() const { return captureBudget_; }
    std::chrono::milliseconds insertionBudget() const { return insertionBudget_; }

    // Whether the captured field still has the keyboard focus, in the window of the press,
    // with no other window activated since: the one case in which paste keys, which go
    // wherever the focus is now, reach the field of the press. `notFocusedNow`: no other
    // application's window was activated, yet the field does not hold the focus (one of our
    // own windows may have it: a compositor gives a window it maps the focus).
    enum class FocusCheck { stillFocused, targetGone, focusMoved, notFocusedNow };
    FocusCheck checkStillFocused(const AtSpiFieldTarget& target) const;

private:
    // A window other than the one of the press was activated since the capture.
    bool wentElsewhere(const AtSpiFieldTarget& target, const QDeadlineTimer& deadline) const;

    std::shared_ptr<platform::AtSpiAccessibility> accessibility_;
    std::chrono::milliseconds captureBudget_;
    std::chrono::milliseconds insertionBudget_;
};

} // namespace rezuror
