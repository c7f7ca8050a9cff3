#pragma once

#include "app/DictationHotkeyKey.h"
#include "app/HotkeyModifiers.h"

#include <QJsonObject>
#include <QString>

#include <expected>

namespace rezuror {

// One global shortcut: a key and a modifier set.
struct DictationHotkey {
    DictationHotkeyKey key = DictationHotkeyKey::space;
    HotkeyModifiers modifiers;

    friend bool operator==(const DictationHotkey&, const DictationHotkey&) = default;

    // Ctrl+Shift+Space.
    static DictationHotkey defaultDictationHotkey();

    // The key's name alone without modifiers ("Fn", "Space", "K"), else the modifiers, "+"
    // and the key ("Ctrl+Shift+Space").
    QString displayString() const;

    // Fn without modifiers is watched as a modifier flag rather than registered as a hot key.
    bool isFunctionAlone() const
    {
        return key == DictationHotkeyKey::function && modifiers.isEmpty();
    }

    // {"key": key code, "modifiers": raw modifiers}.
    QJsonObject toJson() const;
    // A key code outside the key table, or a missing or non-numeric field, is an error.
    static std::expected<DictationHotkey, QString> fromJson(const QJsonObject& object);
};

} // namespace rezuror
