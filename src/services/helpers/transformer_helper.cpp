/*
 * Turns phone numbers, second counts and Unix times into display text, computes a day range and
 * reads a link's page parameter. Phone display forms come from PhoneNumberMask, behind guards that
 * return other text untouched. Nothing is remembered between calls, but results can depend on the
 * installed translation, the default locale and the local time zone.
 */
#include "services/helpers/transformer_helper.h"

#include "services/helpers/check_helper.h"
#include "services/helpers/phone_number_mask.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

namespace qv {

namespace {

// A country's code and a subscriber's number together have at least this many digits almost
// everywhere (a few islands' numbers have seven).
constexpr qsizetype kShortestInternational = 8;

// Compares with ASCII digits, so digits of other scripts are dropped like punctuation.
QString digitsOf(QStringView text)
{
    QString out;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            out += c;
    }
    return out;
}

QString twoDigits(qint64 value)
{
    // Two is a minimum width: 5 becomes "05", 125 stays "125".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString tr(const char *text)
{
    return QCoreApplication::translate("qv", text);
}

} // namespace

QString TransformerHelper::clearedPhoneNumber(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    const qsizetype star = text->indexOf(u'*');
    if (star >= 0) {
        const qsizetype next = text->indexOf(u'*', star + 1);
        // For "*123*456" the stars are at 0 and 4, so three characters from 1 are taken: "123".
        // Without a second star, -1 takes the rest.
        const QStringView part = QStringView(*text).mid(star + 1, next < 0 ? -1 : next - star - 1);
        return digitsOf(part);
    }
    const QString digits = digitsOf(*text);
    if (digits.isEmpty())
        return {};
    // The plus counts only as the very first character; a leading space loses it.
    return text->startsWith(u'+') ? u'+' + digits : digits;
}

QString TransformerHelper::prettyDurationTransformer(qint64 seconds)
{
    // Minutes are not folded into hours: 3725 seconds give 62 minutes and 05 seconds.
    const qint64 total = std::max<qint64>(seconds, 0);
    return twoDigits(total / 60) + u' ' + tr("min") + QStringLiteral("  ") + twoDigits(total % 60) + u' '
        + tr("sec") + u' ';
}

QString TransformerHelper::prettyDirectionTransformer(const QString &text)
{
    if (text.contains(u'*') || text.contains(u'@') || text.contains(QStringLiteral("//")) || checkIsName(text)
        || text.size() <= 5)
        return text;
    // Too few digits for a number with its country's code, and no "+": a local number (an
    // office's or a city's), which a country's mask would turn into a foreign one.
    if (!text.trimmed().startsWith(u'+') && PhoneNumberMask::sanitize(text).size() < kShortestInternational)
        return text;
    const PhoneNumberMaskResult result = PhoneNumberMask::apply(text);
    if (result.phoneCode)
        return u'+' + result.phone;
    // Without a phoneCode the number is shown with no plus, so the first one in the masked text is
    // taken out.
    QString phone = result.phone;
    const qsizetype plus = phone.indexOf(u'+');
    if (plus >= 0)
        phone.remove(plus, 1);
    return phone;
}

QList<qint64> TransformerHelper::getDateFromTo(int days)
{
    const QDate today = QDate::currentDate();
    // Today counts as one of the days: 1 starts today, 7 starts six days back.
    const QDateTime from = today.addDays(1 - days).startOfDay();
    const QDateTime to = today.startOfDay();
    return { from.toSecsSinceEpoch(), to.toSecsSinceEpoch() + 86399 };
}

QString TransformerHelper::prettyDateTransformer(qint64 unixSeconds, const QString &format)
{
    QLocale locale;
    // These names stand for no real language, so US English supplies the month names.
    if (locale.name() == QLatin1String("C") || locale.name() == QLatin1String("und"))
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(QDateTime::fromSecsSinceEpoch(unixSeconds), format);
}

QString TransformerHelper::durationToApproximatelyWordTransformer(qint64 seconds)
{
    const qint64 total = std::max<qint64>(seconds, 0);
    // Larger limits are tested first, and each limit belongs to the longer wording: 59 gives the
    // minute text, 60 the hour text, 3600 the day text.
    if (total >= 86400)
        return tr("Less than week ago");
    if (total >= 3600)
        return tr("Less than day ago");
    if (total < 60)
        return tr("Less than minute ago");
    return tr("Less than hour ago");
}

std::optional<QString> TransformerHelper::getQueryParameterFromUri(const QString &url)
{
    // The query is split while still encoded; decoding first would let an escaped "&" (%26) end
    // the value early. A "page" without a value gives "", not none.
    const QUrlQuery query(QUrl(url).query(QUrl::FullyEncoded));
    if (!query.hasQueryItem(QStringLiteral("page")))
        return std::nullopt;
    return query.queryItemValue(QStringLiteral("page"), QUrl::FullyDecoded);
}

QString TransformerHelper::getTimeFormatFromSeconds(qint64 seconds)
{
    // 3725 leaves 125 seconds after the hour is dropped, giving "02:05".
    const qint64 total = std::max<qint64>(seconds, 0);
    return twoDigits((total % 3600) / 60) + u':' + twoDigits(total % 60);
}

} // namespace qv
