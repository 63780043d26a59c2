#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// Display forms of phone numbers, durations and dates.
class TransformerHelper
{
public:
    /// "" for none or ""; with "*" the digits between the first "*" and the next one (or
    /// the end); otherwise the digits, with "+" in front when the text started with "+".
    static QString clearedPhoneNumber(const std::optional<QString> &text);
    /// "MM min  SS sec " (at least two digits each; negative counts as 0).
    static QString prettyDurationTransformer(qint64 seconds);
    /// A number in its country's display form; names, short numbers and SIP texts unchanged.
    static QString prettyDirectionTransformer(const QString &text);
    /// Unix seconds of local midnight (days - 1) days ago and of today's local 23:59:59.
    static QList<qint64> getDateFromTo(int days);
    /// The local time of Unix seconds in the current language ("dd MMM yyyy" by default).
    static QString prettyDateTransformer(
        qint64 unixSeconds, const QString &format = QStringLiteral("dd MMM yyyy"));
    /// "Less than week ago", "Less than day ago", "Less than hour ago" or "Less than minute ago".
    static QString durationToApproximatelyWordTransformer(qint64 seconds);
    /// The value of the query parameter "page", or none.
    static std::optional<QString> getQueryParameterFromUri(const QString &url);
    /// "MM:SS" within the hour (whole hours dropped).
    static QString getTimeFormatFromSeconds(qint64 seconds);
};

} // namespace qv
