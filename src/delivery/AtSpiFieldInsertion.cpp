#include "delivery/AtSpiFieldInsertion.h"

#include "platform/accessibility/AtSpiAccessibility.h"

#include <QDeadlineTimer>

namespace rezuror {

AtSpiFieldInsertion::AtSpiFieldInsertion(
    std::shared_ptr<platform::AtSpiAccessibility> accessibility,
    std::chrono::milliseconds captureBudget, std::chrono::milliseconds insertionBudget)
    : accessibility_(std::move(accessibility)), captureBudget_(captureBudget),
      insertionBudget_(insertionBudget)
{
}

std::optional<AtSpiFieldTarget> AtSpiFieldInsertion::captureFocusedField() const
{
    const QDeadlineTimer deadline(captureBudget_);
    // Normally following since the start; a bus that was not there then is followed from now.
    accessibility_->followFocus(deadline);
    const auto field = accessibility_->focusedObject(deadline);
    if (!field) {
        return std::nullopt;
    }
    // Counted once the events sent before the press are in (focusedObject waited for them).
    const quint64 activations = accessibility_->windowActivationCount();
    const auto role = accessibility_->role(*field, deadline);
    const auto states = accessibility_->states(*field, deadline);
    if (!role || !states) {
        return std::nullopt;
    }
    // The window only names the target: the field alone decides where the text goes.
    auto window = accessibility_->activeWindow(deadline);
    if (!window || window->busName != field->busName) {
        window = accessibility_->window(*field, deadline);
    }
    return AtSpiFieldTarget{*field,
                            window.value_or(platform::AccessibilityElement{}),
                            field->processIdentifier,
                            role->value,
                            states->contains(platform::AccessibilityState::editable),
                            activations};
}

bool AtSpiFieldInsertion::wentElsewhere(const AtSpiFieldTarget& target,
                                        const QDeadlineTimer& deadline) const
{
    const auto elsewhere =
        accessibility_->windowActivatedSince(target.windowActivationsAtCapture, deadline);
    if (!elsewhere) {
        return false;
    }
    const bool sameWindow = target.window.busName.isEmpty()
                                ? elsewhere->busName == target.field.busName
                                : *elsewhere == target.window;
    return !sameWindow;
}

AtSpiFieldInsertion::Outcome AtSpiFieldInsertion::insert(const QString& text,
                                                         const AtSpiFieldTarget& target) const
{
    using Kind = platform::AccessibilityError::Kind;
    const QDeadlineTimer deadline(insertionBudget_);
    // Checked again at delivery: the field may have gone, or become another kind of field,
    // since the press.
    const auto states = accessibility_->states(target.field, deadline);
    if (!states) {
        return Outcome::targetGone;
    }
    const auto role = accessibility_->role(target.field, deadline);
    if (!role) {
        return Outcome::targetGone;
    }
    // The user went to another window since the press: the text waits for them instead of
    // landing where they no longer look, even if one of our own windows has the focus now.
    if (wentElsewhere(target, deadline)) {
        return Outcome::focusMoved;
    }
    if (role->isPasswordField() || target.role == platform::AccessibilityRole::passwordText) {
        return Outcome::passwordField;
    }
    if (!states->contains(platform::AccessibilityState::editable)) {
        return Outcome::notEditable;
    }
    const auto caret = accessibility_->selectedRange(target.field, deadline);
    const auto before = accessibility_->value(target.field, deadline);
    if (!caret || !before) {
        return Outcome::targetGone;
    }
    const auto written = accessibility_->replaceText(target.field, *caret, text, deadline);
    if (!written) {
        switch (written.error().kind) {
        case Kind::defunct:
        case Kind::noApplication:
            return Outcome::targetGone;
        case Kind::indeterminate:
        case Kind::failed:
            return Outcome::unverified;
        default:
            return Outcome::refused;
        }
    }
    // The field's own text is the proof: the text where the caret or selection was.
    const auto after = accessibility_->value(target.field, deadline);
    const QString expected =
        before->left(caret->location) + text + before->mid(caret->location + caret->length);
    return after && *after == expected ? Outcome::inserted : Outcome::unverified;
}

AtSpiFieldInsertion::FocusCheck
AtSpiFieldInsertion::checkStillFocused(const AtSpiFieldTarget& target) const
{
    const QDeadlineTimer deadline(insertionBudget_);
    if (!accessibility_->states(target.field, deadline)) {
        return FocusCheck::targetGone;
    }
    if (wentElsewhere(target, deadline)) {
        return FocusCheck::focusMoved;
    }
    // Read from the focus events sent up to now: an object of another field or window that
    // took the focus since the press would get the keys.
    const auto focused = accessibility_->focusedObject(deadline);
    return focused && *focused == target.field ? FocusCheck::stillFocused
                                               : FocusCheck::notFocusedNow;
}

} // namespace rezuror
