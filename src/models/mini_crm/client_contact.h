#pragma once

#include "models/enum_names_macro.h"
#include "models/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

/// The kind of a client's contact direction.
enum class ClientContactType { phone, email, messenger, unknown };

/// Translated texts of a contact kind in the client form.
namespace ClientContactTypeTexts {
QString contactHitText(ClientContactType type); ///< the input hint
QString addButtonText(ClientContactType type); ///< "" for unknown
QString toManyContactsText(ClientContactType type); ///< the limit warning; "" for unknown
} // namespace ClientContactTypeTexts

/// One contact direction (phone, e-mail, messenger link) of a mini-CRM client.
class ClientContact
{
public:
    struct Fields
    {
        std::optional<QString> atId;
        qint64 id = 0;
        ClientContactType type = ClientContactType::unknown;
        QString name;
        QString value;
        bool isNew = false;
    };

    ClientContact() = default;
    explicit ClientContact(Fields fields)
        : m(std::move(fields))
    { }

    /// A direction made in the application, not yet saved: no "@id", the label "work",
    /// `isNew` and an id no other direction of this run has (negative, so it never
    /// meets a saved one).
    static ClientContact newContact(ClientContactType type, QString value);
    /// A fresh id for a direction made in the application.
    static qint64 freshLocalId();

    /// "type" is matched lower-cased; "@type" must be text or null and "deleted" a flag
    /// or null.
    static ClientContact fromJson(const Json &json);
    Json toJson() const;

    const std::optional<QString> &atId() const { return m.atId; }
    qint64 id() const { return m.id; }
    ClientContactType type() const { return m.type; }
    const QString &name() const { return m.name; }
    const QString &value() const { return m.value; }
    bool isNew() const { return m.isNew; }

    /// Compares type, name, value and id.
    bool operator==(const ClientContact &other) const;

private:
    Fields m;
};

/// A client's contact directions split by kind.
class ClientContacts
{
public:
    ClientContacts() = default;
    ClientContacts(QList<ClientContact> phones, QList<ClientContact> emails, QList<ClientContact> messengers)
        : m_phones(std::move(phones))
        , m_emails(std::move(emails))
        , m_messengers(std::move(messengers))
    { }

    static ClientContacts empty() { return {}; }
    /// Splits a "contactDirections" list; unknown directions are dropped; a "type" that
    /// names no kind fails the read.
    static ClientContacts fromJson(const Json &list);
    /// The directions as one list: phones, e-mails, messenger links.
    Json toJson() const;

    ClientContacts copyWith(
        QList<ClientContact> emails, QList<ClientContact> messengers, QList<ClientContact> phones) const;
    /// Copies without the directions of `type` whose id is `id`; unknown removes nothing.
    static ClientContacts removeDirection(const ClientContacts &contacts, ClientContactType type, qint64 id);

    const QList<ClientContact> &phones() const { return m_phones; }
    const QList<ClientContact> &emails() const { return m_emails; }
    const QList<ClientContact> &messengers() const { return m_messengers; }

    bool operator==(const ClientContacts &) const = default;

private:
    QList<ClientContact> m_phones;
    QList<ClientContact> m_emails;
    QList<ClientContact> m_messengers;
};

/// The value of a form row's "Delete" menu item.
struct DeleteDirection
{
    qint64 id = 0;
    ClientContactType type = ClientContactType::unknown;
    bool operator==(const DeleteDirection &) const = default;
};

} // namespace qv

QV_ENUM_NAMES(ClientContactType, "phone", "email", "messenger", "unknown")
