#pragma once

#include <cstdint>

namespace qv::test {

/// Small, repeatable pseudo-random numbers in [0, 1): the same seed gives the same run.
struct RepeatableRandom
{
    std::uint32_t state;

    explicit RepeatableRandom(std::uint32_t seed)
        : state(seed)
    { }

    double next()
    {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    }
};

} // namespace qv::test
