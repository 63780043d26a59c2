#pragma once

#include "models/json.h"
#include "models/mini_crm/client_contact.h"
#include "models/mini_crm/organization.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// One mini-CRM client card. Compared by all its fields.
class Client
{
public:
    /// Directions of one kind a client can hold.
    static constexpr qsizetype maxContactsPerType = 5;

    struct Fields
    {
        QString atId;
        QString atType;
        std::optional<qint64> id; ///< none for a client not yet saved
        qint64 projectId = 0;
        QString fullName;
        std::optional<QString> contactLink;
        std::optional<QString> leadLink;
        std::optional<QString> dealLink;
        std::optional<QString> responsible;
        std::optional<QString> externalId;
        std::optional<QString> leadId;
        std::optional<QString> staffId;
        std::optional<QString> googleClientId;
        std::optional<QString> origin;
        std::optional<QString> syncedAt;
        ClientContacts contactDirections;
        Organizations organizations;
        std::optional<QByteArray> photo;
        bool isImportedFromPhone = false;
        bool operator==(const Fields &) const = default;
    };

    Client() = default;
    explicit Client(Fields fields)
        : m(std::move(fields))
    { }

    /// Reads a client card; a non-null "photo" fails the read.
    static Client fromJson(const Json &json);
    Json toJson() const;

    /// A new, unsaved client around one direction.
    static Client newClientFromTemplate(const ClientContact &contact, const QString &fullName,
        const std::optional<QString> &googleClientId, qint64 projectId);
    /// `client` with `contact` appended to the list of `type` while it holds fewer than
    /// five; unchanged otherwise.
    static Client addNewContact(const Client &client, const ClientContact &contact, ClientContactType type);

    Client copyWith(ClientContacts contactDirections) const;

    const QString &atId() const { return m.atId; }
    const QString &atType() const { return m.atType; }
    const std::optional<qint64> &id() const { return m.id; }
    qint64 projectId() const { return m.projectId; }
    const QString &fullName() const { return m.fullName; }
    const std::optional<QString> &contactLink() const { return m.contactLink; }
    const std::optional<QString> &leadLink() const { return m.leadLink; }
    const std::optional<QString> &dealLink() const { return m.dealLink; }
    const std::optional<QString> &responsible() const { return m.responsible; }
    const std::optional<QString> &externalId() const { return m.externalId; }
    const std::optional<QString> &leadId() const { return m.leadId; }
    const std::optional<QString> &staffId() const { return m.staffId; }
    const std::optional<QString> &googleClientId() const { return m.googleClientId; }
    const std::optional<QString> &origin() const { return m.origin; }
    const std::optional<QString> &syncedAt() const { return m.syncedAt; }
    const ClientContacts &contactDirections() const { return m.contactDirections; }
    const Organizations &organizations() const { return m.organizations; }
    const std::optional<QByteArray> &photo() const { return m.photo; }
    bool isImportedFromPhone() const { return m.isImportedFromPhone; }
    const Fields &fields() const { return m; }

    bool hasPhone() const { return !m.contactDirections.phones().isEmpty(); }
    bool hasEmail() const { return !m.contactDirections.emails().isEmpty(); }
    bool hasMessenger() const { return !m.contactDirections.messengers().isEmpty(); }
    bool hasMainContact() const { return hasPhone() || hasEmail(); }
    bool hasAnyContact() const { return hasMainContact() || hasMessenger(); }
    /// The first phone, else the first e-mail address, else none.
    std::optional<ClientContact> mainContact() const;
    /// The first phone, or none.
    std::optional<ClientContact> getMainPhone() const;

    bool operator==(const Client &) const = default;

private:
    Fields m;
};

/// One loaded page of mini-CRM clients.
class ClientsData
{
public:
    ClientsData() = default;
    ClientsData(QList<Client> clients, qint64 totalItems, qint64 currentPage, qint64 nextPage)
        : m_clients(std::move(clients))
        , m_totalItems(totalItems)
        , m_currentPage(currentPage)
        , m_nextPage(nextPage)
    { }

    /// The same page numbers and total with another client list.
    ClientsData copyWith(QList<Client> clients) const
    {
        return { std::move(clients), m_totalItems, m_currentPage, m_nextPage };
    }

    const QList<Client> &clients() const { return m_clients; }
    qint64 totalItems() const { return m_totalItems; }
    qint64 currentPage() const { return m_currentPage; }
    qint64 nextPage() const { return m_nextPage; }

    bool operator==(const ClientsData &) const = default;

private:
    QList<Client> m_clients;
    qint64 m_totalItems = 0;
    qint64 m_currentPage = 0;
    qint64 m_nextPage = 0;
};

} // namespace qv
