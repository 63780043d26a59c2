#pragma once

// The signed-in agent: the chosen account plus what the sign-in adds.

#include "models/account.h"
#include "models/app_status.h"
#include "models/enum_names.h"
#include "models/value_producer.h"

#include <QDateTime>

namespace qv {

/// How the agent signed in; stored and sent by name.
enum class LoginType { googleOauth, appleOauth, credentials };

template<> struct EnumNames<LoginType>
{
    static constexpr const char *type = "LoginType";
    static constexpr std::array<const char *, 3> names { "googleOauth", "appleOauth", "credentials" };
};

/**
 * @brief The signed-in agent: an Account (without settings copy and push tokens) with the
 * presence status, credentials, SIP login and password, login type, do-not-disturb end and
 * mini-CRM access. Stored as "_user".
 */
class User : public Account
{
public:
    /// What the sign-in adds to the account.
    struct Session
    {
        AppStatus appStatus;
        QString username;
        QString password;
        QString qevPassword;
        QString qevSip;
        LoginType loginType = LoginType::credentials;
        std::optional<QDateTime> dndUntil;
        std::optional<MiniCrmAccess> miniCrmAccess;
        /// The microseconds past `dndUntil`'s last whole millisecond (0-999), as its stored
        /// text gave them: a time written elsewhere to the microsecond is written back so.
        int dndUntilMicroseconds = 0;
    };

    /// copyWith inputs. Plain values: an omitted input keeps the field. Producers: an omitted
    /// producer keeps the field, a given one replaces it with its answer (none clears).
    struct Changes
    {
        std::optional<AppStatus> appStatus {};
        std::optional<bool> campaignsHasNumbersForPowerDialer {};
        std::optional<bool> hasAccessToPowerDialer {};
        std::optional<MiniCrmAccess> miniCrmAccess {};
        std::optional<WrapUpTimeSettings> wrapUpTimeSettings {};
        Clearable<QDateTime> dndUntil {};
        Clearable<qint64> turnTtl {};
        Clearable<QString> turnPassword {};
        Clearable<QStringList> turnServers {};
    };

    User() = default;

    /// Every field of `account` but its settings copy and push tokens, plus the sign-in values.
    static User fromAccount(const Account &account, const AppStatus &appStatus, const QString &username,
        const QString &password, const QString &qevPassword, const QString &qevSip,
        const std::optional<QDateTime> &dndUntil, const std::optional<MiniCrmAccess> &miniCrmAccess,
        LoginType loginType);

    /// Reads the stored form; throws JsonReadError.
    static User fromJson(const Json &json);
    /// The session keys first, then every Account key ("pushTokens" null, no "settings").
    Json toJson() const;

    User copyWith(const Changes &changes) const;

    /// The login name sent when the stored user signs in again.
    QString getUserNameForLogin() const;

    const Session &session() const { return m_s; }
    const AppStatus &appStatus() const { return m_s.appStatus; }
    const QString &username() const { return m_s.username; }
    const QString &password() const { return m_s.password; }
    const QString &qevPassword() const { return m_s.qevPassword; }
    const QString &qevSip() const { return m_s.qevSip; }
    LoginType loginType() const { return m_s.loginType; }
    const std::optional<QDateTime> &dndUntil() const { return m_s.dndUntil; }
    int dndUntilMicroseconds() const { return m_s.dndUntilMicroseconds; }
    const std::optional<MiniCrmAccess> &miniCrmAccess() const { return m_s.miniCrmAccess; }

    /// For log lines: ids and logins only, never credentials.
    QString toString() const;

    bool operator==(const User &other) const;

private:
    User(Account::Fields fields, Session session);

    Session m_s;
};

/// The stored text of a do-not-disturb end: local time "yyyy-MM-ddTHH:mm:ss.zzz", followed by
/// three more digits for the `microseconds` past the millisecond when they are not 0.
QString dndUntilToText(const QDateTime &time, int microseconds = 0);
/// A do-not-disturb end read from its text, in local time, with the microseconds past its
/// millisecond.
struct DndUntilTime
{
    QDateTime time;
    int microseconds = 0;
};
/// Reads an ISO-8601 date and time: extended or basic form, "T" or a blank between date and
/// time, the time down to the hour, a fraction of the second after "." or "," (digits past
/// the microsecond are dropped), and "Z" or an offset, which convert to local time. None when
/// the text is no such date.
std::optional<DndUntilTime> dndUntilFromText(const QString &text);

} // namespace qv
