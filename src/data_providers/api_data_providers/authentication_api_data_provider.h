#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/account.h"
#include "models/app_status.h"
#include "models/user.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

namespace qv {

/**
 * @brief The four sign-in calls of the application back end: the account list, the SIP
 * password of the chosen SIP login, the sign-out and the TURN credentials.
 *
 * The password never leaves the program: the calls carry a digest of it with a timestamp.
 */
class AuthenticationAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit AuthenticationAPIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent = nullptr);

    /// The agent's accounts, sorted; failures are passed on unconverted and not logged.
    QCoro::Task<QList<Account>> login(QString username, QString password, LoginType loginType);
    /// The SIP password of the first SIP login of `sips`.
    QCoro::Task<QString> authSips(QString username, QString password, QStringList sips, LoginType loginType,
        qint64 projectId, std::optional<QString> veskId);
    QCoro::Task<bool> logout(QStringList sips, qint64 projectId, LogoutInitiator initiator);
    /// The first item of the answer (an object with "turnServers", "turnPassword", "turnTtl").
    QCoro::Task<Json> getTurnCredentials(QString username, QString password, LoginType loginType);

    /// The digest sent in place of the password.
    static QString passwordDigest(
        const QString &login, const QString &password, LoginType loginType, const QString &timestamp);
    /// Sorts accounts by descending host when all have SIP logins for this program.
    static QList<Account> sortAccounts(QList<Account> accounts);

private:
    Json credentials(const QString &username, const QString &password, LoginType loginType) const;
};

} // namespace qv
