#pragma once

#include "delivery/SmartInsertionReason.h"

#include <QString>

namespace rezuror {

// How a transcript goes into the target: written over the selection through
// accessibility, pasted with a synthesised Ctrl+V (the text already carries its boundary
// spaces), or left on the pasteboard for the reason given.
struct SmartInsertionPlan {
    enum class Kind { replaceSelection, commandV, clipboardOnly };

    Kind kind = Kind::clipboardOnly;
    QString text;                                             // replaceSelection, commandV
    SmartInsertionReason reason = SmartInsertionReason::none; // clipboardOnly

    static SmartInsertionPlan replaceSelection(const QString& text)
    {
        return {Kind::replaceSelection, text, {}};
    }
    static SmartInsertionPlan commandV(const QString& text) { return {Kind::commandV, text, {}}; }
    static SmartInsertionPlan clipboardOnly(SmartInsertionReason reason)
    {
        return {Kind::clipboardOnly, {}, reason};
    }

    // Same case and equal payload.
    bool operator==(const SmartInsertionPlan&) const = default;
};

} // namespace rezuror
