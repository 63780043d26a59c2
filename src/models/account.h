#pragma once

// One project membership of the agent as the service returns it in the sign-in answer.

#include "models/debug_level.h"
#include "models/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

class Settings;

/// A department of the account: {"id": integer, "name": text}.
class AccountDepartment
{
public:
    AccountDepartment() = default;
    AccountDepartment(qint64 id, QString name)
        : m_id(id)
        , m_name(std::move(name))
    { }

    static AccountDepartment fromJson(const Json &json);
    Json toJson() const;

    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }

    bool operator==(const AccountDepartment &other) const = default;

private:
    qint64 m_id = 0;
    QString m_name;
};

/// After-call wrap-up: whether it is on, its length in seconds and the custom status used.
class WrapUpTimeSettings
{
public:
    static constexpr qint64 defaultDuration = 30;

    WrapUpTimeSettings() = default;
    WrapUpTimeSettings(bool enabled, qint64 duration, std::optional<qint64> customStatusId)
        : m_enabled(enabled)
        , m_duration(duration)
        , m_customStatusId(customStatusId)
    { }

    /// "enabled" (false), "duration" (30), "custom_status_id" (none) when absent or null.
    static WrapUpTimeSettings fromJson(const Json &json);
    Json toJson() const;

    bool enabled() const { return m_enabled; }
    qint64 duration() const { return m_duration; }
    std::optional<qint64> customStatusId() const { return m_customStatusId; }

    bool operator==(const WrapUpTimeSettings &other) const = default;

private:
    bool m_enabled = false;
    qint64 m_duration = defaultDuration;
    std::optional<qint64> m_customStatusId;
};

/// Access to the mini-CRM service: its token and the end of validity as the service wrote it.
class MiniCrmAccess
{
public:
    MiniCrmAccess() = default;
    MiniCrmAccess(QString token, QString expired)
        : m_token(std::move(token))
        , m_expired(std::move(expired))
    { }

    static MiniCrmAccess fromJson(const Json &json);
    /// {"expired", "token"}
    Json toJson() const;

    const QString &token() const { return m_token; }
    const QString &expired() const { return m_expired; }

    bool operator==(const MiniCrmAccess &other) const = default;

private:
    QString m_token;
    QString m_expired;
};

/// Push tokens known to the service, in the service's order; kept and written back as they came.
using PushTokens = std::vector<std::pair<QString, std::optional<QString>>>;

/**
 * @brief One project membership: project, API keys, the employee, SIP logins, departments,
 * CRM and power-dialer flags, TURN credentials, wrap-up settings and the settings copy.
 *
 * Equality covers every field except the settings copy.
 */
class Account
{
public:
    /// Every field of an account, in declaration order.
    struct Fields
    {
        qint64 id = 0;
        QString kongAuthKey;
        QString employeeFio;
        std::optional<QString> veskId;
        QString extensionNumber;
        qint64 staffId = 0;
        qint64 userId = 0;
        QString server;
        QString registrationServer;
        QString host;
        QList<AccountDepartment> departments;
        QStringList sipForQev;
        std::optional<QString> apiToken;
        std::optional<QString> userSocialNetworkId;
        bool crmIntegrationExists = false;
        bool crmIntegrationEnabled = false;
        bool disableRequestContactsDataToCRM = false;
        bool hasAccessToPowerDialer = false;
        bool campaignsHasNumbersForPowerDialer = false;
        std::shared_ptr<const Settings> settings;
        std::optional<PushTokens> pushTokens;
        std::optional<qint64> debugLevelCode;
        std::optional<qint64> turnTtl;
        std::optional<QString> turnPassword;
        std::optional<QStringList> turnServers;
        std::optional<WrapUpTimeSettings> wrapUpTimeSettings;
    };

    Account() = default;
    explicit Account(Fields fields)
        : m_f(std::move(fields))
    { }

    /// Reads one item of the sign-in answer or one stored account; throws JsonReadError.
    static Account fromJson(const Json &json);
    /// Every key but "settings"; absent optional values as null.
    Json toJson() const;

    const Fields &fields() const { return m_f; }

    qint64 id() const { return m_f.id; }
    /// The project id under the name the service's headers use.
    qint64 xProjectId() const { return m_f.id; }
    const QString &kongAuthKey() const { return m_f.kongAuthKey; }
    const QString &employeeFio() const { return m_f.employeeFio; }
    const std::optional<QString> &veskId() const { return m_f.veskId; }
    const QString &extensionNumber() const { return m_f.extensionNumber; }
    qint64 staffId() const { return m_f.staffId; }
    qint64 userId() const { return m_f.userId; }
    const QString &server() const { return m_f.server; }
    const QString &registrationServer() const { return m_f.registrationServer; }
    const QString &host() const { return m_f.host; }
    const QList<AccountDepartment> &departments() const { return m_f.departments; }
    const QStringList &sipForQev() const { return m_f.sipForQev; }
    const std::optional<QString> &apiToken() const { return m_f.apiToken; }
    const std::optional<QString> &userSocialNetworkId() const { return m_f.userSocialNetworkId; }
    bool crmIntegrationExists() const { return m_f.crmIntegrationExists; }
    bool crmIntegrationEnabled() const { return m_f.crmIntegrationEnabled; }
    bool disableRequestContactsDataToCRM() const { return m_f.disableRequestContactsDataToCRM; }
    bool hasAccessToPowerDialer() const { return m_f.hasAccessToPowerDialer; }
    bool campaignsHasNumbersForPowerDialer() const { return m_f.campaignsHasNumbersForPowerDialer; }
    /// The service's copy of the agent's settings; never null on an account read from JSON,
    /// always null on a User.
    const std::shared_ptr<const Settings> &settings() const { return m_f.settings; }
    const std::optional<PushTokens> &pushTokens() const { return m_f.pushTokens; }
    std::optional<qint64> debugLevelCode() const { return m_f.debugLevelCode; }
    /// The granted debug level; none when there is no code or no level has it.
    DebugLevel debugLevel() const { return debugLevelFromInt(m_f.debugLevelCode); }
    std::optional<qint64> turnTtl() const { return m_f.turnTtl; }
    const std::optional<QString> &turnPassword() const { return m_f.turnPassword; }
    const std::optional<QStringList> &turnServers() const { return m_f.turnServers; }
    const std::optional<WrapUpTimeSettings> &wrapUpTimeSettings() const { return m_f.wrapUpTimeSettings; }

    bool operator==(const Account &other) const;

protected:
    Fields m_f;
};

} // namespace qv
