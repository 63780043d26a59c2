#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::env_data {

/// One configuration value as the build stores it: scrambled bytes under its key.
struct ScrambledValue
{
    const char *key;
    int index;
    std::vector<std::uint8_t> bytes;
};

/// Every configuration value of the build, in the order of the configuration keys.
const std::vector<ScrambledValue> &values();

} // namespace qv::env_data
