/*
 * Turns contact directions into editable form rows, and the rows back into JSON. Each factory
 * creates a fresh text controller for its row; toJson() later compares the controller's current
 * text with the initial value to choose which keys to write.
 */
#include "models/mini_crm/text_field_data.h"

namespace qv {

TextFieldData TextFieldData::fromContact(const ClientContact &contact)
{
    // The new flag follows from a missing "@id", not from contact.isNew().
    return TextFieldData({ .controller = QSharedPointer<TextInputController>::create(contact.value()),
        .id = contact.id(),
        .type = contact.type(),
        .name = contact.name(),
        .isNew = !contact.atId().has_value(),
        .hasError = false,
        .initialValue = contact.value(),
        .atId = contact.atId() });
}

TextFieldData TextFieldData::forNewContact(const ClientContact &contact)
{
    return TextFieldData({ .controller = QSharedPointer<TextInputController>::create(),
        .id = contact.id(),
        .type = contact.type(),
        .name = QStringLiteral("work"),
        .isNew = true,
        .hasError = false,
        .initialValue = std::nullopt,
        .atId = std::nullopt });
}

Json TextFieldData::toJson() const
{
    Json json = Json::object();
    const QString current = text();
    // An existing row that began as "123" and still reads "123" yields only its "@id"; changed to
    // "124" it yields "value" and "@id".
    if (m.isNew || !m.initialValue || current != *m.initialValue)
        json["value"] = toStdString(current);
    if (m.isNew)
        json["name"] = optionalText(m.name);
    if (!m.isNew && m.atId) {
        json["@id"] = toStdString(*m.atId);
        return json;
    }
    json["@type"] = "ContactDirections";
    json["type"] = toStdString(enumName(m.type));
    return json;
}

TextFieldData TextFieldData::copyWith(std::optional<bool> hasError) const
{
    // The copy holds the same controller, so text typed later shows in both rows.
    Fields f = m;
    if (hasError)
        f.hasError = *hasError;
    return TextFieldData(std::move(f));
}

bool TextFieldData::operator==(const TextFieldData &other) const
{
    // Controllers are compared by pointer, so two rows built separately from one contact are
    // unequal even with the same text.
    return m.controller == other.m.controller && m.id == other.m.id && m.type == other.m.type
        && m.name == other.m.name && m.isNew == other.m.isNew && m.hasError == other.m.hasError;
}

} // namespace qv
