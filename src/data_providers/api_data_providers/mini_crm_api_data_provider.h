#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/account.h"
#include "models/crm/crm_call_data.h"
#include "models/mini_crm/client.h"
#include "models/mini_crm/text_field_data.h"
#include "models/user.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

/**
 * @brief REST client of the built-in mini-CRM (JSON-LD with Hydra collections): the
 * bearer token, client cards page by page, one card, saving and deleting cards, and the
 * card of a caller by number.
 *
 * Every instance has its own ApiClient: the bearer token and project header set here stay
 * on this instance's client and never reach another provider.
 */
class MiniCrmAPIDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    static constexpr int itemsPerPage = 50;

    explicit MiniCrmAPIDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    /// A token for the user (`id` the user id, `apitoken` the account's API token), valid an hour.
    QCoro::Task<MiniCrmAccess> getAccess(QString id, QString apitoken);
    /// One page (from 1) of 50 cards; an empty search text lists every card.
    QCoro::Task<ClientsData> getClientsList(qint64 page, QString search, User user);
    QCoro::Task<Client> getClientById(QString id, User user);
    /// The caller's card by number, or by card id when one is given; an empty record when none.
    QCoro::Task<CRMCallData> getCallerDataFromMiniCRM(User user, QString number, std::optional<QString> id);
    /// Creates a card (clientId none) or changes one; the saved card.
    QCoro::Task<Client> saveClient(
        User user, QList<TextFieldData> fields, std::optional<QString> clientId, QString fullName);
    /// Deletes a whole card.
    QCoro::Task<> removeClientContact(User user, QString contactId);

    // Pieces of the operations (public for their tables of cases).
    /// `now` plus one hour as "yyyy-MM-dd HH:mm:ss" (local time).
    static QString expiryFrom(const QDateTime &now);
    static QString clientsListUrl(const QString &base, qint64 page, const QString &search);
    static QString callerSearchUrl(
        const QString &base, const QString &number, const std::optional<QString> &id);
    static ClientsData readClientsPage(const Json &answer, qint64 requestedPage);
    static CRMCallData readCallerData(const Json &answer, bool byId);
    static Json saveBody(const QList<TextFieldData> &fields, qint64 projectId, const QString &fullName);

private:
    void setProjectHeaders(const User &user, bool jsonLd = false);
};

} // namespace qv
