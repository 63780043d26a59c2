/*
 * Builds, stores and compares the signed-in agent, which is an Account in m_f plus the sign-in
 * values in m_s. Both fromJson and copyWith end in the private constructor, which drops the
 * settings copy and push tokens whatever the source held. The do-not-disturb end is split in two,
 * a QDateTime to the millisecond and a separate microsecond remainder, and the two text functions
 * join and split them so that a stored time survives a read and a write unchanged.
 */
#include "models/user.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace qv {

User::User(Account::Fields fields, Session session)
    : Account(std::move(fields))
    , m_s(std::move(session))
{
    // A user never carries the settings copy (it has its own store entry) nor push tokens.
    m_f.settings.reset();
    m_f.pushTokens.reset();
}

User User::fromAccount(const Account &account, const AppStatus &appStatus, const QString &username,
    const QString &password, const QString &qevPassword, const QString &qevSip,
    const std::optional<QDateTime> &dndUntil, const std::optional<MiniCrmAccess> &miniCrmAccess,
    LoginType loginType)
{
    // The list stops before dndUntilMicroseconds, which therefore starts at its default of 0; a
    // caller that knows the remainder sets it afterwards.
    return User(account.fields(),
        Session { appStatus, username, password, qevPassword, qevSip, loginType, dndUntil, miniCrmAccess });
}

