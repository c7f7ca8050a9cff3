/*
 * Builds, names and serialises a shortcut. Writing stores the key code and the raw modifier bits
 * as two numbers; reading checks each field as a whole 32-bit number and looks the key code up in
 * the key table, stopping with a message at the first step that fails. The modifier bits are kept
 * exactly as read.
 */
#include "app/DictationHotkey.h"

#include <QJsonValue>

#include <cmath>

namespace rezuror {

DictationHotkey DictationHotkey::defaultDictationHotkey()
{
    return DictationHotkey{DictationHotkeyKey::space,
                           HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::shift)};
}

QString DictationHotkey::displayString() const
{
    const QString modifierString = modifiers.displayString();
    // Bits without a name count as no modifiers here: Space with raw modifiers 32 reads "Space",
    // with no leading "+".
    if (modifierString.isEmpty()) {
        return displayName(key);
    }
    return modifierString + QLatin1Char('+') + displayName(key);
}

QJsonObject DictationHotkey::toJson() const
{
    return QJsonObject{
        {QStringLiteral("key"), static_cast<qint64>(toRawValue(key))},
        {QStringLiteral("modifiers"), static_cast<qint64>(modifiers.rawValue)},
    };
}

namespace {

// An unsigned 32-bit integer, or nothing.
std::optional<quint32> unsignedField(const QJsonObject& object, const QString& name)
{
    const QJsonValue value = object.value(name);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // JSON numbers arrive as doubles, and casting one that quint32 cannot hold is undefined, so
    // the range is checked before the cast. -1, 4294967296 and 8.5 give nothing; 12.0 gives 12.
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number) {
        return std::nullopt;
    }
    return static_cast<quint32>(number);
}

} // namespace

std::expected<DictationHotkey, QString> DictationHotkey::fromJson(const QJsonObject& object)
{
    const auto keyCode = unsignedField(object, QStringLiteral("key"));
    if (!keyCode) {
        return std::unexpected(QStringLiteral("The shortcut has no key code."));
    }
    const auto key = dictationHotkeyKeyFromRawValue(*keyCode);
    if (!key) {
        return std::unexpected(QStringLiteral("Key code %1 is not a shortcut key.").arg(*keyCode));
    }
    const auto modifiers = unsignedField(object, QStringLiteral("modifiers"));
    if (!modifiers) {
        return std::unexpected(QStringLiteral("The shortcut has no modifiers."));
    }
    // Nothing is masked off: modifiers 33 stay 33, so the result is unequal to the same key with
    // modifiers 1, although both display alike. A caller that compares shortcuts calls masked()
    // first.
    return DictationHotkey{*key, HotkeyModifiers(*modifiers)};
}

} // namespace rezuror
