/*
 * Converts icon names to their raw strings and back through one table whose positions match the
 * enumerator values. Name to string is a direct index, string to name a linear search of the same
 * table, so the two directions agree. Both tables are compile-time constants.
 */
#include "app/ZanIconName.h"

namespace rezuror {

namespace {

// In declaration order of the enumeration.
constexpr std::array<const char*, 61> rawValues{
    "zan-house", "zan-house-fill", "zan-book", "zan-clipboard", "zan-sessions",
    "zan-lifepreserver", "zan-mic", "zan-mic-fill", "zan-brain", "zan-globe", "zan-waveform",
    "zan-video", "zan-terminal", "zan-hand-raised", "zan-hand-raised-fill",
    "zan-person-circle", "zan-creditcard", "zan-chart-line", "zan-waveform-circle",
    "zan-waveform-circle-fill", "zan-bell", "zan-bell-fill", "zan-chart-bar",
    "zan-chart-bar-fill", "zan-check", "zan-check-circle", "zan-check-circle-fill",
    "zan-check-seal", "zan-check-seal-fill", "zan-x", "zan-x-circle", "zan-x-circle-fill",
    "zan-circle", "zan-warn", "zan-warn-fill", "zan-search", "zan-gear", "zan-star",
    "zan-star-fill", "zan-copy", "zan-pencil", "zan-trash", "zan-lock", "zan-lock-fill",
    "zan-arrow-down-circle", "zan-plus", "zan-chevron-up", "zan-chevron-down",
    "zan-chevron-right", "zan-chevron-updown", "zan-desktop", "zan-keyboard", "zan-macwindow",
    "zan-hand-tap", "zan-waveform-mic", "zan-bubble", "zan-bubble-fill", "zan-waveform-ecg",
    "zan-person-warning", "zan-sparkle", "zan-sparkle-fill",
};

// The casts are valid because the enumerators carry no explicit values and so count up from 0:
// index 0 is home and index 60 is sparkleFill.
constexpr std::array<ZanIconName, 61> allNames = [] {
    std::array<ZanIconName, 61> names{};
    for (std::size_t index = 0; index < names.size(); ++index) {
        names[index] = static_cast<ZanIconName>(index);
    }
    return names;
}();

// sparkleFill is 60, so 60 + 1 must equal the table's 61. Only the length is checked, not the
// order: an icon inserted in the enumeration needs its string at the same position.
static_assert(static_cast<std::size_t>(ZanIconName::sparkleFill) + 1 == rawValues.size());

} // namespace

QString toRawValue(ZanIconName name)
{
    // There is no range check, so the name must be a declared enumerator.
    return QLatin1String(rawValues[static_cast<std::size_t>(name)]);
}

std::optional<ZanIconName> zanIconNameFromRawValue(const QString& rawValue)
{
    for (std::size_t index = 0; index < rawValues.size(); ++index) {
        if (rawValue == QLatin1String(rawValues[index])) {
            return static_cast<ZanIconName>(index);
        }
    }
    return std::nullopt;
}

const std::array<ZanIconName, 61>& allZanIconNames()
{
    return allNames;
}

} // namespace rezuror
