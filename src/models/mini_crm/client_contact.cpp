/*
 * Reads, writes and edits the contact directions of a client and supplies the interface texts for
 * each kind. In JSON the directions form one flat list, which is sorted by type into phones,
 * e-mail addresses and messengers on reading and joined in that order on writing. The order within
 * a kind survives this round trip, but the mixture of kinds does not. Contacts created locally
 * take negative ids from a counter shared by the whole program.
 */
#include "models/mini_crm/client_contact.h"

#include "models/json_reader_extension.h"

#include <QCoreApplication>

#include <atomic>

namespace qv {

namespace ClientContactTypeTexts {

// The unknown kind leaves the switch and gets a general prompt, whereas the two functions below
// return an empty text for it.
QString contactHitText(ClientContactType type)
{
    switch (type) {
    case ClientContactType::phone:
        return QCoreApplication::translate("qv", "Enter phone number");
    case ClientContactType::email:
        return QCoreApplication::translate("qv", "Enter email address");
    case ClientContactType::messenger:
        return QCoreApplication::translate("qv", "Enter messenger data");
    case ClientContactType::unknown:
        break;
    }
    return QCoreApplication::translate("qv", "Enter name");
}

QString addButtonText(ClientContactType type)
{
    switch (type) {
    case ClientContactType::phone:
        return QCoreApplication::translate("qv", "Add new number");
    case ClientContactType::email:
        return QCoreApplication::translate("qv", "Add new email");
    case ClientContactType::messenger:
        return QCoreApplication::translate("qv", "Add new messenger");
    case ClientContactType::unknown:
        break;
    }
    return {};
}

// The 5 is written out in these texts and must be changed together with
// Client::maxContactsPerType.
QString toManyContactsText(ClientContactType type)
{
    switch (type) {
    case ClientContactType::phone:
        return QCoreApplication::translate("qv", "You can add up to 5 numbers to the contact");
    case ClientContactType::email:
        return QCoreApplication::translate("qv", "You can add up to 5 emails to the contact");
    case ClientContactType::messenger:
        return QCoreApplication::translate("qv", "You can add up to 5 messenger links to the contact");
    case ClientContactType::unknown:
        break;
    }
    return {};
}

} // namespace ClientContactTypeTexts

namespace {

// Used for a single contact and for sorting a list, so both judge the kind in the same way.
ClientContactType readContactType(const JsonReader &r)
{
    const QString name = r.requireString("type");
    // Lower-casing first lets a type sent in capitals match a lower-case enum name.
    const auto type = enumFromName<ClientContactType>(name.toLower());
    // The call to fail must not return, because the line after it dereferences the optional.
    if (!type)
        r.fail("type", QStringLiteral("names no contact kind: ") + name);
    return *type;
}

void appendContacts(const QList<ClientContact> &list, Json &out)
{
    for (const auto &contact : list)
        out.push_back(contact.toJson());
}

} // namespace

qint64 ClientContact::freshLocalId()
{
    // fetch_sub returns the value before the subtraction, so the calls yield -1, -2, -3 and so on.
    // Being atomic, it gives two threads different ids; the count starts again with each run of
    // the program.
    static std::atomic<qint64> next { -1 };
    return next.fetch_sub(1);
}

// The fresh id lets removeDirection and the comparison tell two new contacts with the same value
// apart. toJson writes this negative id but not the isNew mark.
ClientContact ClientContact::newContact(ClientContactType type, QString value)
{
    return ClientContact({ .atId = std::nullopt,
        .id = freshLocalId(),
        .type = type,
        .name = QStringLiteral("work"),
        .value = std::move(value),
        .isNew = true });
}

ClientContact ClientContact::fromJson(const Json &json)
{
    const JsonReader r(json, QStringLiteral("ClientContact"));
    Fields f;
    f.atId = r.optNullableString("@id");
    f.id = r.requireInt("id");
    f.type = readContactType(r);
    f.name = r.requireString("name");
    f.value = r.requireString("value");
    // Neither of these two values is kept: toJson writes "@type" as a constant and leaves
    // "deleted" out.
    requireTextOrNull(r, "@type");
    optNullableBool(r, "deleted");
    return ClientContact(std::move(f));
}

Json ClientContact::toJson() const
{
    Json json;
    json["@id"] = optionalText(m.atId);
    json["@type"] = "ContactDirections";
    json["id"] = m.id;
    json["type"] = toStdString(enumName(m.type));
    json["name"] = toStdString(m.name);
    json["value"] = toStdString(m.value);
    return json;
}

// "@id" and isNew do not count, so contacts differing only in these are equal. The same phone
// number under ids 7 and -1 is not.
bool ClientContact::operator==(const ClientContact &other) const
{
    return m.type == other.m.type && m.name == other.m.name && m.value == other.m.value && m.id == other.m.id;
}

ClientContacts ClientContacts::fromJson(const Json &list)
{
    // Without this check a null would pass for an empty list, and an object would be walked
    // through value by value.
    if (!list.is_array())
        throw JsonReadError(QStringLiteral("ClientContacts"), QString(), QStringLiteral("is not a list"));
    ClientContacts out;
    for (const Json &item : list) {
        const JsonReader r(item, QStringLiteral("ClientContact"));
        // The kind is read here to choose the list and once more inside ClientContact::fromJson.
        switch (readContactType(r)) {
        case ClientContactType::phone:
            out.m_phones.append(ClientContact::fromJson(item));
            break;
        case ClientContactType::email:
            out.m_emails.append(ClientContact::fromJson(item));
            break;
        case ClientContactType::messenger:
            out.m_messengers.append(ClientContact::fromJson(item));
            break;
        // An item that reads as unknown is left out of all three lists, so toJson does not write
        // it back.
        case ClientContactType::unknown:
            break;
        }
    }
    return out;
}

Json ClientContacts::toJson() const
{
    // Starting from an explicit array makes a client without contacts come out as [] instead of
    // null.
    Json out = Json::array();
    appendContacts(m_phones, out);
    appendContacts(m_emails, out);
    appendContacts(m_messengers, out);
    return out;
}

// The parameters run emails, messengers, phones, but the constructor takes phones, emails,
// messengers. All three have the same type, so a mix-up would compile.
ClientContacts ClientContacts::copyWith(
    QList<ClientContact> emails, QList<ClientContact> messengers, QList<ClientContact> phones) const
{
    return { std::move(phones), std::move(emails), std::move(messengers) };
}

// Works on a copy and searches only the list of `type`. Every entry there with this id goes; an id
// found only in another list changes nothing.
ClientContacts ClientContacts::removeDirection(
    const ClientContacts &contacts, ClientContactType type, qint64 id)
{
    ClientContacts out = contacts;
    const auto drop = [id](QList<ClientContact> &list) {
        list.removeIf([id](const ClientContact &contact) { return contact.id() == id; });
    };
    switch (type) {
    case ClientContactType::phone:
        drop(out.m_phones);
        break;
    case ClientContactType::email:
        drop(out.m_emails);
        break;
    case ClientContactType::messenger:
        drop(out.m_messengers);
        break;
    case ClientContactType::unknown:
        break;
    }
    return out;
}

} // namespace qv
