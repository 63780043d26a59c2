/*
 * Encodes address parts, masks personal values and words the log warnings about skipped elements
 * for the domain providers.
 */
#include "data_providers/api_data_providers/domain_api_support.h"

#include "app/app_logs.h"

#include <QUrl>

namespace qv::DomainApi {

QString encodeComponent(const QString &text)
{
    // The encoded form is plain ASCII, so Latin-1 loses nothing: "a b" becomes "a%20b".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString maskPersonal(const QString &text)
{
    constexpr qsizetype shown = 3;
    // Short texts are masked whole, or they would be shown in full: "abc" gives "***", while
    // "12345" gives "**345".
    if (text.size() <= shown)
        return QString(text.size(), u'*');
    return QString(text.size() - shown, u'*') + text.right(shown);
}

QString maskPersonal(const std::optional<QString> &text)
{
    return text ? maskPersonal(*text) : QStringLiteral("null");
}

QString orNull(const std::optional<QString> &text)
{
    return text.value_or(QStringLiteral("null"));
}

QString orNull(const std::optional<qint64> &number)
{
    return number ? QString::number(*number) : QStringLiteral("null");
}

void logSkipped(const QString &reporter, std::size_t count, const QString &first)
{
    log.w(reporter,
        count == 1 ? QStringLiteral("skipped an element that cannot be read")
                   : QStringLiteral("skipped %1 elements that cannot be read").arg(count),
        LogError(first));
}

void logSkipped(const QString &reporter, const std::exception &error)
{
    // The count of 1 selects the singular wording.
    logSkipped(reporter, 1, reasonOf(error));
}

QString reasonOf(const std::exception &error)
{
    return LogError(error).text;
}

} // namespace qv::DomainApi
