/*
 * Chooses each helper separately at compile time: its header when the include path has it,
 * otherwise a small struct of the same name in namespace qv. Callers compile against either, so
 * the names and signatures here have to fit both.
 */
#pragma once

// The shared text helpers the records' display rules use. Until the helpers library
// provides them, plain stand-ins keep the records usable.

#include <QString>

#if __has_include("services/helpers/transformer_helper.h")
#include "services/helpers/transformer_helper.h"
#else
#include <QRegularExpression>
namespace qv {
struct TransformerHelper
{
    static QString clearedPhoneNumber(const QString &text)
    {
        QString digits;
        for (QChar c : text)
            if (c.isDigit())
                digits += c;
        // The plus survives only as the very first character: "+38 (067) 1" gives "+380671", while
        // a blank before it loses the plus.
        return text.startsWith(u'+') ? u'+' + digits : digits;
    }
    static QString prettyDirectionTransformer(const QString &text) { return text; }
    static QString prettyDurationTransformer(qint64 seconds)
    {
        seconds = qMax<qint64>(0, seconds);
        // Minutes are not carried into hours: 3725 seconds give "62 min  05 sec ".
        return QStringLiteral("%1 min  %2 sec ")
            .arg(seconds / 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    static QString durationToApproximatelyWordTransformer(qint64 seconds)
    {
        // The larger limits are tested first, so 7200 seconds stop at the day text and only 60 to
        // 3599 reach the last line.
        if (seconds >= 86400)
            return QStringLiteral("Less than week ago");
        if (seconds >= 3600)
            return QStringLiteral("Less than day ago");
        if (seconds < 60)
            return QStringLiteral("Less than minute ago");
        return QStringLiteral("Less than hour ago");
    }
};
} // namespace qv
#endif

#if __has_include("services/helpers/uri_helper.h")
#include "services/helpers/uri_helper.h"
#else
#include <QUrl>
namespace qv {
struct UriHelper
{
    static QString safeDecodeUri(const QString &text) { return QUrl::fromPercentEncoding(text.toUtf8()); }
};
} // namespace qv
#endif
