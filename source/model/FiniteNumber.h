#pragma once

#include <cmath>
#include <type_traits>

/** The one rule for a number that reaches the instrument from outside (a host, a saved state, a
    settings node, a typed value): a value that is not finite is never taken; what the instrument
    held before, or the default, stands. Every cached setting the engine reads passes it (see
    AtomicCachedValue), as does every parameter value bound to a setting. */
template <typename T>
constexpr bool isUsableNumber (T value) noexcept
{
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite (value);
    else
        return true;
}

template <typename T>
constexpr T usableOr (T value, T fallback) noexcept
{
    return isUsableNumber (value) ? value : fallback;
}
