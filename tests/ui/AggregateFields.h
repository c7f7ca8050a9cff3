#pragma once

// Visits every field of a plain aggregate (no base classes, no reference members), so that a
// test can check each member of a struct that other code keeps growing. The field count is
// the longest brace list the struct accepts; the fields are then reached through one
// structured binding of that length. The bindings, one per possible count, are generated
// by the build (AggregateFieldBindings.inc).

#include <cstddef>
#include <type_traits>
#include <utility>

namespace rezuror::test {

namespace aggregate_detail {

inline constexpr std::size_t maximumFieldCount = REZUROR_AGGREGATE_MAXIMUM_FIELDS;

struct AnyField {
    template <typename T> operator T() const;
};

template <typename T, std::size_t... I> constexpr bool bracesAccept(std::index_sequence<I...>)
{
    return requires { T{(static_cast<void>(I), AnyField{})...}; };
}

template <typename T, std::size_t N = 0> constexpr std::size_t fieldCount()
{
    if constexpr (N > maximumFieldCount) {
        return N;
    } else if constexpr (bracesAccept<T>(std::make_index_sequence<N + 1>{})) {
        return fieldCount<T, N + 1>();
    } else {
        return N;
    }
}

} // namespace aggregate_detail

template <typename T> constexpr std::size_t aggregateFieldCount()
{
    return aggregate_detail::fieldCount<T>();
}

// Calls `visit(field)` for every field of `value`, in declaration order.
template <typename T, typename Visitor> void forEachAggregateField(T& value, Visitor&& visit)
{
    static_assert(std::is_aggregate_v<T> && !std::is_polymorphic_v<T>);
    constexpr std::size_t count = aggregateFieldCount<T>();
    static_assert(count > 0 && count <= aggregate_detail::maximumFieldCount,
                  "raise REZUROR_AGGREGATE_MAXIMUM_FIELDS in tests/ui/CMakeLists.txt");
#include "AggregateFieldBindings.inc"
}

} // namespace rezuror::test
