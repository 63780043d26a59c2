#pragma once

#include "models/json.h"

namespace qv {

/// The settings document writes its sizes and the volume as floating-point numbers, with a
/// fraction part ("400.0"); a whole number there ("400") is another kind of value and fails
/// the read, as a text there does.
inline double requireFloat(const JsonReader &reader, const char *key)
{
    if (!reader.has(key))
        reader.fail(key, QStringLiteral("is missing"));
    const Json &value = reader.value(key);
    if (!value.is_number_float())
        reader.fail(key, QStringLiteral("is not a floating-point number"));
    return value.get<double>();
}

/// As requireFloat; absent or null gives `fallback`.
inline double optFloat(const JsonReader &reader, const char *key, double fallback)
{
    const Json &value = reader.value(key);
    if (value.is_null())
        return fallback;
    return requireFloat(reader, key);
}

} // namespace qv
