#pragma once

#include "models/mini_crm/client.h"
#include "models/mini_crm/client_contact.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQmlIntegration>

#include <optional>

namespace qv {

/**
 * @brief What the client form is opened with: a new client from a template (create), a stored
 * client (edit), or a stored client with one number to add (add).
 *
 * `callerBloc` is the controller of the page that opened the form; its data is reloaded
 * after a save. Compared by the fields each kind names: the flags and the caller, plus the
 * template (create), the id (edit) or the id, contact and client (add).
 */
class ContactPageClientActionArgs
{
    Q_GADGET
    QML_VALUE_TYPE(contactPageClientActionArgs)
    Q_PROPERTY(bool isCreate READ isCreate CONSTANT)
    Q_PROPERTY(bool isAdd READ isAdd CONSTANT)
    Q_PROPERTY(bool isDisabledSaveBtn READ isDisabledSaveBtn CONSTANT)
    Q_PROPERTY(bool crmIntegrationExists READ crmIntegrationExists CONSTANT)

public:
    enum class Kind { create, edit, add };

    ContactPageClientActionArgs() = default;

    static ContactPageClientActionArgs create(
        bool crmIntegrationExists, bool isDisabledSaveBtn, QObject *callerBloc, Client client);
    static ContactPageClientActionArgs edit(bool crmIntegrationExists, bool isDisabledSaveBtn,
        QObject *callerBloc, qint64 id, std::optional<QString> number = {});
    static ContactPageClientActionArgs add(bool crmIntegrationExists, bool isDisabledSaveBtn,
        QObject *callerBloc, qint64 id, ClientContact contact);

    Kind kind() const { return m_kind; }
    bool isCreate() const { return m_kind == Kind::create; }
    bool isAdd() const { return m_kind == Kind::add; }
    bool crmIntegrationExists() const { return m_crmIntegrationExists; }
    bool isDisabledSaveBtn() const { return m_isDisabledSaveBtn; }
    QObject *callerBloc() const { return m_callerBloc; }
    const std::optional<Client> &client() const { return m_client; }
    /// The stored client's id (edit, add); the template's id, none, for create.
    std::optional<qint64> id() const;
    const std::optional<ClientContact> &contact() const { return m_contact; }
    /// The number the form was opened for: none (create), the given one (edit), the
    /// added contact's value (add).
    std::optional<QString> number() const;

    bool operator==(const ContactPageClientActionArgs &other) const;

private:
    Kind m_kind = Kind::create;
    bool m_crmIntegrationExists = false;
    bool m_isDisabledSaveBtn = false;
    QPointer<QObject> m_callerBloc;
    std::optional<Client> m_client;
    std::optional<qint64> m_id;
    std::optional<QString> m_number;
    std::optional<ClientContact> m_contact;
};

} // namespace qv
