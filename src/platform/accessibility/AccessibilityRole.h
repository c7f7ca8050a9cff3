#pragma once

#include <QString>
#include <QtGlobal>

namespace rezuror::platform {

// States of an accessible object, as the accessibility bus numbers them.
enum class AccessibilityState : int {
    active = 1,
    defunct = 6,
    editable = 7,
    focused = 12,
    multiLine = 17,
    showing = 25,
    singleLine = 26,
    managesDescendants = 31,
    readOnly = 43,
};

struct AccessibilityStateSet {
    quint64 bits = 0;

    bool contains(AccessibilityState state) const { return (bits >> static_cast<int>(state)) & 1U; }
    AccessibilityStateSet& insert(AccessibilityState state)
    {
        bits |= quint64{1} << static_cast<int>(state);
        return *this;
    }
    bool operator==(const AccessibilityStateSet&) const = default;
};

// An object's role number on the accessibility bus, with its states, which tell apart what
// the role alone does not (single- or multi-line, editable or not).
struct AccessibilityRole {
    // The role numbers this program tells apart; others are kept as they come.
    static constexpr quint32 comboBox = 11;
    static constexpr quint32 dialog = 16;
    static constexpr quint32 filler = 20;
    static constexpr quint32 frame = 23;
    static constexpr quint32 passwordText = 40;
    static constexpr quint32 terminal = 60;
    static constexpr quint32 text = 61;
    static constexpr quint32 window = 69;
    static constexpr quint32 paragraph = 73;
    static constexpr quint32 application = 75;
    static constexpr quint32 editbar = 77;
    static constexpr quint32 entry = 79;
    static constexpr quint32 documentText = 94;

    quint32 value = 0;
    AccessibilityStateSet states;

    bool isPasswordField() const { return value == passwordText; }

    // The role in the vocabulary the rest of the program classifies on: "AXTextField" (an
    // editable single-line field), "AXTextArea" (editable multi-line text),
    // "AXSecureTextField" (a password field), "AXComboBox" (an editable combo box),
    // "AXApplication", "AXWindow", and "AXUnknown" for everything else.
    QString name() const;

    bool operator==(const AccessibilityRole&) const = default;
};

} // namespace rezuror::platform
