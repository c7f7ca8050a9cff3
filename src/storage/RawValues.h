#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace rezuror {

// Enumerations that are stored and exported by a raw string specialise `RawValues` with
// their cases in order; the conversions below then serve them all.
template <typename Enumeration> struct RawValues;

template <typename Enumeration> QString toRawValue(Enumeration value)
{
    for (const auto& [candidate, raw] : RawValues<Enumeration>::table) {
        if (candidate == value) {
            return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
        }
    }
    return {};
}

// Exactly the raw strings of the table: letter case and white space count.
template <typename Enumeration> std::optional<Enumeration> fromRawValue(const QString& raw)
{
    for (const auto& [candidate, text] : RawValues<Enumeration>::table) {
        if (raw == QLatin1String(text.data(), static_cast<qsizetype>(text.size()))) {
            return candidate;
        }
    }
    return std::nullopt;
}

template <typename Enumeration, std::size_t count>
using RawValueTable = std::array<std::pair<Enumeration, std::string_view>, count>;

} // namespace rezuror
