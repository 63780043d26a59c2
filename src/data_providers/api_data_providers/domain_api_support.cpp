#include "data_providers/api_data_providers/domain_api_support.h"

#include "app/app_logs.h"

#include <QUrl>

namespace qv::DomainApi {

QString encodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString maskPersonal(const QString &text)
{
    constexpr qsizetype shown = 3;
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

void logSkipped(const QString &reporter, const std::exception &error)
{
    log.w(reporter, QStringLiteral("skipped an element that cannot be read"), LogError(error));
}

} // namespace qv::DomainApi
