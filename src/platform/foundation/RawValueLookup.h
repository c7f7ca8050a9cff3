#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace rezuror {

// Finds the case of `all` whose raw value (its `toRawValue`, found by argument-dependent
// lookup) equals `raw` exactly; no value for any other string.
template <typename Enum, std::size_t N>
std::optional<Enum> enumFromRawValue(const std::array<Enum, N>& all, const QString& raw)
{
    for (Enum value : all) {
        if (toRawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace rezuror
