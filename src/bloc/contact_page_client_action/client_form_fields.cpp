/*
 * Keeps the texts typed into the client form apart from the client itself, keyed by contact id.
 * follow() fills in the rows that are lacking, setText() and setFullName() change and check them,
 * and rowsFor() picks those that a given client still lists. saveDisabled() judges that same
 * selection, so the button's rule and the rows sent cover the same directions.
 */
#include "bloc/contact_page_client_action/client_form_fields.h"

#include "services/helpers/check_helper.h"

#include <QCoreApplication>

namespace qv {

namespace {

QList<ClientContact> directionsOf(const Client &client)
{
    const ClientContacts &c = client.contactDirections();
    return c.phones() + c.emails() + c.messengers();
}

} // namespace

void ClientFormFields::follow(const Client &client)
{
    // The name is taken once; later reloads leave what the agent typed, even when it was cleared
    // to an empty string.
    if (!m_fullName)
        m_fullName = client.fullName();
    for (const ClientContact &contact : directionsOf(client)) {
        // A known id is skipped, so a reload does not overwrite an edited text with the stored
        // one.
        if (!m_rows.contains(contact.id()))
            m_rows.insert(contact.id(), TextFieldData::fromContact(contact));
    }
}

void ClientFormFields::setFullName(const QString &text)
{
    m_fullName = text.left(maxLength);
    m_fullNameError = m_fullName->isEmpty() ? QCoreApplication::translate("qv", "Can't be blank") : QString();
}

std::optional<TextFieldData> ClientFormFields::row(qint64 id) const
{
    const auto it = m_rows.constFind(id);
    if (it == m_rows.constEnd())
        return std::nullopt;
    return *it;
}

bool ClientFormFields::setText(qint64 id, const QString &text)
{
    const auto it = m_rows.find(id);
    if (it == m_rows.end())
        return false;
    const QString value = text.left(maxLength);
    // The text reaches the row through its controller; the copy made below takes just the error
    // flag.
    if (it->controller())
        it->controller()->setText(value);
    const QString message = check(it->type(), value);
    m_errors.insert(id, message);
    *it = it->copyWith(!message.isEmpty());
    return true;
}

void ClientFormFields::addRow(const ClientContact &contact)
{
    m_rows.insert(contact.id(), TextFieldData::forNewContact(contact));
    // A message left under the same id would otherwise show on the new, still untouched row.
    m_errors.remove(contact.id());
}

void ClientFormFields::removeRow(qint64 id)
{
    m_rows.remove(id);
    m_errors.remove(id);
}

QList<TextFieldData> ClientFormFields::rowsFor(const Client &client) const
{
    QList<TextFieldData> rows;
    // Walks the client's list rather than the hash, which has no fixed order and may hold rows of
    // directions that are gone.
    for (const ClientContact &contact : directionsOf(client)) {
        if (const auto it = m_rows.constFind(contact.id()); it != m_rows.constEnd())
            rows.append(*it);
    }
    return rows;
}

bool ClientFormFields::saveDisabled(const Client &client, bool forced) const
{
    if (forced || fullName().isEmpty())
        return true;
    for (const TextFieldData &row : rowsFor(client)) {
        if (row.hasError() || row.text().isEmpty())
            return true;
        // follow() makes rows without running check(), so an e-mail nobody has edited is tested
        // here.
        if (row.type() == ClientContactType::email && !checkIsEmail(row.text()))
            return true;
    }
    return false;
}

QString ClientFormFields::check(ClientContactType type, const QString &text)
{
    if (text.isEmpty())
        return QCoreApplication::translate("qv", "Can't be blank");
    // The length is tested before the format and for each type: "12345" is too short whatever the
    // row holds, while a text of 10 characters goes on to the test of its type.
    if (text.size() < minValueLength)
        return QCoreApplication::translate("qv", "Value is too short");
    const bool valid = type == ClientContactType::phone ? checkNumberIsValid(text)
        : type == ClientContactType::email              ? checkIsEmail(text)
        : type == ClientContactType::messenger          ? checkStringIsValid(text)
                                                        : true;
    return valid ? QString() : QCoreApplication::translate("qv", "Invalid format");
}

} // namespace qv
