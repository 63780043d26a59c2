/*
 * Reads and writes mini-CRM client cards and builds changed copies of them. A client has no
 * setters: a change copies its Fields, alters the copy and wraps it in a new Client. The contacts
 * are kept as separate lists of phones, e-mail addresses and messengers, and the main contact is
 * picked from the first two.
 */
#include "models/mini_crm/client.h"

namespace qv {

Client Client::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("Client"));
    Fields f;
    f.atId = r.requireString("@id");
    f.atType = r.requireString("@type");
    f.id = r.optNullableInt("id");
    f.projectId = r.requireInt("projectId");
    f.fullName = r.requireString("fullName");
    f.contactLink = r.optNullableString("contactLink");
    f.leadLink = r.optNullableString("leadLink");
    f.dealLink = r.optNullableString("dealLink");
    f.responsible = r.optNullableString("responsible");
    f.externalId = r.optNullableString("externalId");
    f.leadId = r.optNullableString("leadId");
    f.staffId = r.optNullableString("staffId");
    f.googleClientId = r.optNullableString("googleClientId");
    f.origin = r.optNullableString("origin");
    f.syncedAt = r.optNullableString("syncedAt");
    // The key must be present even for a client without contacts; an empty array gives three empty
    // lists.
    f.contactDirections = ClientContacts::fromJson(r.requireArray("contactDirections"));
    f.organizations = Organizations::fromJson(r.requireArray("organizations"));
    // Nothing is stored for the picture, so a client read from JSON has no photo.
    if (r.hasValue("photo"))
        r.fail("photo", QStringLiteral("is not null"));
    f.isImportedFromPhone = r.optBool("isImportedFromPhone");
    return Client(std::move(f));
}

Json Client::toJson() const
{
    Json json;
    json["@id"] = toStdString(m.atId);
    json["@type"] = toStdString(m.atType);
    // An unsaved client's id is written as null, so the key is there in either case.
    json["id"] = m.id ? Json(*m.id) : Json();
    json["projectId"] = m.projectId;
    json["fullName"] = toStdString(m.fullName);
    json["contactLink"] = optionalText(m.contactLink);
    json["leadLink"] = optionalText(m.leadLink);
    json["dealLink"] = optionalText(m.dealLink);
    json["responsible"] = optionalText(m.responsible);
    json["externalId"] = optionalText(m.externalId);
    json["leadId"] = optionalText(m.leadId);
    json["staffId"] = optionalText(m.staffId);
    json["googleClientId"] = optionalText(m.googleClientId);
    json["origin"] = optionalText(m.origin);
    json["syncedAt"] = optionalText(m.syncedAt);
    json["contactDirections"] = m.contactDirections.toJson();
    json["organizations"] = m.organizations.toJson();
    // The service takes no picture through this form.
    json["photo"] = nullptr;
    json["isImportedFromPhone"] = m.isImportedFromPhone;
    return json;
}

// The id stays none and "@id" and "@type" stay empty texts, which is how toJson then writes them.
Client Client::newClientFromTemplate(const ClientContact &contact, const QString &fullName,
    const std::optional<QString> &googleClientId, qint64 projectId)
{
    // The contact's own kind picks the list; whatever is neither phone nor email, the unknown kind
    // included, lands among the messengers.
    QList<ClientContact> phones, emails, messengers;
    if (contact.type() == ClientContactType::phone)
        phones.append(contact);
    else if (contact.type() == ClientContactType::email)
        emails.append(contact);
    else
        messengers.append(contact);
    Fields f;
    f.projectId = projectId;
    f.fullName = fullName;
    f.googleClientId = googleClientId;
    // The three links are set to an empty text rather than left absent, and a comparison tells
    // these two apart.
    f.contactLink = QString();
    f.leadLink = QString();
    f.dealLink = QString();
    f.contactDirections = ClientContacts(std::move(phones), std::move(emails), std::move(messengers));
    return Client(std::move(f));
}

// `type` alone picks the list and contact.type() is not consulted, so the caller must pass
// matching ones. A phone added to the e-mail list would be written with its own type and sorted
// under phones on the next read.
Client Client::addNewContact(const Client &client, const ClientContact &contact, ClientContactType type)
{
    const ClientContacts &current = client.contactDirections();
    QList<ClientContact> phones = current.phones();
    QList<ClientContact> emails = current.emails();
    QList<ClientContact> messengers = current.messengers();
    // Refers to one of the local copies above, so the append does not touch the client passed in.
    QList<ClientContact> &list = type == ClientContactType::phone ? phones
        : type == ClientContactType::email                        ? emails
                                                                  : messengers;
    // With four entries the fifth is appended; with five the contact is left out, which a caller
    // can tell by comparing the list sizes.
    if (list.size() < maxContactsPerType)
        list.append(contact);
    return client.copyWith(ClientContacts(std::move(phones), std::move(emails), std::move(messengers)));
}

Client Client::copyWith(ClientContacts contactDirections) const
{
    Fields f = m;
    f.contactDirections = std::move(contactDirections);
    return Client(std::move(f));
}

// A client with messengers alone has no main contact, although hasAnyContact() is true for it.
std::optional<ClientContact> Client::mainContact() const
{
    if (hasPhone())
        return m.contactDirections.phones().first();
    if (hasEmail())
        return m.contactDirections.emails().first();
    return std::nullopt;
}

// Unlike mainContact(), this does not fall back to an e-mail address.
std::optional<ClientContact> Client::getMainPhone() const
{
    if (hasPhone())
        return m.contactDirections.phones().first();
    return std::nullopt;
}

} // namespace qv
