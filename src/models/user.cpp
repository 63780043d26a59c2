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
    return User(account.fields(),
        Session { appStatus, username, password, qevPassword, qevSip, loginType, dndUntil, miniCrmAccess });
}

QString dndUntilToText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> dndUntilFromText(const QString &text)
{
    // Qt reads at most milliseconds: finer digits of the fraction are cut before parsing.
    static const QRegularExpression fraction(QStringLiteral("^([^.]*T[^.]*\\.\\d{3})\\d+"));
    QString input = text;
    if (const auto match = fraction.match(input); match.hasMatch())
        input = match.captured(1) + input.mid(match.capturedLength(0));
    QDateTime time = QDateTime::fromString(input, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toLocalTime();
}

User User::fromJson(const Json &json)
{
    const Account account = Account::fromJson(json);
    JsonReader reader(json, QStringLiteral("User"));
    AppStatus appStatus = AppStatus::fromJson(reader.requireObject("appStatus"));
    QString username = reader.requireString("username");
    QString password = reader.requireString("password");
    QString qevPassword = reader.requireString("qevPassword");
    QString qevSip = reader.requireString("qevSip");
    std::optional<QDateTime> dndUntil;
    if (const auto text = reader.optNullableString("dndUntil")) {
        dndUntil = dndUntilFromText(*text);
        if (!dndUntil)
            reader.fail("dndUntil", QStringLiteral("is not an ISO-8601 date and time"));
    }
    const std::optional<MiniCrmAccess> miniCrmAccess = reader.optRecord<MiniCrmAccess>("miniCrmAccess");
    const auto loginType = enumFromName<LoginType>(reader.requireString("loginType"));
    if (!loginType)
        reader.fail("loginType", QStringLiteral("names no LoginType"));
    return fromAccount(
        account, appStatus, username, password, qevPassword, qevSip, dndUntil, miniCrmAccess, *loginType);
}

Json User::toJson() const
{
    Json json = Json::object();
    json["appStatus"] = m_s.appStatus.toJson();
    json["username"] = toStdString(m_s.username);
    json["password"] = toStdString(m_s.password);
    json["qevPassword"] = toStdString(m_s.qevPassword);
    json["qevSip"] = toStdString(m_s.qevSip);
    json["apiToken"] = nullptr;
    json["crmIntegrationExists"] = nullptr;
    json["loginType"] = toStdString(enumName(m_s.loginType));
    json["dndUntil"] = m_s.dndUntil ? Json(toStdString(dndUntilToText(*m_s.dndUntil))) : Json(nullptr);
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
    if (c.miniCrmAccess)
        s.miniCrmAccess = c.miniCrmAccess;
    if (c.wrapUpTimeSettings)
        f.wrapUpTimeSettings = c.wrapUpTimeSettings;
    s.dndUntil = produceOr(c.dndUntil, s.dndUntil);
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
    return m_s.appStatus == o.m_s.appStatus && m_s.username == o.m_s.username
        && m_s.password == o.m_s.password && m_s.qevPassword == o.m_s.qevPassword
        && m_s.qevSip == o.m_s.qevSip && m_s.dndUntil == o.m_s.dndUntil
        && m_s.miniCrmAccess == o.m_s.miniCrmAccess && m_s.loginType == o.m_s.loginType
        && Account::operator==(o);
}

} // namespace qv
