/*
 * Adds looser reading rules on top of JsonReader as free functions. Each fetches its value with
 * reader.value(), so absent and null are treated alike, and reports a wrong kind through
 * reader.fail(), so errors name the record and key as the reader's own do.
 */
#include "models/json_reader_extension.h"

namespace qv {

QString optTextForm(const JsonReader &reader, const char *key)
{
    const Json &value = reader.value(key);
    // Without the null test, jsonTextForm would return the word "null".
    return value.is_null() ? QString() : jsonTextForm(value);
}

qint64 optWholeNumber(const JsonReader &reader, const char *key, qint64 fallback)
{
    const Json &value = reader.value(key);
    if (value.is_null())
        return fallback;
    // Integers are handled apart from reals because a detour through double would lose digits
    // above 2^53.
    if (value.is_number_integer()) {
        const std::optional<qint64> number = wholeNumberOf(value);
        if (!number)
            reader.fail(key, QStringLiteral("is out of range"));
        return *number;
    }
    if (!value.is_number_float())
        reader.fail(key, QStringLiteral("is not a number"));
    const double real = value.get<double>();
    // Out of range (or not finite) cannot be cut to a whole number of this size.
    if (!(real > -9.2e18 && real < 9.2e18))
        reader.fail(key, QStringLiteral("is out of range"));
    // The cast drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3. The range test
    // above is negated so that NaN, which fails every comparison, is refused too.
    return static_cast<qint64>(real);
}

std::optional<bool> optNullableBool(const JsonReader &reader, const char *key)
{
    const Json &value = reader.value(key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_boolean())
        reader.fail(key, QStringLiteral("is not a flag"));
    return value.get<bool>();
}

void requireTextOrNull(const JsonReader &reader, const char *key)
{
    const Json &value = reader.value(key);
    if (!value.is_null() && !value.is_string())
        reader.fail(key, QStringLiteral("is not a text"));
}

} // namespace qv
