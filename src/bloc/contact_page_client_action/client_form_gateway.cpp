/*
 * Runs the mini-CRM calls that read, save and delete a client. Each call first asks provider() for
 * a usable API, then awaits refreshMiniCrmUser() and passes the user it returns to the request.
 * Nothing is caught here, so a failure of either step surfaces where the caller awaits the task.
 */
#include "bloc/contact_page_client_action/client_form_gateway.h"

#include "app/app_logs.h"
#include "data_providers/api_data_providers/mini_crm_api_data_provider.h"
#include "data_providers/store_data_providers/user_data_provider.h"
#include "repositories/mini_crm_repository.h"

#include <stdexcept>

namespace qv {

ClientFormGateway::ClientFormGateway(
    std::shared_ptr<UserDataProvider> users, MiniCrmAPIDataProvider *provider)
    : m_users(std::move(users))
    , m_provider(provider)
{ }

MiniCrmAPIDataProvider &ClientFormGateway::provider()
{
    // The provider is held weakly and becomes null once it is destroyed, so this is tested at each
    // call and not just at construction.
    if (!m_provider || !m_users)
        throw std::runtime_error("The mini-CRM is not available");
    return *m_provider;
}

// The id is taken by value because the coroutine suspends before using it; a reference could
// outlive the caller's string.
QCoro::Task<Client> ClientFormGateway::getClientById(QString id)
{
    log.d("ClientFormGateway", QStringLiteral("getClientById: ") + id);
    MiniCrmAPIDataProvider &api = provider();
    const User user = co_await refreshMiniCrmUser(*m_users, api);
    co_return co_await api.getClientById(id, user);
}

QCoro::Task<Client> ClientFormGateway::saveClient(
    QList<TextFieldData> fields, std::optional<qint64> id, QString fullName)
{
    log.d("ClientFormGateway", QStringLiteral("saveClient: rows:") + QString::number(fields.size()));
    MiniCrmAPIDataProvider &api = provider();
    const User user = co_await refreshMiniCrmUser(*m_users, api);
    // No id stays none and is not sent as an empty string, since that absence is what makes the
    // save create a client.
    const std::optional<QString> clientId = id ? std::optional<QString>(QString::number(*id)) : std::nullopt;
    co_return co_await api.saveClient(user, fields, clientId, fullName);
}

QCoro::Task<> ClientFormGateway::removeClient(QString id)
{
    log.d("ClientFormGateway", QStringLiteral("removeClient: ") + id);
    MiniCrmAPIDataProvider &api = provider();
    const User user = co_await refreshMiniCrmUser(*m_users, api);
    co_await api.removeClientContact(user, id);
}

} // namespace qv
