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
 * Reads every element of a list answer (or of the elements from `first` on) with `read`; an
 * element that cannot be read is skipped, so one bad element never fails the whole list. The
 * skipped elements are logged once, with their count and the first one's reason; `reporter`
 * names the operation in the warning.
 */
template<class T>
QList<T> readEach(const Json &list, const QString &reporter, const std::function<T(const Json &)> &read,
    std::size_t first = 0);

/// Tells the log, in one warning, that `count` elements were skipped; `first` is the reason
/// of the first one.
void logSkipped(const QString &reporter, std::size_t count, const QString &first);
/// The same for one element.
void logSkipped(const QString &reporter, const std::exception &error);
/// A failure's text as the log gives it.
QString reasonOf(const std::exception &error);

template<class T>
QList<T> readEach(
    const Json &list, const QString &reporter, const std::function<T(const Json &)> &read, std::size_t first)
{
    QList<T> out;
    if (!list.is_array() || first >= list.size())
        return out;
    out.reserve(qsizetype(list.size() - first));
    std::size_t skipped = 0;
    QString firstReason;
    for (auto item = list.begin() + std::ptrdiff_t(first); item != list.end(); ++item) {
        try {
            out.append(read(*item));
        } catch (const std::exception &error) {
            if (skipped++ == 0)
                firstReason = reasonOf(error);
        }
    }
    if (skipped > 0)
        logSkipped(reporter, skipped, firstReason);
    return out;
}

} // namespace DomainApi

} // namespace qv
