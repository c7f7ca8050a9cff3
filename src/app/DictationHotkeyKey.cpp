#include "app/DictationHotkeyKey.h"

namespace rezuror {

namespace {

using enum DictationHotkeyKey;

constexpr std::array<DictationHotkeyKey, 28> allKeys{
    function, space, a, b, c, d, e, f, g, h, i, j, k, l,
    m,        n,     o, p, q, r, s, t, u, v, w, x, y, z,
};

// Indexed by key code: codes 0…63 cover every key of the table.
constexpr std::array<std::optional<DictationHotkeyKey>, 64> reverseTable = [] {
    std::array<std::optional<DictationHotkeyKey>, 64> table{};
    for (DictationHotkeyKey key : allKeys) {
        table[toRawValue(key)] = key;
    }
    return table;
}();

} // namespace

std::optional<DictationHotkeyKey> dictationHotkeyKeyFromRawValue(quint32 rawValue)
{
    if (rawValue >= reverseTable.size()) {
        return std::nullopt;
    }
    return reverseTable[rawValue];
}

QString displayName(DictationHotkeyKey key)
{
    switch (key) {
    case function:
        return QStringLiteral("Fn");
    case space:
        return QStringLiteral("Space");
    default:
        break;
    }
    // The letters follow Fn and Space in the list, in alphabetical order.
    for (std::size_t index = 2; index < allKeys.size(); ++index) {
        if (allKeys[index] == key) {
            return QString(QChar(static_cast<char16_t>(u'A' + (index - 2))));
        }
    }
    return {};
}

const std::array<DictationHotkeyKey, 28>& allDictationHotkeyKeys()
{
    return allKeys;
}

} // namespace rezuror
