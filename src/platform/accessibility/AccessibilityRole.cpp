/*
 * Maps a role number and its states to the role names used elsewhere in the program; whatever
 * matches no case, or fails its editable test, falls through to "AXUnknown".
 */
#include "platform/accessibility/AccessibilityRole.h"

namespace rezuror::platform {

QString AccessibilityRole::name() const
{
    // `readOnly` wins over `editable`: an `entry` with both states becomes "AXUnknown".
    const bool editable = states.contains(AccessibilityState::editable) &&
                          !states.contains(AccessibilityState::readOnly);
    switch (value) {
    // Decided by the role alone, so a read-only password field is still reported as one.
    case passwordText:
        return QStringLiteral("AXSecureTextField");
    case text:
    case entry:
    case editbar:
        if (!editable) {
            break;
        }
        // Only `multiLine` is tested, so an editable entry with neither line state counts as a
        // single-line field.
        return states.contains(AccessibilityState::multiLine) ? QStringLiteral("AXTextArea")
                                                              : QStringLiteral("AXTextField");
    case paragraph:
    case documentText:
        if (editable) {
            return QStringLiteral("AXTextArea");
        }
        break;
    case comboBox:
        if (editable) {
            return QStringLiteral("AXComboBox");
        }
        break;
    case application:
        return QStringLiteral("AXApplication");
    case frame:
    case window:
    case dialog:
        return QStringLiteral("AXWindow");
    default:
        break;
    }
    return QStringLiteral("AXUnknown");
}

} // namespace rezuror::platform