QString dndUntilToText(const QDateTime &time, int microseconds)
{
    QString text = time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Zero-padding to three digits keeps the place value: 7 microseconds after ".123" gives
    // ".123007", not ".1237". A remainder of 0 or one outside 1-999 adds nothing, so the text then
    // ends at the milliseconds.
    if (microseconds > 0 && microseconds < 1000)
        text += QStringLiteral("%1").arg(microseconds, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<DndUntilTime> dndUntilFromText(const QString &text)
{
    // Qt's own ISO reading stops at the millisecond and knows the extended form only.
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Groups the text left out count as 0, so a date alone means midnight and an hour alone means
    // that full hour.
    const auto number
        = [&m](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // The fraction's first six digits: milliseconds, then microseconds.
    const QString fraction = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    // Padding on the right makes short fractions read correctly: ".5" becomes "500000", so 500 ms
    // and 0 microseconds, while ".1234567" is cut to "123456", so 123 ms and 456 microseconds.
    const QTime clock(number(4), number(5), number(6), fraction.left(3).toInt());
    // The pattern only counts digits, so values such as month 13, 30 February or hour 24 get this
    // far and are refused here.
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;
    QDateTime time;
    // Group 8 is the whole zone part and group 9 only the sign of a numeric offset. No group 8
    // means local time, group 8 without a sign means "Z", and both mean an offset.
    if (m.captured(8).isEmpty()) {
        time = QDateTime(date, clock, Qt::LocalTime);
    } else if (m.captured(9).isEmpty()) {
        time = QDateTime(date, clock, Qt::UTC);
    } else {
        const int hours = number(10);
        const int minutes = number(11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Seconds east of UTC, with the sign applied to hours and minutes together: "-05:30" gives
        // -(5 * 3600 + 30 * 60) = -19800.
        const int offset = (m.captured(9) == QLatin1String("-") ? -1 : 1) * (hours * 3600 + minutes * 60);
        time = QDateTime(date, clock, Qt::OffsetFromUTC, offset);
    }
    if (!time.isValid())
        return std::nullopt;
    // Zone offsets here are whole minutes, so the conversion to local time leaves the fraction
    // alone and the remainder still belongs to the converted time.
    return DndUntilTime { time.toLocalTime(), fraction.mid(3).toInt() };
}

User User::fromJson(const Json &json)
{
    // The account and the session values lie side by side in the same JSON object, so both readers
    // get the whole of it.
    const Account account = Account::fromJson(json);
    JsonReader reader(json, QStringLiteral("User"));
    AppStatus appStatus = AppStatus::fromJson(reader.requireObject("appStatus"));
    QString username = reader.requireString("username");
    QString password = reader.requireString("password");
    QString qevPassword = reader.requireString("qevPassword");
    QString qevSip = reader.requireString("qevSip");
    std::optional<QDateTime> dndUntil;
    int dndUntilMicroseconds = 0;
    if (const auto text = reader.optNullableString("dndUntil")) {
        const std::optional<DndUntilTime> read = dndUntilFromText(*text);
        // The line after this check dereferences the result, so it relies on fail() throwing and
        // not returning. The loginType check below does too.
        if (!read)
            reader.fail("dndUntil", QStringLiteral("is not an ISO-8601 date and time"));
        dndUntil = read->time;
        dndUntilMicroseconds = read->microseconds;
    }
    const std::optional<MiniCrmAccess> miniCrmAccess = reader.optRecord<MiniCrmAccess>("miniCrmAccess");
    const auto loginType = enumFromName<LoginType>(reader.requireString("loginType"));
    if (!loginType)
        reader.fail("loginType", QStringLiteral("names no LoginType"));
    User user = fromAccount(
        account, appStatus, username, password, qevPassword, qevSip, dndUntil, miniCrmAccess, *loginType);
    // fromAccount has no parameter for the remainder; without this line a time stored to the
    // microsecond would lose its last three digits at the next write.
    user.m_s.dndUntilMicroseconds = dndUntilMicroseconds;
    return user;
}

Json User::toJson() const
{
    Json json = Json::object();
    json["appStatus"] = m_s.appStatus.toJson();
    json["username"] = toStdString(m_s.username);
    json["password"] = toStdString(m_s.password);
    json["qevPassword"] = toStdString(m_s.qevPassword);
    json["qevSip"] = toStdString(m_s.qevSip);
    // The nulls written here and further down only reserve the key's place in the output; the loop
    // at the end overwrites each one the account also writes.
    json["apiToken"] = nullptr;
    json["crmIntegrationExists"] = nullptr;
    json["loginType"] = toStdString(enumName(m_s.loginType));
    json["dndUntil"] = m_s.dndUntil
        ? Json(toStdString(dndUntilToText(*m_s.dndUntil, m_s.dndUntilMicroseconds)))
        : Json(nullptr);
    json["miniCrmAccess"] = m_s.miniCrmAccess ? m_s.miniCrmAccess->toJson() : Json(nullptr);
    json["hasAccessToPowerDialer"] = nullptr;
    json["campaignsHasNumbersForPowerDialer"] = nullptr;
    // Keys shared with the account keep their place above and take the account's value.
    const Json account = Account::toJson();
    for (auto it = account.begin(); it != account.end(); ++it)
        json[it.key()] = it.value();
    return json;
}

User User::copyWith(const Changes &c) const
{
    Account::Fields f = m_f;
    Session s = m_s;
    if (c.appStatus)
        s.appStatus = *c.appStatus;
    if (c.campaignsHasNumbersForPowerDialer)
        f.campaignsHasNumbersForPowerDialer = *c.campaignsHasNumbersForPowerDialer;
    if (c.hasAccessToPowerDialer)
        f.hasAccessToPowerDialer = *c.hasAccessToPowerDialer;
    // Assigned as an optional, but only when it holds a value, so this input can replace the
    // access and never clear it. The producer inputs below can do both.
    if (c.miniCrmAccess)
        s.miniCrmAccess = c.miniCrmAccess;
    if (c.wrapUpTimeSettings)
        f.wrapUpTimeSettings = c.wrapUpTimeSettings;
    // Tested on the producer, not on its answer: a producer that clears the time must also reset
    // the remainder, or the old microseconds would stay behind and make two otherwise equal users
    // differ.
    if (c.dndUntil) {
        // A time the program sets is whole to the millisecond.
        s.dndUntil = produceOr(c.dndUntil, s.dndUntil);
        s.dndUntilMicroseconds = 0;
    }
    f.turnTtl = produceOr(c.turnTtl, f.turnTtl);
    f.turnPassword = produceOr(c.turnPassword, f.turnPassword);
    f.turnServers = produceOr(c.turnServers, f.turnServers);
    return User(std::move(f), std::move(s));
}

QString User::getUserNameForLogin() const
{
    switch (m_s.loginType) {
    case LoginType::credentials:
        return m_s.username;
    case LoginType::appleOauth:
        // An Apple sign-in without a stored social network id leaves the switch and falls back to
        // the numeric user id, the same name a Google sign-in uses.
        if (m_f.userSocialNetworkId)
            return *m_f.userSocialNetworkId;
        break;
    case LoginType::googleOauth:
        break;
    }
    return QString::number(m_f.userId);
}

QString User::toString() const
{
    return QStringLiteral("User(project %1, user %2, sip %3, %4, %5)")
        .arg(m_f.id)
        .arg(m_f.userId)
        .arg(m_s.qevSip, enumLogText(m_s.loginType), m_s.appStatus.toString());
}

bool User::operator==(const User &o) const
{
    // The remainder is compared as well, so two ends within the same millisecond still count as
    // different. The account part goes through the base operator by explicit name, since an
    // unqualified comparison would call this function again.
    return m_s.appStatus == o.m_s.appStatus && m_s.username == o.m_s.username
        && m_s.password == o.m_s.password && m_s.qevPassword == o.m_s.qevPassword
        && m_s.qevSip == o.m_s.qevSip && m_s.dndUntil == o.m_s.dndUntil
        && m_s.dndUntilMicroseconds == o.m_s.dndUntilMicroseconds && m_s.miniCrmAccess == o.m_s.miniCrmAccess
        && m_s.loginType == o.m_s.loginType && Account::operator==(o);
}

} // namespace qv
