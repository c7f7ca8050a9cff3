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
    return captureFocusedField(focusAtPress(deadline), deadline).target;
}

AtSpiFieldInsertion::FocusAtPress AtSpiFieldInsertion::focusAtPress(QDeadlineTimer deadline) const
{
    return FocusAtPress{accessibility_->focusMoment(deadline)};
}

AtSpiFieldInsertion::Captured
AtSpiFieldInsertion::captureFocusedField(const FocusAtPress& press, QDeadlineTimer deadline) const
{
    const auto timedOut = [](const auto& answer) {
        return !answer && answer.error().kind == platform::AccessibilityError::Kind::timedOut;
    };
    auto moment = press.moment;
    if (!moment) {
        // Normally following since the start; a bus that was not there then is followed from
        // now, and its events say nothing of the press.
        accessibility_->followFocus(deadline);
        moment = accessibility_->focusMoment(deadline);
    }
    const platform::AtSpiFocusEvents::Moment at = moment.value_or(platform::AtSpiFocusEvents::Moment{});
    const auto field = accessibility_->focusedObject(at, deadline);
    if (!field) {
        return Captured{std::nullopt, timedOut(field)};
    }
    const auto role = accessibility_->role(*field, deadline);
    const auto states = accessibility_->states(*field, deadline);
    if (!role || !states) {
        return Captured{std::nullopt, timedOut(role) || timedOut(states)};
    }
    // The window only names the target: the field alone decides where the text goes.
    auto window = accessibility_->activeWindow(at, deadline);
    if (!window || window->busName != field->busName) {
        window = accessibility_->window(*field, deadline);
    }
    // Counted once the events sent before the press were in (the moment waited for them).
    return Captured{AtSpiFieldTarget{*field,
                                     window.value_or(platform::AccessibilityElement{}),
                                     field->processIdentifier,
                                     role->value,
                                     states->contains(platform::AccessibilityState::editable),
                                     at.activationCount},
                    false};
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
    return insert(text, target, QDeadlineTimer(insertionBudget_));
}

AtSpiFieldInsertion::Outcome AtSpiFieldInsertion::insert(const QString& text,
                                                         const AtSpiFieldTarget& target,
                                                         QDeadlineTimer deadline) const
{
    using Kind = platform::AccessibilityError::Kind;
    // Before anything is written, a question left unanswered is no answer, not a field gone.
    const auto gone = [](const platform::AccessibilityError& error) {
        return error.kind == Kind::timedOut ? Outcome::noAnswer : Outcome::targetGone;
    };
    // Checked again at delivery: the field may have gone, or become another kind of field,
    // since the press.
    const auto states = accessibility_->states(target.field, deadline);
    if (!states) {
        return gone(states.error());
    }
    const auto role = accessibility_->role(target.field, deadline);
    if (!role) {
        return gone(role.error());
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
    if (!caret) {
        return gone(caret.error());
    }
    if (!before) {
        return gone(before.error());
    }
    const auto written = accessibility_->replaceText(target.field, *caret, text, deadline);
    if (!written) {
        switch (written.error().kind) {
        case Kind::defunct:
        case Kind::noApplication:
            return Outcome::targetGone;
        case Kind::indeterminate:
        case Kind::failed:
        case Kind::timedOut: // the application may still take it once it answers again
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
