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
    const auto window = accessibility_->activeWindow(deadline);
    if (!window) {
        return std::nullopt;
    }
    const auto field = accessibility_->focusedElement(*window, deadline);
    if (!field) {
        return std::nullopt;
    }
    const auto role = accessibility_->role(*field, deadline);
    const auto states = accessibility_->states(*field, deadline);
    if (!role || !states) {
        return std::nullopt;
    }
    return AtSpiFieldTarget{*field, *window, field->processIdentifier, role->value,
                            states->contains(platform::AccessibilityState::editable)};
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
    const QString expected = before->left(caret->location) + text +
                             before->mid(caret->location + caret->length);
    return after && *after == expected ? Outcome::inserted : Outcome::unverified;
}

} // namespace rezuror
