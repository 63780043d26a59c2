#pragma once

#include "models/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

/**
 * @brief Small helpers shared by the domain data providers: URL components, log-safe
 * values and tolerant list reading.
 */
namespace DomainApi {

/// Percent-encodes one URL path segment or query value (RFC 3986 unreserved kept).
QString encodeComponent(const QString &text);

/// A personal value (number, e-mail, name, message text) for a log line: its last three
/// characters, the rest masked. An empty text stays empty.
QString maskPersonal(const QString &text);
QString maskPersonal(const std::optional<QString> &text);

/// "null" or the text, for log lines.
QString orNull(const std::optional<QString> &text);
QString orNull(const std::optional<qint64> &number);

/**
 * Reads every element of a list answer with `read`; an element that cannot be read is
 * logged (with the record name and the reason) and skipped, so one bad element never
 * fails the whole list. `reporter` names the operation in the warning.
 */
template<class T>
QList<T> readEach(const Json &list, const QString &reporter, const std::function<T(const Json &)> &read);

void logSkipped(const QString &reporter, const std::exception &error);

template<class T>
QList<T> readEach(const Json &list, const QString &reporter, const std::function<T(const Json &)> &read)
{
    QList<T> out;
    for (const Json &item : list) {
        try {
            out.append(read(item));
        } catch (const std::exception &error) {
            logSkipped(reporter, error);
        }
    }
    return out;
}

} // namespace DomainApi

} // namespace qv
