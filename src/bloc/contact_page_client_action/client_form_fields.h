#pragma once

#include "models/mini_crm/client.h"
#include "models/mini_crm/text_field_data.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

/**
 * @brief The rows the agent edits in the client form: the full name and one text row per
 * contact direction, found again by the direction's id, with the message of each row's last
 * check.
 *
 * Rows outlive reloads of the client: a row keeps its text while its direction is shown. Only
 * rows of directions the client holds now take part in the save and in the save-button rule,
 * so a row of a direction that a reload took away is never sent.
 */
class ClientFormFields
{
public:
    /// The longest text a row takes.
    static constexpr int maxLength = 50;
    /// The shortest valid value of any row.
    static constexpr int minValueLength = 10;

    /// Makes the rows the client's directions lack (and the full name on the first call).
    void follow(const Client &client);

    QString fullName() const { return m_fullName.value_or(QString()); }
    QString fullNameError() const { return m_fullNameError; }
    /// Sets the full name and checks it.
    void setFullName(const QString &text);

    /// The row of a direction; none when it has none.
    std::optional<TextFieldData> row(qint64 id) const;
    QString errorOf(qint64 id) const { return m_errors.value(id); }
    /// Sets a row's text and checks it; false when the row is unknown.
    bool setText(qint64 id, const QString &text);
    /// Adds an empty row for a direction added in the form.
    void addRow(const ClientContact &contact);
    void removeRow(qint64 id);

    /// The rows to send for `client`, in its order (phones, e-mails, messengers).
    QList<TextFieldData> rowsFor(const Client &client) const;
    /// Whether the save button must be off for `client`'s rows (`forced` turns it off anyway).
    bool saveDisabled(const Client &client, bool forced = false) const;

    /// The message a row's text gets: "" when valid.
    static QString check(ClientContactType type, const QString &text);

private:
    std::optional<QString> m_fullName;
    QString m_fullNameError;
    QHash<qint64, TextFieldData> m_rows;
    QHash<qint64, QString> m_errors;
};

} // namespace qv
