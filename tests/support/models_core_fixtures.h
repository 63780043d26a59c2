#pragma once

// Sample documents of the core records for the tests and benchmarks.

#include "models/json.h"

namespace qv::test {

/// One item of the sign-in answer with every key set (settings as Base64 text).
Json sampleAccountJson();

/// A stored user with every key set.
Json sampleUserJson();

/// The stored settings document with non-default values in every group.
Json sampleSettingsJson();

/// `base` with the keys of `patch` set; a value "<absent>" removes the key.
Json patched(Json base, const Json &patch);

} // namespace qv::test
