#pragma once

#include "models/json.h"

#include <QString>

#include <functional>

namespace qv::test {

/// Runs a read; "" when it succeeds, else the key the JsonReadError names (or the
/// record's name followed by ":" when it names no key).
QString readFailure(const std::function<void()> &read);

/// Compact JSON text, for comparisons in test output.
QString dump(const Json &value);

/// JSON text (single quotes allowed for readability) parsed.
Json json(const char *text);

} // namespace qv::test
