#pragma once

#include "models/contact_book/employee.h"
#include "models/mini_crm/client.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQmlIntegration>

namespace qv {

/// One row of a contact page: an icon, a title and the value as shown.
struct ContactPageRow
{
    Q_GADGET
    QML_VALUE_TYPE(contactPageRow)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString value MEMBER shown CONSTANT)

public:
    QString icon;
    QString title;
    /// The value cut to the page's contact length.
    QString shown;
    /// The value itself.
    QString value;
    /// "ext", "sip", "outerSip", "phone", "unknown", "email", "messenger".
    QString kind;
    bool operator==(const ContactPageRow &) const = default;
};

/**
 * @brief What the colleague's contact page shows, and how the contact book that opened it
 * was open: to transfer the current call, to start a new call, or in its own tab.
 *
 * The colleague is the agent when the opener says so (the same extension) or when the
 * service marks the entry as the current user's.
 */
class ContactPageArgs
{
    Q_GADGET
    QML_VALUE_TYPE(contactPageArgs)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isOffline READ isOffline CONSTANT)
    Q_PROPERTY(QList<qv::ContactPageRow> rows READ rows CONSTANT)

public:
    ContactPageArgs() = default;
    ContactPageArgs(
        Employee employee, bool isCurrentUser, bool isTransferCall = false, bool isNewCall = false)
        : m_employee(std::move(employee))
        // The service marks the agent's own entry; the extension alone misses an agent whose
        // extension the contact book spells otherwise.
        , m_isCurrentUser(isCurrentUser || m_employee.isCurrentUser())
        , m_isTransferCall(isTransferCall)
        , m_isNewCall(isNewCall)
    { }

    const Employee &employee() const { return m_employee; }
    bool isCurrentUser() const { return m_isCurrentUser; }
    bool isTransferCall() const { return m_isTransferCall; }
    bool isNewCall() const { return m_isNewCall; }

    /// The untranslated title of the mode ("Transfer to", "New call", "Contact Info").
    QString title() const;
    QString name() const { return m_employee.fio(); }
    bool isOffline() const;
    QList<ContactPageRow> rows() const;
    /// Whether a tap on the row uses its number: never on the agent's own page, which offers
    /// neither a call nor a transfer to the agent.
    bool canDial(const ContactPageRow &row) const;

    bool operator==(const ContactPageArgs &) const = default;

private:
    Employee m_employee;
    bool m_isCurrentUser = false;
    bool m_isTransferCall = false;
    bool m_isNewCall = false;
};

/// What the client's contact page shows; the menu is offered when neither flag is set.
class ContactPageClientArgs
{
    Q_GADGET
    QML_VALUE_TYPE(contactPageClientArgs)
    Q_PROPERTY(QString fullName READ fullName CONSTANT)
    Q_PROPERTY(QString organizations READ organizations CONSTANT)
    Q_PROPERTY(bool isImportedFromPhone READ isImportedFromPhone CONSTANT)
    Q_PROPERTY(bool hasPhone READ hasPhone CONSTANT)
    Q_PROPERTY(bool hasClientId READ hasClientId CONSTANT)
    Q_PROPERTY(bool showMenu READ showMenu CONSTANT)
    Q_PROPERTY(bool canRemove READ canRemove CONSTANT)
    Q_PROPERTY(QList<qv::ContactPageRow> rows READ rows CONSTANT)

public:
    ContactPageClientArgs() = default;
    ContactPageClientArgs(Client client, bool crmIntegrationExists, bool isMenuHidden = false)
        : m_client(std::move(client))
        , m_crmIntegrationExists(crmIntegrationExists)
        , m_isMenuHidden(isMenuHidden)
    { }

    const Client &client() const { return m_client; }
    bool crmIntegrationExists() const { return m_crmIntegrationExists; }
    QString fullName() const { return m_client.fullName(); }
    QString organizations() const { return m_client.organizations().getNames(); }
    bool isImportedFromPhone() const { return m_client.isImportedFromPhone(); }
    bool hasPhone() const { return m_client.hasPhone(); }
    bool hasClientId() const { return !m_client.googleClientId().value_or(QString()).isEmpty(); }
    bool showMenu() const { return !m_crmIntegrationExists && !m_isMenuHidden; }
    bool canRemove() const { return m_client.id().has_value(); }
    QList<ContactPageRow> rows() const;

    bool operator==(const ContactPageClientArgs &) const = default;

private:
    Client m_client;
    bool m_crmIntegrationExists = false;
    bool m_isMenuHidden = false;
};

} // namespace qv
