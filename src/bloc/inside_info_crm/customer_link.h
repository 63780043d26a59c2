#pragma once

#include <QString>
#include <QUrl>

namespace qv {

/**
 * The address as it may be opened from data that customers or a CRM wrote (web sites,
 * e-mail addresses, messenger links, CRM cards), or "" when it may not: only http and https
 * with a host, and mailto with an address. Anything else (javascript:, file:, tel:, custom
 * handlers) could start a program or reach local files with one click.
 */
inline QString customerLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    return {};
}

} // namespace qv
