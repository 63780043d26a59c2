#pragma once

#include "models/mini_crm/client.h"
#include "models/mini_crm/text_field_data.h"
#include "models/user.h"
#include "services/helpers/task_scope.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class MiniCrmAPIDataProvider;
class UserDataProvider;

/// The current moment; tests give their own.
using MiniCrmClock = std::function<QDateTime()>;

/**
 * The stored user with a mini-CRM token that stays valid for at least one more minute: a
 * user without a token, or whose token ends sooner, gets a new one from the mini-CRM
 * (stored with the user). Fails when no user is stored or no token can be had.
 *
 * Renewals are shared per account (the store the user is kept in, the project and the user):
 * while one renewal runs, every other caller that finds the token stale waits for it instead
 * of asking the mini-CRM again (one login request, one stored token), whichever repository,
 * client form or user provider it comes from.
 */
QCoro::Task<User> refreshMiniCrmUser(
    UserDataProvider &users, MiniCrmAPIDataProvider &provider, MiniCrmClock now = {});

/// Reads a stored expiry: the UTC form we write ("yyyy-MM-ddTHH:mm:ssZ"), or the older
/// local-time form "yyyy-MM-dd HH:mm:ss"; an invalid date when it is neither.
QDateTime parseMiniCrmExpiry(const QString &text);
/// The expiry we store: `moment` in UTC, ISO form with a "Z".
QString formatMiniCrmExpiry(const QDateTime &moment);

/**
 * @brief The base of every repository that talks to the project's built-in mini-CRM: keeps
 * the mini-CRM access token in the stored user, renews it when less than a minute is left,
 * and offers the client-card operations. Failures reach the caller unchanged.
 */
class MiniCrmRepository
{
public:
    MiniCrmRepository(std::shared_ptr<UserDataProvider> userDataProvider,
        std::unique_ptr<MiniCrmAPIDataProvider> provider, MiniCrmClock now = {});
    virtual ~MiniCrmRepository();

    MiniCrmAPIDataProvider *provider() const { return m_provider.get(); }
    MiniCrmAPIDataProvider *miniCrmProvider() const { return m_provider.get(); }

    /// The stored user with a token valid for at least one more minute.
    QCoro::Task<User> refreshUser();
    /// A new token, stored in the user; the stored user.
    QCoro::Task<User> refreshAccess();
    /// A new token, stored in the user.
    QCoro::Task<MiniCrmAccess> getAccess();

    QCoro::Task<Client> getClientById(QString id);
    /// Creates the client (`id` none) or replaces it; the client as the mini-CRM stored it.
    QCoro::Task<Client> saveClient(
        QList<std::optional<TextFieldData>> contactDirections, std::optional<qint64> id, QString fullName);
    /// Page 1 of the clients matching `search`.
    QCoro::Task<ClientsData> getClientsList(QString search);

protected:
    const std::shared_ptr<UserDataProvider> &userDataProvider() const { return m_userDataProvider; }
    QDateTime now() const;

private:
    std::shared_ptr<UserDataProvider> m_userDataProvider;
    std::unique_ptr<MiniCrmAPIDataProvider> m_provider;
    MiniCrmClock m_now;
    TaskScope m_scope; // last: its coroutines end before what they use goes
};

} // namespace qv
