#pragma once

// Reading rules that several records share beyond the strict JsonReader: optional text
// forms, whole numbers cut from reals, optional flags and lists of records.

#include "models/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// The text form of the value under `key`, or "" when it is absent or null.
QString optTextForm(const JsonReader &reader, const char *key);

/// A number under `key` cut to its whole part; `fallback` when absent or null; any
/// other kind fails the read.
qint64 optWholeNumber(const JsonReader &reader, const char *key, qint64 fallback = 0);

/// A flag under `key`; none when absent or null; any other kind fails the read.
std::optional<bool> optNullableBool(const JsonReader &reader, const char *key);

/// A text or null under `key` (absent counts as null); any other kind fails the read.
void requireTextOrNull(const JsonReader &reader, const char *key);

/// Reads every element of the list `array` with `read`, in order; a failure of one
/// element fails the whole list.
template<class T, class Read> QList<T> readJsonList(const Json &array, Read read)
{
    QList<T> out;
    out.reserve(qsizetype(array.size()));
    for (const Json &item : array)
        out.append(read(item));
    return out;
}

} // namespace qv
