#pragma once

#include "models/mini_crm/client.h"
#include "models/mini_crm/text_field_data.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace qv {

class MiniCrmAPIDataProvider;
class UserDataProvider;

/**
 * @brief The mini-CRM operations of the client form and the client page: read one client,
 * save one, delete one. Each renews the mini-CRM token first when less than a minute of it
 * is left. Failures reach the caller.
 */
class ClientFormGateway
{
public:
    ClientFormGateway(std::shared_ptr<UserDataProvider> users, MiniCrmAPIDataProvider *provider);

    QCoro::Task<Client> getClientById(QString id);
    /// Creates the client (no id: POST) or changes it (PUT); the saved client.
    QCoro::Task<Client> saveClient(QList<TextFieldData> fields, std::optional<qint64> id, QString fullName);
    QCoro::Task<> removeClient(QString id);

private:
    MiniCrmAPIDataProvider &provider();

    std::shared_ptr<UserDataProvider> m_users;
    QPointer<MiniCrmAPIDataProvider> m_provider;
};

} // namespace qv
