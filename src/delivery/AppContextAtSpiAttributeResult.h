#pragma once

#include <variant>

namespace rezuror {

// The outcome of reading one accessibility attribute.
template <typename T> struct AppContextAtSpiAttributeResult {
    struct Missing { // no value, or the element does not offer the attribute
        bool operator==(const Missing&) const = default;
    };
    struct Invalid { // the read failed otherwise, or gave a value of the wrong kind
        bool operator==(const Invalid&) const = default;
    };
    std::variant<T, Missing, Invalid> state = Invalid{};

    static AppContextAtSpiAttributeResult value(T value) { return {std::move(value)}; }
    static AppContextAtSpiAttributeResult missing() { return {Missing{}}; }
    static AppContextAtSpiAttributeResult invalid() { return {Invalid{}}; }

    const T* valueIfPresent() const { return std::get_if<T>(&state); }
    bool isInvalid() const { return std::holds_alternative<Invalid>(state); }
    bool operator==(const AppContextAtSpiAttributeResult&) const = default;
};

} // namespace rezuror
