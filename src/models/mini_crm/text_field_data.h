#pragma once

#include "models/json.h"
#include "models/mini_crm/client_contact.h"
#include "models/mini_crm/text_input_controller.h"

#include <QSharedPointer>
#include <QString>

#include <optional>

namespace qv {

/**
 * @brief One row of the client form's contact editor.
 *
 * The row shares its text controller with the view; two rows are equal when they hold
 * the same controller and the same id, type, name, new and error flags.
 */
class TextFieldData
{
public:
    struct Fields
    {
        QSharedPointer<TextInputController> controller;
        qint64 id = 0;
        ClientContactType type = ClientContactType::unknown;
        std::optional<QString> name;
        bool isNew = true;
        bool hasError = false;
        std::optional<QString> initialValue;
        std::optional<QString> atId;
    };

    TextFieldData() = default;
    explicit TextFieldData(Fields fields)
        : m(std::move(fields))
    { }

    /// A row for an existing direction: its value as text and initial value.
    static TextFieldData fromContact(const ClientContact &contact);
    /// A row added in the form, for the direction added with it (same id).
    static TextFieldData forNewContact(const ClientContact &contact);

    /// The row as the mini-CRM expects it inside "contactDirections"; an unchanged
    /// existing direction is written as its "@id" alone.
    Json toJson() const;

    TextFieldData copyWith(std::optional<bool> hasError) const;

    const QSharedPointer<TextInputController> &controller() const { return m.controller; }
    QString text() const { return m.controller ? m.controller->text() : QString(); }
    qint64 id() const { return m.id; }
    ClientContactType type() const { return m.type; }
    const std::optional<QString> &name() const { return m.name; }
    bool isNew() const { return m.isNew; }
    bool hasError() const { return m.hasError; }
    const std::optional<QString> &initialValue() const { return m.initialValue; }
    const std::optional<QString> &atId() const { return m.atId; }

    bool operator==(const TextFieldData &other) const;

private:
    Fields m;
};

} // namespace qv
